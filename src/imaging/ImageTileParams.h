#pragma once
// Draw parameters of a tile, handed to every storage of the tile; only GPU storages act on them.

#include <cstdint>

namespace oru::imaging {

struct ImageTileParams {
    enum Mipmap : std::uint32_t { MM_OFF = 0, MM_LINEAR = 1, MM_NEAREST = 2 };
    enum Interpolation : std::uint32_t { IM_NEAREST = 0, IM_LINEAR = 1 };

    std::uint32_t mipmap = MM_OFF;
    std::uint32_t min = IM_NEAREST;
    std::uint32_t mag = IM_NEAREST;

    ImageTileParams() = default;
    ImageTileParams(std::uint32_t mipmap_, std::uint32_t min_, std::uint32_t mag_) : mipmap(mipmap_), min(min_), mag(mag_) {}

    bool isValid() const { return mipmap <= 2 && min <= 1 && mag <= 1; }
    bool isMipmapped() const { return mipmap != 0; }
    friend bool operator==(const ImageTileParams& a, const ImageTileParams& b)
    {
        return a.mipmap == b.mipmap && a.min == b.min && a.mag == b.mag;
    }
    friend bool operator!=(const ImageTileParams& a, const ImageTileParams& b) { return !(a == b); }
};

} // namespace oru::imaging
