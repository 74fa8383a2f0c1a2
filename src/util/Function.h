#pragma once

// Copyable, type-erased callables of exactly four words: target, invoke, clone, destroy.
// Containers of them (slot lists, task queues) copy and destroy through the three entries only.

#include "util/BlockPool.h"

#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace oru::util {

namespace detail {

// A functor that fits into the target word, is trivially copyable and callable as const is kept in
// the word itself: copying it is copying the word, and nothing has to be freed.
template <class F>
inline constexpr bool storedInWord = sizeof(F) <= sizeof(void*) && alignof(F) <= alignof(void*) &&
                                     std::is_trivially_copyable_v<F> && std::is_trivially_destructible_v<F>;

template <class F>
void* wordFrom(const F& f) noexcept
{
    void* word = nullptr;
    std::memcpy(&word, &f, sizeof(F));
    return word;
}

// Functors kept on the heap go through the block pool (which takes the small ones): most hold a
// shared pointer or two, and requests for tiles make tens of thousands of them.
template <class F>
inline constexpr bool pooled = alignof(F) <= blockpool::kAlignment;

template <class F, class... A>
F* newHeap(A&&... a)
{
    if constexpr (pooled<F>) {
        void* block = blockpool::allocate(sizeof(F));
        try {
            return ::new (block) F(std::forward<A>(a)...);
        } catch (...) {
            blockpool::release(block, sizeof(F));
            throw;
        }
    } else {
        return new F(std::forward<A>(a)...);
    }
}

template <class F>
void* cloneHeap(const void* target)
{
    return newHeap<F>(*static_cast<const F*>(target));
}

template <class F>
void destroyHeap(void* target) noexcept
{
    F* f = static_cast<F*>(target);
    if constexpr (pooled<F>) {
        f->~F();
        blockpool::release(f, sizeof(F));
    } else {
        delete f;
    }
}

template <class R, class F, class... Args>
R invokeHeap(void* target, Args... args)
{
    return (*static_cast<F*>(target))(std::forward<Args>(args)...);
}

template <class R, class F, class... Args>
R invokeWord(void* target, Args... args)
{
    // Trivially copyable functors may lack a default constructor: rebuild through a byte copy.
    alignas(F) unsigned char bytes[sizeof(F)];
    std::memcpy(bytes, &target, sizeof(F));
    const F* f = std::launder(reinterpret_cast<const F*>(bytes));
    return (*f)(std::forward<Args>(args)...);
}

// The four-word body shared by Function0 and Function1.
template <class R, class... Args>
class FunctionBase
{
public:
    using Invoke = R (*)(void*, Args...);
    using Clone = void* (*)(const void*);
    using Destroy = void (*)(void*);

    FunctionBase() noexcept = default;

    template <class F>
    explicit FunctionBase(F&& f, int /*tag*/)
    {
        using Fn = std::decay_t<F>;
        if constexpr (storedInWord<Fn> && std::is_invocable_r_v<R, const Fn&, Args...>) {
            _target = wordFrom<Fn>(f);
            _invoke = &invokeWord<R, Fn, Args...>;
        } else {
            _target = newHeap<Fn>(std::forward<F>(f));
            _invoke = &invokeHeap<R, Fn, Args...>;
            _clone = &cloneHeap<Fn>;
            _destroy = &destroyHeap<Fn>;
        }
    }

    FunctionBase(const FunctionBase& other) { copyFrom(other); }

    FunctionBase(FunctionBase&& other) noexcept
        : _target(other._target), _invoke(other._invoke), _clone(other._clone), _destroy(other._destroy)
    {
        other.reset();
    }

    FunctionBase& operator=(const FunctionBase& other)
    {
        if (this != &other) {
            clear();
            copyFrom(other);
        }
        return *this;
    }

    FunctionBase& operator=(FunctionBase&& other) noexcept
    {
        if (this != &other) {
            clear();
            _target = other._target;
            _invoke = other._invoke;
            _clone = other._clone;
            _destroy = other._destroy;
            other.reset();
        }
        return *this;
    }

    ~FunctionBase() { clear(); }

    // Destroys the functor and leaves the object empty; clearing an empty object does nothing.
    void clear() noexcept
    {
        if (_destroy)
            _destroy(_target);
        reset();
    }

    bool empty() const noexcept { return _invoke == nullptr; }
    explicit operator bool() const noexcept { return _invoke != nullptr; }

    R operator()(Args... args) const { return _invoke(_target, std::forward<Args>(args)...); }

    void swap(FunctionBase& other) noexcept
    {
        std::swap(_target, other._target);
        std::swap(_invoke, other._invoke);
        std::swap(_clone, other._clone);
        std::swap(_destroy, other._destroy);
    }

private:
    void copyFrom(const FunctionBase& other)
    {
        // Clone first: if it throws, this object stays empty.
        void* target = other._clone ? other._clone(other._target) : other._target;
        _target = target;
        _invoke = other._invoke;
        _clone = other._clone;
        _destroy = other._destroy;
    }

    void reset() noexcept
    {
        _target = nullptr;
        _invoke = nullptr;
        _clone = nullptr;
        _destroy = nullptr;
    }

    void* _target = nullptr;
    Invoke _invoke = nullptr;
    Clone _clone = nullptr;
    Destroy _destroy = nullptr;
};

template <class F, class Self>
inline constexpr bool isOtherFunctor =
    !std::is_same_v<std::decay_t<F>, Self> && !std::is_same_v<std::decay_t<F>, std::nullptr_t>;

} // namespace detail

template <class R>
class Function0 : public detail::FunctionBase<R>
{
    using Base = detail::FunctionBase<R>;

public:
    Function0() noexcept = default;
    Function0(std::nullptr_t) noexcept {}

    template <class F, class = std::enable_if_t<detail::isOtherFunctor<F, Function0> &&
                                                std::is_invocable_r_v<R, std::decay_t<F>&>>>
    Function0(F&& f) : Base(std::forward<F>(f), 0)
    {
    }
};

template <class R, class A>
class Function1 : public detail::FunctionBase<R, A>
{
    using Base = detail::FunctionBase<R, A>;

public:
    Function1() noexcept = default;
    Function1(std::nullptr_t) noexcept {}

    template <class F, class = std::enable_if_t<detail::isOtherFunctor<F, Function1> &&
                                                std::is_invocable_r_v<R, std::decay_t<F>&, A>>>
    Function1(F&& f) : Base(std::forward<F>(f), 0)
    {
    }
};

static_assert(sizeof(Function0<void>) == 4 * sizeof(void*));
static_assert(sizeof(Function1<int, int>) == 4 * sizeof(void*));

// Binders: a plain function or a member function with one or two stored arguments. Bound arguments
// are stored by value, so copying the functor copies them with their own semantics.

template <class F, class X>
struct bind_f_x_t
{
    F f;
    X x;

    template <class... Args>
    decltype(auto) operator()(Args&&... args)
    {
        return f(x, std::forward<Args>(args)...);
    }
    template <class... Args>
    decltype(auto) operator()(Args&&... args) const
    {
        return f(x, std::forward<Args>(args)...);
    }
};

template <class F, class X, class Y>
struct bind_f_xx_t
{
    F f;
    X x;
    Y y;

    template <class... Args>
    decltype(auto) operator()(Args&&... args)
    {
        return f(x, y, std::forward<Args>(args)...);
    }
    template <class... Args>
    decltype(auto) operator()(Args&&... args) const
    {
        return f(x, y, std::forward<Args>(args)...);
    }
};

template <class R, class C>
struct bind_mf1_t
{
    R (C::*mf)();

    R operator()(C* object) const { return (object->*mf)(); }
    R operator()(C& object) const { return (object.*mf)(); }
};

template <class R, class C, class P>
struct bind_mf2_t
{
    R (C::*mf)(P);

    template <class Arg>
    R operator()(C* object, Arg&& arg) const
    {
        return (object->*mf)(std::forward<Arg>(arg));
    }
    template <class Arg>
    R operator()(C& object, Arg&& arg) const
    {
        return (object.*mf)(std::forward<Arg>(arg));
    }
};

template <class F, class X>
bind_f_x_t<std::decay_t<F>, std::decay_t<X>> bind_f_x(F&& f, X&& x)
{
    return {std::forward<F>(f), std::forward<X>(x)};
}

template <class F, class X, class Y>
bind_f_xx_t<std::decay_t<F>, std::decay_t<X>, std::decay_t<Y>> bind_f_xx(F&& f, X&& x, Y&& y)
{
    return {std::forward<F>(f), std::forward<X>(x), std::forward<Y>(y)};
}

template <class R, class C>
bind_mf1_t<R, C> bind_mf1(R (C::*mf)())
{
    return {mf};
}

template <class R, class C, class P>
bind_mf2_t<R, C, P> bind_mf2(R (C::*mf)(P))
{
    return {mf};
}

} // namespace oru::util
