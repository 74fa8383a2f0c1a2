#include "util/Signal.h"

#include "assert/Assert.h"

namespace oru::util {

namespace detail {

SignalBase::~SignalBase()
{
    // Outstanding connections are not touched: disconnecting them now is the holder's error.
    NodeBase* node = _first;
    while (node) {
        NodeBase* next = node->next;
        delete node;
        node = next;
    }
}

Connection SignalBase::link(NodeBase* node)
{
    node->owner = this;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        node->next = _first;
        if (_first)
            _first->prev = node;
        else
            _last = node;
        _first = node;
        ++_count;
    }
    return Connection(Function0<void>([node] { SignalBase::disconnectNode(node); }));
}

void SignalBase::disconnectNode(NodeBase* node)
{
    SignalBase* owner = node->owner;
    {
        std::lock_guard<std::mutex> lock(owner->_mutex);
        if (node->prev)
            node->prev->next = node->next;
        else
            owner->_first = node->next;
        if (node->next)
            node->next->prev = node->prev;
        else
            owner->_last = node->prev;
        --owner->_count;
    }
    // The slot's functor may release objects whose destructors use this signal: free it unlocked.
    delete node;
}

} // namespace detail

void Connection::disconnect()
{
    ORU_ASSERT(_disconnector);
    if (!_disconnector)
        return;
    Function0<void> disconnector;
    disconnector.swap(_disconnector);
    disconnector();
}

namespace {

struct ReleaseScopedConnection
{
    Connection* connection;
    WeakPtr<const void> tracked;

    void operator()() const
    {
        // A tracked object that is gone took its signal with it.
        const bool signalAlive = tracked.isNull() || !tracked.lock().isNull();
        if (signalAlive && connection->connected())
            connection->disconnect();
        delete connection;
    }
};

} // namespace

ScopedConnection::ScopedConnection(const Connection& c, const WeakPtr<const void>& tracked)
{
    ORU_ASSERT(c.connected());
    auto* copy = new Connection(c);
    _holder = SharedPtr<Connection>(copy, Function0<void>(ReleaseScopedConnection{copy, tracked}));
}

} // namespace oru::util
