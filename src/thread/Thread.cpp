#include "thread/Thread.h"

#include "assert/Assert.h"
#include "thread/ThreadInterruptedException.h"
#include "sync/ScratchPad.h"

#include <boost/thread/thread.hpp>

#include <atomic>
#include <cstdint>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <system_error>
#include <time.h>
#include <unistd.h>

namespace oru::thread {

struct Thread::State
{
    std::atomic<int32_t> threadId{-1};
};

namespace {

// The scheduling attributes as sched_getattr and sched_setattr take them.
struct SchedulingAttributes
{
    std::uint32_t size, policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime, deadline, period;
};

thread_local std::string t_threadName;

void runBody(const std::shared_ptr<Thread::State>& state, const util::Function0<void>& usercallback)
{
    ORU_ASSERT(usercallback);
    leaveEndingSignalsToTheMainThread();
    state->threadId.store(static_cast<int32_t>(sync::currentThreadId()), std::memory_order_release);
    if (usercallback) {
        usercallback();
    }
}

} // namespace

Thread::Thread(const util::Function0<void>& func) : _intThread(nullptr), _state(std::make_shared<State>())
{
    ORU_ASSERT(func);
    std::shared_ptr<State> state = _state;
    util::Function0<void> copy = func;
    try {
        _intThread = new boost::thread([state, copy]() { runBody(state, copy); });
    } catch (const boost::thread_resource_error& e) {
        // The same exception a refused std::thread gives, with the system's own words.
        throw std::system_error(e.code().value(), std::generic_category());
    }
}

Thread::~Thread()
{
    const int32_t id = _state->threadId.load(std::memory_order_acquire);
    if (id != -1) {
        sync::ScratchPad::instance().releaseThread(static_cast<uint32_t>(id));
    }
    if (_intThread->joinable()) {
        _intThread->detach();
    }
    delete _intThread;
}

void Thread::join()
{
    ORU_ASSERT(_intThread->joinable());
    if (_intThread->joinable()) {
        _intThread->join();
    }
}

void Thread::interrupt()
{
    _intThread->interrupt();
}

int32_t Thread::threadId() const
{
    return _state->threadId.load(std::memory_order_acquire);
}

void leaveEndingSignalsToTheMainThread()
{
    sigset_t ending;
    sigemptyset(&ending);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&ending, sig);
    ::pthread_sigmask(SIG_BLOCK, &ending, nullptr);
}

int processorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) {
            return n;
        }
    }
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

void setCurrentThreadPriority(int level)
{
    const pid_t tid = static_cast<pid_t>(sync::currentThreadId());
    sched_param param{};
    if (level <= -15) {
        // Idle levels: only what nobody else wants.
        sched_setscheduler(tid, SCHED_IDLE, &param);
        return;
    }
    // Below normal is the normal level too. Batch work or a positive nice value kept the workers far
    // behind every other program's threads on a busy machine (a woken batch thread waits out the
    // running one's slice at each step of a tile); at the normal weight they get a fair share, and
    // the GUI thread, which mostly sleeps, still runs first when it wakes. Above normal asks for a
    // negative nice value, which the system refuses without privileges; the thread then simply stays
    // at the normal level.
    sched_setscheduler(tid, SCHED_OTHER, &param);
    const int nice = level <= 0 ? 0 : level >= 15 ? -10 : -5 * level;
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
    if (level < 0) {
        // A short slice: a worker woken for a tile's next step runs soon beside other programs
        // instead of waiting out theirs, so a busy machine slows a change on screen little more than
        // its fair share says.
        setCurrentThreadSlice(kShortSliceNanoseconds);
    }
}

std::uint64_t currentThreadSlice()
{
    SchedulingAttributes attributes{};
    if (syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0u) != 0)
        return 0;
    return attributes.runtime;
}

bool setCurrentThreadSlice(std::uint64_t nanoseconds)
{
    // The policy and nice value stay as they are: read first, only the slice changes.
    SchedulingAttributes attributes{};
    if (syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0u) != 0)
        return false;
    if (attributes.policy != SCHED_OTHER && attributes.policy != SCHED_BATCH)
        return false;
    attributes.size = sizeof attributes;
    attributes.flags = 0;
    attributes.runtime = nanoseconds;
    return syscall(SYS_sched_setattr, 0, &attributes, 0u) == 0;
}

void setCurrentThreadName(const char* name)
{
    t_threadName = name ? name : "";
    // The system keeps at most 15 bytes and a NUL.
    const std::string cut = t_threadName.substr(0, 15);
    pthread_setname_np(pthread_self(), cut.c_str());
}

const std::string& currentThreadName()
{
    return t_threadName;
}

void sleepMilliseconds(int milliseconds)
{
    if (milliseconds <= 0) {
        return;
    }
    timespec pause{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0) {
    }
}

void sleep(double seconds)
{
    const long long ms = seconds > 0 ? static_cast<long long>(seconds * 1000.0) : 0;
    try {
        boost::this_thread::sleep_for(boost::chrono::milliseconds(ms));
    } catch (const boost::thread_interrupted&) {
        throw ThreadInterruptedException();
    }
}

} // namespace oru::thread
