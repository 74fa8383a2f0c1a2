// The histogram and the levels-and-curves widget as a photographer sees them: drawn with the
// product's style sheet from real pictures (a photograph, the same photograph over-exposed, a
// flat grey card). With ORU_SCREENSHOT_DIR set the frame is written there as "image_widgets.png".

#include "../PhotoFixtures.h"
#include "BuildPaths.h"
#include "filtering/LevelsAndCurvesData.h"
#include "gui/FontManager.h"
#include "gui/XmlStyle.h"
#include "gui/gpu/CanvasGPUTestSupport.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/TestApplication.h"
#include "gui/testkit/onscreen/ScreenCapture.h"
#include "guiext/HistogramWidget.h"
#include "guiext/ImageHistogram.h"
#include "guiext/LevelAndCurvesWidget.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace oru;
using gui::ColorRGBAf;
using gui::GuiVec2;
using text::FastString;
namespace photos = guiext::test;

namespace {

class ImageWidgetsPicture : public test::CanvasGPUTest
{
protected:
    void TearDown() override
    {
        owned.clear();
        gui::releaseFontManager();
        test::CanvasGPUTest::TearDown();
    }
    template <class W> W* place(W* w, double x, double y)
    {
        owned.emplace_back(w);
        viewport.root()->addChild(w);
        w->setTransform(gui::GuiTransform::makeTranslation(GuiVec2(x, y)));
        return w;
    }
    // As the loupe's histogram is set up: grey ramp, clipping zones, scaled heights.
    guiext::HistogramWidget* histogram(const photos::RGB8::Ptr& picture, double x, double y, int mode)
    {
        auto* w = place(new guiext::HistogramWidget(FastString("Histogram")), x, y);
        w->resize(256, 110);
        w->setUseRGBOverlay(true);
        w->setClippingRange(true, 0.35f, 0.9f);
        w->setLuminanceZones(true, true, true, 0.0f, 12.0f / 255, 242.0f / 255, 0.995f);
        w->setZoneColors(ColorRGBAf(1, 0, 0, 0.6f), ColorRGBAf(1, 0, 0, 0.6f), ColorRGBAf(0, 1, 0, 0.6f),
                         ColorRGBAf(0, 1, 0, 0.6f));
        w->setHeightMode(guiext::HistogramWidget::HeightScaled);
        w->setHistogram(guiext::computeImageHistogram(imaging::Image::fromImageData(picture), 256));
        w->setDisplayMode(mode);
        return w;
    }

    static constexpr int W = 830;
    static constexpr int H = 380;
    gui::testkit::ScopedTestApplication app;
    gui::XmlStyle style{FastString(ORU_BUILT_STYLE_DIR "/style.xml")};
    gui::testkit::FakeViewport viewport{GuiVec2(W, H)};
    std::vector<std::unique_ptr<gui::Widget>> owned;
};

bool isBackground(const test::RGBA& p)
{
    return test::near(p, {42, 42, 42, 255}, 3);
}

} // namespace

TEST_F(ImageWidgetsPicture, HistogramsAndCurvesReadTheTonesOfRealPictures)
{
    viewport.setStyle(&style);
    viewport.root()->setStyleName("WindowBackground");

    const auto photo = photos::loadPhoto(photos::samplePhotoPath("Kite.jpg"));
    ASSERT_TRUE(photo);
    const auto blown = photos::overExposed(*photo, 2.0f);
    using HW = guiext::HistogramWidget;
    HW* normal = histogram(photo, 10, 10, HW::ModeLuminance);
    HW* clipped = histogram(blown, 286, 10, HW::ModeLuminance);
    HW* card = histogram(photos::greyCard(64, 48, 118), 562, 10, HW::ModeLuminance);
    histogram(photo, 10, 130, HW::ModeRGBOverlay);
    histogram(blown, 286, 130, HW::ModeRGBOverlay);

    util::SharedPtr<filtering::LevelsAndCurvesData> data(new filtering::LevelsAndCurvesData);
    data->setLowNode({0.06f, 0.0f});
    data->setHighNode({0.94f, 1.0f});
    data->setGamma(0.25f);
    data->addNode({0.3f, 0.22f});
    data->addNode({0.7f, 0.8f});
    auto* lac = place(new guiext::LevelAndCurvesWidget(FastString("LAC")), 562, 140);
    lac->setData(0, data);
    lac->refreshStyle();

    gui::CanvasGPU c;
    target = gl().createTextureTarget(math::Vec2i(W, H), imaging::PfRGBA8, gpu::DrawParameters());
    ASSERT_TRUE(target);
    c.beginRender(target);
    c.clear(ColorRGBAf(0, 0, 0, 1));
    viewport.paint(c);
    auto img = readAll(c);
    c.endRender();

    if (const char* out = std::getenv("ORU_SCREENSHOT_DIR")) {
        EXPECT_TRUE(gui::testkit::writePng(std::string(out) + "/image_widgets.png", *img));
    }

    auto column = [&](const HW* w, int x) {
        // Height of the bar in widget column x: painted pixels from the bottom up.
        const int x0 = int(w->position().x) + x, bottom = int(w->position().y + w->height()) - 1;
        int n = 0;
        while (n < int(w->height()) && !isBackground(test::at(*img, x0, bottom - n)))
            ++n;
        return n;
    };
    // The grey card: one spike, nothing beside it.
    EXPECT_GT(column(card, 118), 60);
    EXPECT_EQ(column(card, 110), 0);
    EXPECT_EQ(column(card, 126), 0);
    // Over-exposed: the clipped highlights stand at the right end, far above the photograph's own.
    EXPECT_GT(column(clipped, 254), 40);
    EXPECT_GT(column(clipped, 254), column(normal, 254) + 20);
    // The specular zone's bar is drawn in its zone colour (green over the panel).
    const test::RGBA right = test::at(*img, int(clipped->position().x) + 254, int(clipped->position().y + 105));
    EXPECT_GT(right[1], right[0] + 40);

    // The curve passes through the graph: its colour is found in the middle column of the graph.
    const int gx = int(lac->position().x + lac->pixelX(0.5));
    bool curve = false;
    for (int y = int(lac->position().y) + 5; y < int(lac->position().y) + 185; ++y)
        curve = curve || test::near(test::at(*img, gx, y), {219, 219, 219, 255}, 12);
    EXPECT_TRUE(curve);
}
