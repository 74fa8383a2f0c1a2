#include "imgio/ScanlineConverter.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <cstring>
#include <vector>

#include "assert/Assert.h"
#include "imaging/ImageSource.h"
#include "imaging/ImageTile.h"
#include "imaging/TileLayout.h"
#include "imgio/DataKeeper.h"
#include "imaging/TilingImageSource.h"
#include "thread/ThreadPool.h"

namespace oru::imgio::detail {

using imaging::ImageTile;
using math::Vec2i;

std::uint32_t bytesPerPixel(std::uint32_t pf)
{
    const std::uint32_t channels = (pf >> 12) & 7u;
    const std::uint32_t bits = (pf >> 4) & 0xFFu;
    return channels * bits / 8u;
}

namespace {

// Below this many bytes per block a task costs more than it saves.
constexpr std::size_t kParallelBytes = std::size_t(1) << 20;

// Runs work(i) for every item i, on the default pool's workers and on the calling thread. Each
// item is claimed by exactly one thread. Tasks that have not started when the caller runs out of
// items are cancelled, so a busy pool never holds the caller up; every task has ended when this
// returns, and the first exception of any item is thrown here.
template <class Work> void forEachItem(std::uint64_t items, bool parallel, const Work& work)
{
    util::SharedPtr<thread::IThreadPool> pool;
    if (parallel && items > 1)
        pool = thread::defaultThreadPool();
    const std::uint64_t helpers =
        pool ? std::min<std::uint64_t>(items - 1, static_cast<std::uint64_t>(std::max(thread::defaultThreadPoolThreadCount(), 0)))
             : 0;
    std::atomic<std::uint64_t> next{0};
    std::mutex errorMutex;
    std::exception_ptr error;
    auto drain = [&] {
        try {
            for (std::uint64_t i = next++; i < items; i = next++)
                work(i);
        } catch (...) {
            std::lock_guard<std::mutex> lock(errorMutex);
            if (!error)
                error = std::current_exception();
        }
    };
    {
        // The tasks read this frame's locals: they have ended before it is left.
        struct Join
        {
            thread::IThreadPool* pool;
            std::vector<thread::TaskPtr> tasks;
            ~Join()
            {
                for (const thread::TaskPtr& task : tasks)
                    if (task)
                        pool->cancelAndWait(task);
            }
        } join{pool.get(), {}};
        join.tasks.reserve(static_cast<std::size_t>(helpers));
        for (std::uint64_t h = 0; h < helpers; ++h)
            join.tasks.push_back(thread::submitLeaf(*pool, util::Function0<void>([&drain] { drain(); })));
        drain();
    }
    if (error)
        std::rethrow_exception(error);
}

} // namespace

void forEachItem(std::uint64_t items, bool parallel, const std::function<void(std::uint64_t)>& work)
{
    forEachItem<std::function<void(std::uint64_t)>>(items, parallel, work);
}

namespace {

template <unsigned N> class ScanlineConverter final : public TilingScanlineInterface
{
    static constexpr bool kColumns = N >= 4;
    // Source row r lands on output line H - 1 - r.
    static constexpr bool kFromEnd = N == 2 || N == 3 || N == 5 || N == 6;
    // Pixels of the row run backwards in the output line.
    static constexpr bool kReversed = N == 1 || N == 2 || N == 6 || N == 7;

public:
    ScanlineConverter(const Vec2i& size, std::uint32_t pf) : _srcSize(size), _pixelFormat(pf), _bpp(bytesPerPixel(pf))
    {
        const Vec2i out = kColumns ? Vec2i(size.y, size.x) : size;
        const Vec2i gpu = imaging::ImageSource::gpuTileSize();
        const Vec2i tile(std::min(out.x, gpu.x), std::min(out.y, gpu.y));
        _layout = imaging::TileLayout(out, tile, Vec2i(0, 0), out);
        _grid.resize(static_cast<std::uint64_t>(std::max(_layout.tileCount.x, 0)),
                     static_cast<std::uint64_t>(std::max(_layout.tileCount.y, 0)));
        _row.assign(static_cast<std::size_t>(std::max(size.x, 0)) * _bpp, 0);
    }

    std::uint64_t scanlineBuffer(int row, std::uint8_t*& data) override
    {
        _currentRow = row;
        data = _row.data();
        return _row.size();
    }
    std::uint64_t scanlineSize() const override { return _row.size(); }

    void commitScanline() override
    {
        const int r = _currentRow;
        if (!ORU_VERIFY(r >= 0 && r < _srcSize.y))
            return;
        const int offset = openStripFor(r);
        for (std::uint64_t i = 0; i < _bandTiles.size(); ++i)
            copyRow(i, offset, _row.data());
    }

    void commitScanlines(int firstRow, int count, const std::uint8_t* data, std::size_t stride,
                         const std::function<void()>& alongside) override
    {
        if (!ORU_VERIFY(firstRow >= 0 && count >= 0 && count <= _srcSize.y - firstRow)) {
            if (alongside)
                alongside();
            return;
        }
        bool pending = static_cast<bool>(alongside);
        if (count == 0 && pending)
            alongside();
        while (count > 0) {
            // The rows up to the edge of the current band of tiles.
            const int offset = openStripFor(firstRow);
            const int tileExtent = kColumns ? _layout.tileSize.x : _layout.tileSize.y;
            const int n = std::min(count, kFromEnd ? offset + 1 : tileExtent - offset);
            const int step = kFromEnd ? -1 : 1;
            // The job alongside is item 0, so that it starts first.
            const std::uint64_t first = pending ? 1 : 0;
            const bool parallel = static_cast<std::size_t>(n) * _row.size() >= kParallelBytes;
            forEachItem(first + _bandTiles.size(), parallel, [&](std::uint64_t item) {
                if (item < first) {
                    alongside();
                    return;
                }
                for (int k = 0; k < n; ++k)
                    copyRow(item - first, offset + step * k, data + static_cast<std::size_t>(k) * stride);
            });
            pending = false;
            firstRow += n;
            count -= n;
            data += static_cast<std::size_t>(n) * stride;
        }
    }

    util::SharedPtr<imaging::ImageSource> createImage() override
    {
        _bandWriters.clear();
        _previousWriters.clear();
        imaging::ImageTileGrid grid(_grid.columns(), _grid.rows());
        for (std::uint64_t t = 0; t < _grid.rows(); ++t) {
            for (std::uint64_t c = 0; c < _grid.columns(); ++c) {
                // A strip no row reached: give it zeroed tiles rather than an empty cell.
                if (!_grid(c, t)) {
                    const math::Recti rect = _layout.tileRect(static_cast<int>(c), static_cast<int>(t));
                    ImageTile::Ptr tile = ImageTile::createTile(Vec2i(rect.width(), rect.height()),
                                                                static_cast<imaging::PixelFormat>(_pixelFormat));
                    zeroFill(tile);
                    _grid(c, t) = tile;
                }
                grid(c, t) = _grid(c, t);
            }
        }
        return imaging::TilingImageSource::create(_layout.imageSize, _layout.tileSize, grid,
                                         static_cast<imaging::PixelFormat>(_pixelFormat));
    }

private:
    // Opens the band of tiles that source row r lands in; returns the row's line (or column) in it.
    int openStripFor(int r)
    {
        const int o = kFromEnd ? _srcSize.y - 1 - r : r;
        const int tileExtent = kColumns ? _layout.tileSize.x : _layout.tileSize.y;
        const int strip = o / tileExtent;
        if (strip != _currentStrip)
            openStrip(strip);
        return o % tileExtent;
    }

    // The pixels of tile i of the open band, made writable by whichever thread first writes to
    // it: within one block each tile belongs to one thread, so its memory is committed there too.
    DataKeeperInterface& writer(std::uint64_t i)
    {
        util::SharedPtr<DataKeeperInterface>& w = _bandWriters[static_cast<std::size_t>(i)];
        if (!w)
            w = createDataKeeper({_bandTiles[static_cast<std::size_t>(i)]}, _pixelFormat);
        return *w;
    }

    // Writes the part of one source row that falls into tile i of the open band.
    void copyRow(std::uint64_t i, int offset, const std::uint8_t* row)
    {
        const std::uint32_t B = _bpp;
        const int W = _srcSize.x;
        DataKeeperInterface& w = writer(i);
        const Vec2i ts = w.tileSize(0);
        if constexpr (!kColumns) {
            const int x0 = static_cast<int>(i) * _layout.tileSize.x;
            std::uint8_t* dst = w.linePointer(0, offset);
            if constexpr (!kReversed) {
                std::memcpy(dst, row + static_cast<std::size_t>(x0) * B, static_cast<std::size_t>(ts.x) * B);
            } else {
                for (int k = 0; k < ts.x; ++k)
                    std::memcpy(dst + static_cast<std::size_t>(k) * B,
                                row + static_cast<std::size_t>(W - 1 - (x0 + k)) * B, B);
            }
        } else {
            const int y0 = static_cast<int>(i) * _layout.tileSize.y;
            const std::uint64_t stride = w.lineStride(0);
            std::uint8_t* dst = w.linePointer(0, 0) + static_cast<std::size_t>(offset) * B;
            for (int t = 0; t < ts.y; ++t, dst += stride) {
                const int src = kReversed ? W - 1 - (y0 + t) : y0 + t;
                std::memcpy(dst, row + static_cast<std::size_t>(src) * B, B);
            }
        }
    }

    void zeroFill(const ImageTile::Ptr& tile)
    {
        auto writer = createDataKeeper({tile}, _pixelFormat);
        const Vec2i ts = writer->tileSize(0);
        for (int y = 0; y < ts.y; ++y)
            std::memset(writer->linePointer(0, y), 0, static_cast<std::size_t>(ts.x) * _bpp);
    }

    void openStrip(int strip)
    {
        // Refused here, on the calling thread, before any tile is touched.
        if (!hasDataKeeper(_pixelFormat)) {
            ORU_ASSERT(false);
            throw std::runtime_error("Invalid format requested");
        }
        std::vector<ImageTile::Ptr> tiles;
        const int count = kColumns ? _layout.tileCount.y : _layout.tileCount.x;
        tiles.reserve(static_cast<std::size_t>(count));
        for (int e = 0; e < count; ++e) {
            const int c = kColumns ? strip : e;
            const int t = kColumns ? e : strip;
            ImageTile::Ptr& cell = _grid(static_cast<std::uint64_t>(c), static_cast<std::uint64_t>(t));
            if (!cell) {
                const math::Recti rect = _layout.tileRect(c, t);
                cell = ImageTile::createTile(Vec2i(rect.width(), rect.height()),
                                             static_cast<imaging::PixelFormat>(_pixelFormat));
            }
            tiles.push_back(cell);
        }
        // The previous band's views are released only with the next band's.
        _previousWriters.swap(_bandWriters);
        _bandWriters.assign(tiles.size(), {});
        _bandTiles.swap(tiles);
        _currentStrip = strip;
    }

    Vec2i _srcSize;
    imaging::TileLayout _layout;
    imaging::ImageTileGrid _grid;
    std::uint32_t _pixelFormat;
    std::uint32_t _bpp;
    std::vector<std::uint8_t> _row;
    int _currentRow = 0;
    std::vector<ImageTile::Ptr> _bandTiles;
    std::vector<util::SharedPtr<DataKeeperInterface>> _bandWriters;
    std::vector<util::SharedPtr<DataKeeperInterface>> _previousWriters;
    int _currentStrip = -1;
};

} // namespace

std::unique_ptr<TilingScanlineInterface> createScanlineConverter(unsigned orientationIndex, const Vec2i& size,
                                                                 const std::uint32_t& pixelFormat)
{
    switch (orientationIndex) {
    case 0: return std::make_unique<ScanlineConverter<0>>(size, pixelFormat);
    case 1: return std::make_unique<ScanlineConverter<1>>(size, pixelFormat);
    case 2: return std::make_unique<ScanlineConverter<2>>(size, pixelFormat);
    case 3: return std::make_unique<ScanlineConverter<3>>(size, pixelFormat);
    case 4: return std::make_unique<ScanlineConverter<4>>(size, pixelFormat);
    case 5: return std::make_unique<ScanlineConverter<5>>(size, pixelFormat);
    case 6: return std::make_unique<ScanlineConverter<6>>(size, pixelFormat);
    case 7: return std::make_unique<ScanlineConverter<7>>(size, pixelFormat);
    default:
        ORU_ASSERT(false);
        return std::make_unique<ScanlineConverter<0>>(size, pixelFormat);
    }
}

} // namespace oru::imgio::detail
