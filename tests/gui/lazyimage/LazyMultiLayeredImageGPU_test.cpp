// The lazy preview image drawn through the GPU canvas on Mesa and read back: the background until
// the tiles are there, then the tiles' own pixels. With ORU_SCREENSHOT_DIR set both frames are
// written there as "lazy_image_first.png" and "lazy_image_tiles.png" for a person to look at.

#include "gui/LazyMultiLayeredImage.h"
#include "gui/gpu/CanvasGPUTestSupport.h"
#include "gui/testkit/MainThreadPump.h"
#include "gui/testkit/TestApplication.h"
#include "gui/testkit/TestImageSources.h"
#include "imaging/Image.h"
#include "imaging/ImageStorage.h"
#include "imaging/ImageTile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace oru;
using namespace oru::gui;
using math::Recti;
using math::Vec2i;
using test::RGBA;
using testkit::ColorTileSource;

namespace {


RGBA colourOfTile(int col, int row)
{
    const auto c = ColorTileSource::colourOf(col, row);
    return {c.r, c.g, c.b, c.a};
}

class LazyImageGPUTest : public test::CanvasGPUTest
{
protected:
    void SetUp() override
    {
        test::CanvasGPUTest::SetUp();
        testkit::claimMainThread();
        view = gl().createTextureTarget(Vec2i(512, 384), imaging::PfRGBA8, gpu::DrawParameters());
        ASSERT_TRUE(view);
    }
    void TearDown() override
    {
        view = nullptr;
        test::CanvasGPUTest::TearDown();
    }

    // One frame of the image over the whole view, read back top row first.
    util::SharedPtr<test::RGBAImage> paint(LazyMultiLayeredImage& image)
    {
        CanvasGPU c;
        c.beginRender(view);
        c.clear(ColorRGBAf(0, 0, 0, 0));
        image.draw(&c, GuiRect(GuiVec2(0, 0), GuiVec2(512, 384)), nullptr, 0, nullptr);
        auto pixels = readAll(c);
        c.endRender();
        app->OnPaintFinished.emit();
        return pixels;
    }

    testkit::ScopedTestApplication app;
    util::SharedPtr<gpu::TextureTarget> view;
};

} // namespace

TEST_F(LazyImageGPUTest, TheBackgroundShowsUntilTheTilesArriveAndThenTheirPixels)
{
    auto source = ColorTileSource::create(Vec2i(1024, 768), 256);
    util::SharedPtr<imaging::Image> full = imaging::Image::create(source);
    auto image = LazyMultiLayeredImage::create(Vec2i(512, 384));
    image->setBackgroundColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), false);
    image->addLayer({full}, util::SharedPtr<TileMatchingStrategy>(new VersionMatchingStrategy), false);
    int finished = 0;
    image->_onComputeFinished.connect(
        util::Function1<void, const LazyMultiLayeredImage::SourcePtr&>([&](const auto&) { ++finished; }));
    util::Connection trigger =
        app->OnPaintFinished.connect(util::Function0<void>([&image] { image->_requestTrigger.emit(); }));

    const auto first = paint(*image);
    gui::testkit::saveScreenshot(*first, "lazy_image_first");
    const RGBA background{64, 128, 191, 255};
    EXPECT_TRUE(test::near(test::at(*first, 192, 64), background));
    EXPECT_TRUE(test::near(test::at(*first, 10, 370), background));

    ASSERT_TRUE(testkit::pumpMainThreadUntil([&] { return finished == 1; }));
    // The tiles became textures as they arrived, so the paint that shows them uploads nothing.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col) {
            const auto tile = full->getTile(col, row, true, nullptr, imaging::RequestHandleCallback());
            ASSERT_TRUE(tile) << col << "," << row;
            const auto kinds = tile->storageTypeNames();
            EXPECT_NE(
                std::find(kinds.begin(), kinds.end(), text::FastString(imaging::TextureStorageTypeName)),
                kinds.end())
                << col << "," << row;
        }
    const auto next = paint(*image);
    gui::testkit::saveScreenshot(*next, "lazy_image_tiles");
    // Tile (c, r) of the 1024 x 768 source covers (128c, 128r)-(128c + 128, 128r + 128) of the view.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col) {
            EXPECT_TRUE(test::near(test::at(*next, 128 * col + 64, 128 * row + 64), colourOfTile(col, row)))
                << col << "," << row;
            EXPECT_TRUE(test::near(test::at(*next, 128 * col + 2, 128 * row + 125), colourOfTile(col, row)))
                << col << "," << row;
        }
    trigger.disconnect();
}
