/*
 * Turns a tiled source into one flat byte buffer that tests can compare whole: readAll walks the
 * tile grid, computes each tile and has copyTileRows place its rows at their image position. The
 * two structs undo their effect on destruction, so each must outlive the code relying on it.
 */
#pragma once
// Helpers of the image-file tests: reading a whole tiled source back as packed rows, a GPU tile
// size that is restored afterwards, and files in a per-test temporary folder.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "imaging/ImageData.h"
#include "imaging/ImageSource.h"
#include "imaging/ImageTile.h"
#include "imaging/RawImageStorage.h"
#include "imgio/ScanlineConverter.h"

namespace oru::imgio::test {

struct GpuTileSize {
    // The initializer runs before the constructor body, so this holds the size in force before the
    // change; nested instances unwind in reverse order.
    math::Vec2i saved = imaging::ImageSource::gpuTileSize();
    explicit GpuTileSize(int edge) { imaging::ImageSource::setGpuTileSize(math::Vec2i(edge, edge)); }
    ~GpuTileSize() { imaging::ImageSource::setGpuTileSize(saved); }
};

template <std::uint32_t PF> void copyTileRows(imaging::ImageTile& tile, const math::Recti& rect, std::uint32_t bpp,
                                              int imageWidth, std::vector<std::uint8_t>& out)
{
    auto view = tile.getRawImageStorage()->getData<PF>();
    // Goes row by row because a tile's rows are not contiguous in the output. With 37-pixel RGB8
    // rows, a rect starting at (16, 16) begins at byte (16 * 37 + 16) * 3 = 1824.
    for (int y = 0; y < rect.height(); ++y)
        std::memcpy(out.data() + (static_cast<std::size_t>(rect.mins.y + y) * imageWidth + rect.mins.x) * bpp,
                    view->line(y), static_cast<std::size_t>(rect.width()) * bpp);
}

// The whole image as packed rows, top row first.
inline std::vector<std::uint8_t> readAll(imaging::ImageSource& src)
{
    const imaging::TileLayout layout = src.tileLayout();
    const std::uint32_t pf = static_cast<std::uint32_t>(src.pixelFormat());
    const std::uint32_t bpp = detail::bytesPerPixel(pf);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(src.size().x) * src.size().y * bpp);
    for (int r = 0; r < layout.tileCount.y; ++r)
        for (int c = 0; c < layout.tileCount.x; ++c) {
            imaging::ImageTile::Ptr tile = src.computeTile(c, r);
            const math::Recti rect = layout.tileRect(c, r);
            // The format is known only at run time but getData needs it as a template argument,
            // hence one case per format; an unlisted one aborts.
            switch (pf) {
#define ORU_READ(name)                                                                             \
    case imaging::Pf##name: copyTileRows<imaging::Pf##name>(*tile, rect, bpp, src.size().x, out); break;
                ORU_READ(Lum8) ORU_READ(Red8) ORU_READ(RGB8) ORU_READ(RGBA8) ORU_READ(BGRA8) ORU_READ(RGB16)
                ORU_READ(RGBA16) ORU_READ(Red16)
#undef ORU_READ
            default: std::abort();
            }
        }
    return out;
}

// The index counts samples, not bytes: 5 reads bytes 10 and 11, in native byte order. The caller
// keeps it in range.
inline std::uint16_t u16(const std::vector<std::uint8_t>& v, std::size_t sampleIndex)
{
    std::uint16_t x;
    std::memcpy(&x, v.data() + sampleIndex * 2, 2);
    return x;
}

struct TempDir {
    std::filesystem::path path;
    TempDir()
    {
        // A writable array, since mkdtemp replaces the X's in place.
        char tmpl[] = "/tmp/oru_imgio_XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string file(const std::string& name) const { return (path / name).string(); }
};

} // namespace oru::imgio::test
