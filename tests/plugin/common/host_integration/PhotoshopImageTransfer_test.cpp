// Reading the host image and writing the result back, against the stand-in host.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "HostFixture.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/ImageTile.h"
#include "imaging/ImagingException.h"
#include "imaging/PixelFormat.h"
#include "imaging/RawImageStorage.h"
#include "imaging/TileRequestTaskMerger.h"
#include "imaging/TilingImageSource.h"
#include "imgio/ImageIOException.h"
#include "plugin/common/host_integration/photoshop/PhotoshopAdvanceException.h"
#include "plugin/common/host_integration/photoshop/PhotoshopDescriptor.h"
#include "plugin/common/host_integration/photoshop/PhotoshopFilterFileIOUtilities.h"
#include "plugin/common/host_integration/photoshop/PhotoshopFilterImageLoader.h"
#include "plugin/common/host_integration/photoshop/PhotoshopImageSaver.h"
#include "plugin/common/host_integration/photoshop/filter/PhotoshopFilterInterface.h"
#include "text/Encode.h"

namespace oru::test {
namespace {

using imaging::ImageSource;
using math::Recti;
using math::Vec2i;
using photoshop::PhotoshopImageSaver;
using photoshop::imageio::PhotoshopFilterImageLoader;

// Runs the loader on a worker while the calling thread serves the host calls. It returns once the
// load is over, which is why the lambda may capture locals by reference. The result is empty when
// the host refuses a call or the rectangle is empty.
ImageSource::Ptr loadOnWorker(HostFixture& f, std::vector<double>* progress = nullptr)
{
    ImageSource::Ptr source;
    hostapp::HostCore::runServingHostCalls([&] {
        PhotoshopFilterImageLoader loader(f.record);
        source = loader.load([&](double v) {
            if (progress)
                progress->push_back(v);
        });
    });
    return source;
}

// An exception thrown by run() on the worker comes out of this call on the test's thread; the
// failure tests depend on that.
void saveOnWorker(PhotoshopImageSaver& saver)
{
    hostapp::HostCore::runServingHostCalls([&] { saver.run({}); });
}

// Takes column, then row. The cast is unchecked, so the source must be a tiling one, as the loader
// makes, and it must outlive the returned reference.
const imaging::ImageTile::Ptr& tileAt(const ImageSource::Ptr& s, int c, int r)
{
    return static_cast<imaging::TilingImageSource&>(*s).tiles()(std::uint64_t(c), std::uint64_t(r));
}

TEST(PhotoshopFilterImageLoader, ReadsTheFilterRectangleInTilesOnTheHostThread)
{
    HostFixture f(700, 400, 2);
    // The rectangle is 600 by 300. In tiles of 256 that is 256 + 256 + 88 across and 256 + 44
    // down, so 3 by 2 tiles.
    f.core->setFilterRect(Recti(Vec2i(100, 50), Vec2i(700, 350)));
    // The host's 16-bit samples run from 0 to 32768, not to 65535.
    f.core->setSample16(100, 50, 0, 32768);
    f.core->setSample16(100, 50, 1, 16384);
    f.core->setSample16(101, 50, 0, 100);
    f.core->setSample16(699, 349, 2, 1);
    std::vector<double> progress;
    ImageSource::Ptr source = loadOnWorker(f, &progress);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->pixelFormat(), imaging::PfRGB16);
    EXPECT_EQ(source->size(), Vec2i(600, 300));
    // Progress is reported once per tile, starting at 0, so the fourth of the six reports is 3 /
    // 6.
    EXPECT_EQ(progress.size(), 6u);
    EXPECT_DOUBLE_EQ(progress[3], 0.5);
    for (std::thread::id id : f.core->advanceThreads())
        EXPECT_EQ(id, std::this_thread::get_id());
    auto first = tileAt(source, 0, 0)->getRawImageStorage()->getDataRGB16();
    // The values are stretched by 65535 / 32768 and rounded down: 16384 gives 32767.5 and so
    // 32767, and 100 gives 199.99 and so 199.
    EXPECT_EQ(first->line(0)[0], 65535);
    EXPECT_EQ(first->line(0)[1], 32767);
    EXPECT_EQ(first->line(0)[2], 0);
    EXPECT_EQ(first->line(0)[3], 199);
    auto last = tileAt(source, 2, 1)->getRawImageStorage()->getDataRGB16();
    EXPECT_EQ(last->width(), 88);
    EXPECT_EQ(last->height(), 44);
    // Sample (699, 349) lies at (599, 299) within the rectangle, which is (87, 43) in the tile
    // that starts at (512, 256).
    EXPECT_EQ(last->line(43)[87 * 3 + 2], 1);
}

TEST(PhotoshopFilterImageLoader, PlanarAndInterleavedHostsGiveTheSameImage)
{
    hostapp::HostCore::Options planar;
    planar.planarInput = true;
    for (const auto& options : {hostapp::HostCore::Options(), planar}) {
        HostFixture f(300, 256, 1, false, options);
        // Each column sets just one channel, chosen by i % 3, so planes read in the wrong order
        // would show up.
        for (int i = 0; i < 300; ++i)
            f.core->pixel(i, 10)[i % 3] = std::uint8_t(i);
        std::vector<double> progress;
        ImageSource::Ptr source = loadOnWorker(f, &progress);
        ASSERT_TRUE(source);
        EXPECT_EQ(progress, (std::vector<double>{0.0, 0.5}));
        EXPECT_EQ(source->pixelFormat(), imaging::PfRGB8);
        auto right = tileAt(source, 1, 0)->getRawImageStorage()->getDataRGB8();
        EXPECT_EQ(right->width(), 44);
        // Column 290 is column 34 of the second tile. It has channel 2 set to 290 % 256 = 34; the
        // next check finds its neighbour channel still 0.
        EXPECT_EQ(right->line(10)[(290 - 256) * 3 + 290 % 3], 290 % 256);
        EXPECT_EQ(right->line(10)[(290 - 256) * 3 + (290 + 1) % 3], 0);
    }
}

TEST(PhotoshopFilterImageLoader, SelectionMaskScalesTheTransparency)
{
    {
        HostFixture f(3, 1, 1, true);
        for (int x = 0; x < 3; ++x)
            f.core->pixel(x, 0)[3] = 255;
        // The alpha of all three pixels is 255, so after scaling it equals the mask value itself.
        f.core->setSelectionMask({0, 255, 128});
        ImageSource::Ptr source = loadOnWorker(f);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->pixelFormat(), imaging::PfRGBA8);
        auto px = tileAt(source, 0, 0)->getRawImageStorage()->getDataRGBA8();
        EXPECT_EQ(px->line(0)[3], 0);
        EXPECT_EQ(px->line(0)[7], 255);
        EXPECT_EQ(px->line(0)[11], 128);
        // One tile, two host calls: the mask takes a call in addition to the pixels.
        EXPECT_EQ(f.core->advanceCalls(), 2);
    }

    // Without transparency the mask is not asked for.
    HostFixture g(3, 1, 1);
    g.core->setSelectionMask({0, 255, 128});
    ASSERT_TRUE(loadOnWorker(g));
    EXPECT_EQ(g.core->advanceCalls(), 1);
}

TEST(PhotoshopFilterImageLoader, RefusalsAndEmptyRectanglesGiveNoImage)
{
    {
        HostFixture f(600, 256, 1);
        // 600 by 256 makes three tiles. The refusal hits the last one, and the two tiles already
        // read do not come back as a partial image.
        f.core->failAdvanceAt(3, -30);
        EXPECT_FALSE(loadOnWorker(f));
        EXPECT_EQ(f.core->advanceCalls(), 3);
    }
    {
        HostFixture g(600, 256, 1);
        // An empty rectangle ends the load before the host is asked for anything.
        g.core->setFilterRect(Recti());
        EXPECT_FALSE(loadOnWorker(g));
        EXPECT_EQ(g.core->advanceCalls(), 0);
    }

    // Whatever path is asked for, the host's image is loaded and nothing is opened.
    HostFixture h(64, 64, 1);
    auto io = photoshop::PhotoshopFilterFileIOUtilities::create(h.record);
    // create() also installs the new object as the shared instance.
    EXPECT_EQ(plugin_common::FileIOUtilities::instance().get(), io.get());
    EXPECT_FALSE(io->openFile(text::FastString("/etc/passwd")));
    EXPECT_TRUE(io->createLoader({}));
}

TEST(PhotoshopImageSaver, IdentityRoundTripInTheHostsSixteenBitRange)
{
    HostFixture f(700, 400, 2);
    f.core->setFilterRect(Recti(Vec2i(100, 50), Vec2i(700, 350)));
    // Both directions drop fractions, so a sample can come back one lower: 1 is read as 1 and
    // written as 0, 100 is read as 199 and written as 99. The listed values from 32705 up return
    // unchanged, as does 0, so black and white are kept exactly.
    const std::uint16_t values[] = {0, 1, 100, 16384, 32704, 32705, 32767, 32768};
    for (int i = 0; i < 8; ++i)
        f.core->setSample16(100 + i, 50, 0, values[i]);
    ImageSource::Ptr source = loadOnWorker(f);
    ASSERT_TRUE(source);
    // The call counter runs on from the load, so its value is kept to count the saver's calls
    // alone, one per tile.
    const int reads = f.core->advanceCalls();
    PhotoshopImageSaver saver(imaging::Image::create(source), {}, f.record);
    saveOnWorker(saver);
    f.core->commitOutput();
    EXPECT_EQ(f.core->advanceCalls() - reads, 6);
    for (std::thread::id id : f.core->advanceThreads())
        EXPECT_EQ(id, std::this_thread::get_id());
    const std::uint16_t expected[] = {0, 0, 99, 16383, 32703, 32705, 32767, 32768};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(f.core->sample16(100 + i, 50, 0), expected[i]) << values[i];
    // Output rectangles are in document coordinates: the last tile starts at (100 + 512, 50 + 256)
    // and ends at the corner of the filter rectangle.
    const auto& rects = f.core->outRects();
    EXPECT_NE(std::find(rects.begin(), rects.end(), Recti(Vec2i(612, 306), Vec2i(700, 350))), rects.end());
}

TEST(PhotoshopImageSaver, ARefusedTileFailsTheRunAndTheOthersAreWritten)
{
    HostFixture f(600, 300, 1);
    std::fill(f.core->pixels().begin(), f.core->pixels().end(), 7);
    ImageSource::Ptr source = loadOnWorker(f);
    ASSERT_TRUE(source);
    // The document is blanked after loading, so a 7 found later can only have been written by the
    // saver.
    std::fill(f.core->pixels().begin(), f.core->pixels().end(), 0);
    // Counted from the calls the load has already made, this refuses the saver's second tile.
    f.core->failAdvanceAt(f.core->advanceCalls() + 2, -30);
    PhotoshopImageSaver saver(imaging::Image::create(source), {}, f.record);
    try {
        saveOnWorker(saver);
        ADD_FAILURE() << "no exception";
    } catch (const plugin_common::PhotoshopAdvanceException& e) {
        // The host's error code travels unchanged in the exception.
        EXPECT_EQ(e.code(), -30);
    }
    f.core->commitOutput();
    int written = 0;
    // Looks at the top left pixel of each of the 3 by 2 tiles. Five have to be written, so the
    // saver goes on after the refused one and throws at the end.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            written += f.core->pixel(c * 256, r * 256)[0] == 7;
    EXPECT_EQ(written, 5);
}

// An image held in memory with the same value in all three channels, so making it costs no host
// calls.
imaging::Image::Ptr sixteenBitImage(int w, int h, std::uint16_t value)
{
    auto data = imaging::ImageData<std::uint16_t, 3>::create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 3; ++x)
            data->line(y)[x] = value;
    return imaging::Image::fromImageData(data);
}

TEST(PhotoshopImageSaver, ConvertsToTheDocumentDepth)
{
    {
        HostFixture f(16, 16, 1);
        PhotoshopImageSaver saver(sixteenBitImage(16, 16, 0xABCD), {}, f.record);
        saveOnWorker(saver);
        f.core->commitOutput();
        // Going to 8 bits keeps the high byte: 0xABCD becomes 0xAB.
        EXPECT_EQ(f.core->pixel(5, 5)[1], 0xAB);
    }
    {
        HostFixture f(16, 16, 4);
        PhotoshopImageSaver saver(sixteenBitImage(16, 16, 65535), {}, f.record);
        saveOnWorker(saver);
        f.core->commitOutput();
        float v = 0;
        // The document's samples are 4-byte floats here, so + 4 bytes is the second channel. The
        // bytes are copied out because pixel() gives a byte address. Full 16-bit white must come
        // out as exactly 1.0.
        std::memcpy(&v, f.core->pixel(3, 3) + 4, 4);
        EXPECT_EQ(v, 1.0f);
    }

    // An 8-bit image has no conversion into a 16-bit document.
    HostFixture g(16, 16, 2);
    auto data = imaging::ImageData<std::uint8_t, 3>::create(16, 16);
    PhotoshopImageSaver refused(imaging::Image::fromImageData(data), {}, g.record);
    // The refusal comes before the first host call, so the document is left untouched.
    EXPECT_THROW(saveOnWorker(refused), imaging::ImagingException);
    EXPECT_EQ(g.core->advanceCalls(), 0);
}

// A source whose request delivers its first tile row and then ends with a given status, as a
// cancelled or outdated request does.
class ShortSource : public imaging::ImageSource
{
public:
    // Serves a request from a thread of its own, so the saver has to cope with tiles and the end
    // notice arriving after the request call has returned.
    class Executor : public imaging::TileRequestExecutor
    {
    public:
        explicit Executor(std::int32_t status) : _status(status) {}
        // The worker must be joined before _worker is destroyed, as destroying a joinable
        // std::thread ends the program.
        ~Executor() override { cancelAll(); }
        void requestTiles(const ImageSource::Ptr&, const imaging::TileIndexSet&,
                          const util::SharedPtr<thread::JobScoreFunction>&, const imaging::RequestHandleCallback&,
                          imaging::ImageTileGrid*, imaging::TileVersionGrid*) override
        {
        }
        // Returns at once with an empty handle. The caller learns of the end only through the
        // callback's RequestFinished notice.
        util::SharedPtr<imaging::RequestHandle>
        requestTilesWithCallback(const ImageSource::Ptr& source, const imaging::TileIndexSet& tiles,
                                 const util::SharedPtr<thread::JobScoreFunction>&,
                                 const imaging::TileCallback& callback, const imaging::ProgressCallback&) override
        {
            // Source, tile set and callback are captured by value, because the worker goes on
            // after the arguments of this call are gone.
            _worker = std::thread([this, source, tiles, callback] {
                // Of the 2 by 2 tiles only (0, 0) and (1, 0) are delivered; the second row is left
                // out without a word.
                for (const Vec2i& t : tiles)
                    if (t.y == 0) {
                        imaging::ComputedTileInfo info;
                        info.source = source;
                        info.pos = t;
                        info.tile = source->computeTile(t.x, t.y);
                        callback(info);
                    }
                // The end notice goes through the same callback as the tiles, comes last and
                // carries no tile, only the status.
                imaging::ComputedTileInfo end;
                end.kind = imaging::ComputedTileInfo::RequestFinished;
                end.status = _status;
                callback(end);
            });
            return {};
        }
        // Does not interrupt the worker, only waits for it. The check allows calls before a
        // request and repeated calls.
        void cancelAll() override
        {
            if (_worker.joinable())
                _worker.join();
        }

    private:
        std::int32_t _status;
        std::thread _worker;
    };

    explicit ShortSource(std::int32_t status) : ImageSource(Vec2i(64, 64), imaging::PfRGB8)
    {
        _tileRequestExecutor = util::SharedPtr<imaging::TileRequestExecutor>(new Executor(status));
    }
    imaging::TileLayout tileLayout() const override
    {
        // 64 by 64 pixels in tiles of 32 give two rows, the least needed to tell a delivered row
        // from a missing one.
        return imaging::TileLayout(size(), Vec2i(32, 32), Vec2i(0, 0), size());
    }
    // The position is ignored, as all tiles are alike: 32 pixels of 3 bytes make the 96 bytes
    // filled per line.
    imaging::ImageTile::Ptr computeTile(std::int32_t, std::int32_t) override
    {
        auto tile = imaging::ImageTile::createTile(Vec2i(32, 32), imaging::PfRGB8);
        auto data = tile->getOrCreateRawImageStorage()->getDataTargetRGB8();
        for (int y = 0; y < 32; ++y)
            std::fill(data->line(y), data->line(y) + 96, std::uint8_t(9));
        return tile;
    }
};

TEST(PhotoshopImageSaver, AnUnfinishedRequestIsAFailure)
{
    // None of these three endings may pass as success, even though tiles did arrive.
    for (std::int32_t status : {imaging::ComputedTileInfo::Cancelled, imaging::ComputedTileInfo::OutOfDate,
                                imaging::ComputedTileInfo::Failed}) {
        HostFixture f(64, 64, 1);
        auto* source = new ShortSource(status);
        imaging::ImageSource::Ptr owner = source->selfPointer();
        PhotoshopImageSaver saver(imaging::Image::create(owner), {}, f.record);
        EXPECT_THROW(saveOnWorker(saver), imaging::ImagingException) << status;
        f.core->commitOutput();
        // The first row went out before the request ended.
        EXPECT_EQ(f.core->pixel(40, 0)[0], 9);
        // (40, 40) lies in tile (1, 1), which was never delivered, so the document keeps its 0
        // there.
        EXPECT_EQ(f.core->pixel(40, 40)[0], 0);
    }
}

TEST(PhotoshopImageSaver, TemporaryFileRoundTripsThroughTheTempFileRun)
{
    char folder[] = "/tmp/oru_saver_test_XXXXXX";
    ASSERT_TRUE(::mkdtemp(folder));
    std::string path;
    {
        auto image = sixteenBitImage(300, 200, 0);
        auto storage = image->source()->tileLayout();
        // Probes the layout with an image of the same size, because the file length checked below
        // holds only for a single tile.
        ASSERT_EQ(storage.tileCount, Vec2i(1, 1)) << "the test wants one tile";
        PhotoshopImageSaver saver(sixteenBitImage(300, 200, 65535), {}, text::FastString(folder));
        path = saver.tempFilePath().toStdString();
        EXPECT_EQ(path.rfind(folder, 0), 0u);
        struct stat st
        {
        };
        // The file exists as soon as the saver is constructed, before run(), and only its owner
        // may read or write it.
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        saveOnWorker(saver);
    }
    struct stat st
    {
    };
    // The saver is gone by now; the file has to outlive it so that a later run can pick it up.
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Three 16-bit channels take 6 bytes per pixel, so 360000 bytes of samples and 28 bytes
    // besides.
    EXPECT_EQ(st.st_size, 12 + 16 + 300 * 200 * 6);

    // Fills in the abstract methods so that the class can be created; the test calls only
    // runFromTempFile().
    struct Filter : photoshop::PhotoshopFilterInterface
    {
        using PhotoshopFilterInterface::PhotoshopFilterInterface;
        std::int32_t runAbout() override { return 0; }
        std::int32_t runWithDialog() override { return 0; }
        std::int32_t runWithoutDialog() override { return 0; }
    };
    // Both depths read the same file, so the first run must leave it in place.
    for (int depth : {1, 2}) {
        HostFixture f(300, 200, depth);
        // The path reaches the filter as base64 text in the descriptor. The length is size() + 1
        // so that the terminating zero is encoded too.
        f.core->setDescriptor({hostapp::DescriptorEntry::text(
            host::fourCC("TIfn"), text::base64Encode(path.c_str(), path.size() + 1).toStdString())});
        Filter filter(f.record, nullptr, nullptr);
        EXPECT_EQ(filter.runFromTempFile(), 0);
        f.core->commitOutput();
        // White in the file becomes the top of the document's own range, 255 or 32768. The last
        // pixel is checked, which a short read would miss.
        if (depth == 1)
            EXPECT_EQ(f.core->pixel(299, 199)[2], 255);
        else
            EXPECT_EQ(f.core->sample16(299, 199, 2), 32768);
    }
    // rmdir removes only empty folders, so the file has to go first.
    std::remove(path.c_str());
    ::rmdir(folder);

    // A folder that does not exist is reported by the constructor, not later by run().
    EXPECT_THROW(PhotoshopImageSaver(sixteenBitImage(8, 8, 0), {}, text::FastString("/nonexistent/folder")),
                 imgio::ImageIOException);
}

} // namespace
} // namespace oru::test
