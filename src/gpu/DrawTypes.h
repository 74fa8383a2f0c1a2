/*
 * Gives the drawing code its small value types; client arrays are read by address, so the float
 * records must hold nothing but their components.
 */
#pragma once
// Vertex, texture-coordinate and colour records handed to GL client arrays: plain floats, packed.

#include "math/Rect.h"
#include "math/Vec.h"

#include <array>

namespace oru::gpu {

using Vec2f = math::GenVec<float, 2>;
using Vec2d = math::GenVec<double, 2>;

struct Vec3f
{
    float x = 0, y = 0, z = 0;
    constexpr Vec3f() = default;
    constexpr Vec3f(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    friend constexpr bool operator==(const Vec3f& a, const Vec3f& b)
    {
        return a.x == b.x && a.y == b.y && a.z == b.z;
    }
};

struct Vec4f
{
    float x = 0, y = 0, z = 0, w = 0;
    constexpr Vec4f() = default;
    constexpr Vec4f(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    friend constexpr bool operator==(const Vec4f& a, const Vec4f& b)
    {
        return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    }
};

// Double precision for homogeneous image coordinates, which the drawer divides by the texture size
// before narrowing to float.
struct Vec4d
{
    double x = 0, y = 0, z = 0, w = 0;
    constexpr Vec4d() = default;
    constexpr Vec4d(double x_, double y_, double z_, double w_) : x(x_), y(y_), z(z_), w(w_) {}
};

// Padding would break the arrays: three Vec3f must be nine consecutive floats, as a packed vertex
// array steps by 3 * sizeof(float).
static_assert(sizeof(Vec2f) == 2 * sizeof(float) && sizeof(Vec3f) == 3 * sizeof(float) &&
              sizeof(Vec4f) == 4 * sizeof(float));

// Four corners in drawing order.
using Quad = std::array<Vec2d, 4>;
using Rectd = math::GenRect<double>;

} // namespace oru::gpu
