#include "imgio/ImageSaver.h"
#include "imaging/TileCaching.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "assert/Assert.h"
#include "debug/Log.h"
#include "exception/Exception.h"
#include "imaging/ImageData.h"
#include "imaging/ImageDataAdapter.h"
#include "imaging/ImageDataConversion.h"
#include "imaging/ImageTile.h"
#include "imaging/ImagingException.h"
#include "imaging/PixelFormat.h"
#include "imaging/RawImageStorage.h"
#include "imaging/TileJobOrder.h"
#include "imaging/TileRequestTaskMerger.h"
#include "imgio/ImageIOException.h"
#include "imgio/ScanlineConverter.h"
#include "thread/ThreadPool.h"

namespace oru::imgio {

using imaging::ComputedTileInfo;
using imaging::ImageSource;
using math::Recti;
using math::Vec2i;

namespace {

bool isExportFormat(std::uint32_t f)
{
    using namespace imaging;
    switch (f) {
    case PfRGB8:
    case PfRGB16:
    case PfRGB16F:
    case PfRGB32F:
    case PfRGBA8:
    case PfRGBA16:
    case PfRGBA16F:
    case PfRGBA32F: return true;
    default: return false;
    }
}

// One tile's rows as the tile stores them. The view is held, and with it the tile's memory.
struct TileRows
{
    std::shared_ptr<void> keep;
    const std::uint8_t* data = nullptr;
    std::size_t stride = 0; // bytes
    std::uint32_t format = 0;
    // The bytes held apart from the tile (converted rows); 0 for a view of the tile's own.
    std::size_t bytes = 0;
};

template <std::uint32_t P> TileRows rowsAs(imaging::RawImageStorage& storage)
{
    auto view = storage.template getData<P>();
    TileRows rows;
    if (!view)
        return rows;
    using T = typename imaging::PixelFormatTraits<P>::DataType;
    rows.data = reinterpret_cast<const std::uint8_t*>(view->data());
    rows.stride = static_cast<std::size_t>(view->stride()) * sizeof(T);
    rows.format = P;
    rows.keep = std::shared_ptr<void>(nullptr, [view](void*) {});
    return rows;
}

// A tile in one of the usual result formats is read as it is stored, each row converted on its
// way out; any other is converted once, whole, to the export format.
template <std::uint32_t F> TileRows tileRows(imaging::RawImageStorage& storage)
{
    using namespace imaging;
    switch (static_cast<std::uint32_t>(storage.getCurrentPixelFormat())) {
#define ORU_STORED(name)                                                                           \
    case Pf##name: return rowsAs<Pf##name>(storage);
        ORU_STORED(RGB8) ORU_STORED(RGB16) ORU_STORED(RGB16F) ORU_STORED(RGB32F) ORU_STORED(RGBA8) ORU_STORED(RGBA16)
        ORU_STORED(RGBA16F) ORU_STORED(RGBA32F)
#undef ORU_STORED
    default: return rowsAs<F>(storage);
    }
}

// A computed tile's rows in the export format, worked out on the thread that delivers the tile.
// Tiles in another of the usual result formats (the conversion's floats) are converted whole here,
// so that the writer's thread only copies rows and the tiles waiting for it hold the export
// format's bytes instead of floats; the tile itself can then go. Empty when the tile holds no
// pixels in memory (its storage is read back on the writer's thread, as before).
template <std::uint32_t F> TileRows exportRows(imaging::ImageTile& tile)
{
    {
        sync::ScopedLock lock(tile.mutex());
        if (!tile.hasDataGeneric(text::FastString(imaging::RawImageStorage::typeName()), false))
            return {};
    }
    const auto storage = tile.getRawImageStorage();
    if (!storage)
        return {};
    TileRows rows = tileRows<F>(*storage);
    if (!rows.data || rows.format == F)
        return rows;
    using T = typename imaging::PixelFormatTraits<F>::DataType;
    constexpr int C = imaging::PixelFormatTraits<F>::NumChannels;
    const std::uint32_t sampleBytes = detail::bytesPerPixel(rows.format) / ((rows.format >> 12) & 7u);
    auto converted = imaging::createConvertedImageData<T, C>(F, rows.data, rows.format, rows.stride / sampleBytes,
                                                             static_cast<std::uint64_t>(storage->width()),
                                                             static_cast<std::uint64_t>(storage->height()));
    auto view = converted->getImageData(1);
    TileRows out;
    out.data = reinterpret_cast<const std::uint8_t*>(view->data());
    out.stride = static_cast<std::size_t>(view->stride()) * sizeof(T);
    out.format = F;
    out.bytes = out.stride * static_cast<std::size_t>(storage->height());
    out.keep = std::shared_ptr<void>(nullptr, [converted, view](void*) {});
    return out;
}

template <std::uint32_t F> TileRows exportRowsOf(imaging::ImageTile& tile)
{
    try {
        return exportRows<F>(tile);
    } catch (const std::exception&) {
        return {}; // out of memory: the writer's thread tries again
    }
}

} // namespace

// Shared with the request's callbacks, so that a late notice never meets a destroyed saver.
struct ImageSaver::State
{
    struct TileErrorInfo
    {
        bool failed = false;
        std::int32_t code = 0;
        std::string message;
    };

    util::Signal<double> progress;
    std::mutex mutex;
    std::condition_variable cond;
    // Only ever goes from true to false during a save; read without the lock by the row producer.
    std::atomic<bool> success{true};
    bool cancelled = false;
    bool finished = false;
    bool done = true;
    SaveState saveState = NotStarted;
    TileErrorInfo error;

    imaging::Image::Ptr image;
    ImageSource::Ptr source;
    std::uint64_t rowsDelivered = 0;
    std::int64_t lastRow = 0;
    imaging::TileLayout layout;
    std::int32_t tileColumns = 0;
    Vec2i firstTile;
    std::int32_t firstWidth = 0;
    std::int32_t firstX = 0;
    std::int32_t middleWidth = 0;
    std::int32_t lastWidth = 0;
    imaging::ImageTileGrid tiles;
    // Each delivered tile's rows in the export format where the delivering thread made them, by
    // row then column; its tile is then not kept in `tiles`.
    std::vector<TileRows> ready;
    TileRows (*prepare)(imaging::ImageTile&) = nullptr;
    std::vector<std::int32_t> pendingPerRow;
    util::SharedPtr<imaging::RequestHandle> request;
    std::int32_t tileY = -1;
    std::int32_t tileYLast = -2;
    std::int32_t tileRow = -1;
    // Computed tiles that the writer has not let go of yet, and how much they may hold.
    std::vector<std::uint64_t> bytesPerRow;
    std::uint64_t heldBytes = 0;
    std::uint64_t heldLimit = std::uint64_t(96) << 20;
    // While a writer takes rows; whether it waits for a row that still lacks tiles.
    bool writerActive = false;
    bool writerWaiting = false;

    void onTileComputed(const ComputedTileInfo& info);
    template <std::uint32_t F> void exportAs(const text::FastString& url, ImageSaverInterface& writer);
    template <std::uint32_t F> const void* nextRow(std::vector<TileRows>& rowTiles, std::vector<std::uint8_t>& buffer);
    template <std::uint32_t F> void nextTileRow(std::vector<TileRows>& rowTiles);
    void abortSave();
    void cancel();
    void waitUntilDone();
    void clearTiles()
    {
        for (std::uint64_t y = 0; y < tiles.rows(); ++y)
            for (std::uint64_t x = 0; x < tiles.columns(); ++x)
                tiles(x, y).reset();
        std::fill(ready.begin(), ready.end(), TileRows());
        std::fill(bytesPerRow.begin(), bytesPerRow.end(), 0);
        heldBytes = 0;
    }
};

void ImageSaver::State::onTileComputed(const ComputedTileInfo& info)
{
    // Outside the lock: the delivering threads convert their tiles side by side.
    TileRows rows;
    if (info.kind == ComputedTileInfo::TileComputed && prepare && info.tile && info.source.get() == source.get())
        rows = prepare(*info.tile);
    std::unique_lock<std::mutex> lock(mutex);
    if (info.kind == ComputedTileInfo::TileComputed) {
        if (!ORU_VERIFY(ComputedTileInfo::Success == info.status && info.source))
            return;
        if (info.source.get() != source.get())
            return; // a tile of another source in a merged request
        ORU_ASSERT(info.tile && info.tile->valid());
        const Vec2i p = info.pos - firstTile;
        if (!ORU_VERIFY(p.x >= 0 && p.y >= 0 && p.y < static_cast<int>(pendingPerRow.size())) ||
            !ORU_VERIFY(p.x < static_cast<int>(tiles.columns()) && p.y < static_cast<int>(tiles.rows())))
            return;
        ORU_ASSERT(pendingPerRow[p.y] > 0);
        TileRows& slot = ready[static_cast<std::size_t>(p.y) * tiles.columns() + static_cast<std::size_t>(p.x)];
        ORU_ASSERT(!tiles(p.x, p.y) && !slot.data);
        const bool apart = rows.bytes > 0;
        if (!apart)
            tiles(p.x, p.y) = info.tile;
        const std::uint64_t bytes = apart ? rows.bytes : info.tile->memorySize();
        slot = std::move(rows);
        if (--pendingPerRow[p.y] == 0)
            cond.notify_all();
        bytesPerRow[static_cast<std::size_t>(p.y)] += bytes;
        heldBytes += bytes;
        // Computing runs far ahead of a writer that compresses or writes to a slow disk: the tiles
        // waiting for it came to most of the picture in floats. The delivering thread waits while
        // the writer has a row to take, never while it waits for tiles itself.
        cond.wait(lock, [&] {
            return heldBytes <= heldLimit || !success || cancelled || !writerActive ||
                   (writerWaiting && pendingPerRow[static_cast<std::size_t>(tileRow)] > 0);
        });
        return;
    }
    if (info.kind != ComputedTileInfo::RequestFinished) {
        success = false;
        cond.notify_all();
        return;
    }
    if (info.status != ComputedTileInfo::Success) {
        success = false;
        if (info.status == ComputedTileInfo::Failed) {
            error.failed = true;
            error.code = info.errorCode;
            error.message = info.errorMessage.toStdString();
        } else if (info.status == ComputedTileInfo::Cancelled) {
            cancelled = true;
        }
        clearTiles();
    }
    if (success) {
        const auto open = std::find_if(pendingPerRow.begin(), pendingPerRow.end(), [](int n) { return n != 0; });
        if (open != pendingPerRow.end()) {
            ORU_ASSERT(!(*open));
            const char* text = "terminating tile callback without having computed all tiles";
            ORU_LOG(debug::LogError, "%*") % text;
            ORU_LOG(debug::LogError, "image size is (%*,%*) pixels. in tiles (%*,%*). tile size is (%*,%*).") %
                image->size().x % image->size().y % layout.tileCount.x % layout.tileCount.y % layout.tileSize.x %
                layout.tileSize.y;
            for (std::size_t i = 0; i < pendingPerRow.size(); ++i)
                ORU_LOG(debug::LogError, "row %* has %* unfinished tiles.") % static_cast<std::int32_t>(i) %
                    pendingPerRow[i];
            // The writer waiting for the missing row must not wait for ever.
            success = false;
            error.failed = true;
            error.code = 0;
            error.message = text;
            clearTiles();
            cond.notify_all();
            throw ImageIOException(text);
        }
        finished = true;
    }
    cond.notify_all();
}

template <std::uint32_t F> void ImageSaver::State::nextTileRow(std::vector<TileRows>& rowTiles)
{
    std::unique_lock<std::mutex> lock(mutex);
    if (tileRow >= 0) {
        for (std::uint64_t x = 0; x < tiles.columns(); ++x)
            if (static_cast<std::uint64_t>(tileRow) < tiles.rows())
                tiles(x, static_cast<std::uint64_t>(tileRow)).reset();
        if (static_cast<std::size_t>(tileRow) < bytesPerRow.size()) {
            heldBytes -= std::min(heldBytes, bytesPerRow[static_cast<std::size_t>(tileRow)]);
            bytesPerRow[static_cast<std::size_t>(tileRow)] = 0;
        }
    }
    ++tileRow;
    const Recti r = layout.tileRect(0, tileRow);
    tileY = std::max(r.ymin(), 0) - r.ymin();
    tileYLast = std::min(r.ymax(), image->size().y) - r.ymin() - 1;

    // Room for the tiles to come, and a delivering thread that waits on it must not wait for this row.
    writerWaiting = true;
    cond.notify_all();
    const auto rowReady = [&] { return !success || pendingPerRow[static_cast<std::size_t>(tileRow)] <= 0; };
    while (!rowReady()) {
        // A pool short of threads (some refused, or given back to a wait for room) may have no
        // thread for the row's tiles but this one, which may be its only worker.
        if (!thread::defaultThreadPoolIsShort()) {
            cond.wait_for(lock, std::chrono::milliseconds(100), rowReady);
            continue;
        }
        const util::SharedPtr<imaging::RequestHandle> handle = request;
        lock.unlock();
        const bool helped = thread::helpDefaultThreadPool(handle ? handle->pendingWork() : thread::TaskPtr());
        lock.lock();
        if (!helped)
            cond.wait_for(lock, std::chrono::milliseconds(5), rowReady);
    }
    writerWaiting = false;
    if (!success)
        return;
    std::vector<imaging::ImageTile::Ptr> row(static_cast<std::size_t>(tileColumns));
    std::vector<TileRows> fresh(row.size());
    for (int x = 0; x < tileColumns; ++x) {
        row[static_cast<std::size_t>(x)] = tiles(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(tileRow));
        fresh[static_cast<std::size_t>(x)] =
            std::move(ready[static_cast<std::size_t>(tileRow) * tiles.columns() + static_cast<std::size_t>(x)]);
    }
    for (std::size_t x = 0; x < row.size() && success; ++x) {
        // Converting to the export format takes a while: later tiles may arrive meanwhile.
        if (!fresh[x].data) {
            lock.unlock();
            if (row[x])
                if (auto storage = row[x]->getRawImageStorage())
                    fresh[x] = tileRows<F>(*storage);
            lock.lock();
        }
        if (!fresh[x].data) {
            ORU_LOG(debug::LogError, "Tile (%*,%*) of the image has no pixels in the export format") %
                static_cast<std::int32_t>(x) % tileRow;
            success = false;
            error.failed = true;
            error.message = "Tile without pixels";
        }
    }
    if (success)
        rowTiles.swap(fresh);
}

template <std::uint32_t F>
const void* ImageSaver::State::nextRow(std::vector<TileRows>& rowTiles, std::vector<std::uint8_t>& buffer)
{
    if (rowsDelivered > static_cast<std::uint64_t>(lastRow))
        return nullptr;
    if (tileY > tileYLast)
        nextTileRow<F>(rowTiles);
    if (!success)
        return nullptr;
    const std::size_t bpp = detail::bytesPerPixel(F);
    std::uint8_t* out = buffer.data();
    auto take = [&](std::size_t column, std::int32_t x0, std::int32_t width) {
        const TileRows& tile = rowTiles[column];
        const std::uint8_t* line = tile.data + static_cast<std::size_t>(tileY) * tile.stride;
        if (tile.format == F) {
            std::memcpy(out, line + static_cast<std::size_t>(x0) * bpp, static_cast<std::size_t>(width) * bpp);
        } else {
            const std::uint32_t channels = (F >> 12) & 7u;
            const std::uint32_t sourceBpp = detail::bytesPerPixel(tile.format);
            const std::uint32_t sourceChannels = (tile.format >> 12) & 7u;
            const std::uint64_t w = static_cast<std::uint64_t>(width);
            // One row: the strides (in samples) only have to cover it.
            const imaging::ImageDataDesc to{static_cast<std::int32_t>(F), w * channels, w, 1};
            const imaging::ImageDataDesc from{static_cast<std::int32_t>(tile.format), w * sourceChannels, w, 1};
            imaging::convertImageData(to, out, from, line + static_cast<std::size_t>(x0) * sourceBpp);
        }
        out += static_cast<std::size_t>(width) * bpp;
    };
    const std::size_t n = static_cast<std::size_t>(tileColumns);
    take(0, firstX, firstWidth);
    for (std::size_t c = 1; c + 1 < n; ++c)
        take(c, 0, middleWidth);
    if (n > 1)
        take(n - 1, 0, lastWidth);
    ++rowsDelivered;
    ++tileY;
    return buffer.data();
}

template <std::uint32_t F> void ImageSaver::State::exportAs(const text::FastString& url, ImageSaverInterface& writer)
{
    // Tiles are held back only while a writer takes rows.
    struct Active
    {
        State& s;
        explicit Active(State& state) : s(state)
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            s.writerActive = true;
        }
        ~Active()
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            s.writerActive = false;
            s.cond.notify_all();
        }
    } active(*this);
    std::vector<TileRows> rowTiles(static_cast<std::size_t>(tileColumns));
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(image->size().x) * detail::bytesPerPixel(F));
    detail::ExportData<F> rows([&]() -> const void* { return nextRow<F>(rowTiles, buffer); });
    try {
        writer.save(rows);
    } catch (const std::exception& e) {
        ORU_LOG(debug::LogError, "Failed to write image (url = %*): %*") % url % e.what();
        abortSave();
        throw;
    } catch (...) {
        ORU_LOG(debug::LogError, "Failed to write image (url = %*): unknown exception") % url;
        abortSave();
        throw;
    }
    std::unique_lock<std::mutex> lock(mutex);
    // The writer has taken its last row: the tiles it held are free and it holds nothing back any
    // more. A delivering thread that waits for room (one tile row larger than the limit, such as an
    // image in memory that is a single tile) would otherwise never send the request's end.
    clearTiles();
    writerActive = false;
    cond.notify_all();
    cond.wait(lock, [&] { return !success || finished; });
    tiles.resize(0, 0);
    ready.clear();
    saveState = success ? Succeeded : cancelled ? Cancelled : Failed;
    done = true;
    cond.notify_all();
}

void ImageSaver::State::abortSave()
{
    std::lock_guard<std::mutex> lock(mutex);
    saveState = cancelled ? Cancelled : Failed;
    cancelled = true;
    success = false;
    clearTiles();
    done = true;
    cond.notify_all();
}

void ImageSaver::State::cancel()
{
    util::SharedPtr<imaging::RequestHandle> handle;
    {
        std::lock_guard<std::mutex> lock(mutex);
        handle = request;
        cancelled = true;
        cond.notify_all();
    }
    if (handle && !handle->isCancelled())
        handle->cancel();
}

void ImageSaver::State::waitUntilDone()
{
    std::unique_lock<std::mutex> lock(mutex);
    while (!done)
        cond.wait_for(lock, std::chrono::milliseconds(100));
}

ImageSaver::ImageSaver(const imaging::Image::Ptr& image) : _state(std::make_shared<State>())
{
    State& s = *_state;
    s.image = image;
    s.source = image->source();
    const int w = image->size().x, h = image->size().y;
    s.lastRow = h - 1;
    s.layout = image->tileLayout();
    s.tileColumns = s.layout.tileCount.x;
    s.firstTile = image->tileOffset();
    const int n = s.tileColumns;
    auto span = [&](int c) {
        const Recti r = s.layout.tileRect(c, 0);
        return std::min(r.xmax(), w) - std::max(0, r.xmin());
    };
    const Recti r0 = s.layout.tileRect(0, 0);
    s.firstX = std::max(0, r0.xmin()) - r0.xmin();
    s.firstWidth = span(0);
    if (n > 1)
        s.lastWidth = span(n - 1);
    s.middleWidth = n > 2 ? span(1) : 0;
    s.tiles.resize(static_cast<std::uint64_t>(n), static_cast<std::uint64_t>(s.layout.tileCount.y));
    s.ready.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(s.layout.tileCount.y), TileRows());
    s.pendingPerRow.assign(static_cast<std::size_t>(s.layout.tileCount.y), n);
    s.bytesPerRow.assign(static_cast<std::size_t>(s.layout.tileCount.y), 0);
}

ImageSaver::~ImageSaver() { _state->waitUntilDone(); }

util::Signal<double>& ImageSaver::progress() { return _state->progress; }

ImageSaver::SaveState ImageSaver::saveState() const
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    return _state->saveState;
}

void ImageSaver::cancel() { _state->cancel(); }

void ImageSaver::setHeldTileLimit(std::uint64_t bytes)
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    _state->heldLimit = bytes;
    _state->cond.notify_all();
}

void ImageSaver::save(const text::FastString& url, std::uint32_t format, ImageSaverInterface& writer)
{
    State& s = *_state;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.saveState == Running) {
            ORU_ASSERT(s.saveState != Running);
            ORU_LOG(debug::LogError, "Looks like ImageSaver is used multiple times!");
            throw ImageIOException("ImageSaver::save() asynchronous call!");
        }
        s.saveState = Running;
        s.done = false;
    }
    if (!isExportFormat(format)) {
        ORU_ASSERT(false);
        format = imaging::PfRGBA16;
    }
    const ImageSource::Ptr source = s.source;
    imaging::setTileCachingRecursive(source, false);
    // Whatever way save is left: no request of the source stays pending, caching is back.
    struct Restore
    {
        ImageSource::Ptr source;
        State* state;
        ~Restore()
        {
            source->cancelAllTileRequests();
            imaging::setTileCachingRecursive(source, true);
            std::lock_guard<std::mutex> lock(state->mutex);
            if (state->saveState == Running) // left before the export ended
                state->saveState = Failed;
            state->done = true;
            // The handle holds the callbacks, which hold the state.
            state->request.reset();
            state->cond.notify_all();
        }
    } restore{source, &s};
    const auto start = std::chrono::steady_clock::now();
    // The callbacks keep the state alive for notices that come after the saver is gone.
    std::shared_ptr<State> keep = _state;
    // The format picks both the tiles' conversion, which the request's callbacks use, and the rows' export.
    void (State::*exportTo)(const text::FastString&, ImageSaverInterface&) = nullptr;
    s.prepare = nullptr;
    switch (format) {
#define ORU_FORMAT(name)                                                                           \
    case imaging::Pf##name:                                                                        \
        s.prepare = &exportRowsOf<imaging::Pf##name>;                                              \
        exportTo = &State::exportAs<imaging::Pf##name>;                                            \
        break;
        ORU_FORMAT(RGB8) ORU_FORMAT(RGB16) ORU_FORMAT(RGB16F) ORU_FORMAT(RGB32F) ORU_FORMAT(RGBA8) ORU_FORMAT(RGBA16)
        ORU_FORMAT(RGBA16F) ORU_FORMAT(RGBA32F)
#undef ORU_FORMAT
    default: break;
    }
    util::SharedPtr<thread::JobScoreFunction> order(new imaging::LineOrderScoreFunction());
    imaging::TileIndexSet set;
    for (int y = 0; y < s.layout.tileCount.y; ++y)
        for (int x = 0; x < s.layout.tileCount.x; ++x)
            set.insert(Vec2i(x, y) + s.firstTile);
    auto handle = source->requestTilesWithCallback(
        set, order, [keep](const ComputedTileInfo& info) { keep->onTileComputed(info); },
        [keep](double v) { keep->progress.emit(v); });
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.request = handle;
        if (s.cancelled && handle && !handle->isCancelled())
            handle->cancel();
    }
    if (exportTo)
        (s.*exportTo)(url, writer);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ORU_LOG(debug::LogDebug, "Finished saving full image. status = %* time = %*") % s.success.load() % seconds;
    State::TileErrorInfo error;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        error = s.error;
    }
    if (error.failed)
        throw imaging::ImagingException(error.code, error.message, url.toStdString());
}

} // namespace oru::imgio
