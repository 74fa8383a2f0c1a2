// Rendering into an image (Part 21.212) on Mesa through EGL (surfaceless), read back from the
// tiles. With ORU_SCREENSHOT_DIR set the rendered picture is written there as
// "viewport_render_image.png".

#include "debug/ILogWriter.h"
#include "debug/Log.h"
#include "gpu/CanvasGPUTestSupport.h"
#include "gui/Canvas.h"
#include "imaging/ImageSource.h"
#include "imaging/ImageTile.h"
#include "imaging/TilingImageSource.h"
#include "util/AssertionRecorder.h"
#include "viewport/ViewportTestSupport.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>

#include <cstdlib>
#include <cstring>
#include <string>

using namespace oru;
using namespace oru::gui;
using oru::gui::test::TestViewport;

namespace {

// Registers itself for its lifetime, so it sees just the messages written between its construction
// and its destruction.
struct LogCounter : debug::ILogWriter
{
    std::vector<std::string> texts;
    LogCounter() { debug::addLogWriter(this); }
    ~LogCounter() override { debug::removeLogWriter(this); }
    void write(const char*, int, int, const char* text) override { texts.emplace_back(text); }
    // Counts the messages that contain the text, not its occurrences: a message holding it twice
    // adds 1.
    int count(const std::string& part) const
    {
        int n = 0;
        for (const auto& t : texts)
            n += t.find(part) != std::string::npos;
        return n;
    }
};

// Returns false when the file cannot be opened, for example because the folder does not exist.
bool writePng(const std::string& path, const oru::test::RGBAImage& img)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    // 8 bits in each of four channels gives 4 bytes a pixel, the layout RGBAImage keeps, so its
    // rows go to libpng unconverted.
    png_set_IHDR(png, info, png_uint_32(img.width()), png_uint_32(img.height()), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < img.height(); ++y)
        png_write_row(png, const_cast<png_bytep>(img.pixelAt(0, y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return true;
}

// Fixture for a viewport that renders with a known, small tile size. That size is a static setting
// of ImageSource shared by the whole process, so it is saved before each test and put back
// afterwards.
class RenderImage : public oru::test::LoadedRenderer
{
protected:
    void SetUp() override
    {
        LoadedRenderer::SetUp();
        savedTile = imaging::ImageSource::gpuTileSize();
        // With 64 pixel tiles a 100 pixel wide picture already needs two columns, so even small
        // images have an inner tile border to check.
        imaging::ImageSource::setGpuTileSize(math::Vec2i(64, 64));
        vp = std::make_unique<TestViewport>();
        // Makes hasGL() answer true; renderImage gives no image without it.
        vp->gl = true;
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the viewport goes before the base fixture tears down the
        // renderer.
        vp.reset();
        imaging::ImageSource::setGpuTileSize(savedTile);
        LoadedRenderer::TearDown();
    }

    // Gives null when the source is of another type. pixels() uses the result unchecked, so hand
    // it just images that are made of tiles.
    static const imaging::TilingImageSource* tiling(const util::SharedPtr<imaging::Image>& img)
    {
        return dynamic_cast<const imaging::TilingImageSource*>(img->source().get());
    }
    // The whole image, top row first, assembled from its tiles.
    static util::SharedPtr<oru::test::RGBAImage> pixels(const util::SharedPtr<imaging::Image>& img)
    {
        const imaging::TilingImageSource* src = tiling(img);
        const math::Vec2i size = src->size();
        auto out = oru::test::RGBAImage::createShared(size.x, size.y);
        const imaging::TileLayout layout = src->tileLayout();
        for (int r = 0; r < layout.tileCount.y; ++r)
            for (int c = 0; c < layout.tileCount.x; ++c) {
                // The tiles are asked for by column first, then row, the same order as tileRect.
                const imaging::ImageTile::Ptr tile = src->tiles()(std::uint64_t(c), std::uint64_t(r));
                auto data = tile->getDataRGBA8();
                // The tile's place in the whole image: tile (1, 0) of a 100 x 50 picture starts at
                // x 64, so its own pixel 0 lands in column 64.
                const math::Recti tr = layout.tileRect(c, r);
                // The loops run over the tile's real size, not the nominal 64 x 64. The last
                // column of a 100 pixel wide image is 36 wide, and copying more would run past the
                // row.
                for (int y = 0; y < tile->height(); ++y)
                    for (int x = 0; x < tile->width(); ++x)
                        std::memcpy(out->pixelAt(tr.xmin() + x, tr.ymin() + y), data->pixelAt(x, y), 4);
            }
        return out;
    }

    math::Vec2i savedTile;
    std::unique_ptr<TestViewport> vp;
};

TEST_F(RenderImage, NothingDrawnGivesTransparentWhiteTilesOfTheGpuTileSize)
{
    util::SharedPtr<imaging::Image> img =
        vp->renderImage(math::Vec2i(100, 50), {}, imaging::ImageTileParams(), GuiTransform());
    ASSERT_TRUE(img);
    const imaging::TilingImageSource* src = tiling(img);
    ASSERT_NE(src, nullptr);
    EXPECT_EQ(src->size(), math::Vec2i(100, 50));
    EXPECT_EQ(src->pixelFormat(), imaging::PfRGBA8);
    const imaging::TileLayout layout = src->tileLayout();
    // 100 / 64 rounds up to 2 columns and 50 / 64 to 1 row. The tiles are cut to the picture: 64
    // and 100 - 64 = 36 wide, both 50 high.
    ASSERT_EQ(layout.tileCount, math::Vec2i(2, 1));
    EXPECT_EQ(src->tiles()(0, 0)->size(), math::Vec2i(64, 50));
    EXPECT_EQ(src->tiles()(1, 0)->size(), math::Vec2i(36, 50));
    auto px = pixels(img);
    // The samples take in the picture's corners and columns 63 and 64, the two sides of the tile
    // border.
    for (int y : {0, 25, 49}) {
        for (int x : {0, 63, 64, 99})
            EXPECT_EQ(oru::test::at(*px, x, y), (oru::test::RGBA{255, 255, 255, 0})) << x << "," << y;
    }
}

TEST_F(RenderImage, ScaledDrawingCrossesTileBordersInPlace)
{
    // Starts at a value no scale has, so the check below also fails if the drawing function is not
    // called.
    double scaleSeen = 0.0;
    GuiTransform scale2;
    scale2.preScale(2.0);
    util::SharedPtr<imaging::Image> img = vp->renderImage(
        math::Vec2i(100, 50),
        [&](Canvas& c) {
            scaleSeen = c.resolutionScale();
            // Drawing coordinates (20, 5)-(40, 15): image pixels (40, 10)-(80, 30), over both tiles.
            c.fillRect(GuiRect(GuiVec2(20, 5), GuiVec2(40, 15)), CornerColors(ColorRGBAf(1, 0, 0, 1)));
        },
        imaging::ImageTileParams(), scale2);
    ASSERT_TRUE(img);
    EXPECT_EQ(scaleSeen, 2.0);
    auto px = pixels(img);
    // The first two points lie in tile 0, the next two in tile 1, where x 66 is the tile's own
    // column 2. A tile drawn without its offset would put the red elsewhere. (79, 29) is the last
    // pixel inside, since the edges 80 and 30 are exclusive.
    EXPECT_EQ(oru::test::at(*px, 41, 11), (oru::test::RGBA{255, 0, 0, 255}));
    EXPECT_EQ(oru::test::at(*px, 62, 28), (oru::test::RGBA{255, 0, 0, 255}));
    EXPECT_EQ(oru::test::at(*px, 66, 11), (oru::test::RGBA{255, 0, 0, 255}));
    EXPECT_EQ(oru::test::at(*px, 79, 29), (oru::test::RGBA{255, 0, 0, 255}));
    // Just outside the right, bottom and top edges the background must still be transparent white.
    EXPECT_EQ(oru::test::at(*px, 81, 20), (oru::test::RGBA{255, 255, 255, 0}));
    EXPECT_EQ(oru::test::at(*px, 50, 31), (oru::test::RGBA{255, 255, 255, 0}));
    EXPECT_EQ(oru::test::at(*px, 50, 8), (oru::test::RGBA{255, 255, 255, 0}));
    if (const char* dir = std::getenv("ORU_SCREENSHOT_DIR")) {
        EXPECT_TRUE(writePng(std::string(dir) + "/viewport_render_image.png", *px));
    }
}

TEST_F(RenderImage, ManyTileColumnsAreLoggedOnceFromTwentyOne)
{
    // 4 pixel tiles reach the limit with a tiny picture: 80 / 4 = 20 columns stays silent, 84 / 4
    // = 21 is logged. TearDown restores the size.
    imaging::ImageSource::setGpuTileSize(math::Vec2i(4, 4));
    LogCounter logs;
    EXPECT_TRUE(vp->renderImage(math::Vec2i(80, 4), {}, imaging::ImageTileParams(), GuiTransform()));
    EXPECT_EQ(logs.count("renderImage using high tilecount"), 0);
    EXPECT_TRUE(vp->renderImage(math::Vec2i(84, 4), {}, imaging::ImageTileParams(), GuiTransform()));
    // The writer has heard both renderings, so 1 means that the message came once, not once for
    // each tile.
    EXPECT_EQ(logs.count("renderImage using high tilecount: tilecount: (21, 1), maxRenderSize: (4, 4)"), 1);
}

TEST_F(RenderImage, WithoutGlOrWithoutATileSizeThereIsNoImage)
{
    oru::test::AssertionRecorder asserts;
    // The tile size is still 64 x 64 here, so the missing GL alone makes this call fail.
    vp->gl = false;
    EXPECT_FALSE(vp->renderImage(math::Vec2i(10, 10), {}, imaging::ImageTileParams(), GuiTransform()));
    EXPECT_TRUE(asserts.saw("false"));
    vp->gl = true;
    // Zero on one axis only fails like zero on both (the Part would divide by it).
    imaging::ImageSource::setGpuTileSize(math::Vec2i(64, 0));
    EXPECT_FALSE(vp->renderImage(math::Vec2i(10, 10), {}, imaging::ImageTileParams(), GuiTransform()));
    // The recorder has seen both calls, so a count of 1 means that just one of them raised this
    // text.
    EXPECT_EQ(asserts.countOf("\"false\" \"It is impossible to render the image!\""), 1u);
}

} // namespace
