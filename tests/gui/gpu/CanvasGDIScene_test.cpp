// One scene of what the software canvas supports, drawn by it and by the GPU canvas, compared. With
// ORU_SCREENSHOT_DIR set both pictures are written there ("canvas_gdi_scene.png" and
// "canvas_gdi_scene_gpu.png") for a person to look at side by side.

#include "CanvasGPUTestSupport.h"
#include "gui/CanvasGDI.h"
#include "gui/FontManager.h"
#include "gui/TextLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace oru;
using namespace oru::gui;
using oru::test::RGBAImage;

namespace {

constexpr int W = 256;
constexpr int H = 256;

GuiRect rectXY(double x0, double y0, double x1, double y1)
{
    return GuiRect(GuiVec2(x0, y0), GuiVec2(x1, y1));
}

void drawScene(Canvas& c)
{
    c.setClipRect(Recti(math::Vec2i(0, 0), math::Vec2i(W, H)));
    c.clear(ColorRGBAf(0.18f, 0.18f, 0.18f, 1));
    // Solid and half-transparent rectangles, and one under the colour factor.
    c.fillRect(rectXY(8, 8, 56, 40), ColorRGBAf(0.85f, 0.2f, 0.2f, 1));
    c.fillRect(rectXY(40, 24, 80, 56), ColorRGBAf(0.2f, 0.9f, 0.3f, 0.5f));
    c.pushColorFactor(ColorRGBAf(1, 1, 1, 0.5f));
    c.fillRect(rectXY(88, 8, 120, 56), ColorRGBAf(0.2f, 0.4f, 1, 1));
    c.popColorFactor();
    // Convex polygons without anti-aliasing: a rotated square and a triangle.
    CanvasPoints diamond;
    for (int i = 0; i < 4; ++i) {
        const double a = M_PI / 6 + i * M_PI / 2;
        diamond.emplace_back(160 + 24 * std::cos(a), 32 + 24 * std::sin(a));
    }
    c.fillConvexPolygon(diamond, ColorRGBAf(0.95f, 0.95f, 0.9f, 1));
    c.fillConvexPolygon({GuiVec2(200, 56), GuiVec2(228, 8), GuiVec2(250, 50)}, ColorRGBAf(1, 0.75f, 0.1f, 1));
    // Outlines: a circle, a rounded rectangle, a rectangle on pixel centres.
    c.drawCircle(GuiVec2(40, 100), 22.5, LineStyle(ColorRGBAf(1, 1, 1, 1), 1.5));
    c.drawRoundedRect(rectXY(80.5, 80.5, 140.5, 120.5), 8, LineStyle(ColorRGBAf(0.55f, 0.7f, 1, 1)));
    c.drawRect(rectXY(160.5, 80.5, 240.5, 120.5), LineStyle(ColorRGBAf(0.8f, 0.8f, 0.8f, 1)));
    // Images: 1:1, twice the size, a translated and half-transparent one, a tiled one.
    const auto image = imaging::Image::fromImageData(test::patternData(32, 32));
    c.drawImage(rectXY(8, 136, 40, 168), CornerColors(), 0, image, true, 0);
    c.drawImage(rectXY(48, 136, 112, 200), CornerColors(), 0, image, true, 0);
    c.pushTransform(GuiTransform::makeTranslation(GuiVec2(120, 136)));
    c.pushColorFactor(ColorRGBAf(1, 1, 1, 0.5f));
    c.drawImage(rectXY(0, 0, 32, 32), CornerColors(), 0, image, true, 0);
    c.popColorFactor();
    c.popTransform();
    c.drawImage(rectXY(160, 136, 208, 152), CornerColors(), 0,
                test::patternTiles(math::Vec2i(48, 16), math::Vec2i(16, 16)), true, 0);
    // Lines: a hairline, a wide diagonal, a polyline.
    c.drawLine(GuiVec2(160, 164.5), GuiVec2(248, 164.5), LineStyle(ColorRGBAf(1, 1, 1, 1)));
    c.drawLine(GuiVec2(160, 172), GuiVec2(248, 180), LineStyle(ColorRGBAf(1, 0.4f, 0.4f, 1), 3));
    c.drawPolyline({GuiVec2(10, 240), GuiVec2(40, 212), GuiVec2(70, 244), GuiVec2(100, 214), GuiVec2(130, 246)},
                   LineStyle(ColorRGBAf(0.4f, 1, 0.8f, 1), 2));
    // Text, on the dark surround and on a light panel.
    const Font::Ref font = fontManager()->getFont("DejaVu Sans", 10);
    c.drawText(rectXY(140, 190, 250, 250), text::FastString("Contrast 42 %, grain: fine"),
               TextStyle(font, ColorRGBAf(0.9f, 0.9f, 0.9f, 1), AlignLeft | AlignTop), WrapWord);
    c.fillRect(rectXY(140, 226, 250, 250), ColorRGBAf(0.85f, 0.85f, 0.85f, 1));
    c.drawText(GuiVec2(146, 232), text::FastString("Safe mode"), TextStyle(font, ColorRGBAf(0, 0, 0, 1)));
}

class CanvasGDISceneTest : public oru::test::LoadedRenderer
{
protected:
    void TearDown() override
    {
        releaseFontManager();
        LoadedRenderer::TearDown();
    }
};

// The software surface as RGBA rows.
util::SharedPtr<RGBAImage> toRGBA(const std::vector<std::uint32_t>& px)
{
    auto img = RGBAImage::createShared(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::uint32_t p = px[std::size_t(y) * W + std::size_t(x)];
            std::uint8_t* o = img->pixelAt(x, y);
            o[0] = std::uint8_t(p >> 16);
            o[1] = std::uint8_t(p >> 8);
            o[2] = std::uint8_t(p);
            o[3] = std::uint8_t(p >> 24);
        }
    return img;
}

int maxDifference(const RGBAImage& a, const RGBAImage& b, int x, int y)
{
    int d = 0;
    for (int k = 0; k < 4; ++k)
        d = std::max(d, std::abs(int(a.pixelAt(x, y)[k]) - int(b.pixelAt(x, y)[k])));
    return d;
}

} // namespace

TEST_F(CanvasGDISceneTest, SoftwareAndGpuCanvasesDrawTheSameScene)
{
    auto target = gl().createTextureTarget(math::Vec2i(W, H), imaging::PfRGBA8, gpu::DrawParameters());
    ASSERT_TRUE(target);
    CanvasGPU gpuCanvas;
    gpuCanvas.beginRender(target);
    drawScene(gpuCanvas);
    auto raw = RGBAImage::createShared(W, H);
    gpuCanvas.readPixels(math::Recti(math::Vec2i(0, 0), math::Vec2i(W, H)), raw);
    gpuCanvas.endRender();
    auto gpuImage = RGBAImage::createShared(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int k = 0; k < 4; ++k)
                gpuImage->pixelAt(x, y)[k] = raw->pixelAt(x, H - 1 - y)[k];

    std::vector<std::uint32_t> surface(std::size_t(W) * H, 0);
    CanvasGDI gdiCanvas;
    gdiCanvas.attachDC(surface.data(), W, H, W);
    drawScene(gdiCanvas);
    gdiCanvas.endPaint();
    const auto gdiImage = toRGBA(surface);

    if (const char* dir = std::getenv("ORU_SCREENSHOT_DIR")) {
        EXPECT_TRUE(test::writePng(std::string(dir) + "/canvas_gdi_scene.png", *gdiImage));
        EXPECT_TRUE(test::writePng(std::string(dir) + "/canvas_gdi_scene_gpu.png", *gpuImage));
    }

    // Interiors agree within the two canvases' colour rounding (truncation here, rounding there).
    const struct
    {
        int x, y;
    } interiors[] = {{30, 20}, {60, 30}, {70, 50}, {100, 30}, {160, 32}, {226, 40}, {20, 150},
                     {80, 170}, {136, 150}, {180, 144}, {200, 164}, {2, 2}, {246, 246}};
    for (const auto& p : interiors)
        EXPECT_LE(maxDifference(*gdiImage, *gpuImage, p.x, p.y), 3) << p.x << "," << p.y;

    // Edges of lines and shapes are smoothed differently and glyphs are composited differently, so
    // the pictures agree on all but a small share of their pixels. The text at a point is left out:
    // this canvas lays it out from the top, the GPU canvas hands the point to the font.
    int differing = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (!(x >= 140 && y >= 220))
                differing += maxDifference(*gdiImage, *gpuImage, x, y) > 24;
    EXPECT_LT(differing, W * H / 50) << differing << " pixels differ";
}
