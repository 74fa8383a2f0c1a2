#pragma once
// A signal whose slots run on the GUI thread. Emitting from a worker posts the emission to the GUI
// thread holding only a weak pointer to the slot list, so listeners may go away while it travels.
// Modes: 0 calls the slots at once on the GUI thread and queues from other threads; 1 always
// queues; 2 calls at once on the GUI thread and makes other threads wait until the slots have run.
// Before an application object exists there is no GUI thread to go to: every emission runs at once.

#include "assert/Assert.h"
#include "util/Function.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <atomic>
#include <cstdint>
#include <tuple>
#include <utility>

namespace oru::gui {

namespace AutoSignal_Detail_ {
// True on the GUI thread or while no application exists.
bool destructorCheck();
// Whether the caller runs on the GUI thread; without an application every thread counts as it.
bool onGuiThread();
void postToGuiThread(const util::Function0<void>& call);
void runOnGuiThreadAndWait(const util::Function0<void>& call);
} // namespace AutoSignal_Detail_

template <class... Args>
class AutoSignal
{
public:
    using SignalType = util::Signal<Args...>;
    using Slot = typename SignalType::Slot;

    enum Mode : std::int32_t
    {
        DirectOrQueued = 0,
        Queued = 1,
        DirectOrWait = 2,
    };

    explicit AutoSignal(std::int32_t mode = DirectOrQueued) : _signal(new SignalType), _mode(mode) {}
    AutoSignal(const AutoSignal&) = delete;
    AutoSignal& operator=(const AutoSignal&) = delete;
    ~AutoSignal()
    {
        ORU_ASSERT(AutoSignal_Detail_::destructorCheck());
        _signal.reset();
    }

    util::Connection connect(const Slot& slot) { return _signal->connect(slot); }

    void emit(const Args&... args) const { emitThrough(_signal, _mode, args...); }
    void operator()(const Args&... args) const { emit(args...); }

    std::int32_t mode() const { return _mode; }

protected:
    // The emission by mode and thread; a signal object that has gone by the time a queued
    // emission runs calls nothing.
    static void emitThrough(const util::WeakPtr<SignalType>& weak, std::int32_t mode, const Args&... args)
    {
        if (AutoSignal_Detail_::onGuiThread() && mode != Queued) {
            if (util::SharedPtr<SignalType> signal = weak.lock())
                signal->emit(args...);
            return;
        }
        if (mode == DirectOrWait) {
            util::SharedPtr<SignalType> signal = weak.lock();
            if (!signal)
                return;
            AutoSignal_Detail_::runOnGuiThreadAndWait(
                util::Function0<void>([signal, tuple = std::tuple<Args...>(args...)] {
                    std::apply([&signal](const Args&... a) { signal->emit(a...); }, tuple);
                }));
            return;
        }
        AutoSignal_Detail_::postToGuiThread(util::Function0<void>([weak, tuple = std::tuple<Args...>(args...)] {
            if (util::SharedPtr<SignalType> signal = weak.lock())
                std::apply([&signal](const Args&... a) { signal->emit(a...); }, tuple);
        }));
    }

    util::SharedPtr<SignalType> _signal;
    std::int32_t _mode;
};

// Drops emissions while one is still queued: at most one emission travels at a time.
template <class... Args>
class CoalescingAutoSignal : public AutoSignal<Args...>
{
public:
    using Slot = typename AutoSignal<Args...>::Slot;

    explicit CoalescingAutoSignal(std::int32_t mode = AutoSignal<Args...>::Queued)
        : AutoSignal<Args...>(mode), _pending(new std::atomic<std::int32_t>(0))
    {
    }

    void emitCoalesced(const Args&... args) const
    {
        if (_pending->exchange(1) != 1)
            this->emit(args...);
    }

    // The wrapper clears the flag before the slot runs, so a change made by the slot queues anew.
    util::Connection connectCoalesced(const Slot& slot)
    {
        util::SharedPtr<std::atomic<std::int32_t>> pending = _pending;
        return this->connect(Slot([pending, slot](const Args&... args) {
            pending->exchange(0);
            slot(args...);
        }));
    }

    // emitCoalesced with these arguments as a function object that holds neither the owner nor the
    // slots: other signals may forward to it from any thread, also after the owner has gone.
    util::Function0<void> coalescedEmitter(const Args&... args) const
    {
        util::WeakPtr<typename AutoSignal<Args...>::SignalType> weak(this->_signal);
        return util::Function0<void>(
            [weak, pending = _pending, mode = this->_mode, tuple = std::tuple<Args...>(args...)] {
                if (pending->exchange(1) == 1)
                    return;
                std::apply([&](const Args&... a) { AutoSignal<Args...>::emitThrough(weak, mode, a...); }, tuple);
            });
    }

    bool isPending() const { return _pending->load() != 0; }

private:
    // Shared with the wrappers, which may still be called while the owner goes away.
    util::SharedPtr<std::atomic<std::int32_t>> _pending;
};

} // namespace oru::gui
