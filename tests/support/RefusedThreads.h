#pragma once
// The system refusing threads for the length of a scope, as a process limit (ulimit -u) does: after
// the first `granted` new threads of the process, every further one is refused with EAGAIN. Works
// for every way a thread is made (std::thread, boost::thread, the product's Thread), since all go
// through pthread_create. A program that uses it links oru_test_refused_threads.
//
// Chosen starts: with Kind::ProductThreads only the product's own threads (thread::Thread: the
// pool's workers, its timer, the other threads it names) are counted and refused, while
// std::thread, std::async and the libraries' threads still start, so that a pool short of threads
// meets the rest of the program as it runs.
//
// A program started by a test takes the same seam from liboru_test_refused_threads_preload.so in
// LD_PRELOAD, with ORU_TEST_REFUSED_THREADS=N[,R][:product] in its environment: N threads granted
// from the program's start, then R refused (without R: every further one), then every one granted
// again; ":product" counts the product's own threads only. "1,2:product" leaves the pool that a
// program makes first one worker and no out-of-band worker at its start (it stops asking at a
// refusal), and lets the rest of the program's threads start.

namespace oru::test {

class RefusedThreads
{
public:
    enum class Kind
    {
        AllThreads,
        ProductThreads,
    };

    // `refusals` >= 0: that many are refused, then every one is granted again, as when another
    // process of the user ends its threads; -1: refused for as long as the scope lasts.
    explicit RefusedThreads(int granted, Kind kind = Kind::AllThreads, int refusals = -1);
    ~RefusedThreads();
    RefusedThreads(const RefusedThreads&) = delete;
    RefusedThreads& operator=(const RefusedThreads&) = delete;

    // Threads refused since the scope began.
    int refused() const;
};

} // namespace oru::test
