#include "support/RefusedThreads.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<int> g_left{-1}; // threads still granted; -1: no refusal
std::atomic<int> g_refused{0};

} // namespace

// Found before the C library's (and a sanitizer's), which it calls for every granted thread.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg)
{
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const Create next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    int left = g_left.load();
    while (left >= 0) {
        if (left == 0) {
            ++g_refused;
            return EAGAIN;
        }
        if (g_left.compare_exchange_weak(left, left - 1))
            break;
    }
    return next(thread, attr, start, arg);
}

namespace oru::test {

RefusedThreads::RefusedThreads(int granted)
{
    g_refused = 0;
    g_left = granted;
}

RefusedThreads::~RefusedThreads()
{
    g_left = -1;
}

int RefusedThreads::refused() const
{
    return g_refused.load();
}

} // namespace oru::test
