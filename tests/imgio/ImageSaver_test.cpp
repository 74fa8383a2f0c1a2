/*
 * Drives ImageSaver with sources whose pixels follow a formula and writers that keep the rows in
 * memory, so every exported byte can be checked. PatternSource computes tiles on worker threads,
 * the saver collects and converts them, and the writer pulls the finished rows inside save().
 * Hooks on both ends, set before save() is called, hold back or fail tiles and pause, cancel or
 * throw between rows. ShortSource swaps in an executor that leaves half the tiles out, to show how
 * a save ends when its request does. The last test runs the JPEG and TIFF savers against real
 * files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/ImageSource.h"
#include "imaging/ImageStorageManager.h"
#include "imaging/ImageTile.h"
#include "imaging/ImagingException.h"
#include "imaging/PixelFormat.h"
#include "imaging/RawImageStorage.h"
#include "imaging/TileRequestTaskMerger.h"
#include "imgio/ExportData.h"
#include "imgio/ImageIOException.h"
#include "imgio/ImageSaver.h"
#include "imgio/JpegSaver.h"
#include "imgio/TiffSaver.h"
#include "thread/ThreadPool.h"
#include "ImgioTestUtil.h"
#include "JpegTestUtil.h"

using namespace oru;
using namespace oru::imgio;
using math::Recti;
using math::Vec2i;

namespace {

// Neighbouring pixels and channels differ, so shifted rows or swapped channels show up as wrong
// values. At (5, 7) the three channels are 15 + 49 = 64, 104 and 144; larger sums wrap at 256.
int sample(int x, int y, int k) { return (x * 3 + y * 7 + k * 40) & 255; }

// RGB8 tiles of a known pattern (or the same values as floats with alpha, or the first channel
// as grey), computed on demand; a hook may hold a tile back or fail it.
class PatternSource : public imaging::ImageSource {
public:
    // The format goes to the base class, which describes the source to its users, and into
    // `_format`, which picks the branch in computeTile(). The two have to agree.
    PatternSource(Vec2i size, Vec2i tile, std::uint32_t format = imaging::PfRGB8)
        : ImageSource(size, static_cast<imaging::PixelFormat>(format)), _tile(tile), _format(format)
    {
        // The program makes the storage manager before any worker uses it; so does the test.
        imaging::ImageStorageManager::instance();
    }
    // The grid starts at the image's origin: a 100 x 90 source with 32 x 32 tiles has four columns
    // and three rows.
    imaging::TileLayout tileLayout() const override
    {
        return imaging::TileLayout(size(), _tile, Vec2i(0, 0), size());
    }
    bool cachesTiles() const override { return true; }
    // Called from worker threads, possibly several at once, so it changes no member. Samples are
    // taken at image coordinates, the tile's corner plus the position inside it, so a pixel has
    // the same value whatever the tile size.
    imaging::ImageTile::Ptr computeTile(std::int32_t column, std::int32_t row) override
    {
        // The hook comes before anything is allocated and may block the calling worker. An unset
        // hook lets every tile through; an empty result is how a tile fails.
        if (beforeTile && !beforeTile(column, row))
            return {};
        const Recti r = tileRect(column, row);
        auto tile = imaging::ImageTile::createTile(Vec2i(r.width(), r.height()), static_cast<imaging::PixelFormat>(_format));
        auto storage = tile->getOrCreateRawImageStorage();
        // Values are divided by 255 so that conversion to 8 bits should give back exactly
        // sample(). The fourth float of each pixel is an opaque alpha.
        if (_format == imaging::PfRGBA32F) {
            auto data = storage->getDataTarget<imaging::PfRGBA32F>();
            for (int y = 0; y < r.height(); ++y)
                for (int x = 0; x < r.width(); ++x) {
                    for (int k = 0; k < 3; ++k)
                        data->line(y)[x * 4 + k] = static_cast<float>(sample(r.xmin() + x, r.ymin() + y, k)) / 255.0f;
                    data->line(y)[x * 4 + 3] = 1.0f;
                }
        } else if (_format == imaging::PfLum8) {
            // Only channel 0 is stored, so a grey export is expected to repeat it in all three
            // channels.
            auto data = storage->getDataTarget<imaging::PfLum8>();
            for (int y = 0; y < r.height(); ++y)
                for (int x = 0; x < r.width(); ++x)
                    data->line(y)[x] = static_cast<std::uint8_t>(sample(r.xmin() + x, r.ymin() + y, 0));
        } else {
            // Any format without a branch above lands here and is filled as RGB8, so a new format
            // needs a branch of its own.
            auto data = storage->getDataTarget<imaging::PfRGB8>();
            for (int y = 0; y < r.height(); ++y)
                for (int x = 0; x < r.width(); ++x)
                    for (int k = 0; k < 3; ++k)
                        data->line(y)[x * 3 + k] = static_cast<std::uint8_t>(sample(r.xmin() + x, r.ymin() + y, k));
        }
        return tile;
    }
    // False fails the tile.
    std::function<bool(int, int)> beforeTile;

private:
    Vec2i _tile;
    std::uint32_t _format;
};

// Collects 8-bit rows; a hook runs after each row.
class RowCollector : public ImageSaverInterface {
public:
    // `askRows` may be more than the picture has, to see what comes after the last row; `width` is
    // in pixels.
    explicit RowCollector(int width, int askRows) : _width(width), _askRows(askRows) {}
    // Each row is copied as soon as it arrives, so the checks after the save do not depend on how
    // long the row pointer stays valid.
    void save(ExportDataInterface& rows) override
    {
        for (int i = 0; i < _askRows; ++i) {
            const std::uint8_t* row = rows.nextRowU8();
            if (!row) {
                ++nulls;
                // With `stopAtNull` off the loop goes on asking, so each refused row is counted,
                // not just the first.
                if (stopAtNull)
                    return;
                continue;
            }
            pixels.insert(pixels.end(), row, row + _width * 3);
            // Runs on the writer's thread in the middle of the save, after the row is stored.
            // While it blocks no further row is taken, and what it throws leaves through save().
            if (afterRow)
                afterRow(i);
        }
    }
    std::vector<std::uint8_t> pixels;
    int nulls = 0;
    bool stopAtNull = true;
    std::function<void(int)> afterRow;

private:
    int _width;
    int _askRows;
};

// A request executor that delivers the tiles of the first tile row only and then ends the
// request with a given status, on a thread of its own, as a broken or outdated request would.
class ShortExecutor : public imaging::TileRequestExecutor {
public:
    explicit ShortExecutor(std::int32_t endStatus) : _endStatus(endStatus) {}
    // Destroying a std::thread that is still joinable ends the program, and the worker uses this
    // object's members, so it has to be joined first.
    ~ShortExecutor() override { cancelAll(); }
    void requestTiles(const imaging::ImageSource::Ptr&, const imaging::TileIndexSet&,
                      const util::SharedPtr<thread::JobScoreFunction>&, const imaging::RequestHandleCallback&,
                      imaging::ImageTileGrid*, imaging::TileVersionGrid*) override
    {
    }
    // Returns at once with an empty handle; everything else reaches the caller through the
    // callback, on the worker's thread.
    util::SharedPtr<imaging::RequestHandle> requestTilesWithCallback(
        const imaging::ImageSource::Ptr& source, const imaging::TileIndexSet& tiles,
        const util::SharedPtr<thread::JobScoreFunction>&, const imaging::TileCallback& callback,
        const imaging::ProgressCallback&) override
    {
        // The source, the tile set and the callback are captured by copy because the thread may
        // outlive the caller's references. Assigning to a thread that is still joinable would end
        // the program, so cancelAll() has to come between two requests.
        _worker = std::thread([this, source, tiles, callback] {
            try {
                // In the 64 x 64 source of ShortSource this delivers tiles (0, 0) and (1, 0) and
                // leaves out (0, 1) and (1, 1).
                for (const Vec2i& t : tiles)
                    if (t.y == 0) {
                        imaging::ComputedTileInfo info;
                        info.source = source;
                        info.pos = t;
                        info.tile = source->computeTile(t.x, t.y);
                        callback(info);
                    }
                // The end notice follows the tiles on the same thread, so the receiver sees it
                // with the second tile row still missing.
                imaging::ComputedTileInfo end;
                end.kind = imaging::ComputedTileInfo::RequestFinished;
                end.status = _endStatus;
                callback(end);
            } catch (const std::exception& e) {
                // An exception leaving a thread's function would end the program. Its text is kept
                // so that a test can check what the callback threw.
                thrown = e.what();
            }
        });
        return {};
    }
    void cancelAll() override
    {
        // Waits for the worker instead of interrupting it: the first tile row and the end notice
        // are still delivered.
        if (_worker.joinable())
            _worker.join();
    }
    std::string thrown;

private:
    std::int32_t _endStatus;
    std::thread _worker;
};

// The pattern source over the short executor.
class ShortSource : public PatternSource {
public:
    ShortSource(std::int32_t endStatus) : PatternSource(Vec2i(64, 64), Vec2i(32, 32))
    {
        // The shared pointer owns the executor and takes the place of the one the source would
        // use. The raw pointer only lets tests read `thrown`, and is valid as long as the source
        // keeps the executor.
        executor = new ShortExecutor(endStatus);
        _tileRequestExecutor = util::SharedPtr<imaging::TileRequestExecutor>(executor);
    }
    ShortExecutor* executor;
};

// `source` gives access to the test hook and owns nothing; `owner` keeps the object alive and has
// to outlast every use of `source`.
struct Made {
    PatternSource* source;
    imaging::ImageSource::Ptr owner;
};

Made makeSource(Vec2i size, Vec2i tile, std::uint32_t format = imaging::PfRGB8)
{
    auto* s = new PatternSource(size, tile, format);
    return {s, s->selfPointer()};
}

} // namespace

TEST(ImageSaver, RowsOfSubImagesAcrossTileBordersInEveryColumnShape)
{
    struct Case {
        const char* name;
        Recti rect; // inside a 100 x 90 source of 32 x 32 tiles
    };
    // With columns starting at 0, 32, 64 and 96, a rectangle at x = 5 and 70 wide covers x 5 to 74
    // and so three columns, while x 20 to 49 touches two. The case at (33, 3) stays in one column
    // but crosses from the first tile row into the second at y = 32.
    const Case cases[] = {
        {"whole source, four columns", Recti(0, 0, 100, 90)},
        {"off the grid, three columns", Recti(5, 7, 70, 60)},
        {"two columns", Recti(20, 40, 30, 20)},
        {"one column inside a tile", Recti(33, 3, 20, 50)},
        {"one tile", Recti(64, 64, 30, 20)},
    };
    // All cases share one source, so each save after the first also shows that the one before left
    // the source usable.
    auto made = makeSource(Vec2i(100, 90), Vec2i(32, 32));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        imaging::Image::Ptr image(new imaging::Image(made.owner, c.rect));
        ImageSaver saver(image);
        std::vector<double> progress;
        // Progress may be reported from other threads than the one in save(), and push_back on a
        // shared vector needs a lock.
        std::mutex progressMutex;
        auto connection = saver.progress().connect([&](const double& v) {
            std::lock_guard<std::mutex> lock(progressMutex);
            progress.push_back(v);
        });
        // Asks for one row too many and does not stop at a null. Exactly one null then means that
        // every real row came and that the end was reported; a row lost earlier would add a
        // second.
        RowCollector writer(c.rect.width(), c.rect.height() + 1);
        writer.stopAtNull = false;
        saver.save(text::FastString("mem:rows"), imaging::PfRGB8, writer);
        // No more values may arrive once `progress` is read without the lock below.
        connection.disconnect();
        EXPECT_EQ(saver.saveState(), ImageSaver::Succeeded);
        EXPECT_EQ(writer.nulls, 1); // the row after the last
        ASSERT_EQ(writer.pixels.size(), static_cast<std::size_t>(c.rect.width()) * c.rect.height() * 3);
        // Mismatches are counted and reported once instead of failing for every byte.
        int bad = 0;
        for (int y = 0; y < c.rect.height(); ++y)
            for (int x = 0; x < c.rect.width(); ++x)
                for (int k = 0; k < 3; ++k)
                    bad += writer.pixels[(static_cast<std::size_t>(y) * c.rect.width() + x) * 3 + k] !=
                           sample(c.rect.xmin() + x, c.rect.ymin() + y, k);
        EXPECT_EQ(bad, 0);
        // Checked first because max_element of an empty range must not be dereferenced. The
        // largest value is compared, not the last, so the order of the reports does not matter.
        ASSERT_FALSE(progress.empty());
        EXPECT_DOUBLE_EQ(*std::max_element(progress.begin(), progress.end()), 1.0);
        // Whatever the save does to tile caching has to be undone when it ends.
        EXPECT_TRUE(made.owner->tileCaching());
    }
}

TEST(ImageSaver, TilesOfAnotherFormatAreConvertedToTheExportFormat)
{
    // Float tiles as the conversion leaves them (converted as they are delivered), and grey tiles
    // (converted by their storage); the rectangle starts inside a tile, so rows start mid-tile.
    struct Case {
        const char* name;
        std::uint32_t format;
        bool grey;
    };
    const Case cases[] = {{"RGBA floats", imaging::PfRGBA32F, false}, {"grey", imaging::PfLum8, true}};
    // The same off-grid rectangle as above: its first row starts at column 5 of a tile and row 7
    // of the tile row.
    const Recti rect(5, 7, 70, 60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto made = makeSource(Vec2i(100, 90), Vec2i(32, 32), c.format);
        imaging::Image::Ptr image(new imaging::Image(made.owner, rect));
        ImageSaver saver(image);
        RowCollector writer(rect.width(), rect.height());
        saver.save(text::FastString("mem:rows"), imaging::PfRGB8, writer);
        EXPECT_EQ(saver.saveState(), ImageSaver::Succeeded);
        ASSERT_EQ(writer.pixels.size(), static_cast<std::size_t>(rect.width()) * rect.height() * 3);
        // The comparison is exact, so a conversion that rounds one step off fails. The first pixel
        // is 64, 104, 144 from floats and 64, 64, 64 from grey.
        int bad = 0;
        for (int y = 0; y < rect.height(); ++y)
            for (int x = 0; x < rect.width(); ++x)
                for (int k = 0; k < 3; ++k)
                    bad += writer.pixels[(static_cast<std::size_t>(y) * rect.width() + x) * 3 + k] !=
                           sample(rect.xmin() + x, rect.ymin() + y, c.grey ? 0 : k);
        EXPECT_EQ(bad, 0);
    }
}

TEST(ImageSaver, ComputedTilesWaitingForASlowWriterStayWithinTheLimit)
{
    // 512 float tiles of 16 KB, held as the 3 KB of 8-bit RGB they are converted to on delivery. The
    // writer takes its first row and pauses: unlimited, the computing runs through the whole picture
    // meanwhile; limited to 16 tiles' worth, it stops a few tiles past the limit. Either way every
    // row arrives as it should afterwards.
    // While the writer waits for a row that still lacks a tile the saver must let the computing go
    // on, however far; so the tiles below the first row start only once the writer holds it.
    struct Case {
        const char* name;
        std::uint64_t limit;
        bool bounded;
    };
    // The limit counts converted bytes: 48 KB is 49152, or 16 tiles of 64 * 16 * 3 = 3072 bytes.
    // The largest 64-bit value stands for no limit, as no picture reaches it.
    const Case cases[] = {{"unlimited", ~std::uint64_t(0), false}, {"48 KB", std::uint64_t(48) << 10, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec2i size(256, 2048), tile(64, 16);
        // Four columns by 128 rows.
        const int tiles = (size.x / tile.x) * (size.y / tile.y);
        auto made = makeSource(size, tile, imaging::PfRGBA32F);
        std::mutex mutex;
        std::condition_variable firstRowCond;
        bool firstRowTaken = false;
        // Atomic because workers count up while the writer polls it without taking the mutex.
        std::atomic<int> computed{0};
        // Tiles of row 0 must pass without waiting, or the writer would never get the row that
        // opens the gate. The ten-second bound lets the test fail by its numbers instead of
        // hanging when that row never comes.
        made.source->beforeTile = [&](int, int row) {
            if (row > 0) {
                std::unique_lock<std::mutex> lock(mutex);
                firstRowCond.wait_for(lock, std::chrono::seconds(10), [&] { return firstRowTaken; });
            }
            // Counts tiles that are about to be computed, so those in progress are included as
            // well as those already delivered.
            ++computed;
            return true;
        };
        int computedInPause = 0;
        RowCollector writer(size.x, size.y);
        // Only the first row pauses. The writer then asks for nothing while tiles pile up in the
        // saver, which is the state the limit is meant for.
        writer.afterRow = [&](int row) {
            if (row != 0)
                return;
            {
                std::lock_guard<std::mutex> lock(mutex);
                firstRowTaken = true;
            }
            firstRowCond.notify_all();
            // Until every tile is computed, or the computing has stood still for 100 ms.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            auto still = std::chrono::steady_clock::now();
            int last = computed.load();
            // The bounded case ends once the count has not moved for 100 ms. The unlimited case
            // does not use that rule, since a short stall on a busy machine would look like a
            // stop; it waits for all tiles or the ten seconds.
            while (std::chrono::steady_clock::now() < end && last < tiles &&
                   (!c.bounded || std::chrono::steady_clock::now() - still < std::chrono::milliseconds(100))) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (computed.load() != last) {
                    last = computed.load();
                    still = std::chrono::steady_clock::now();
                }
            }
            computedInPause = computed.load();
        };
        ImageSaver saver(imaging::Image::create(made.owner));
        // Set before save(), so that it holds from the first delivered tile.
        saver.setHeldTileLimit(c.limit);
        saver.save(text::FastString("mem:rows"), imaging::PfRGB8, writer);
        EXPECT_EQ(saver.saveState(), ImageSaver::Succeeded);
        ASSERT_EQ(writer.pixels.size(), static_cast<std::size_t>(size.x) * size.y * 3);
        // Row 2000 is in tile row 125, far below the pause, so it shows that computing went on
        // correctly afterwards. The expected value is 300 + 14000 + 40 = 14340, which wraps to 4.
        EXPECT_EQ(writer.pixels[(static_cast<std::size_t>(2000) * size.x + 100) * 3 + 1], sample(100, 2000, 1));
        if (c.bounded) {
            // 16 held, one more delivered past them, and the jobs in flight: at most two a worker.
            const int workers = std::max(1, thread::defaultThreadPoolThreadCount());
            EXPECT_LE(computedInPause, 32 + 2 * workers);
        } else {
            EXPECT_EQ(computedInPause, tiles);
        }
    }
}

TEST(ImageSaver, ALastTileRowLargerThanTheLimitStillEndsTheSave)
{
    // The tiles of the last row are held until the writer has taken it; when they alone pass the
    // limit, their delivering thread waits for room that only the writer's end can make. An image
    // in memory is one tile, so a photograph above the limit saved from memory is such a case.
    struct Case {
        const char* name;
        Vec2i size, tile;
        std::uint64_t limit;
    };
    // Sizes are counted as 8-bit RGB: 64 x 64 is 12288 bytes and fits in 16 KB, 128 x 64 is 24576
    // and does not. In the fourth case a single tile is only 6144 bytes, but a row of four is
    // 24576 and passes the limit. The last case holds the whole picture, 73728 bytes, within 1 MB.
    const Case cases[] = {
        {"one tile below the limit", {64, 64}, {64, 64}, std::uint64_t(16) << 10},
        {"one tile above the limit", {128, 64}, {128, 64}, std::uint64_t(16) << 10},
        {"one tile exactly at the limit", {64, 64}, {64, 64}, std::uint64_t(64) * 64 * 3},
        {"rows of tiles, each above the limit", {256, 96}, {64, 32}, std::uint64_t(16) << 10},
        {"rows of tiles within the limit", {256, 96}, {64, 32}, std::uint64_t(1) << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto made = makeSource(c.size, c.tile, imaging::PfRGBA32F);
        RowCollector writer(c.size.x, c.size.y);
        ImageSaver saver(imaging::Image::create(made.owner));
        saver.setHeldTileLimit(c.limit);
        // A hang is a failure of its own, not a test that never ends.
        std::promise<void> done;
        std::future<void> finished = done.get_future();
        std::thread run([&] {
            saver.save(text::FastString("mem:rows"), imaging::PfRGB8, writer);
            done.set_value();
        });
        if (finished.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
            ADD_FAILURE() << "the save never ended";
            // The stuck thread cannot be joined, and it still uses the locals of this test, so the
            // process ends at once without running destructors.
            std::_Exit(1);
        }
        // The join comes before the writer and the saver's state are read, so everything the other
        // thread wrote is visible here.
        run.join();
        EXPECT_EQ(saver.saveState(), ImageSaver::Succeeded);
        ASSERT_EQ(writer.pixels.size(), static_cast<std::size_t>(c.size.x) * c.size.y * 3);
        // The last pixel belongs to the tile row that was held at the end, the one this test is
        // about.
        const int y = c.size.y - 1, x = c.size.x - 1;
        EXPECT_EQ(writer.pixels[(static_cast<std::size_t>(y) * c.size.x + x) * 3 + 2], sample(x, y, 2));
    }
}

TEST(ImageSaver, FailedTileStopsTheRowsAndThrowsWithTheUrl)
{
    auto made = makeSource(Vec2i(64, 64), Vec2i(32, 32));
    // Only the bottom right tile fails. Rows 0 to 31 need just the first tile row, while every row
    // from 32 on needs the failed tile.
    made.source->beforeTile = [](int c, int r) { return !(c == 1 && r == 1); };
    ImageSaver saver(imaging::Image::create(made.owner));
    RowCollector writer(64, 64);
    try {
        // RowCollector opens no file, so the path is only a name that has to turn up in the
        // message.
        saver.save(text::FastString("/tmp/target.tif"), imaging::PfRGB8, writer);
        FAIL() << "no exception";
    } catch (const imaging::ImagingException& e) {
        EXPECT_NE(std::string(e.what()).find("/tmp/target.tif"), std::string::npos) << e.what();
    }
    EXPECT_EQ(saver.saveState(), ImageSaver::Failed);
    // An upper bound, not an equality: the failure may arrive before the writer has taken all 32
    // complete rows.
    EXPECT_LE(writer.pixels.size(), std::size_t(64) * 32 * 3);
    // The null proves that the writer was told to stop and was not left waiting for row 32.
    EXPECT_EQ(writer.nulls, 1);
}

TEST(ImageSaver, CancelEndsTheRowsAndReturnsNormally)
{
    auto made = makeSource(Vec2i(64, 64), Vec2i(32, 32));
    std::mutex m;
    std::condition_variable cv;
    bool released = false;
    // The second tile row waits until the writer has cancelled.
    made.source->beforeTile = [&](int, int r) {
        if (r == 0)
            return true;
        std::unique_lock<std::mutex> lock(m);
        // There is no time limit here: the wait ends because row 0 needs only tiles of the first
        // tile row, so the writer always gets far enough to release it.
        cv.wait(lock, [&] { return released; });
        return true;
    };
    ImageSaver saver(imaging::Image::create(made.owner));
    RowCollector writer(64, 64);
    writer.afterRow = [&](int i) {
        if (i != 0)
            return;
        // The cancel has to come before the release; the other way round the second tile row could
        // be delivered to a save that is not yet cancelled.
        saver.cancel();
        std::lock_guard<std::mutex> lock(m);
        released = true;
        cv.notify_all();
    };
    // Cancelling is not an error for the caller, so only saveState() tells it from a finished
    // save.
    EXPECT_NO_THROW(saver.save(text::FastString("x.jpg"), imaging::PfRGB8, writer));
    EXPECT_EQ(saver.saveState(), ImageSaver::Cancelled);
    EXPECT_EQ(writer.nulls, 1);
    // Rows of the first tile row may still come until the end notice arrives; never the second.
    EXPECT_GE(writer.pixels.size(), std::size_t(64) * 3);
    EXPECT_LE(writer.pixels.size(), std::size_t(64) * 32 * 3);
    EXPECT_TRUE(made.owner->tileCaching());
}

TEST(ImageSaver, WriterErrorsAndNestedSavesLeaveAsExceptions)
{
    // Three by three tiles; the last row and column have only 8 pixels within the picture.
    auto made = makeSource(Vec2i(40, 40), Vec2i(16, 16));
    {
        ImageSaver saver(imaging::Image::create(made.owner));
        RowCollector writer(40, 40);
        // Row 20 is in the second tile row, so the writer fails with the export half done and
        // tiles possibly still being computed.
        writer.afterRow = [](int i) {
            if (i == 20)
                throw std::runtime_error("disk full");
        };
        // The writer's own exception type reaches the caller, unlike a failed tile, which is
        // reported as an ImagingException.
        EXPECT_THROW(saver.save(text::FastString("x.tif"), imaging::PfRGB8, writer), std::runtime_error);
        EXPECT_EQ(saver.saveState(), ImageSaver::Failed);
    }
    {
        // A new saver on the same source also shows that the failed save left the source usable.
        ImageSaver saver(imaging::Image::create(made.owner));
        RowCollector writer(40, 40);
        bool refused = false;
        writer.afterRow = [&](int i) {
            if (i != 0)
                return;
            // The inner call is made on the saver that is running this writer. It has to be
            // refused at once, because waiting for the outer save from inside its own writer would
            // never end.
            RowCollector other(40, 40);
            try {
                saver.save(text::FastString("y.tif"), imaging::PfRGB8, other);
            } catch (const ImageIOException& e) {
                refused = std::string(e.what()) == "ImageSaver::save() asynchronous call!";
            }
        };
        // The refusal is caught inside the hook, so the outer save goes on and still delivers all
        // 4800 bytes.
        saver.save(text::FastString("x.tif"), imaging::PfRGB8, writer);
        EXPECT_TRUE(refused);
        EXPECT_EQ(saver.saveState(), ImageSaver::Succeeded);
        EXPECT_EQ(writer.pixels.size(), std::size_t(40) * 40 * 3);
    }
    EXPECT_TRUE(made.owner->tileCaching());
}

TEST(ImageSaver, RequestEndingWithTilesMissingNeverLeavesTheWriterWaiting)
{
    // The request claims success although two of its four tiles never came, so the status alone
    // must not be taken as proof of a complete picture.
    auto* source = new ShortSource(imaging::ComputedTileInfo::Success);
    auto owner = source->selfPointer();
    ImageSaver saver(imaging::Image::create(owner));
    RowCollector writer(64, 64);
    EXPECT_THROW(saver.save(text::FastString("x.tif"), imaging::PfRGB8, writer), imaging::ImagingException);
    // The saver throws this from its tile callback on the executor's thread, while the caller of
    // save() gets an ImagingException.
    EXPECT_EQ(source->executor->thrown, "terminating tile callback without having computed all tiles");
    EXPECT_EQ(saver.saveState(), ImageSaver::Failed);
    EXPECT_EQ(writer.nulls, 1);
    EXPECT_LE(writer.pixels.size(), std::size_t(64) * 32 * 3);
}

TEST(ImageSaver, OutdatedRequestEndsTheRowsAndFailsWithoutAnException)
{
    auto* source = new ShortSource(imaging::ComputedTileInfo::OutOfDate);
    auto owner = source->selfPointer();
    ImageSaver saver(imaging::Image::create(owner));
    RowCollector writer(64, 64);
    // Unlike missing tiles, an outdated request does not throw. A caller that checks only for
    // exceptions would take it for a success, so saveState() has to be read.
    EXPECT_NO_THROW(saver.save(text::FastString("x.tif"), imaging::PfRGB8, writer));
    EXPECT_EQ(saver.saveState(), ImageSaver::Failed);
    EXPECT_EQ(writer.nulls, 1);
}


TEST(ImageSaver, CancelledOrOutdatedSavesNeverReplaceTheTarget)
{
    test::TempDir dir;
    // Both endings leave ImageSaver::save() without an exception, so the file savers have to
    // notice them by the state and throw themselves.
    for (std::int32_t status : {imaging::ComputedTileInfo::Cancelled, imaging::ComputedTileInfo::OutOfDate})
        for (const char* name : {"old.jpg", "old.tif"}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(status));
            const std::string path = dir.file(name);
            test::writeFile(path, {'o', 'l', 'd'});
            // Each round gets a fresh source, and with it an executor that has not yet served a
            // request.
            auto* source = new ShortSource(status);
            auto image = imaging::Image::create(source->selfPointer());
            if (std::string(name).ends_with(".jpg"))
                EXPECT_THROW(JpegSaver::create(image, {}, {}, 80)->save(path.c_str(), imaging::PfRGB8, {}),
                             ImageIOException);
            else
                EXPECT_THROW(TiffSaver::create(image, {}, {}, TiffSaver::Lzw, 0)->save(path.c_str(), imaging::PfRGB8, {}),
                             ImageIOException);
            // The old content must be intact, so a saver may not truncate or write the target
            // before it knows the export succeeded.
            std::ifstream in(path, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
        }
    // The rounds reuse two names, so only old.jpg and old.tif may remain; a temporary file left by
    // any of the four saves would raise the count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 2);
}
