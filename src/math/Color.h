#pragma once
// A colour of four channels, not premultiplied; the GUI uses it as a tint multiplied into drawing.

namespace oru::math {

template <class T> struct GenColorRGBA
{
    T r{}, g{}, b{}, a{};

    constexpr GenColorRGBA() = default;
    constexpr GenColorRGBA(T r_, T g_, T b_, T a_) : r(r_), g(g_), b(b_), a(a_) {}

    friend constexpr bool operator==(const GenColorRGBA& x, const GenColorRGBA& y)
    {
        return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
    }
    // Channel by channel.
    friend constexpr GenColorRGBA operator*(const GenColorRGBA& x, const GenColorRGBA& y)
    {
        return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a};
    }
};

using ColorRGBAf = GenColorRGBA<float>;

} // namespace oru::math
