// Text drawn through the GPU canvas with the installed faces. With ORU_SCREENSHOT_DIR set, a sample
// of the fonts at 9 and 10 points, at density 1 and 2, with a wrapped paragraph, is written there as
// "text_sample.png" for a person to look at.

#include "CanvasGPUTestSupport.h"
#include "gui/FontGDI.h"
#include "gui/FontMultiRes.h"
#include "gui/TextLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace text_test {

using namespace oru;
using namespace oru::gui;
// X11 names its font handle Font too, in the global namespace.
using oru::gui::Font;
using oru::test::RGBAImage;

namespace {

class TextGPUTest : public oru::test::LoadedRenderer
{
protected:
    void SetUp() override
    {
        LoadedRenderer::SetUp();
        target = gl().createTextureTarget(math::Vec2i(W, H), imaging::PfRGBA8, gpu::DrawParameters());
        ASSERT_TRUE(target);
    }
    void TearDown() override
    {
        // Glyph pages live in textures: the fonts go before the renderer.
        releaseFontManager();
        target = nullptr;
        LoadedRenderer::TearDown();
    }

    // Begins a frame at the density, cleared to the dark surround.
    void begin(CanvasGPU& c, double scale)
    {
        c.beginRender(target);
        c.clear(ColorRGBAf(0.16f, 0.16f, 0.16f, 1));
        c.setResolutionScale(scale);
        GuiTransform t;
        t.preScale(scale);
        c.pushTransform(t);
    }
    util::SharedPtr<RGBAImage> end(CanvasGPU& c)
    {
        c.popTransform();
        const int w = int(c.size().x), h = int(c.size().y);
        auto raw = RGBAImage::createShared(w, h);
        c.readPixels(math::Recti(math::Vec2i(0, 0), math::Vec2i(w, h)), raw);
        c.endRender();
        auto out = RGBAImage::createShared(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < 4; ++k)
                    out->pixelAt(x, y)[k] = raw->pixelAt(x, h - 1 - y)[k];
        return out;
    }

    // Brightest channel over a row of the picture between x0 and x1.
    static int rowPeak(const RGBAImage& img, int y, int x0, int x1)
    {
        int peak = 0;
        for (int x = x0; x < x1; ++x)
            for (int k = 0; k < 3; ++k)
                peak = std::max(peak, int(img.pixelAt(x, y)[k]));
        return peak;
    }
    // Rows whose peak stands clearly above the surround (41).
    static std::pair<int, int> inkRows(const RGBAImage& img, int x0, int x1)
    {
        int first = -1, last = -1;
        for (int y = 0; y < img.height(); ++y)
            if (rowPeak(img, y, x0, x1) > 80) {
                if (first < 0)
                    first = y;
                last = y;
            }
        return {first, last};
    }

    static constexpr int W = 560;
    static constexpr int H = 420;
    util::SharedPtr<gpu::TextureTarget> target;
};

const ColorRGBAf Ink(0.9f, 0.9f, 0.9f, 1.0f);

} // namespace

TEST_F(TextGPUTest, GlyphsSitOnAWholePixelBaseline)
{
    const Font::Ref f = fontManager()->getFont("DejaVu Sans", 10);
    ASSERT_TRUE(f);
    CanvasGPU c;
    begin(c, 1.0);
    f->drawText(c, GuiVec2(20.3, 40.4), text::FastString("HHH"), Ink, 0);
    const auto img = end(c);
    // The baseline 40.4 falls on row 40: the stems end in a full row 39 and nothing lies below; the
    // top of the H is where its bitmap says.
    EXPECT_GT(rowPeak(*img, 39, 15, 60), 180);
    EXPECT_LT(rowPeak(*img, 40, 15, 60), 60);
    const auto rows = inkRows(*img, 15, 60);
    EXPECT_EQ(rows.second, 39);
    GlyphInfo h;
    ASSERT_TRUE(
        static_cast<FontGDI&>(*static_cast<FontMultiRes&>(*f).baseFont()).renderCodePoint(U'H', 0.0, h));
    EXPECT_NEAR(rows.first, 40 - h.offsetY, 1);
}

TEST_F(TextGPUTest, AtDensityTwoANinePointFontDrawsWithItsEighteenPointTwin)
{
    const Font::Ref f = fontManager()->getFont("Arial", 9);
    ASSERT_TRUE(f);
    std::pair<int, int> rows[2];
    for (int i = 0; i < 2; ++i) {
        const double scale = i + 1.0;
        CanvasGPU c;
        begin(c, scale);
        f->drawText(c, GuiVec2(10, 40), text::FastString("H"), Ink, 0);
        const auto img = end(c);
        rows[i] = inkRows(*img, 0, 60 * i + 60);
        // Device pixels: the baseline row 40 x scale, stems at full coverage, not a blurred upscale.
        EXPECT_EQ(rows[i].second, int(40 * scale) - 1);
        EXPECT_GT(rowPeak(*img, rows[i].second, 0, 80), 180);
    }
    const auto& multi = static_cast<FontMultiRes&>(*f);
    ASSERT_EQ(multi.scaledFonts().count(2.0), 1u);
    EXPECT_EQ(static_cast<FontGDI&>(*multi.scaledFonts().at(2.0)).size(), 18);
    // Twice the size, give or take the rounding of each size's hinted cap height.
    const int h1 = rows[0].second - rows[0].first + 1, h2 = rows[1].second - rows[1].first + 1;
    EXPECT_NEAR(h2, 2 * h1, 2);
}

TEST_F(TextGPUTest, Sample)
{
    const char* dir = std::getenv("ORU_SCREENSHOT_DIR");
    if (!dir)
        GTEST_SKIP() << "ORU_SCREENSHOT_DIR not set";
    const char* families[] = {"Roboto", "Arial", "Segoe UI", "DejaVu Sans", "Tahoma"};
    const text::FastString line("Tonvale 2 \xe2\x80\x93 Film grain, Contrast 42 %, Vignette: Qgjy");
    const text::FastString paragraph(
        "Colour filters darken or lighten the grey of each hue. A red filter deepens a blue sky and "
        "brightens skin; "
        "green separates foliage.\nTab:\tafter a tab. Underlined and bold below.");
    CanvasGPU c;
    for (double scale : {1.0, 2.0}) {
        begin(c, scale);
        double y = 16;
        for (const char* family : families)
            for (int size : {9, 10}) {
                const Font::Ref f = fontManager()->getFont(family, size);
                ASSERT_TRUE(f) << family;
                f->drawText(c, GuiVec2(8, y),
                            text::FastString(family) + " " + std::to_string(size).c_str() + ": " + line, Ink,
                            0);
                y += f->lineHeight() + 2;
            }
        const Font::Ref body = fontManager()->getFont("Roboto", 10);
        TextStyle style(body, Ink, AlignLeft | AlignTop);
        c.drawRect(GuiRect(GuiVec2(8, y + 4), GuiVec2(228, y + 84)),
                   LineStyle(ColorRGBAf(0.35f, 0.35f, 0.35f, 1)));
        c.drawText(GuiRect(GuiVec2(8, y + 4), GuiVec2(228, y + 84)), paragraph, style, WrapWord);
        const Font::Ref bold = fontManager()->getFont("Roboto", 10, FontBold | FontUnderline);
        bold->drawText(c, GuiVec2(8, y + 100), text::FastString("Bold and underlined, 10 pt"), Ink, 0);
        const Font::Ref grey = fontManager()->getFont("Roboto", 9, FontNoSubpixel);
        grey->drawText(c, GuiVec2(8, y + 116), text::FastString("Grey-scale rendering, 9 pt, accent ->"), Ink,
                       0);
        grey->drawText(c, GuiVec2(190, y + 116), text::FastString("OK"), ColorRGBAf(0.95f, 0.62f, 0.2f, 1),
                       0);
        const auto img = end(c);
        const std::string path =
            std::string(dir) + (scale == 1.0 ? "/text_sample.png" : "/text_sample@2x.png");
        EXPECT_TRUE(oru::test::writePng(path, *img)) << path;
    }
}

} // namespace text_test
