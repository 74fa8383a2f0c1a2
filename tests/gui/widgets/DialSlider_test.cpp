// Dial slider: the ring's fraction and drawing, picture sectors, dragging, double clicks, cursor
// and style.

#include "gui/DialSlider.h"

#include "StyleWithFont.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/TestApplication.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/SimpleImageSource.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

using namespace oru;
using namespace oru::gui;

namespace {

constexpr double Pi = std::numbers::pi;

// Records ring strokes and circles as plain data. Positions are passed through the current
// transform, so a test that paints the whole viewport reads them in screen coordinates; the radius
// is stored as given, without any scaling.
struct RingCanvas : testkit::RecordingCanvas
{
    void drawPolyline(const CanvasPoints& points, const LineStyle& style) override
    {
        CanvasPoints mapped;
        for (const auto& p : points)
            mapped.push_back(transform().map(p));
        polylines.push_back(mapped);
        polylineStyles.push_back(style);
    }
    void drawCircle(const GuiVec2& c, double radius, const LineStyle& style) override
    {
        circles.push_back({transform().map(c), radius, style});
    }
    struct Circle
    {
        GuiVec2 centre;
        double radius;
        LineStyle style;
    };
    std::vector<CanvasPoints> polylines;
    std::vector<LineStyle> polylineStyles;
    std::vector<Circle> circles;
};

struct PictureStyle : styledtest::StyleWithFont
{
    // Supplies a 20 by 20 picture for the two names used here and an empty pointer for any other.
    // The size matters, since the sector test expects the picture at (28 - 20) / 2 = 4 from the
    // dial's edges.
    util::SharedPtr<imaging::Image> icon(const text::FastString& name) const override
    {
        if (name != "Plus" && name != "Minus")
            return {};
        auto data = imaging::ImageData<std::uint8_t, 4>::createShared(20, 20);
        return imaging::Image::create((new imaging::SimpleImageSource(data))->selfPointer());
    }
};

struct DialSliderTest : ::testing::Test
{
    testkit::ScopedTestApplication app;
    PictureStyle style;
    testkit::FakeViewport viewport{GuiVec2(400, 400)};
    DialSlider dial{false, "", ""};

    DialSliderTest()
    {
        viewport.setStyle(&style);
        viewport.root()->addChild(&dial);
        // The dial's centre is (14, 14) in its own coordinates and (114, 114) in the viewport; the
        // first is used for painting and hit tests, the second for mouse input.
        dial.setGeometry(GuiRect(100, 100, 28, 28));
        dial.setRange(0, 100);
        // With the range 0 to 100 this leaves 50 on either side of the default, so a value v gives
        // the ring fraction (v - 50) / 50.
        dial.setDefaultValue(50);
    }
    // Detaches the dial while the viewport is still whole; the members are destroyed only
    // afterwards.
    ~DialSliderTest() override { viewport.root()->removeChild(&dial); }

    // Returns a fresh canvas for each call, so the strokes of one painting don't add to those of
    // the one before.
    std::unique_ptr<RingCanvas> paint()
    {
        auto canvas = std::make_unique<RingCanvas>();
        dial.paint(*canvas);
        return canvas;
    }
};

TEST_F(DialSliderTest, defaultsGiveASmallRoundTarget)
{
    // An inner radius of 7 and a ring 5 wide make an outer radius of 12; with 2 more on each side
    // that is 28. The style test's 10 and 3 give 30 in the same way.
    EXPECT_EQ(dial.sizeHint(), GuiVec2(28, 28));
    EXPECT_TRUE(dial.hitTest(GuiVec2(14 + 12, 14)));
    EXPECT_TRUE(dial.hitTest(GuiVec2(14 + 8.4, 14 + 8.4)));   // 11.9 away
    EXPECT_FALSE(dial.hitTest(GuiVec2(14 + 8.6, 14 + 8.6)));  // 12.2 away
    EXPECT_EQ(viewport.root()->widgetAt(GuiVec2(101, 101), true), nullptr); // a corner passes through
    EXPECT_EQ(viewport.root()->widgetAt(GuiVec2(114, 114), true), &dial);
}

TEST_F(DialSliderTest, theRingRunsClockwiseForValuesAboveTheDefault)
{
    dial.setValue(75);
    // (75 - 50) / 50 = 0.5, half a turn.
    EXPECT_EQ(dial.ringFraction(), 0.5);
    auto canvas = paint();
    ASSERT_EQ(canvas->polylines.size(), 1u);
    const CanvasPoints& p = canvas->polylines[0];
    ASSERT_EQ(p.size(), 60u);
    // Halfway between the edges at 7 and 12, so a stroke 5 wide fills the ring exactly.
    const double r = 9.5;
    for (size_t k : {size_t(0), size_t(1), size_t(30), size_t(59)}) {
        SCOPED_TRACE(k);
        // y grows downwards, so 3 * Pi / 2 is 12 o'clock and a growing angle runs clockwise.
        const double angle = 3 * Pi / 2 + k * 3.0 * Pi / 180; // 3 degrees apart
        EXPECT_NEAR(p[k].x, 14 + r * std::cos(angle), 1e-9);
        EXPECT_NEAR(p[k].y, 14 + r * std::sin(angle), 1e-9);
    }
    EXPECT_NEAR(p[1].x, 14 + r * std::sin(3 * Pi / 180), 1e-9); // the second point lies right of 12 o'clock
    EXPECT_EQ(canvas->polylineStyles[0].color, ColorRGBAf(0.2f, 1.0f, 0.2f, 1.0f));
    EXPECT_EQ(canvas->polylineStyles[0].width, 5.0);
    // Without a background part the dial's two edges are drawn in grey.
    ASSERT_EQ(canvas->circles.size(), 2u);
    EXPECT_EQ(canvas->circles[0].radius, 12);
    EXPECT_EQ(canvas->circles[1].radius, 7);

    // (25 - 50) / 50 = -0.5: the same length of arc as before, but run the other way and in the
    // negative colour.
    dial.setValue(25);
    canvas = paint();
    ASSERT_EQ(canvas->polylines.size(), 1u);
    EXPECT_LT(canvas->polylines[0][1].x, 14); // counter-clockwise
    EXPECT_EQ(canvas->polylineStyles[0].color, ColorRGBAf(1.0f, 0.2f, 0.0f, 1.0f));
}

TEST_F(DialSliderTest, fractionsAtTheEdges)
{
    // One combination of default and value, with the fraction and the number of strokes it must
    // lead to.
    struct Case
    {
        double defaultValue, value, fraction;
        size_t polylines, circles; // circles include the two grey edges
    };
    // The fraction is taken over the side of the default that the value lies on: 60 with default
    // 100 gives (60 - 100) / 100 = -0.4. For 50.1 it is 0.1 / 50 = 0.002, an arc of about 0.12 at
    // radius 9.5, so no stroke is drawn.
    const Case cases[] = {
        {50, 50, 0.0, 0, 2},      // nothing to show
        {0, 99.5, 0.995, 0, 3},   // nearly all: a full circle
        {0, 99, 0.99, 1, 2},      // still a polyline
        {100, 60, -0.4, 1, 2},    // default at the maximum: only negative fractions
        {100, 100, 0.0, 0, 2},
        {50, 50.1, 0.002, 0, 2},  // shorter than a pixel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        dial.setDefaultValue(c.defaultValue);
        dial.setValue(c.value);
        EXPECT_NEAR(dial.ringFraction(), c.fraction, 1e-12);
        auto canvas = paint();
        EXPECT_EQ(canvas->polylines.size(), c.polylines);
        EXPECT_EQ(canvas->circles.size(), c.circles);
    }
    // With a background part the grey edges go.
    dial.setPartName("SliderHousing");
    auto canvas = paint();
    EXPECT_EQ(canvas->circles.size(), 0u);
    EXPECT_EQ(canvas->opsStartingWith("drawPart SliderHousing normal").size(), 1u);
}

TEST_F(DialSliderTest, picturesAreShownInASector)
{
    dial.setImages("Plus", "Minus");
    dial.setValue(65); // d = 0.3: one whole quarter and a thin slice of the next
    auto canvas = paint();
    std::vector<testkit::RecordingCanvas::Shape> sectors;
    for (const auto& s : canvas->shapes)
        if (s.kind == "texturedPolygon")
            sectors.push_back(s);
    ASSERT_EQ(sectors.size(), 2u);
    // The picture (20 x 20) sits centred at (4, 4) in the dial; quarter one is its top right.
    const CanvasPoints whole{{14, 14}, {14, 4}, {24, 4}, {24, 14}};
    // The quarter is a square from the dial's centre to the picture's top right corner, listed
    // clockwise from the centre.
    EXPECT_EQ(sectors[0].points, whole);
    ASSERT_EQ(sectors[1].points.size(), 3u);
    // The fraction of 0.3 leaves 0.05 of a turn, or 18 degrees, after the first quarter. The slice
    // ends on the picture's right edge, 10 * tan(18 degrees), about 3.25, below the centre line.
    const double slice = 0.05 * 2 * Pi;
    EXPECT_NEAR(sectors[1].points[2].x, 24, 1e-9);
    EXPECT_NEAR(sectors[1].points[2].y, 14 + 10 * std::tan(slice), 1e-9);
    // Texture: image coordinates 0..1 land on the picture's place from each polygon's minimum corner.
    for (const auto& s : sectors) {
        // The image transform is relative to the polygon's smallest x and y, so that corner is
        // found first and added back before comparing with the picture's place.
        GuiVec2 m = s.points[0];
        for (const auto& p : s.points)
            m = GuiVec2(std::min(m.x, p.x), std::min(m.y, p.y));
        const GuiVec2 topLeft = s.imageTransform.map(GuiVec2(0, 0));
        const GuiVec2 bottomRight = s.imageTransform.map(GuiVec2(1, 1));
        EXPECT_EQ(GuiVec2(topLeft.x + m.x, topLeft.y + m.y), GuiVec2(4, 4));
        EXPECT_EQ(GuiVec2(bottomRight.x - topLeft.x, bottomRight.y - topLeft.y), GuiVec2(20, 20));
    }

    // Past a quarter's diagonal the piece takes the corner; negative runs the other way round.
    dial.setValue(50 - 0.2 * 50); // d = -0.2: a = 0.4 pi > pi / 4, inside the top-left quarter
    canvas = paint();
    // The list still holds the positive sectors, which would be counted again.
    sectors.clear();
    for (const auto& s : canvas->shapes)
        if (s.kind == "texturedPolygon")
            sectors.push_back(s);
    ASSERT_EQ(sectors.size(), 1u);
    ASSERT_EQ(sectors[0].points.size(), 4u);
    EXPECT_EQ(sectors[0].points[2], GuiVec2(4, 4));
    EXPECT_NEAR(sectors[0].points[3].x, 4, 1e-9);
    // The angle is 72 degrees, beyond the corner at 45, so the edge of the sector meets the left
    // side of the picture 10 / tan(72 degrees), about 3.25, above the centre, at y = 10.75.
    EXPECT_NEAR(sectors[0].points[3].y, 4 + 10 * (1 - 1 / std::tan(0.4 * Pi)), 1e-9);
}

TEST_F(DialSliderTest, draggingSidewaysChangesTheValue)
{
    std::vector<double> user;
    dial.OnUserValueChanged.connect([&](double v) { user.push_back(v); });
    int starts = 0, finishes = 0;
    dial.OnMouseDragStart.connect([&] { ++starts; });
    dial.OnMouseDragFinish.connect([&] { ++finishes; });
    dial.setValue(20);
    viewport.mouseDown(GuiVec2(114, 114));
    EXPECT_EQ(dial.stateName(), "pressed");
    viewport.mouseMove(GuiVec2(264, 300)); // 150 to the right; the vertical part is ignored
    EXPECT_TRUE(dial.isDragging());
    EXPECT_EQ(dial.cursorId(), 13u);
    // 150 is half of the 300 units that stand for the full range. The default nonlinear drag
    // raises that half to the power 1.5, about 0.354, so the value becomes roughly 55.4.
    EXPECT_NEAR(dial.value(), 20 + 100 * std::pow(0.5, 1.5), 1e-9);
    viewport.mouseUp(GuiVec2(264, 300));
    EXPECT_FALSE(dial.isDragging());
    EXPECT_EQ(dial.stateName(), "normal");
    EXPECT_EQ(dial.cursorId(), 0u); // released off the dial
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(finishes, 1);
    EXPECT_FALSE(user.empty());

    dial.setNonlinearDrag(false);
    dial.setValue(20);
    viewport.mouseDown(GuiVec2(114, 114));
    viewport.mouseMove(GuiVec2(114 + 150, 114));
    // Without the curve, 150 of 300 units is half the range: 20 + 50 = 70.
    EXPECT_NEAR(dial.value(), 70, 1e-9);
    viewport.mouseMove(GuiVec2(114 - 30, 114));
    // The pointer is now 30 to the left of the press, which takes 10 off the starting value of 20.
    EXPECT_NEAR(dial.value(), 10, 1e-9);
    viewport.mouseUp(GuiVec2(114 - 30, 114));
    EXPECT_EQ(dial.cursorId(), 0u);
    viewport.mouseMove(GuiVec2(114, 114));
    // Coming back over the dial without a button held gives the hover cursor, not the drag cursor.
    EXPECT_EQ(dial.cursorId(), 6u);
}

TEST_F(DialSliderTest, aMirroredDialTurnsTheOtherWayButDrawsUpright)
{
    // The dial leaves the root before it is given to another parent.
    viewport.root()->removeChild(&dial);
    Widget mirror(false, false);
    viewport.root()->addChild(&mirror);
    // Maps x to 400 - x, so the dial's 100 to 128 becomes 272 to 300 on screen, with its centre at
    // 286.
    mirror.setTransform(GuiTransform(-1, 0, 0, 1, GuiVec2(400, 0)));
    mirror.resize(400, 400);
    mirror.addChild(&dial);
    dial.setNonlinearDrag(false);
    dial.setValue(50);
    // On screen the dial covers 272..300.
    viewport.mouseDown(GuiVec2(286, 114));
    viewport.mouseMove(GuiVec2(286 + 60, 114));
    // Moving 60 to the right on screen is 60 to the left for the mirrored dial: 60 / 300 of the
    // range, so 50 - 20 = 30.
    EXPECT_NEAR(dial.value(), 30, 1e-9);
    viewport.mouseUp(GuiVec2(286 + 60, 114));

    // Positive fractions still run clockwise on screen.
    dial.setValue(75);
    RingCanvas canvas;
    // Paints from the viewport down, so that the mirror is part of the transform that the canvas
    // applies to the recorded points.
    viewport.paint(canvas);
    ASSERT_EQ(canvas.polylines.size(), 1u);
    const GuiVec2 first = canvas.polylines[0][0];
    const GuiVec2 second = canvas.polylines[0][1];
    EXPECT_NEAR(first.x, 286, 1e-9);
    EXPECT_GT(second.x, first.x);
    // Puts the tree back as the fixture built it: the local mirror must not stay in the root, and
    // the destructor expects to find the dial there.
    mirror.removeChild(&dial);
    viewport.root()->removeChild(&mirror);
    viewport.root()->addChild(&dial);
}

TEST_F(DialSliderTest, onlyALeftDoubleClickRestoresTheDefault)
{
    int clicks = 0, presses = 0, releases = 0;
    dial.OnClick.connect([&] { ++clicks; });
    dial.OnPress.connect([&] { ++presses; });
    dial.OnRelease.connect([&] { ++releases; });
    dial.setValue(80);
    viewport.mouseDown(GuiVec2(114, 114), ButtonRight, 2);
    viewport.mouseUp(GuiVec2(114, 114), ButtonRight);
    // The right button leaves the value alone, yet still counts as a press, a release and a click;
    // hence two of each below.
    EXPECT_EQ(dial.value(), 80);
    // The double click is sent as a single press with click count 2, so it adds one click and not
    // two.
    viewport.mouseDown(GuiVec2(114, 114), ButtonLeft, 2);
    viewport.mouseUp(GuiVec2(114, 114));
    EXPECT_EQ(dial.value(), 50);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(releases, 2);
    dial.setResetOnDoubleClick(false);
    dial.setValue(80);
    viewport.mouseDown(GuiVec2(114, 114), ButtonLeft, 2);
    viewport.mouseUp(GuiVec2(114, 114));
    EXPECT_EQ(dial.value(), 80);
}

TEST_F(DialSliderTest, styleSetsSizesAndColours)
{
    style.metrics["Dial/InnerRadius"] = 10;
    style.metrics["Dial/CircleWidth"] = 3;
    // Colours are found in two steps: this string names a colour, and the colour table gives its
    // value.
    style.strings["Dial/CircleColorRed"] = "Warn";
    style.colors["Warn"] = ColorRGBAf(1, 0.5f, 0, 1);
    dial.setMetricsName("Dial");
    EXPECT_EQ(dial.sizeHint(), GuiVec2(30, 30));
    EXPECT_EQ(dial.negativeColor(), ColorRGBAf(1, 0.5f, 0, 1));
    // No "CircleColorGreen": the positive ring becomes invisible.
    EXPECT_EQ(dial.positiveColor(), ColorRGBAf(0, 0, 0, 0));

    test::AssertionRecorder asserts;
    style.metrics["Dial/InnerRadius"] = 0;
    style.metrics["Dial/CircleWidth"] = -1;
    // Giving the same name again makes the dial read the changed metrics.
    dial.setMetricsName("Dial");
    EXPECT_EQ(asserts.countOf("\"_circleInnerRadius > 0.\""), 1u);
    EXPECT_EQ(asserts.countOf("\"_circleWidth > 0.\""), 1u);
    // The assertion only reports the bad radius; the value is taken over all the same.
    EXPECT_EQ(dial.innerRadius(), 0);
}

} // namespace
