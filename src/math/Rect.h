#pragma once
// Axis-aligned rectangles with an inclusive minimum corner and an exclusive maximum corner.
// Declared narrowly for the pixel code; the drawing layer widens this header when it lands.

#include <algorithm>

#include "math/Vec.h"

namespace oru::math {

template <class T> struct GenRect
{
    GenVec<T, 2> mins, maxs;

    constexpr GenRect() = default;
    // A rectangle of the given size with its corner at the origin.
    constexpr explicit GenRect(GenVec<T, 2> size) : mins(), maxs(size) {}
    constexpr GenRect(T x, T y, T width, T height) : mins(x, y), maxs(T(x + width), T(y + height)) {}
    constexpr GenRect(GenVec<T, 2> mins_, GenVec<T, 2> maxs_) : mins(mins_), maxs(maxs_) {}

    constexpr T xmin() const { return mins.x; }
    constexpr T ymin() const { return mins.y; }
    constexpr T xmax() const { return maxs.x; }
    constexpr T ymax() const { return maxs.y; }
    constexpr T width() const { return T(maxs.x - mins.x); }
    constexpr T height() const { return T(maxs.y - mins.y); }
    constexpr bool empty() const { return mins.x >= maxs.x || mins.y >= maxs.y; }

    // Larger minimum and smaller maximum per axis; an empty result is not normalised.
    friend constexpr GenRect operator&(const GenRect& a, const GenRect& b)
    {
        return GenRect(GenVec<T, 2>(std::max(a.mins.x, b.mins.x), std::max(a.mins.y, b.mins.y)),
                       GenVec<T, 2>(std::min(a.maxs.x, b.maxs.x), std::min(a.maxs.y, b.maxs.y)));
    }
    friend constexpr bool operator==(const GenRect& a, const GenRect& b)
    {
        return a.mins == b.mins && a.maxs == b.maxs;
    }
    constexpr bool contains(const GenRect& r) const
    {
        return r.mins.x >= mins.x && r.mins.y >= mins.y && r.maxs.x <= maxs.x && r.maxs.y <= maxs.y;
    }
};

using Recti = GenRect<std::int32_t>;

} // namespace oru::math
