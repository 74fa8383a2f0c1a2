#pragma once
// Typed pixel cursors for CPU filter tasks over a grid of tiles (or one tile) and a region, with
// mirrored reads outside the image; and a per-pixel blend of RGB triples in 18 modes.

#include "imaging/ImageTile.h"
#include "imaging/PixelIterator.h"
#include "imaging/TileGrid.h"
#include "math/Rect.h"
#include "math/Vec.h"

#include <cstdint>

namespace oru::filtering {

namespace detail {

// Channel layout L: 0 one channel, 2 RGB, 3 RGBA.
template <int L> constexpr int channelsOf() { return L == 0 ? 1 : (L == 2 ? 3 : 4); }

template <class T, int L> struct IteratorFormat;
template <> struct IteratorFormat<float, 3> { static constexpr std::uint32_t pf = imaging::PfRGBA32F; };
template <> struct IteratorFormat<float, 2> { static constexpr std::uint32_t pf = imaging::PfRGB32F; };
template <> struct IteratorFormat<float, 0> { static constexpr std::uint32_t pf = imaging::PfRed32F; };
template <> struct IteratorFormat<std::uint16_t, 3> { static constexpr std::uint32_t pf = imaging::PfRGBA16; };
template <> struct IteratorFormat<std::uint16_t, 2> { static constexpr std::uint32_t pf = imaging::PfRGB16; };
template <> struct IteratorFormat<std::uint16_t, 0> { static constexpr std::uint32_t pf = imaging::PfRed16; };
template <> struct IteratorFormat<std::uint8_t, 3> { static constexpr std::uint32_t pf = imaging::PfRGBA8; };
template <> struct IteratorFormat<std::uint8_t, 2> { static constexpr std::uint32_t pf = imaging::PfRGB8; };
template <> struct IteratorFormat<std::uint8_t, 0> { static constexpr std::uint32_t pf = imaging::PfRed8; };

} // namespace detail

// Read cursor of sample type T and layout L over the grid's tiles (each viewed in the format of
// (T, L), converted once when it holds another one).
template <class T, int L>
imaging::PixelInputIterator<T, detail::channelsOf<L>()> makeInputIterator(const imaging::ImageTileGrid& grid,
                                                                          const math::Recti& region,
                                                                          const math::Vec2i& position)
{
    constexpr std::uint32_t PF = detail::IteratorFormat<T, L>::pf;
    imaging::ConstImageDataGrid<T, detail::channelsOf<L>()> data(grid.columns(), grid.rows());
    for (std::uint64_t r = 0; r < grid.rows(); ++r)
        for (std::uint64_t c = 0; c < grid.columns(); ++c)
            if (const imaging::ImageTile::Ptr& tile = grid(c, r))
                if (auto raw = tile->getRawImageStorage())
                    data(c, r) = raw->template getData<PF>();
    return imaging::makeInputIterator<T, detail::channelsOf<L>()>(data, region, position);
}

// Write cursor; each tile's storage is made to hold only the format of (T, L).
template <class T, int L>
imaging::PixelOutputIterator<T, detail::channelsOf<L>()> makeOutputIterator(const imaging::ImageTileGrid& grid,
                                                                            const math::Recti& region,
                                                                            const math::Vec2i& position)
{
    constexpr std::uint32_t PF = detail::IteratorFormat<T, L>::pf;
    imaging::ImageDataGrid<T, detail::channelsOf<L>()> data(grid.columns(), grid.rows());
    for (std::uint64_t r = 0; r < grid.rows(); ++r)
        for (std::uint64_t c = 0; c < grid.columns(); ++c)
            if (const imaging::ImageTile::Ptr& tile = grid(c, r))
                if (auto raw = tile->getOrCreateRawImageStorage())
                    data(c, r) = raw->template getDataTarget<PF>();
    return imaging::makeOutputIterator<T, detail::channelsOf<L>()>(data, region, position);
}

template <class T, int L>
imaging::PixelOutputIterator<T, detail::channelsOf<L>()> makeOutputIterator(const imaging::ImageTile::Ptr& tile,
                                                                            const math::Recti& region,
                                                                            const math::Vec2i& position)
{
    imaging::ImageTileGrid grid(1, 1);
    grid(0, 0) = tile;
    return makeOutputIterator<T, L>(grid, region, position);
}

struct BlendColor
{
    float r = 0, g = 0, b = 0;
};

// base blended with blend in mode 0..17 at opacity; another mode is reported and blends as 0.
BlendColor blendColors(const BlendColor& base, const BlendColor& blend, int32_t mode, float opacity);

} // namespace oru::filtering
