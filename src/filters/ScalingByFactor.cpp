/*
 * Reduces or resamples a whole image into a grid of new tiles before returning. Each entry point
 * sizes the result grid, defines how one destination tile is made, and leaves the spreading over
 * threads to reduceTiles. For the factor and halving paths, a destination rectangle is turned into
 * its source footprint, the source tiles below it are fetched as a grid, and a kernel writes the
 * new tile. The bicubic path filters rows first and columns second, in bands. Tiles share nothing
 * they write to except their own cells of the result, so they can finish in any order.
 */
#include "filters/ScalingByFactor.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "exception/Exception.h"
#include "filters/CubicTaps.h"
#include "filters/ScalingOps.h"
#include "imaging/Image.h"
#include "imaging/ImageScalingOps.h"
#include "imaging/ImageTile.h"
#include "imaging/RawImageStorage.h"
#include "thread/TaskGroup.h"
#include "thread/ThreadPool.h"

namespace oru::filters {

using imaging::ImageTile;
using imaging::ImageTileGrid;
using imaging::TileLayout;
using math::Recti;
using math::Vec2i;

// Maps the progress of one step onto its share of the whole: with start 0.5 and end 0.9, an inner
// 0.5 is told as 0.7. An empty outer gives an empty function, so a later test for a callback still
// works.
ProgressFunction progressSubRange(const ProgressFunction& outer, double start, double end)
{
    if (!outer)
        return ProgressFunction();
    return ProgressFunction([outer, start, end](double p) { outer(start + (end - start) * p); });
}

namespace {

// Factor codes: 1 copies, 2 and above shrink both axes by that number, -1 halves the width only
// and -2 the height only. Zero and anything below -2 are refused.
bool validFactor(std::int32_t f) { return f >= 1 || f == -1 || f == -2; }

// Source pixels needed for destination rectangle d. Columns 10 to 20 come from 30 to 60 for factor
// 3 and from 20 to 40 for -1, while -2 leaves columns alone and doubles rows. A code not tested
// for falls through to the -2 case, so validFactor has to come first.
Recti footprint(const Recti& d, std::int32_t f)
{
    if (f == 1)
        return d;
    if (f >= 2)
        return Recti(d.mins * f, d.maxs * f);
    if (f == -1)
        return Recti(Vec2i(d.mins.x * 2, d.mins.y), Vec2i(d.maxs.x * 2, d.maxs.y));
    return Recti(Vec2i(d.mins.x, d.mins.y * 2), Vec2i(d.maxs.x, d.maxs.y * 2));
}

template <class T, int C>
void runKernel(std::int32_t f, const imaging::ConstImageDataGrid<T, C>& src, const Recti& s,
               const imaging::ImageDataGrid<T, C>& dst, const Recti& d)
{
    // The two flags choose which axes are halved and must agree with footprint: a kernel that
    // shrank other axes than s was widened for would read the wrong pixels.
    switch (f) {
    case 1: copyRegion<T, C>(src, s, dst, d); break;
    case 2: imaging::downscaleByTwo<T, C, true, true>(src, s, dst, d); break;
    case -1: imaging::downscaleByTwo<T, C, true, false>(src, s, dst, d); break;
    case -2: imaging::downscaleByTwo<T, C, false, true>(src, s, dst, d); break;
    default: imaging::downscaleByN<T, C>(src, s, dst, d, f); break;
    }
}

// Runs reduce(i) for every destination tile i < count, which returns the tile's area. The tiles are
// independent: pool workers and the calling thread take them in turn. The caller works too, so the
// reduction finishes even when every worker is busy (or is the caller); helpers that never started
// are cancelled at the end. The first exception of a tile is rethrown once all have stopped.
// Called once per tile through the wrapper, it is compiled once, not once per pixel format.
void reduceTiles(std::int32_t count, const util::Function1<double, std::int32_t>& reduce, double total,
                 const ProgressFunction& progress)
{
    // Hands out tile numbers. Every thread takes the next one with a single atomic step, so no
    // tile is reduced twice and fast threads simply take more.
    std::atomic<std::int32_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex reportMutex;
    std::exception_ptr error;
    // Tiles finish in any order; progress is told in tile order, once per tile, as one thread would.
    std::vector<double> areas(static_cast<std::size_t>(std::max(count, 0)), -1.0);
    std::int32_t reported = 0;
    double done = 0.0;
    auto work = [&] {
        for (;;) {
            // Checked before a new tile is taken, not during one: after a failure, tiles already
            // begun still run to their end.
            if (failed.load(std::memory_order_relaxed))
                return;
            const std::int32_t i = next.fetch_add(1);
            if (i >= count)
                return;
            try {
                const double area = reduce(i);
                if (progress) {
                    std::lock_guard<std::mutex> lock(reportMutex);
                    areas[static_cast<std::size_t>(i)] = area;
                    // An area of -1 marks a tile not yet finished. If tiles finish in the order 2,
                    // 0, 1, the first reports nothing, the second reports tile 0, and the third
                    // reports tiles 1 and 2. The lock keeps calls of progress from overlapping,
                    // though they may come from pool threads.
                    while (reported < count && areas[static_cast<std::size_t>(reported)] >= 0.0) {
                        done += areas[static_cast<std::size_t>(reported++)];
                        progress(done / total);
                    }
                }
            } catch (...) {
                // Nothing may leave the lambda, as it also runs on pool threads. An exception
                // thrown by the progress callback lands here too and ends the reduction like a
                // failed tile.
                std::lock_guard<std::mutex> lock(reportMutex);
                if (!error)
                    error = std::current_exception();
                failed = true;
                return;
            }
        }
    };
    // One less than the threads wanted, because the caller works as well: 10 tiles and a pool of 4
    // give 3 helpers. A single tile or an empty layout gives none, and the caller does everything.
    const std::int32_t helpers = std::min(count, std::int32_t(thread::defaultThreadPoolThreadCount())) - 1;
    if (helpers > 0) {
        thread::TaskGroup group(thread::defaultThreadPool());
        for (std::int32_t h = 0; h < helpers; ++h)
            thread::submitLeaf(group, util::Function0<void>(work));
        work();
        group.cancelAll();
        // The helpers refer to locals of this function, so it must not return before the last of
        // them has stopped. After the wait, error can also be read without the lock.
        group.waitAll();
    } else {
        work();
    }
    if (error)
        std::rethrow_exception(error);
}

// The source tiles under a destination tile's footprint, the first of them and how many there are
// across and down; S becomes the footprint relative to the first one's corner.
struct Footprint
{
    imaging::TileIndexList tiles;
    Vec2i first, count;
};

// Replaces S, so the caller's rectangle is relative afterwards. With the first tile's corner at
// 256, columns 300 to 400 become 44 to 144.
Footprint footprintOf(const TileLayout& R, Recti& S)
{
    Footprint f;
    // Halving an odd side takes one row or column past the image, which the kernel repeats from the
    // last; only the tiles inside the image are asked for, as one past may lie in no tile at all.
    R.tilesInRect(S & Recti(R.imageSize), f.tiles, false);
    if (f.tiles.empty())
        throw Exception("Image reduction: the footprint of a destination tile lies outside the image");
    f.first = f.tiles.front();
    // Takes the smallest column and row separately, so the result does not depend on the order in
    // which tilesInRect lists the tiles.
    for (const Vec2i& t : f.tiles) {
        f.first.x = std::min(f.first.x, t.x);
        f.first.y = std::min(f.first.y, t.y);
    }
    const Vec2i corner = R.tileRect(f.first.x, f.first.y).mins;
    // S is shifted but not clipped. For a source 101 wide halved to 51, it still ends at 102
    // before the shift, and the kernel deals with the extra column.
    S = Recti(S.mins - corner, S.maxs - corner);
    // Counted up to the end of the source layout, not just to the last tile of the footprint.
    // Cells without a tile in the list are left as the grid creates them.
    f.count = Vec2i(R.tileCount.x - f.first.x, R.tileCount.y - f.first.y);
    return f;
}

// The source tiles under a destination tile's footprint, as a grid whose cell (0, 0) is the first of
// them; S becomes the footprint relative to that cell's corner. Only the views depend on the format.
template <std::uint32_t PF>
imaging::ConstImageDataGrid<typename imaging::PixelFormatTraits<PF>::DataType, imaging::PixelFormatTraits<PF>::NumChannels>
footprintTiles(imaging::Image& image, const TileLayout& R, Recti& S)
{
    using T = typename imaging::PixelFormatTraits<PF>::DataType;
    constexpr int C = imaging::PixelFormatTraits<PF>::NumChannels;
    // Must run before the views are fetched, since it fixes both the grid's size and the cell each
    // tile goes to.
    const Footprint f = footprintOf(R, S);
    imaging::ConstImageDataGrid<T, C> src(static_cast<std::uint64_t>(f.count.x), static_cast<std::uint64_t>(f.count.y));
    for (const Vec2i& t : f.tiles)
        src(static_cast<std::uint64_t>(t.x - f.first.x), static_cast<std::uint64_t>(t.y - f.first.y)) =
            sourceStorage(image, t, "Image reduction")->template getData<PF>();
    return src;
}

} // namespace

template <std::uint32_t PF>
ImageTileGrid downscaleByFactor(const util::SharedPtr<imaging::Image>& image, const TileLayout& layout,
                                std::int32_t factor, const ProgressFunction& progress)
{
    using T = typename imaging::PixelFormatTraits<PF>::DataType;
    constexpr int C = imaging::PixelFormatTraits<PF>::NumChannels;

    // Refused before any tile exists: a tile no kernel writes must never reach a caller.
    if (!validFactor(factor))
        throw Exception("Image reduction: invalid factor code " + std::to_string(factor));
    if (!image)
        throw Exception("Image reduction: no source image");

    const TileLayout R = image->tileLayout();
    const std::int32_t cols = std::max(layout.tileCount.x, 0), rows = std::max(layout.tileCount.y, 0);
    ImageTileGrid result(static_cast<std::uint64_t>(cols), static_cast<std::uint64_t>(rows));
    // Widened to 64 bits before multiplying, as 50000 x 50000 pixels already exceed a 32-bit
    // integer.
    const double total = static_cast<double>(static_cast<std::int64_t>(layout.imageSize.x) * layout.imageSize.y);

    auto reduceTile = [&](std::int32_t c, std::int32_t r) -> double {
        const Recti D = layout.tileRect(c, r);
        ImageTile::Ptr tile = ImageTile::createTile(Vec2i(D.width(), D.height()), static_cast<imaging::PixelFormat>(PF));

        // Starts in image coordinates; footprintTiles then moves it to those of the src grid, so S
        // must not be used as an image rectangle after that call.
        Recti S = footprint(D, factor);
        const auto src = footprintTiles<PF>(*image, R, S);

        // The kernels write to grids, so the new tile is wrapped as a grid of one cell and its
        // rectangle starts at (0, 0), whatever its place in the layout.
        imaging::ImageDataGrid<T, C> dst(1, 1);
        dst(0, 0) = tile->getOrCreateRawImageStorage()->template getDataTarget<PF>();
        runKernel<T, C>(factor, src, S, dst, Recti(Vec2i(D.width(), D.height())));
        // Several threads write to result without a lock. That works because the grid has its full
        // size from the start and each tile number belongs to one cell.
        result(static_cast<std::uint64_t>(c), static_cast<std::uint64_t>(r)) = tile;
        return static_cast<double>(static_cast<std::int64_t>(D.width()) * D.height());
    };

    // Tiles are numbered row by row: with 4 columns, number 6 is column 2 of row 1. With no
    // columns the count is 0, so the division by cols is never reached.
    reduceTiles(
        cols * rows, util::Function1<double, std::int32_t>([&](std::int32_t i) { return reduceTile(i % cols, i / cols); }),
        total, progress);
    return result;
}

template <std::uint32_t PF>
ImageTileGrid downscaleByTwoDecoded(const util::SharedPtr<imaging::Image>& image, const TileLayout& layout,
                                    const float* table, const ProgressFunction& progress)
{
    using T = typename imaging::PixelFormatTraits<PF>::DataType;
    constexpr int C = imaging::PixelFormatTraits<PF>::NumChannels;
    // The result's format is derived from PF at compile time. It must have float samples and the
    // same C channels, since its storage is assigned to a grid of that type below.
    constexpr auto Out = static_cast<imaging::PixelFormat>((PF & 0x1FF000u) | 0x202u);
    if (!image)
        throw Exception("Image reduction: no source image");
    const TileLayout R = image->tileLayout();
    const std::int32_t cols = std::max(layout.tileCount.x, 0), rows = std::max(layout.tileCount.y, 0);
    ImageTileGrid result(static_cast<std::uint64_t>(cols), static_cast<std::uint64_t>(rows));
    const double total = static_cast<double>(static_cast<std::int64_t>(layout.imageSize.x) * layout.imageSize.y);
    auto reduceTile = [&](std::int32_t c, std::int32_t r) -> double {
        const Recti D = layout.tileRect(c, r);
        ImageTile::Ptr tile = ImageTile::createTile(Vec2i(D.width(), D.height()), Out);
        // Factor 2 is fixed here, so no factor code needs checking; the footprint is twice the
        // tile on both axes.
        Recti S = footprint(D, 2);
        const auto src = footprintTiles<PF>(*image, R, S);
        imaging::ImageDataGrid<float, C> dst(1, 1);
        dst(0, 0) = tile->getOrCreateRawImageStorage()->template getDataTarget<Out>();
        // The table goes to the kernel as it is, and the result is written as float, not in the
        // source's sample type.
        imaging::downscaleByTwoDecoded<T, C>(src, S, dst, Recti(Vec2i(D.width(), D.height())), table);
        result(static_cast<std::uint64_t>(c), static_cast<std::uint64_t>(r)) = tile;
        return static_cast<double>(static_cast<std::int64_t>(D.width()) * D.height());
    };
    reduceTiles(
        cols * rows, util::Function1<double, std::int32_t>([&](std::int32_t i) { return reduceTile(i % cols, i / cols); }),
        total, progress);
    return result;
}

namespace {

// The four channels of an entry in one register, summed in a fixed order.
inline __m128 cubicSum(const float* w, const float* a, const float* b, const float* c, const float* d)
{
    // One weight per source entry, applied to all four channels at once. The loads are the
    // unaligned kind because entries lie in ordinary float vectors.
    __m128 v = _mm_mul_ps(_mm_set1_ps(w[0]), _mm_loadu_ps(a));
    v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(w[1]), _mm_loadu_ps(b)));
    v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(w[2]), _mm_loadu_ps(c)));
    return _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(w[3]), _mm_loadu_ps(d)));
}

// NaN gives 0.
inline float clampUnit(float v) { return v >= 0.0f ? std::min(v, 1.0f) : 0.0f; }

template <class T> float sampleValue(T s, const float* table)
{
    // Float samples pass unchanged and ignore the table. Integer samples index the table directly,
    // so it needs an entry for every value that can occur; without one, 8-bit 255 and 16-bit 65535
    // both become 1.
    if constexpr (std::is_floating_point_v<T>)
        return s;
    else if constexpr (sizeof(T) == 1)
        return table ? table[s] : static_cast<float>(s) * 0.003921569f;
    else
        return table ? table[s] : static_cast<float>(s) * 1.5259022e-05f;
}

// Destination rows computed from one set of horizontally filtered source rows: enough to keep the
// intermediate small, few enough that the rows shared between bands cost little.
constexpr std::int32_t CubicBand = 64;

} // namespace

template <std::uint32_t PF>
ImageTileGrid resampleBicubic(const util::SharedPtr<imaging::Image>& image, const TileLayout& layout,
                              math::GenVec<float, 2> scale, const float* table, bool clamp)
{
    using T = typename imaging::PixelFormatTraits<PF>::DataType;
    constexpr int C = imaging::PixelFormatTraits<PF>::NumChannels;
    constexpr auto Out = static_cast<imaging::PixelFormat>((PF & 0x1FF000u) | 0x202u);
    if (!image)
        throw Exception("Image resampling: no source image");
    // Read once and shared by all threads, which only look at it.
    const TileLayout R = image->tileLayout();
    const Vec2i in = image->size();
    const std::int32_t cols = std::max(layout.tileCount.x, 0), rows = std::max(layout.tileCount.y, 0);
    ImageTileGrid result(static_cast<std::uint64_t>(cols), static_cast<std::uint64_t>(rows));
    const double total = static_cast<double>(static_cast<std::int64_t>(layout.imageSize.x) * layout.imageSize.y);

    auto resampleTile = [&](std::int32_t c, std::int32_t r) -> double {
        const Recti D = layout.tileRect(c, r);
        const std::int32_t w = D.width();
        ImageTile::Ptr tile = ImageTile::createTile(Vec2i(w, D.height()), Out);
        auto dst = tile->getOrCreateRawImageStorage()->template getDataTarget<Out>();

        CubicTaps tx, ty;
        // Horizontal taps depend only on the tile's columns, so they are worked out once per tile.
        // The vertical ones are refilled for each band.
        tx.fill(D.mins.x, D.maxs.x, scale.x);
        std::int32_t xa, xb;
        CubicTaps::span(D.mins.x, D.maxs.x, scale.x, xa, xb);
        // The span can reach past the image, so it is cut to columns that exist. What was cut off
        // is put back below by repeating the edge.
        const std::int32_t colFirst = std::max(xa, 0), colEnd = std::min(xb, in.x);
        // Entry e of a line is source position xa - 1 + e; positions outside the image repeat its edge.
        std::vector<float> pixels(static_cast<std::size_t>(std::max(colEnd - colFirst, 1)) * 4);
        // Two entries more than the span, one on each side: for xa 0 and xb 10 it holds positions
        // -1 to 10, which makes 12.
        std::vector<float> line(static_cast<std::size_t>(xb - xa + 2) * 4);
        std::vector<float> inter;

        // The source tiles under the whole destination tile, each delivered once: a lazy source
        // that keeps no tiles computes each of them once per destination tile, not once per band.
        struct Piece
        {
            Recti rect;
            typename imaging::RawImageStorage::template ViewFor<PF> data;
        };
        std::vector<Piece> pieces;
        {
            std::int32_t ya, yb;
            CubicTaps::span(D.mins.y, D.maxs.y, scale.y, ya, yb);
            const Recti S(Vec2i(colFirst, std::max(ya, 0)), Vec2i(colEnd, std::min(yb, in.y)));
            // Besides reporting the error, this guards the clamps below: with no columns their
            // upper bound would be less than the lower one, which std::clamp does not allow.
            if (S.empty())
                throw Exception("Image resampling: a destination tile lies outside the source");
            imaging::TileIndexList indices;
            R.tilesInRect(S, indices, false);
            for (const Vec2i& t : indices)
                pieces.push_back(Piece{R.tileRect(t.x, t.y), sourceStorage(*image, t, "Image reduction")->template getData<PF>()});
        }

        // A tile of 150 rows is done in bands of 64, 64 and 22. Source rows needed by two bands
        // are filtered once for each.
        for (std::int32_t y0 = D.mins.y; y0 < D.maxs.y; y0 += CubicBand) {
            const std::int32_t y1 = std::min(y0 + CubicBand, D.maxs.y);
            ty.fill(y0, y1, scale.y);
            std::int32_t ya, yb;
            CubicTaps::span(y0, y1, scale.y, ya, yb);
            const std::int32_t rowFirst = std::max(ya, 0), rowEnd = std::min(yb, in.y);
            if (rowFirst >= rowEnd)
                throw Exception("Image resampling: a destination tile lies outside the source");

            // One row of w entries per source row, already at the destination's width but not yet
            // reduced in height. The buffer is reused, and each band overwrites all the rows it
            // reads.
            inter.resize(static_cast<std::size_t>(rowEnd - rowFirst) * w * 4);
            for (std::int32_t y = rowFirst; y < rowEnd; ++y) {
                for (const Piece& p : pieces) {
                    if (y < p.rect.mins.y || y >= p.rect.maxs.y)
                        continue;
                    // The part of this source row that lies in the piece. Pieces side by side each
                    // fill their own stretch of pixels, so together they make up the whole row
                    // from colFirst to colEnd.
                    const std::int32_t x0 = std::max(colFirst, p.rect.mins.x), x1 = std::min(colEnd, p.rect.maxs.x);
                    const T* src = p.data->line(y - p.rect.mins.y) + static_cast<std::size_t>(x0 - p.rect.mins.x) * C;
                    float* q = &pixels[static_cast<std::size_t>(x0 - colFirst) * 4];
                    for (std::int32_t x = x0; x < x1; ++x, src += C, q += 4) {
                        q[0] = sampleValue<T>(src[0], table);
                        q[1] = C > 1 ? sampleValue<T>(src[1], table) : 0.0f;
                        q[2] = C > 2 ? sampleValue<T>(src[2], table) : 0.0f;
                        // All four lanes get a value whatever the format, so the same four-lane
                        // sum serves every channel count. Only the first C lanes are written to
                        // the result.
                        q[3] = C > 3 ? sampleValue<T>(src[3], table) : (C == 3 ? 1.0f : 0.0f);
                    }
                }
                for (std::int32_t p = xa - 1; p < xb + 1; ++p) {
                    // Columns outside the loaded range take the nearest loaded one: with colFirst
                    // 0, position -1 reads column 0.
                    const std::int32_t from = std::clamp(p, colFirst, colEnd - 1) - colFirst;
                    std::copy_n(&pixels[static_cast<std::size_t>(from) * 4], 4,
                                &line[static_cast<std::size_t>(p - xa + 1) * 4]);
                }
                float* o = &inter[static_cast<std::size_t>(y - rowFirst) * w * 4];
                for (std::int32_t k = 0; k < w; ++k) {
                    // Entry 0 of line is position xa - 1, so this points to the one before index,
                    // and the four taps are index - 1 to index + 2. For xa 5 and index 7, b is
                    // entry 2, which is position 6.
                    const float* b = &line[static_cast<std::size_t>(tx.index[static_cast<std::size_t>(k)] - xa) * 4];
                    _mm_storeu_ps(o + static_cast<std::size_t>(k) * 4,
                                  cubicSum(&tx.weights[static_cast<std::size_t>(k) * 4], b, b + 4, b + 8, b + 12));
                }
            }

            for (std::int32_t y = y0; y < y1; ++y) {
                const std::size_t k = static_cast<std::size_t>(y - y0);
                const float* rowOf[4];
                for (int j = 0; j < 4; ++j) {
                    // The same four positions in vertical direction, held to the rows of this
                    // band's buffer. At the top of the image a tap on row -1 reads row 0 again.
                    const std::int32_t row = std::clamp(ty.index[k] - 1 + j, rowFirst, rowEnd - 1) - rowFirst;
                    rowOf[j] = &inter[static_cast<std::size_t>(row) * w * 4];
                }
                float* out = dst->line(y - D.mins.y);
                const float* wy = &ty.weights[k * 4];
                for (std::int32_t x = 0; x < w; ++x) {
                    const std::size_t e = static_cast<std::size_t>(x) * 4;
                    // _mm_store_ps needs an address aligned to 16 bytes. The detour through v also
                    // keeps a format with fewer than four channels from writing past its pixel.
                    alignas(16) float v[4];
                    _mm_store_ps(v, cubicSum(wy, rowOf[0] + e, rowOf[1] + e, rowOf[2] + e, rowOf[3] + e));
                    // Without clamp, sums below 0 or above 1 are kept, which the float output can
                    // hold.
                    for (int ch = 0; ch < C; ++ch)
                        out[static_cast<std::size_t>(x) * C + ch] = clamp ? clampUnit(v[ch]) : v[ch];
                }
            }
        }
        result(static_cast<std::uint64_t>(c), static_cast<std::uint64_t>(r)) = tile;
        return static_cast<double>(static_cast<std::int64_t>(w) * D.height());
    };
    // No progress is passed on, so reduceTiles skips the bookkeeping of finished areas.
    reduceTiles(
        cols * rows,
        util::Function1<double, std::int32_t>([&](std::int32_t i) { return resampleTile(i % cols, i / cols); }),
        total, ProgressFunction());
    return result;
}

#define ORU_FILTERS_RESAMPLE_BICUBIC(PF)                                                                       \
    template imaging::ImageTileGrid resampleBicubic<imaging::PF>(                                              \
        const util::SharedPtr<imaging::Image>&, const imaging::TileLayout&, math::GenVec<float, 2>, const float*, bool);
// The template bodies exist only in this source file, so other code can link only to the formats
// instantiated here. A format missing from the list compiles against a declaration but fails to
// link.
ORU_FILTERS_BICUBIC_FORMATS(ORU_FILTERS_RESAMPLE_BICUBIC)
#undef ORU_FILTERS_RESAMPLE_BICUBIC

#define ORU_FILTERS_DOWNSCALE_DECODED(PF)                                                                      \
    template imaging::ImageTileGrid downscaleByTwoDecoded<imaging::PF>(                                        \
        const util::SharedPtr<imaging::Image>&, const imaging::TileLayout&, const float*, const ProgressFunction&);
ORU_FILTERS_DECODED_FORMATS(ORU_FILTERS_DOWNSCALE_DECODED)
#undef ORU_FILTERS_DOWNSCALE_DECODED

#define ORU_FILTERS_DOWNSCALE_BY_FACTOR(PF)                                                                    \
    template imaging::ImageTileGrid downscaleByFactor<imaging::PF>(                                            \
        const util::SharedPtr<imaging::Image>&, const imaging::TileLayout&, std::int32_t, const ProgressFunction&);
ORU_FILTERS_BY_FACTOR_FORMATS(ORU_FILTERS_DOWNSCALE_BY_FACTOR)
#undef ORU_FILTERS_DOWNSCALE_BY_FACTOR

} // namespace oru::filters
