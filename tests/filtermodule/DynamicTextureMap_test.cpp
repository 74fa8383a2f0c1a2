/*
 * Tests how textures are found by name, loaded, brought to the size a mode asks for and kept, in
 * memory as pyramids and on disk as thumbnail pairs. The fixture builds a temporary folder tree,
 * installs a fake application and a fake performer, and only then makes the map that get() asks. A
 * load requested on the GUI thread runs as a performer job on a worker while the GUI thread serves
 * queued calls, so the job count shows whether a request had to load a file.
 */
#include "filtermodule/DynamicTextureMap.h"
#include "plugin/common/imagehandling/CustomIODynamicTextureMap.h"

#include "eos/MainThreadCaller.h"
#include "filesystem/FSOperations.h"
#include "gui/Application.h"
#include "gui/testkit/TestApplication.h"
#include "guiext/GuiBlockingPerformer.h"
#include "imaging/ImageData.h"
#include "imaging/ImageTile.h"
#include "imaging/PixelFormat.h"
#include "imaging/RawImageStorage.h"
#include "imaging/TilingImageSource.h"
#include "imgio/JpegSaver.h"
#include "imgio/Metadata.h"
#include "imgio/TiffSaver.h"
#include "support/TestLogWriter.h"
#include "util/AssertionRecorder.h"
#include "util/Md5.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace oru;
using filtermodule::DynamicTextureMap;
using imaging::Image;
using imaging::ImagePyramid;
using math::Vec2i;
using text::FastString;

namespace {

struct TempFolder
{
    TempFolder()
    {
        // mkdtemp writes the final name over the XXXXXX, so it needs a writable array; path keeps
        // a copy after pattern is gone.
        char pattern[] = "/tmp/oru_textures_XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempFolder() { filesystem::removeAll(FastString(path.c_str())); }
    std::string path;
};

struct FakeApplication : gui::testkit::TestApplication
{
    explicit FakeApplication(const std::string& folder) { setResourceFolder(FastString(folder.c_str())); }
};

// Runs the job on a worker while this thread serves the calls handed to it, as the GUI does.
struct FakePerformer : guiext::GuiBlockingPerformer
{
    FakePerformer() : GuiBlockingPerformer(nullptr, {}, {}) {}
    void perform(double, const util::Function0<void>& job, const FastString& message, const FastString&) override
    {
        ++jobs;
        title = message.c_str();
        std::atomic<bool> done{false};
        std::thread worker([&] {
            workerThread = std::this_thread::get_id();
            job();
            done = true;
        });
        // The GUI thread keeps serving calls while it waits: a job that waited for one of them
        // would never end if this were a plain join. The worker uses this call's locals by
        // reference, so it must be joined before they go.
        while (!done)
            eos::MainThreadCaller::instance().processPendingCalls();
        worker.join();
        // Reports queued by the job's last moments arrive before the performer returns.
        eos::MainThreadCaller::instance().processPendingCalls();
    }
    void setProgress(double fraction) override
    {
        EXPECT_EQ(std::this_thread::get_id(), guiThread);
        // The cast cuts off the fraction, 0.999 gives 99, so a last entry of 100 means that the
        // progress reached 1.
        percents.push_back(int(fraction * 100));
    }
    void setText(const FastString& message) override { texts.push_back(message.c_str()); }

    // Taken at construction, so the performer must be created on the thread that acts as the GUI
    // thread.
    std::thread::id guiThread = std::this_thread::get_id();
    std::thread::id workerThread;
    int jobs = 0;
    std::string title;
    std::vector<int> percents;
    std::vector<std::string> texts;
};

Image::Ptr solidImage(int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    auto data = imaging::ImageData<uint8_t, 3>::create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = data->data() + y * data->stride() + 3 * x;
            p[0] = r;
            p[1] = g;
            p[2] = b;
        }
    return Image::fromImageData(data);
}

void writeJpeg(const std::string& path, const Image::Ptr& image)
{
    ASSERT_EQ(imgio::JpegSaver::create(image, imgio::ColorProfilePtr(), imgio::MetadataPtr(), 95)
                  ->save(FastString(path.c_str()), imaging::PfRGB8, util::Function1<void, double>()),
              0);
}

std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Pixel (x, y) of the first tile of an 8-bit image, channels 0 to 2.
std::vector<int> pixel(const Image::Ptr& image, int x, int y)
{
    // Only tile (0, 0) is fetched, so x and y must lie in it. A format other than RGBA8 is taken
    // to be RGB8.
    auto tile = image->getTile(0, 0, false, nullptr, imaging::RequestHandleCallback());
    const int channels = tile->pixelFormat() == imaging::PfRGBA8 ? 4 : 3;
    const uint8_t* p;
    if (channels == 4) {
        auto data = tile->getRawImageStorage()->getData<imaging::PfRGBA8>();
        p = data->data() + y * data->stride() + 4 * x;
        return {p[0], p[1], p[2]};
    }
    auto data = tile->getRawImageStorage()->getData<imaging::PfRGB8>();
    p = data->data() + y * data->stride() + 3 * x;
    return {p[0], p[1], p[2]};
}

// JPEG changes colours slightly, so checks of loaded textures allow a few steps per channel; the
// missing-texture picture is checked with 0.
void expectNear(const std::vector<int>& got, const std::vector<int>& want, int tolerance)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], tolerance) << "channel " << i;
}

struct TextureMapTest : ::testing::Test
{
    TextureMapTest()
    {
        eos::MainThreadCaller::instance();
        resource = root.path + "/resource";
        textures = resource + "/textures";
        cache = root.path + "/cache";
        filesystem::createDirectories(FastString(textures.c_str()));
        gui::setApplication(std::make_unique<FakeApplication>(resource));
        // The global instance owns the performer. The raw pointer serves the checks and is valid
        // until the destructor clears that instance.
        guiext::GuiBlockingPerformer::setInstance(guiext::GuiBlockingPerformer::Ptr(performer = new FakePerformer));
        map = plugin_common::createCustomIODynamicTextureMap(FastString(cache.c_str()));
    }
    ~TextureMapTest() override
    {
        // The map goes first, while the application and performer it may call still exist. The
        // temporary folder, a member, is removed after this body.
        map.reset();
        guiext::GuiBlockingPerformer::setInstance(guiext::GuiBlockingPerformer::Ptr());
        gui::destroyApplication();
    }

    ImagePyramid::Ptr get(const std::string& name, int mode, bool thumbs, bool& found)
    {
        return map->getTexture(FastString(name.c_str()), mode, thumbs, false, found);
    }

    // The file name is the MD5 of the texture name as requested, not of its path or content, so a
    // changed texture file keeps its old thumbnail.
    std::string thumbnailPath(const std::string& name, const char* ext)
    {
        return cache + "/texture_thumbnail_cache/" + util::stringMd5(FastString(name.c_str())).toString() + ext;
    }

    TempFolder root;
    std::string resource, textures, cache;
    FakePerformer* performer = nullptr;
    util::SharedPtr<DynamicTextureMap> map;
};

// The picture for a texture that could not be had is 256 by 256. Halving 256 down to 1 gives 9
// levels; SingleImage has 1.
void expectMissingTexture(const ImagePyramid::Ptr& pyramid, int levels)
{
    ASSERT_TRUE(pyramid);
    EXPECT_EQ(pyramid->levelCount(), levels);
    EXPECT_EQ(pyramid->getLevel(0)->size(), Vec2i(256, 256));
    expectNear(pixel(pyramid->getLevel(0), 17, 200), {240, 20, 40}, 0);
}

} // namespace

TEST(TextureMapSizes, ThumbnailAndPyramidLevelSizes)
{
    // With a side of 128 or more, the longer side becomes 128 and the other is scaled and cut
    // down: 100 * 128 / 300 = 42.67 gives 42. It stays at least 1: 3 * 128 / 1000 = 0.38 still
    // gives 1. With both sides under 128, as in 100 by 127, nothing changes.
    struct Case
    {
        Vec2i texture, thumbnail;
    } cases[] = {{{300, 100}, {128, 42}}, {{100, 300}, {42, 128}}, {{1000, 3}, {128, 1}},
                 {{100, 127}, {100, 127}}, {{128, 10}, {128, 10}}, {{10, 128}, {10, 128}}};
    for (const Case& c : cases)
        EXPECT_EQ(DynamicTextureMap::thumbnailSize(c.texture), c.thumbnail) << c.texture.x << "x" << c.texture.y;
    // 128 is not below 128: scaled, though to the same size.
    EXPECT_EQ(DynamicTextureMap::thumbnailSize(Vec2i(200, 128)), Vec2i(128, 81));

    // 1024 is 2 to the power 10, so halving to 1 gives 11 sizes. Odd sides round up, 5 to 3 and 3
    // to 2, and a side that has reached 1 stays there until the other does too.
    EXPECT_EQ(DynamicTextureMap::pyramidLevelSizes(Vec2i(1024, 1024)).size(), 11u);
    EXPECT_EQ(DynamicTextureMap::pyramidLevelSizes(Vec2i(5, 3)),
              (std::vector<Vec2i>{{5, 3}, {3, 2}, {2, 1}, {1, 1}}));
    // A damaged size never loops.
    EXPECT_TRUE(DynamicTextureMap::pyramidLevelSizes(Vec2i(0, 5)).empty());
}

TEST(TextureMapSizes, TransposeSwapsAxesAcrossTiles)
{
    // The tile size is a global setting. 4 by 4 splits the 7 by 5 image into 2 by 2 tiles, so the
    // transpose has to move pixels between tiles.
    const Vec2i saved = imaging::ImageSource::gpuTileSize();
    imaging::ImageSource::setGpuTileSize(Vec2i(4, 4));
    auto data = imaging::ImageData<uint8_t, 3>::create(7, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            uint8_t* p = data->data() + y * data->stride() + 3 * x;
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(x * 10 + y);
        }
    auto source = imaging::TilingImageSource::fromImageData<imaging::PfRGB8>(data, imaging::ImageTile::Params());
    // Put back before the transpose, so the turned image may be tiled differently from its source;
    // the loop below takes the tile size from the turned image's own layout.
    imaging::ImageSource::setGpuTileSize(saved);
    const Image::Ptr image = Image::create(source);
    const Image::Ptr turned = DynamicTextureMap::transpose(image);
    ASSERT_EQ(turned->size(), Vec2i(5, 7));
    const imaging::TileLayout layout = turned->tileLayout();
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 5; ++x) {
            const Vec2i tile(x / layout.tileSize.x, y / layout.tileSize.y);
            auto t = turned->getTile(tile.x, tile.y, false, nullptr, imaging::RequestHandleCallback());
            auto d = t->getRawImageStorage()->getData<imaging::PfRGB8>();
            const uint8_t* p =
                d->data() + (y - tile.y * layout.tileSize.y) * d->stride() + 3 * (x - tile.x * layout.tileSize.x);
            // Turned pixel (x, y) is source pixel (y, x): at (1, 6) it holds the source's (6, 1),
            // written above as 6, 1, 61.
            EXPECT_EQ(p[0], y);
            EXPECT_EQ(p[1], x);
            EXPECT_EQ(p[2], y * 10 + x);
        }
}

TEST_F(TextureMapTest, FindsATextureByNameInItsFolderAndKeepsItsThumbnail)
{
    writeJpeg(textures + "/tex1.jpg", solidImage(300, 100, 30, 160, 90));
    bool found = false;
    // Thumbnails are off for this request, yet the load leaves a thumbnail pair on disk, checked
    // below. In the .size file 300 is 0x012C, low byte first: 2C 01 00 00.
    ImagePyramid::Ptr pyramid = get("tex1.jpg", filtermodule::FullSize, false, found);
    EXPECT_TRUE(found);
    ASSERT_TRUE(pyramid);
    EXPECT_EQ(pyramid->getLevel(0)->size(), Vec2i(300, 100));
    EXPECT_EQ(pyramid->levelCount(), int(DynamicTextureMap::pyramidLevelSizes(Vec2i(300, 100)).size()));
    expectNear(pixel(pyramid->getLevel(0), 150, 50), {30, 160, 90}, 4);

    // The load ran behind the performer, its progress reached the GUI thread and ended complete.
    EXPECT_EQ(performer->jobs, 1);
    EXPECT_EQ(performer->title, "Loading Texture");
    ASSERT_FALSE(performer->percents.empty());
    EXPECT_EQ(performer->percents.back(), 100);
    EXPECT_EQ(performer->texts.back(), "Loading Texture");

    // The thumbnail pair: a JPEG and the full size as two little-endian int32.
    EXPECT_EQ(readBytes(thumbnailPath("tex1.jpg", ".size")),
              (std::vector<uint8_t>{0x2C, 0x01, 0, 0, 0x64, 0, 0, 0}));
    EXPECT_EQ(readBytes(thumbnailPath("tex1.jpg", ".jpg")).at(0), 0xFF);

    // Held: the same pyramid again, without a load.
    bool again = false;
    EXPECT_EQ(get("tex1.jpg", filtermodule::FullSize, false, again).get(), pyramid.get());
    EXPECT_TRUE(again);
    EXPECT_EQ(performer->jobs, 1);
}

TEST_F(TextureMapTest, ModesWithAndWithoutThumbnails)
{
    writeJpeg(textures + "/wide.jpg", solidImage(300, 100, 200, 40, 40));
    map->setTargetSizes({Vec2i(60, 90)});
    // The target is upright and the texture lies across, so FullSizeOriented turns 300 by 100 into
    // 100 by 300. Square1024 without thumbnails keeps the texture's own size. Levels follow the
    // longer side: 300, 150, 75, 38, 19, 10, 5, 3, 2, 1 are 10, and 90, 45, 23, 12, 6, 3, 2, 1 are
    // 8.
    struct Case
    {
        int mode;
        bool thumbs;
        Vec2i first;
        int levels;
    } cases[] = {
        {filtermodule::Square1024, true, {1024, 1024}, 11},
        {filtermodule::Square1024, false, {300, 100}, 10},
        {filtermodule::FullSize, true, {300, 100}, 10},
        {filtermodule::FullSizeOriented, true, {100, 300}, 10},
        {filtermodule::FullSizeOriented, false, {100, 300}, 10},
        {filtermodule::TargetSize, true, {60, 90}, 8},
        {filtermodule::TargetSize, false, {60, 90}, 8},
        {filtermodule::TargetSizeOriented, false, {60, 90}, 8},
        {filtermodule::SingleImage, true, {300, 100}, 1},
    };
    for (const Case& c : cases) {
        bool found = false;
        ImagePyramid::Ptr p = get("wide.jpg", c.mode, c.thumbs, found);
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " thumbnails " << c.thumbs);
        EXPECT_TRUE(found);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->getLevel(0)->size(), c.first);
        EXPECT_EQ(p->levelCount(), c.levels);
        expectNear(pixel(p->getLevel(0), 5, 5), {200, 40, 40}, 6);
    }
    // A square target turns nothing.
    map->setTargetSizes({Vec2i(80, 80)});
    // The same name, mode and thumbnail flag gave 100 by 300 above, so a pyramid held from before
    // the change of target must not be handed out.
    bool found = false;
    EXPECT_EQ(get("wide.jpg", filtermodule::FullSizeOriented, true, found)->getLevel(0)->size(), Vec2i(300, 100));
}

TEST_F(TextureMapTest, ThumbnailsOfAnEarlierRunAreUsedWithoutReadingTheTexture)
{
    writeJpeg(textures + "/tex2.jpg", solidImage(200, 400, 90, 90, 220));
    bool found = false;
    get("tex2.jpg", filtermodule::FullSize, true, found);
    ASSERT_TRUE(found);
    EXPECT_EQ(performer->jobs, 1);

    // The texture file changes; a new map on the same folder trusts the stored thumbnail.
    writeJpeg(textures + "/tex2.jpg", solidImage(20, 20, 0, 0, 0));
    map = plugin_common::createCustomIODynamicTextureMap(FastString(cache.c_str()));
    ImagePyramid::Ptr p = get("tex2.jpg", filtermodule::FullSize, true, found);
    EXPECT_TRUE(found);
    EXPECT_EQ(performer->jobs, 1);
    // The thumbnail itself is 64 by 128 (200 * 128 / 400 = 64); the 200 by 400 comes from the size
    // stored beside it.
    EXPECT_EQ(p->getLevel(0)->size(), Vec2i(200, 400));
    expectNear(pixel(p->getLevel(0), 3, 3), {90, 90, 220}, 8);
}

TEST_F(TextureMapTest, NamesResolveInsideTheTexturesFolderNeverTheCurrentDirectory)
{
    filesystem::createDirectories(FastString((textures + "/sub").c_str()));
    writeJpeg(textures + "/sub/in.jpg", solidImage(40, 30, 10, 10, 10));
    writeJpeg(root.path + "/outside.jpg", solidImage(40, 30, 10, 10, 10));
    // A file that exists only relative to the current directory.
    filesystem::createDirectories(FastString((root.path + "/cwd/sub").c_str()));
    writeJpeg(root.path + "/cwd/sub/only_here.jpg", solidImage(40, 30, 10, 10, 10));
    // With a null buffer getcwd allocates the string, which is freed at the end. The current
    // directory belongs to the whole process, so it has to be put back for later tests.
    char* previous = getcwd(nullptr, 0);
    ASSERT_EQ(chdir((root.path + "/cwd").c_str()), 0);

    // An absolute path is taken even outside the textures folder, a relative one only inside it. A
    // name with .. is refused even where it would lead back inside, as sub/../sub/in.jpg does.
    struct Case
    {
        std::string name;
        bool found;
    } cases[] = {{"sub/in.jpg", true},
                 {root.path + "/outside.jpg", true},
                 {"sub/only_here.jpg", false},
                 {"../outside.jpg", false},
                 {"sub/../sub/in.jpg", false},
                 {"", false},
                 {"nothing.jpg", false}};
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so a call that left it untouched would
        // fail.
        bool found = !c.found;
        ImagePyramid::Ptr p = get(c.name, filtermodule::FullSize, false, found);
        EXPECT_EQ(found, c.found) << c.name;
        ASSERT_TRUE(p);
        EXPECT_EQ(p->getLevel(0)->size(), c.found ? Vec2i(40, 30) : Vec2i(256, 256)) << c.name;
    }
    ASSERT_EQ(chdir(previous), 0);
    free(previous);
}

TEST_F(TextureMapTest, AnUnreadableTextureIsNeverReportedOrCachedAsFound)
{
    {
        // The inner block closes the file, so its two bytes are written out before the map reads
        // it.
        std::ofstream bad(textures + "/bad.jpg", std::ios::binary);
        bad << "no";
    }
    test::TestLogWriter log;
    for (int round = 0; round < 2; ++round) {
        bool found = true;
        expectMissingTexture(get("bad.jpg", filtermodule::FullSize, false, found), 9);
        EXPECT_FALSE(found) << "round " << round;
    }
    // Each request tried the file again.
    EXPECT_EQ(log.countContaining("Failed to load image " + textures + "/bad.jpg. Unsupported file format."), 2u);
    EXPECT_EQ(log.countContaining("Tried to load '" + textures + "/bad.jpg' but failed"), 2u);

    bool found = true;
    expectMissingTexture(get("bad.jpg", filtermodule::SingleImage, false, found), 1);
    EXPECT_FALSE(found);
    // With thumbnails nothing is stored for it.
    found = true;
    expectMissingTexture(get("bad.jpg", filtermodule::Square1024, true, found), 9);
    EXPECT_FALSE(found);
    EXPECT_FALSE(filesystem::exists(FastString(thumbnailPath("bad.jpg", ".size").c_str())));
}

TEST_F(TextureMapTest, ModesNeedingATargetSizeOrOutOfRangeFailClearly)
{
    writeJpeg(textures + "/t.jpg", solidImage(20, 10, 1, 2, 3));
    test::AssertionRecorder asserts;
    // No target sizes were set, so each of these modes is refused before any load: the missing
    // texture comes back, found is false and no job runs, although the file is readable.
    for (int mode : {filtermodule::FullSizeOriented, filtermodule::TargetSize, filtermodule::TargetSizeOriented}) {
        bool found = true;
        expectMissingTexture(get("t.jpg", mode, true, found), 9);
        EXPECT_FALSE(found);
    }
    EXPECT_TRUE(asserts.saw("hasTargetSize"));
    EXPECT_EQ(performer->jobs, 0);

    bool found = true;
    // An unknown mode gives no pyramid at all, unlike a texture that is missing.
    EXPECT_FALSE(get("t.jpg", 7, false, found));
    EXPECT_FALSE(found);
    EXPECT_TRUE(asserts.saw("false"));
}

TEST_F(TextureMapTest, OffTheGuiThreadLoadsRunInPlace)
{
    writeJpeg(textures + "/t.jpg", solidImage(20, 10, 1, 2, 3));
    test::AssertionRecorder asserts;
    bool found = false;
    ImagePyramid::Ptr p;
    // Joined at once, so p and found, written by the worker, can be read here without a lock.
    std::thread([&] { p = get("t.jpg", filtermodule::FullSize, true, found); }).join();
    EXPECT_TRUE(found);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->getLevel(0)->size(), Vec2i(20, 10));
    EXPECT_EQ(performer->jobs, 0);
    EXPECT_EQ(asserts.count(), 0u);

    // With thumbnails off, the map asserts that it is called on the GUI thread; what this request
    // returns is not checked.
    std::thread([&] { p = get("t.jpg", filtermodule::FullSize, false, found); }).join();
    EXPECT_TRUE(asserts.saw("useThumbs || oru::gui::application()->isGuiThread()"));
}

TEST_F(TextureMapTest, FilesAreReadByContentAndThumbnailsWrittenAsJpeg)
{
    auto& io = static_cast<plugin_common::CustomIODynamicTextureMap&>(*map);
    // A TIFF named .jpg is read by the TIFF loader.
    const std::string tiff = root.path + "/really_tiff.jpg";
    ASSERT_EQ(imgio::TiffSaver::create(solidImage(8, 6, 5, 6, 7), imgio::ColorProfilePtr(), imgio::MetadataPtr(), 0, 0)
                  ->save(FastString(tiff.c_str()), imaging::PfRGB8, util::Function1<void, double>()),
              0);
    auto loaded = io.loadImage(DynamicTextureMap::ProgressFunction(), FastString(tiff.c_str()));
    ASSERT_TRUE(loaded.source);
    EXPECT_EQ(loaded.source->size(), Vec2i(8, 6));

    test::TestLogWriter log;
    const std::string missing = root.path + "/missing.jpg";
    EXPECT_FALSE(io.loadImage(DynamicTextureMap::ProgressFunction(), FastString(missing.c_str())).source);
    EXPECT_EQ(log.countContaining("Failed to load image " + missing + ". Error: "), 1u);

    test::AssertionRecorder asserts;
    const std::string png = root.path + "/thumb.png";
    // The ending .png raises the assertion, yet the file is written all the same, and as JPEG: FF
    // D8 FF is how a JPEG starts.
    io.saveImage(FastString(png.c_str()), solidImage(8, 6, 5, 6, 7));
    EXPECT_TRUE(asserts.saw("imgio::IsJpeg(fileName)"));
    const auto bytes = readBytes(png);
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 3), (std::vector<uint8_t>{0xFF, 0xD8, 0xFF}));
    // Cleared so that the count below belongs to the next save alone, whose mixed-case ending
    // .Jpeg must be accepted.
    asserts.clear();
    io.saveImage(FastString((root.path + "/thumb.Jpeg").c_str()), solidImage(8, 6, 5, 6, 7));
    EXPECT_EQ(asserts.count(), 0u);
}
