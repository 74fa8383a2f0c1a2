#pragma once
// How a texture is sampled: use of mip levels and the interpolation inside and between texels.

#include <cstdint>

namespace oru::gpu {

enum MipmapMode : std::int32_t
{
    MM_OFF = 0,
    MM_LINEAR = 1,
    MM_NEAREST = 2,
};

enum InterpolationMode : std::int32_t
{
    IM_NEAREST = 0,
    IM_LINEAR = 1,
};

struct DrawParameters
{
    std::int32_t mipmap = MM_OFF;
    std::int32_t min = IM_NEAREST;
    std::int32_t mag = IM_NEAREST;

    constexpr DrawParameters() = default;
    constexpr DrawParameters(std::int32_t mipmap_, std::int32_t min_, std::int32_t mag_)
        : mipmap(mipmap_), min(min_), mag(mag_)
    {
    }

    // Compared unsigned, so negative values are invalid too.
    constexpr bool isValid() const
    {
        return static_cast<std::uint32_t>(mipmap) <= 2 && static_cast<std::uint32_t>(min) <= 1 &&
               static_cast<std::uint32_t>(mag) <= 1;
    }
    constexpr bool isMipmapped() const { return mipmap != MM_OFF; }
    friend constexpr bool operator==(const DrawParameters& a, const DrawParameters& b)
    {
        return a.mipmap == b.mipmap && a.min == b.min && a.mag == b.mag;
    }
};

} // namespace oru::gpu
