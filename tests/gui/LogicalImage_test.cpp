/*
 * Checks SimpleLogicalImage on three points: the size it reports and the signals that follow a new
 * image, the canvas operations its drawing paths produce, and the corner lists its quad and
 * rounded-rectangle calls hand to drawPolygon. Signals go into one shared event list, so the tests
 * compare their order as well as their number. Drawing goes to a RecordingCanvas, whose recorded
 * operations and shapes are then inspected. The last test overrides drawPolygon instead and needs
 * no canvas at all.
 */
#include "gui/LogicalImage.h"

#include "gui/Canvas.h"
#include "gui/testkit/MainThreadPump.h"
#include "gui/testkit/RecordingCanvas.h"
#include "gui/testkit/TestApplication.h"
#include "gui/testkit/TestImageSources.h"
#include "imaging/Image.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace oru;
using namespace oru::gui;
using imaging::Image;
using math::Recti;
using math::Vec2i;
using testkit::PlacedTilesSource;
using testkit::RecordingCanvas;
using util::SharedPtr;

namespace {

class SimpleLogicalImageTest : public ::testing::Test
{
protected:
    void SetUp() override { testkit::claimMainThread(); }

    SharedPtr<Image> makeImage(Vec2i size)
    {
        // With 256-pixel tiles a 300 x 200 image has two columns (0 to 256, 256 to 300) and one
        // row, which the tile count in the drawing test relies on.
        auto source = PlacedTilesSource::create(size, Vec2i(256, 256));
        source->placeAll();
        return Image::create(source);
    }

    // Records the three signals of the image in the order they come.
    void listen(LogicalImage& image)
    {
        // The lambdas capture the fixture, so it must outlive the connected image; a test's local
        // image is destroyed first.
        image._onSizeChanged.connect(util::Function0<void>([this] { events.push_back("size"); }));
        image._onChanged.connect(util::Function0<void>([this] { events.push_back("changed"); }));
        image._onAreaChanged.connect(util::Function1<void, const Recti&>([this](const Recti& r) {
            events.push_back("area " + RecordingCanvas::rectText(r));
        }));
    }

    testkit::ScopedTestApplication app;
    std::vector<std::string> events;
};

} // namespace

TEST_F(SimpleLogicalImageTest, SizeComesFromTheImageOrTheOverrideAndChangesAreSignalledInOrder)
{
    SharedPtr<Image> image = makeImage({300, 200});
    auto logical = SimpleLogicalImage::create(image);
    EXPECT_EQ(logical->size(), Vec2i(300, 200));
    EXPECT_EQ(logical->selfRef().lock().get(), logical.get());
    auto* simple = static_cast<SimpleLogicalImage*>(logical.get());
    listen(*simple);

    // An override of (0, 0) means the image's own size, so this repeats the current state and must
    // stay silent.
    simple->setImage(image, Vec2i(0, 0));
    EXPECT_TRUE(events.empty());

    // The size drops to 150 x 100, yet the announced area is in the image's own pixels, 300 x 200.
    simple->setImage(image, Vec2i(150, 100));
    EXPECT_EQ(logical->size(), Vec2i(150, 100));
    EXPECT_EQ(events, (std::vector<std::string>{"size", "changed", "area 0,0,300,200"}));

    events.clear();
    // The new image's own size equals the previous override, 150 x 100, so no size signal comes.
    simple->setImage(makeImage({150, 100}), Vec2i(0, 0));
    EXPECT_EQ(events, (std::vector<std::string>{"changed", "area 0,0,150,100"}));

    test::AssertionRecorder recorder;
    events.clear();
    // With neither image nor override there is no size to take: the assertion is reported, the
    // size becomes 0 x 0, and the signals are still sent.
    simple->setImage(nullptr, Vec2i(0, 0));
    EXPECT_EQ(recorder.countOf("\"size_override != math::Vec2i(0, 0)\""), 1u);
    EXPECT_EQ(logical->size(), Vec2i(0, 0));
    EXPECT_EQ(events, (std::vector<std::string>{"size", "changed", "area 0,0,0,0"}));
}

TEST_F(SimpleLogicalImageTest, DrawingUsesTheTiledOrTheAntialiasedPathAndMarksAMissingPicture)
{
    auto logical = SimpleLogicalImage::create(makeImage({300, 200}), Vec2i(150, 100));
    RecordingCanvas canvas;
    logical->draw(&canvas, GuiRect(GuiVec2(10, 10), GuiVec2(160, 110)), nullptr, 0, nullptr);
    // The whole 300 x 200 image, two tiles wide, shrunk into the 150 x 100 rectangle.
    EXPECT_EQ(canvas.opsStartingWith("drawTile").size(), 2u);
    EXPECT_TRUE(canvas.shapes.empty());

    canvas.ops.clear();
    logical->drawAntialiased(&canvas, GuiRect(GuiVec2(10, 10), GuiVec2(160, 110)), nullptr, nullptr);
    EXPECT_TRUE(canvas.opsStartingWith("drawTile").empty());
    ASSERT_FALSE(canvas.shapes.empty());
    EXPECT_TRUE(canvas.shapes.front().image);

    auto missing = SimpleLogicalImage::create(nullptr, Vec2i(50, 50));
    canvas.ops.clear();
    // Without an image, the override still supplies a size, and the quad is filled
    // half-transparent red.
    missing->drawQuad(&canvas, GuiRect(GuiVec2(10, 20), GuiVec2(110, 70)), GuiTransform(), nullptr);
    ASSERT_EQ(canvas.ops.size(), 1u);
    EXPECT_EQ(canvas.ops[0], "fillConvexPolygon 4 " + RecordingCanvas::colorText(ColorRGBAf(1, 0, 0, 0.5f)));
}

namespace {

// Keeps the points it is asked to draw.
struct PolygonProbe : SimpleLogicalImage
{
    // The non-zero override keeps the missing image from raising the size assertion.
    PolygonProbe() : SimpleLogicalImage(nullptr, Vec2i(10, 10)) {}
    void drawPolygon(Canvas*, const std::vector<GuiVec2>& points, const GuiTransform&, bool antialiased,
                     const SharedPtr<RequestTracker>&) override
    {
        lastPoints = points;
        lastAntialiased = antialiased;
    }
    std::vector<GuiVec2> lastPoints;
    // Starts as true so that a false after drawQuad proves the call stored it.
    bool lastAntialiased = true;
};

} // namespace

TEST_F(SimpleLogicalImageTest, QuadsAndRoundedRectanglesBecomePolygons)
{
    PolygonProbe probe;
    probe.drawQuad(nullptr, GuiRect(GuiVec2(10, 20), GuiVec2(110, 70)), GuiTransform(), nullptr);
    EXPECT_EQ(probe.lastPoints,
              (std::vector<GuiVec2>{GuiVec2(10, 20), GuiVec2(110, 20), GuiVec2(110, 70), GuiVec2(10, 70)}));
    EXPECT_FALSE(probe.lastAntialiased);

    // A radius of 0 adds no arc points, leaving four corners, listed in the opposite direction to
    // drawQuad's: from (10, 20) down to (10, 70) first.
    probe.drawRounded(nullptr, GuiRect(GuiVec2(10, 20), GuiVec2(110, 70)), 0.0, GuiTransform(), true, nullptr);
    EXPECT_EQ(probe.lastPoints,
              (std::vector<GuiVec2>{GuiVec2(10, 20), GuiVec2(10, 70), GuiVec2(110, 70), GuiVec2(110, 20)}));
    EXPECT_TRUE(probe.lastAntialiased);
}
