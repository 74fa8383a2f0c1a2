/*
 * Grants shared and exclusive locks on paths to threads of this process. A path becomes a chain of
 * tree nodes, one per name below a common root; a lock puts its mode on the requested node and a
 * reader mark on its ancestors. lockNodes builds such a request, waits until it conflicts with
 * neither the held locks nor earlier waiters, and merges it into the lock table. unlockNodes takes
 * the marks back along the same chain and wakes the waiters. The tree, the registry and the lock
 * table have a mutex each.
 */
#include "filesystem/FSLocker.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filesystem/FSException.h"
#include "filesystem/FSOperations.h"
#include "thread/Condition.h"
#include "sync/Mutex.h"
#include "sync/ThreadId.h"

#include <list>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

namespace oru::filesystem {

using text::FastString;
using util::SharedPtr;
using util::WeakPtr;

namespace {

constexpr uint32_t kNoOwner = 0xFFFFFFFFu;

// Guards every node's child table, for look-ups and for node destruction.
std::mutex& treeMutex()
{
    static std::mutex m;
    return m;
}

} // namespace

// One name in the path tree. A child holds its parent strongly while the parent knows its children
// only weakly, so a node lives as long as someone holds it or a descendant, and unused branches
// fall away.
class FSLocker::PathNode
{
public:
    PathNode(std::string name, NodePtr parent) : _name(std::move(name)), _parent(std::move(parent)) {}

    ~PathNode()
    {
        if (_parent) {
            // Held for this block only: dropping _parent afterwards may destroy the parent, whose
            // own destructor locks this non-recursive mutex.
            std::lock_guard<std::mutex> guard(treeMutex());
            auto it = _parent->_children.find(_name);
            // A fresh node of the same name may already have taken the entry.
            if (it != _parent->_children.end() && it->second.count() == _selfRef.count())
                _parent->_children.erase(it);
        }
        // The child table, the parent reference and the name go after the mutex is released.
    }

    static NodePtr create(std::string name, NodePtr parent)
    {
        NodePtr node(new PathNode(std::move(name), std::move(parent)));
        // Can only be set once a counted pointer owns the node; getChild needs it to pass this
        // node on as a parent.
        node->_selfRef = node;
        return node;
    }

    NodePtr getChild(const std::string& name)
    {
        // Both are declared before the guard and so destroyed after it: if one were the last
        // reference, the node's destructor would need the tree mutex.
        NodePtr child;
        NodePtr self;
        std::lock_guard<std::mutex> guard(treeMutex());
        self = _selfRef.lock();
        ORU_ASSERT(self.get() == this);
        auto it = _children.find(name);
        if (it != _children.end()) {
            child = it->second.lock();
            if (child)
                return child;
            // The stale entry has to go, as emplace below would not replace it.
            _children.erase(it); // the child is dying
        }
        child = NodePtr(new PathNode(name, self));
        child->_selfRef = child;
        _children.emplace(name, WeakPtr<PathNode>(child));
        return child;
    }

    NodePtr parent() const { return _parent; }
    // Valid while the caller holds this node or a descendant, since that keeps the whole chain up
    // to the root alive.
    PathNode* parentRaw() const { return _parent.get(); }

private:
    WeakPtr<PathNode> _selfRef;
    std::string _name;
    NodePtr _parent;
    std::unordered_map<std::string, WeakPtr<PathNode>> _children;
};

namespace {

using PathNode = FSLocker::PathNode;
using NodePtr = FSLocker::NodePtr;

// The marks on one node. readers counts shared locks on the node itself plus locks of either mode
// that pass through it on the way to a descendant.
struct NodeLockState
{
    int32_t readers = 0;
    bool exclusive = false;
    uint32_t owner = kNoOwner;
};

// Ordered by node address; the lock state holds its nodes alive.
using Request = std::map<PathNode*, NodeLockState>;

// The strong reference backs the raw pointer used as the map's key: while the entry stands, no new
// node can turn up at the same address.
struct StateEntry
{
    NodePtr node;
    NodeLockState state;
};

// The request lives on the stack of the waiting lockNodes call, so the waiter must leave the queue
// before that call returns or throws.
struct Waiter
{
    const Request* request;
    uint32_t threadId;
};

struct LockerState
{
    std::mutex registryMutex; // root and exclusion list
    NodePtr root;
    std::vector<NodePtr> excluded;

    // Guards locks and queue.
    sync::Mutex stateMutex;
    thread::Condition changed;
    std::map<PathNode*, StateEntry> locks;
    std::list<Waiter> queue;
};

LockerState& state()
{
    static LockerState* s = new LockerState; // never destroyed: locks may be released during exit
    return *s;
}

bool isExcluded(PathNode* node)
{
    LockerState& s = state();
    std::lock_guard<std::mutex> guard(s.registryMutex);
    // Comparing addresses is enough: the list keeps its nodes alive, so a later look-up of the
    // path finds the same node.
    for (const NodePtr& e : s.excluded)
        if (e.get() == node)
            return true;
    return false;
}

// False for a request that conflicts with itself.
bool buildRequest(const std::vector<NodePtr>& nodes, const std::vector<int>& modes, uint32_t me, Request& request)
{
    // Exclusive on a/b marks b exclusive and gives a and the root one reader each; adding shared
    // on a/c raises both to 2 and gives c one. Exclusive on a together with any lock on a/b fails
    // in either order, because a would be both exclusive and read.
    for (size_t i = 0; i < nodes.size() && i < modes.size(); ++i) {
        PathNode* requested = nodes[i].get();
        // An excluded path has no node and adds nothing to the request.
        if (!requested)
            continue;
        for (PathNode* n = requested; n; n = n->parentRaw()) {
            NodeLockState& entry = request[n];
            if (entry.exclusive)
                return false;
            if (n == requested && modes[i] == FSLocker::Exclusive) {
                if (entry.readers > 0)
                    return false;
                entry.exclusive = true;
                entry.owner = me;
            } else {
                ++entry.readers;
            }
        }
    }
    return true;
}

// Two requests collide where they share a node that at least one of them marks exclusive.
// Exclusive on a thus keeps out a/b, whose request reads a, while shared on a does not keep out
// exclusive on a/b: both only read a and the root.
template <class Other, class Get>
bool conflicts(const Request& request, const Other& other, Get get)
{
    for (const auto& [node, mine] : request) {
        auto it = other.find(node);
        if (it == other.end())
            continue;
        const NodeLockState& theirs = get(it->second);
        if (theirs.exclusive || (mine.exclusive && theirs.readers > 0))
            return true;
    }
    return false;
}

// Owners are not compared, so a thread's own locks count as well: asking again for a path it holds
// exclusively would make it wait for itself.
bool conflictsWithState(const Request& request)
{
    return conflicts(request, state().locks, [](const StateEntry& e) -> const NodeLockState& { return e.state; });
}

bool conflictsWithRequest(const Request& request, const Request& other)
{
    return conflicts(request, other, [](const NodeLockState& s) -> const NodeLockState& { return s; });
}

bool ownsExclusiveMark(uint32_t me)
{
    for (const auto& [node, entry] : state().locks)
        if (entry.state.exclusive && entry.state.owner == me)
            return true;
    return false;
}

// Caller holds the state mutex; the nodes are kept alive by the caller's references.
void merge(const Request& request, const std::vector<NodePtr>& nodes, uint32_t me)
{
    LockerState& s = state();
    ORU_ASSERT(!conflictsWithState(request));
    for (const auto& [node, mine] : request) {
        auto it = s.locks.find(node);
        if (it == s.locks.end()) {
            // Find a strong reference to the node: it is a requested node or one of its ancestors.
            NodePtr strong;
            for (const NodePtr& n : nodes) {
                for (NodePtr p = n; p && !strong; p = p->parent())
                    if (p.get() == node)
                        strong = p;
                if (strong)
                    break;
            }
            it = s.locks.emplace(node, StateEntry{strong, NodeLockState{}}).first;
        }
        // Without a conflict, an exclusive mark lands on a node that nobody holds, while reader
        // marks add up.
        if (mine.exclusive) {
            it->second.state.exclusive = true;
            it->second.state.owner = me;
        } else {
            it->second.state.readers += mine.readers;
        }
    }
}

} // namespace

NodePtr FSLocker::getNode(const FastString& path)
{
    const FastString slashed = toForwardSlashes(path);
    LockerState& s = state();
    NodePtr current;
    {
        std::lock_guard<std::mutex> guard(s.registryMutex);
        if (!s.root)
            s.root = PathNode::create(std::string(), NodePtr());
        current = s.root;
    }
    const std::string text = slashed.toStdString();
    size_t start = 0;
    // Empty pieces are skipped, so "/a//b/" and "a/b" lead to the same node, and an empty path
    // gives the root.
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start) {
            current = current->getChild(text.substr(start, end - start));
            // Checked at each step, so excluding a folder also excludes whatever lies below it.
            if (isExcluded(current.get()))
                return NodePtr();
        }
        start = end + 1;
    }
    return current;
}

std::vector<NodePtr> FSLocker::getNodes(const std::vector<FastString>& paths)
{
    std::vector<NodePtr> nodes;
    nodes.reserve(paths.size());
    for (const FastString& p : paths)
        nodes.push_back(getNode(p));
    return nodes;
}

bool FSLocker::lockNodes(const std::vector<NodePtr>& nodes, const std::vector<int>& modes, bool noWait)
{
    ORU_ASSERT(nodes.size() == modes.size());
    const uint32_t me = sync::currentThreadId();
    Request request;
    if (!buildRequest(nodes, modes, me, request))
        throw FSException("Incorrect lock request");
    // Nothing to mark, for instance when all paths are excluded: this counts as locked.
    if (request.empty())
        return true;

    LockerState& s = state();
    sync::ScopedLock guard(s.stateMutex);
    bool queued = false;
    for (;;) {
        bool blocked = conflictsWithState(request);
        // A thread that holds an exclusive lock does not queue behind others. Say it holds x, and
        // another thread waits for x and y together: if the first then asked for y and had to wait
        // its turn, each would wait for the other.
        if (!blocked && !ownsExclusiveMark(me)) {
            // Wait behind every earlier waiter whose request conflicts with this one.
            for (const Waiter& w : s.queue) {
                // Waiters from its own place onward came later and do not hold it back.
                if (w.threadId == me && w.request == &request)
                    break;
                if (conflictsWithRequest(request, *w.request)) {
                    blocked = true;
                    break;
                }
            }
        }
        if (!blocked)
            break;
        // Also refused when the path is free but an earlier waiter has a conflicting claim. Such a
        // call never enters the queue.
        if (noWait)
            return false;
        // Queued once, so the place in line survives each wake-up that ends in another wait.
        if (!queued) {
            s.queue.push_back(Waiter{&request, me});
            queued = true;
        }
        try {
            s.changed.wait(guard);
        } catch (...) {
            // An interrupted waiter leaves the queue, and those behind it may now go.
            s.queue.remove_if([&](const Waiter& w) { return w.request == &request; });
            s.changed.notifyAll();
            throw;
        }
    }
    merge(request, nodes, me);
    if (queued) {
        const size_t before = s.queue.size();
        s.queue.remove_if([&](const Waiter& w) { return w.request == &request; });
        ORU_ASSERT(s.queue.size() + 1 == before);
        // Requests queued behind this one were blocked by it as a waiter; they check again.
        s.changed.notifyAll();
    }
    return true;
}

// The owner is not checked, so a lock may be released on another thread than the one that took it.
void FSLocker::unlockNodes(const std::vector<NodePtr>& nodes)
{
    LockerState& s = state();
    std::vector<NodePtr> released; // dropped after the state mutex
    {
        sync::ScopedLock guard(s.stateMutex);
        for (const NodePtr& node : nodes) {
            if (!node)
                continue;
            // The caller's references keep the chain alive, so n can still lead to its parent
            // after its entry is erased.
            for (PathNode* n = node.get(); n; n = n->parentRaw()) {
                auto it = s.locks.find(n);
                if (it == s.locks.end()) {
                    ORU_ASSERT(0);
                    ORU_LOG(debug::LogError, "try to unlock non-locked path");
                    // The remaining nodes of this path may hold nothing either; carry on with the next path.
                    break;
                }
                NodeLockState& st = it->second.state;
                // A node is either exclusive or read, never both, so the entry itself tells which
                // mark to take back and no mode has to be passed.
                if (st.exclusive) {
                    st.exclusive = false;
                    st.owner = kNoOwner;
                } else {
                    ORU_ASSERT(st.readers > 0);
                    if (st.readers > 0)
                        --st.readers;
                }
                if (st.readers == 0 && !st.exclusive) {
                    released.push_back(std::move(it->second.node));
                    s.locks.erase(it);
                }
            }
        }
        s.changed.notifyAll();
    }
}

bool FSLocker::lock(const FastString& path, int mode, bool noWait)
{
    return lockNodes({getNode(path)}, {mode}, noWait);
}

bool FSLocker::lock(const FastString& path1, int mode1, const FastString& path2, int mode2, bool noWait)
{
    return lockNodes({getNode(path1), getNode(path2)}, {mode1, mode2}, noWait);
}

bool FSLocker::lock(const std::vector<FastString>& paths, const std::vector<int>& modes, bool noWait)
{
    return lockNodes(getNodes(paths), modes, noWait);
}

void FSLocker::unlock(const FastString& path)
{
    // Finds the very node that was locked, because the lock table has kept it alive.
    unlockNodes({getNode(path)});
}

void FSLocker::unlock(const FastString& path1, const FastString& path2)
{
    unlockNodes({getNode(path1), getNode(path2)});
}

void FSLocker::unlock(const std::vector<FastString>& paths)
{
    unlockNodes(getNodes(paths));
}

FSLocker::ScopedLockPtr FSLocker::acquire(const FastString& path, int mode, bool noWait, const ScopedLockPtr& existing)
{
    return acquire(std::vector<FastString>{path}, std::vector<int>{mode}, noWait, existing);
}

FSLocker::ScopedLockPtr FSLocker::acquire(const FastString& path1, int mode1, const FastString& path2, int mode2,
                                          bool noWait, const ScopedLockPtr& existing)
{
    return acquire(std::vector<FastString>{path1, path2}, std::vector<int>{mode1, mode2}, noWait, existing);
}

FSLocker::ScopedLockPtr FSLocker::acquire(const std::vector<FastString>& paths, const std::vector<int>& modes,
                                          bool noWait, const ScopedLockPtr& existing)
{
    // Handed back as it is, without comparing its paths or modes with those asked for.
    if (existing)
        return existing;
    ORU_ASSERT(paths.size() == modes.size());
    std::vector<NodePtr> nodes = getNodes(paths);
    if (!lockNodes(nodes, modes, noWait))
        return ScopedLockPtr();
    return ScopedLockPtr(new ScopedLock(std::move(nodes), ScopedLock::Adopt{}));
}

size_t FSLocker::waitingCount()
{
    LockerState& s = state();
    sync::ScopedLock guard(s.stateMutex);
    return s.queue.size();
}

// Has to come before the path is locked: once excluded, it resolves to null, and unlocking by path
// would leave the marks in place.
void FSLocker::exclude(const FastString& path)
{
    NodePtr node = getNode(path);
    LockerState& s = state();
    std::lock_guard<std::mutex> guard(s.registryMutex);
    s.excluded.push_back(node);
}

// Expects no lock to be held: a later unlock would find no entry for its nodes. Waiters stay
// queued and check again against the empty table.
void FSLocker::reset()
{
    LockerState& s = state();
    NodePtr root;
    std::vector<NodePtr> excluded;
    std::map<PathNode*, StateEntry> locks;
    {
        std::lock_guard<std::mutex> guard(s.registryMutex);
        root.swap(s.root);
        excluded.swap(s.excluded);
    }
    {
        sync::ScopedLock guard(s.stateMutex);
        locks.swap(s.locks);
        s.changed.notifyAll();
    }
    // The nodes die here, outside both mutexes.
}

FSLocker::ScopedLock::ScopedLock(const FastString& path, int mode) : _nodes{getNode(path)}
{
    // The result needs no check: without noWait, lockNodes returns true or throws. If it throws,
    // no marks were set, and the destructor does not run.
    lockNodes(_nodes, {mode}, false);
}

FSLocker::ScopedLock::ScopedLock(const FastString& path1, int mode1, const FastString& path2, int mode2)
    : _nodes{getNode(path1), getNode(path2)}
{
    lockNodes(_nodes, {mode1, mode2}, false);
}

FSLocker::ScopedLock::ScopedLock(const std::vector<FastString>& paths, const std::vector<int>& modes)
    : _nodes(getNodes(paths))
{
    ORU_ASSERT(paths.size() == modes.size());
    lockNodes(_nodes, modes, false);
}

// Takes over marks that lockNodes has already set for exactly these nodes; locking here again
// would count them twice.
FSLocker::ScopedLock::ScopedLock(std::vector<NodePtr> nodes, Adopt) : _nodes(std::move(nodes)) {}

FSLocker::ScopedLock::~ScopedLock()
{
    // Listeners here still run under the lock; those of _afterRelease run once the marks are gone
    // and others may have taken the paths.
    _beforeRelease.emit();
    unlockNodes(_nodes);
    _afterRelease.emit();
}

} // namespace oru::filesystem
