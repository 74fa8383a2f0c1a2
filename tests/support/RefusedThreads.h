#pragma once
// The system refusing threads for the length of a scope, as a process limit (ulimit -u) does: after
// the first `granted` new threads of the process, every further one is refused with EAGAIN. Works
// for every way a thread is made (std::thread, boost::thread, the product's Thread), since all go
// through pthread_create. A program that uses it links oru_test_refused_threads.

namespace oru::test {

class RefusedThreads
{
public:
    explicit RefusedThreads(int granted);
    ~RefusedThreads();
    RefusedThreads(const RefusedThreads&) = delete;
    RefusedThreads& operator=(const RefusedThreads&) = delete;

    // Threads refused since the scope began.
    int refused() const;
};

} // namespace oru::test
