/*
 * Fixed-size value vectors of one to four components, each a separate specialization with named
 * members, so a size outside that range fails to compile when used as an object. Arithmetic works
 * component by component and returns a new value. Equality compares all components, and the
 * less-than operators order lexicographically, which lets vectors serve as keys of ordered
 * containers.
 */
#pragma once
// Small fixed-size vectors: points and sizes of the pixel code, and the float vectors of parameters.

#include <cstdint>

namespace oru::math {

template <class T, int N> struct GenVec;

// One component: the single-valued twin of the vector types, so that code generic in N also covers 1.
template <class T> struct GenVec<T, 1>
{
    T x{};

    constexpr GenVec() = default;
    // Not explicit, so a plain T converts: multiplying a one-component vector by a scalar works
    // through the vector product, without the extra scalar overload of the larger sizes.
    constexpr GenVec(T x_) : x(x_) {}

    // The T(...) casts matter for types narrower than int: the sum is computed as int, and
    // returning it in braces without a cast would be a narrowing error. With 8-bit unsigned
    // components 200 + 100 gives 300, stored as 44.
    friend constexpr GenVec operator+(GenVec a, GenVec b) { return {T(a.x + b.x)}; }
    friend constexpr GenVec operator-(GenVec a, GenVec b) { return {T(a.x - b.x)}; }
    friend constexpr GenVec operator*(GenVec a, GenVec b) { return {T(a.x * b.x)}; }
    friend constexpr bool operator==(GenVec a, GenVec b) { return a.x == b.x; }
    friend constexpr bool operator<(GenVec a, GenVec b) { return a.x < b.x; }
};

template <class T> struct GenVec<T, 2>
{
    T x{}, y{};

    constexpr GenVec() = default;
    constexpr GenVec(T x_, T y_) : x(x_), y(y_) {}

    friend constexpr GenVec operator+(GenVec a, GenVec b) { return {T(a.x + b.x), T(a.y + b.y)}; }
    friend constexpr GenVec operator-(GenVec a, GenVec b) { return {T(a.x - b.x), T(a.y - b.y)}; }
    // A component-wise product, not a dot product: (2, 3) * (4, 5) gives (8, 15).
    friend constexpr GenVec operator*(GenVec a, GenVec b) { return {T(a.x * b.x), T(a.y * b.y)}; }
    friend constexpr GenVec operator*(GenVec a, T s) { return {T(a.x * s), T(a.y * s)}; }
    friend constexpr bool operator==(GenVec a, GenVec b) { return a.x == b.x && a.y == b.y; }
    // x decides and y only breaks ties: (1, 9) < (2, 0), and (1, 2) < (1, 3).
    friend constexpr bool operator<(GenVec a, GenVec b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }
};

template <class T> struct GenVec<T, 3>
{
    T x{}, y{}, z{};

    constexpr GenVec() = default;
    constexpr GenVec(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}

    friend constexpr GenVec operator+(GenVec a, GenVec b) { return {T(a.x + b.x), T(a.y + b.y), T(a.z + b.z)}; }
    friend constexpr GenVec operator-(GenVec a, GenVec b) { return {T(a.x - b.x), T(a.y - b.y), T(a.z - b.z)}; }
    friend constexpr GenVec operator*(GenVec a, GenVec b) { return {T(a.x * b.x), T(a.y * b.y), T(a.z * b.z)}; }
    friend constexpr GenVec operator*(GenVec a, T s) { return {T(a.x * s), T(a.y * s), T(a.z * s)}; }
    friend constexpr bool operator==(GenVec a, GenVec b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
    friend constexpr bool operator<(GenVec a, GenVec b)
    {
        // The first differing component decides. A floating-point NaN differs from everything and
        // compares false, so neither vector is then less than the other.
        if (a.x != b.x)
            return a.x < b.x;
        if (a.y != b.y)
            return a.y < b.y;
        return a.z < b.z;
    }
};

template <class T> struct GenVec<T, 4>
{
    T x{}, y{}, z{}, w{};

    constexpr GenVec() = default;
    constexpr GenVec(T x_, T y_, T z_, T w_) : x(x_), y(y_), z(z_), w(w_) {}

    friend constexpr GenVec operator+(GenVec a, GenVec b)
    {
        return {T(a.x + b.x), T(a.y + b.y), T(a.z + b.z), T(a.w + b.w)};
    }
    friend constexpr GenVec operator-(GenVec a, GenVec b)
    {
        return {T(a.x - b.x), T(a.y - b.y), T(a.z - b.z), T(a.w - b.w)};
    }
    friend constexpr GenVec operator*(GenVec a, GenVec b)
    {
        return {T(a.x * b.x), T(a.y * b.y), T(a.z * b.z), T(a.w * b.w)};
    }
    friend constexpr GenVec operator*(GenVec a, T s) { return {T(a.x * s), T(a.y * s), T(a.z * s), T(a.w * s)}; }
    friend constexpr bool operator==(GenVec a, GenVec b)
    {
        return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    }
    friend constexpr bool operator<(GenVec a, GenVec b)
    {
        // Same lexicographic order as the smaller sizes, with w compared only when x, y and z are
        // equal.
        if (a.x != b.x)
            return a.x < b.x;
        if (a.y != b.y)
            return a.y < b.y;
        if (a.z != b.z)
            return a.z < b.z;
        return a.w < b.w;
    }
};

using Vec2i = GenVec<std::int32_t, 2>;

} // namespace oru::math
