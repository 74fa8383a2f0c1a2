#pragma once
// Plain row-major images and their tiled forms for the scaling and iterator tests.

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "imaging/Half.h"
#include "imaging/ImageData.h"
#include "imaging/ImageScalingOps.h"
#include "imaging/PixelIterator.h"

namespace oru::imaging::test {

template <class T, int C> struct PlainImage
{
    int w = 0, h = 0;
    std::vector<T> px;

    PlainImage() = default;
    PlainImage(int w_, int h_) : w(w_), h(h_), px(static_cast<std::size_t>(w_) * h_ * C) {}
    T* at(int x, int y) { return &px[(static_cast<std::size_t>(y) * w + x) * C]; }
    const T* at(int x, int y) const { return &px[(static_cast<std::size_t>(y) * w + x) * C]; }
    bool operator==(const PlainImage& o) const
    {
        return w == o.w && h == o.h && std::memcmp(px.data(), o.px.data(), px.size() * sizeof(T)) == 0;
    }
};

template <class T> T randomSample(std::mt19937& rng)
{
    if constexpr (std::is_same_v<T, float>)
        return std::uniform_real_distribution<float>(-0.25f, 1.25f)(rng);
    else if constexpr (std::is_same_v<T, Half>)
        return floatToHalf(std::uniform_real_distribution<float>(0.0f, 1.0f)(rng));
    else
        return static_cast<T>(rng());
}

template <class T, int C> PlainImage<T, C> randomImage(int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    PlainImage<T, C> img(w, h);
    for (auto& s : img.px)
        s = randomSample<T>(rng);
    return img;
}

// A grid of tile x tile views covering w x h (edge tiles clipped), optionally filled from img
// placed at offset (ox, oy).
template <class T, int C> ImageDataGrid<T, C> makeGrid(int w, int h, int tile)
{
    const int cols = (w + tile - 1) / tile, rows = (h + tile - 1) / tile;
    ImageDataGrid<T, C> grid(cols, rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            grid(c, r) = ImageData<T, C>::createShared(std::min(tile, w - c * tile), std::min(tile, h - r * tile));
    return grid;
}

template <class T, int C>
void writeGrid(ImageDataGrid<T, C>& grid, int tile, const PlainImage<T, C>& img, int ox = 0, int oy = 0)
{
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            const int gx = x + ox, gy = y + oy;
            auto& d = grid(gx / tile, gy / tile);
            std::memcpy(d->pixelAt(gx % tile, gy % tile), img.at(x, y), sizeof(T) * C);
        }
}

template <class T, int C>
PlainImage<T, C> readGrid(const ImageDataGrid<T, C>& grid, int tile, const math::Recti& r)
{
    PlainImage<T, C> img(r.width(), r.height());
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            const int gx = x + r.mins.x, gy = y + r.mins.y;
            const auto& d = grid(gx / tile, gy / tile);
            std::memcpy(img.at(x, y), d->pixelAt(gx % tile, gy % tile), sizeof(T) * C);
        }
    return img;
}

template <class T, int C> ImageDataGrid<T, C> gridOf(const PlainImage<T, C>& img, int tile)
{
    ImageDataGrid<T, C> g = makeGrid<T, C>(img.w, img.h, tile);
    writeGrid(g, tile, img);
    return g;
}

} // namespace oru::imaging::test
