#include "support/RefusedThreads.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<int> g_left{-1}; // threads still granted; -1: no refusal
std::atomic<int> g_refusing{-1}; // refusals left once none is granted; -1: for as long as it lasts
std::atomic<int> g_refused{0};
std::atomic<bool> g_productOnly{false};

// The product's Thread runs on boost::thread, whose start routine lies in Boost.Thread's library.
bool isProductThread(void* (*start)(void*))
{
    Dl_info info{};
    return ::dladdr(reinterpret_cast<void*>(start), &info) != 0 && info.dli_fname &&
           std::strstr(info.dli_fname, "libboost_thread") != nullptr;
}

// A program started with the seam in LD_PRELOAD takes its count from the environment.
struct FromEnvironment
{
    FromEnvironment()
    {
        const char* text = std::getenv("ORU_TEST_REFUSED_THREADS");
        if (!text || !*text)
            return;
        char* end = nullptr;
        const long granted = std::strtol(text, &end, 10);
        if (end == text || granted < 0)
            return;
        if (*end == ',') {
            const char* from = end + 1;
            const long refusals = std::strtol(from, &end, 10);
            if (end == from || refusals < 0)
                return;
            g_refusing = int(refusals);
        }
        g_productOnly = std::strcmp(end, ":product") == 0;
        g_left = int(granted);
    }
} g_fromEnvironment;

} // namespace

// Found before the C library's (and a sanitizer's), which it calls for every granted thread.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg)
{
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const Create next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    int left = g_left.load();
    if (left >= 0 && g_productOnly.load() && !isProductThread(start))
        left = -1;
    while (left >= 0) {
        if (left == 0) {
            int refusing = g_refusing.load();
            while (refusing > 0 && !g_refusing.compare_exchange_weak(refusing, refusing - 1)) {
            }
            if (refusing == 0)
                break; // the refusals asked for are over
            ++g_refused;
            return EAGAIN;
        }
        if (g_left.compare_exchange_weak(left, left - 1))
            break;
    }
    return next(thread, attr, start, arg);
}

namespace oru::test {

RefusedThreads::RefusedThreads(int granted, Kind kind, int refusals)
{
    g_refused = 0;
    g_refusing = refusals < 0 ? -1 : refusals;
    g_productOnly = kind == Kind::ProductThreads;
    g_left = granted;
}

RefusedThreads::~RefusedThreads()
{
    g_left = -1;
    g_productOnly = false;
}

int RefusedThreads::refused() const
{
    return g_refused.load();
}

} // namespace oru::test
