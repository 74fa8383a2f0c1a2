#pragma once
#include <cstdint>

// Counters behind every reference count and status word. Each call is one locked
// read-modify-write, so each is also a full memory barrier.
namespace oru::sync {

inline int32_t atomicIncrement(int32_t* counter)
{
    return __atomic_add_fetch(counter, 1, __ATOMIC_SEQ_CST);
}

// 0 tells the caller that it released the last reference.
inline int32_t atomicDecrement(int32_t* counter)
{
    return __atomic_sub_fetch(counter, 1, __ATOMIC_SEQ_CST);
}

// Returns the value found; the exchange happened when it equals expected.
inline int32_t atomicCompareExchange(int32_t* counter, int32_t expected, int32_t desired)
{
    __atomic_compare_exchange_n(counter, &expected, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return expected;
}

inline int32_t atomicExchange(int32_t* counter, int32_t value)
{
    return __atomic_exchange_n(counter, value, __ATOMIC_SEQ_CST);
}

inline int32_t atomicAnd(int32_t* counter, int32_t mask)
{
    return __atomic_and_fetch(counter, mask, __ATOMIC_SEQ_CST);
}

inline int32_t atomicOr(int32_t* counter, int32_t mask)
{
    return __atomic_or_fetch(counter, mask, __ATOMIC_SEQ_CST);
}

inline int32_t atomicRead(int32_t* counter)
{
    return __atomic_fetch_add(counter, 0, __ATOMIC_SEQ_CST);
}

} // namespace oru::sync
