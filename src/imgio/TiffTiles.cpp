#include "imgio/TiffTiles.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <tiffio.h>

#include "assert/Assert.h"
#include "debug/Log.h"
#include "imaging/ImageSource.h"
#include "imaging/ImageTile.h"
#include "imaging/PixelFormat.h"
#include "imaging/TilingImageSource.h"
#include "imgio/DataKeeper.h"
#include "imgio/ScanlineConverter.h"
#include "imgio/TiffPieces.h"

namespace oru::imgio::detail {

using imaging::ImageSource;
using math::Vec2i;

ImageSource::Ptr readTiles(const TiffImage& d, const ProgressFunction& progress)
{
    std::uint32_t tw = 0, th = 0;
    if (!TIFFGetField(d.tif(), TIFFTAG_TILEWIDTH, &tw) || tw == 0) {
        ORU_LOG(debug::LogError, "Tile width not set.");
        return {};
    }
    if (!TIFFGetField(d.tif(), TIFFTAG_TILELENGTH, &th) || th == 0) {
        ORU_LOG(debug::LogError, "Tile height not set.");
        return {};
    }
    // The loader refuses tiles of separate planes with words before this.
    if (!ORU_VERIFY(d.planar == PLANARCONFIG_CONTIG))
        return {};
    const std::uint32_t pf = tiffPixelFormat(d.bits, d.samples, d.sampleFormat);
    const std::size_t bpp = bytesPerPixel(pf);
    const tmsize_t tileSize = TIFFTileSize(d.tif());
    const tmsize_t tileRow = TIFFTileRowSize(d.tif());
    if (tileSize <= 0 || tileRow < static_cast<tmsize_t>(tw * bpp))
        return {};
    const std::uint32_t tx = (d.width + tw - 1) / tw, ty = (d.height + th - 1) / th;
    ORU_ASSERT(tx * ty == TIFFNumberOfTiles(d.tif()));
    const bool isRGBA = d.samples == 4;
    const std::uint32_t total = tx * ty;
    // The tiles of a row of tiles are decoded side by side, each thread with a handle of its own.
    Decoders decoders(d);
    const bool parallel = tx > 1 && decoders.available();
    TileBuffer own;
    // Reads the first `rows` rows of tile t and hands their decoded bytes to use. A tile decodes
    // from its top, so the rows below the image's last are never decoded nor given room: a tile
    // declared far taller than the image costs what the image uses of it.
    auto decodeTile = [&](std::uint32_t t, std::uint32_t rows,
                          const std::function<void(const std::uint8_t*)>& use) {
        const tmsize_t bytes = std::min<tmsize_t>(tileSize, static_cast<tmsize_t>(rows) * tileRow);
        const std::uint32_t columns = std::min(tw, d.width - tw * (t % tx));
        auto decode = [&](TIFF* tif, TileBuffer& buffer) {
            std::uint8_t* into = buffer.reserve(static_cast<std::size_t>(bytes));
            readWhole(tif, "tile", t, total, bytes, {columns, rows},
                      [&] { return TIFFReadEncodedTile(tif, t, into, bytes); });
            use(into);
        };
        if (parallel)
            decoders.run(decode);
        else
            decode(d.tif(), own);
    };

    if (d.orientation == 0) {
        imaging::ImageTileGrid grid(tx, ty);
        for (std::uint32_t r = 0; r < ty; ++r) {
            report(progress, double(r * tx) / total);
            const std::uint32_t rows = std::min(th, d.height - th * r);
            forEachPiece(tx, parallel, [&](std::uint64_t item) {
                const std::uint32_t c = static_cast<std::uint32_t>(item);
                decodeTile(r * tx + c, rows, [&](const std::uint8_t* buffer) {
                    const Vec2i size(int(std::min(tw, d.width - tw * c)), int(rows));
                    auto tile = imaging::ImageTile::createTile(size, static_cast<imaging::PixelFormat>(pf));
                    auto writer = createDataKeeper({tile}, pf);
                    for (int y = 0; y < size.y; ++y) {
                        std::uint8_t* line = writer->linePointer(0, y);
                        std::memcpy(line, buffer + static_cast<std::size_t>(y) * tileRow, size.x * bpp);
                        if (isRGBA)
                            unpremultiplyRow(pf, line, static_cast<std::size_t>(size.x));
                    }
                    grid(c, r) = tile;
                });
            });
        }
        return imaging::TilingImageSource::create(Vec2i(int(d.width), int(d.height)), Vec2i(int(tw), int(th)), grid,
                                         static_cast<imaging::PixelFormat>(pf));
    }

    // Turned files go row by row through the converter, one tile row at a time.
    std::unique_ptr<TilingScanlineInterface> conv = createScanlineConverter(d.orientation, Vec2i(int(d.width), int(d.height)), pf);
    // The tiles of a row of tiles cover the band's used rows whole.
    std::vector<std::uint8_t> band(static_cast<std::size_t>(d.width) * bpp * std::min(th, d.height));
    for (std::uint32_t r = 0; r < ty; ++r) {
        report(progress, double(r * tx) / total);
        const std::uint32_t rows = std::min(th, d.height - th * r);
        forEachPiece(tx, parallel, [&](std::uint64_t item) {
            const std::uint32_t c = static_cast<std::uint32_t>(item);
            decodeTile(r * tx + c, rows, [&](const std::uint8_t* buffer) {
                const std::size_t w = std::min(tw, d.width - tw * c);
                for (std::uint32_t y = 0; y < rows; ++y)
                    std::memcpy(band.data() + (static_cast<std::size_t>(y) * d.width + std::size_t(tw) * c) * bpp,
                                buffer + static_cast<std::size_t>(y) * tileRow, w * bpp);
            });
        });
        for (std::uint32_t y = 0; y < rows; ++y) {
            std::uint8_t* row = nullptr;
            conv->scanlineBuffer(int(th * r + y), row);
            std::memcpy(row, band.data() + static_cast<std::size_t>(y) * d.width * bpp, d.width * bpp);
            if (isRGBA)
                unpremultiplyRow(pf, row, d.width);
            conv->commitScanline();
        }
    }
    return conv->createImage();
}

} // namespace oru::imgio::detail
