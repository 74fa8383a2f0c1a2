#pragma once
// Small fixed-size vectors. Only the two-component form is declared so far: the pixel code needs
// points and sizes; the drawing layer widens this header when it lands.

#include <cstdint>

namespace oru::math {

template <class T, int N> struct GenVec;

template <class T> struct GenVec<T, 2>
{
    T x{}, y{};

    constexpr GenVec() = default;
    constexpr GenVec(T x_, T y_) : x(x_), y(y_) {}

    friend constexpr GenVec operator+(GenVec a, GenVec b) { return {T(a.x + b.x), T(a.y + b.y)}; }
    friend constexpr GenVec operator-(GenVec a, GenVec b) { return {T(a.x - b.x), T(a.y - b.y)}; }
    friend constexpr GenVec operator*(GenVec a, GenVec b) { return {T(a.x * b.x), T(a.y * b.y)}; }
    friend constexpr GenVec operator*(GenVec a, T s) { return {T(a.x * s), T(a.y * s)}; }
    friend constexpr bool operator==(GenVec a, GenVec b) { return a.x == b.x && a.y == b.y; }
};

using Vec2i = GenVec<std::int32_t, 2>;

} // namespace oru::math
