#pragma once

#include "sync/ThreadId.h"
#include "util/Function.h"

#include <cstdint>
#include <memory>
#include <string>

namespace boost {
class thread;
}

namespace oru::thread {

// An operating-system thread running one function object; it can be joined or interrupted.
// The destructor does not join: it detaches. A thread may destroy its own Thread object as the
// last thing its body does. When the system refuses the thread (a process limit, memory), the
// constructor throws std::system_error, as std::thread does, and nothing runs: every owner
// handles that.
class Thread
{
public:
    explicit Thread(const util::Function0<void>& func);
    ~Thread();

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    void join();
    // The thread's next interruptible wait or sleep throws ThreadInterruptedException.
    void interrupt();
    // The system id of the started thread; -1 until its body has started.
    int32_t threadId() const;

    struct State;

private:
    boost::thread* _intThread;
    std::shared_ptr<State> _state; // shared with the body, which may outlive this object
};

int processorCount();

// Blocks SIGINT, SIGTERM, SIGHUP and SIGQUIT in the calling thread, as every thread the program
// starts does first: the main thread alone takes them, so that one that comes while the program
// ends is handled there before main's exit, never on a thread that the exit outruns.
void leaveEndingSignalsToTheMainThread();
// A thread priority level (-2 lowest .. 2 highest, 0 normal). Levels below normal run at the
// normal policy and weight (a fair share of a busy machine) with the shortest scheduler slice, idle
// levels (-15 and below) as idle work; raising the priority is best effort (refused without
// privileges).
void setCurrentThreadPriority(int level);
// The shortest scheduler slice the system grants: for threads that work a person waits on.
constexpr std::uint64_t kShortSliceNanoseconds = 100000;
// The calling thread's scheduler slice in nanoseconds (0 where the system keeps none per thread).
std::uint64_t currentThreadSlice();
// Asks for a scheduler slice for the calling thread, keeping its policy and nice value; threads it
// starts later inherit it. A hint the system may round or ignore: false where it refuses, or for
// policies without a slice (idle, real-time).
bool setCurrentThreadSlice(std::uint64_t nanoseconds);
// Names the calling thread; the system keeps the first 15 bytes, currentThreadName the full name.
void setCurrentThreadName(const char* name);
const std::string& currentThreadName();
// Not interruptible.
void sleepMilliseconds(int milliseconds);
// Truncated to whole milliseconds; an interruption point.
void sleep(double seconds);

} // namespace oru::thread
