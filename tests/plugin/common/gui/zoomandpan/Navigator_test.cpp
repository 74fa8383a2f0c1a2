/*
 * Checks the navigator at two levels: the canvas with the thumbnail and its frame, and the
 * floating panel around it. Rectangles for the visible part are fractions of the image from 0 to
 * 1, while sizes, positions and mouse points are viewport units. Setting a rectangle or dragging
 * the frame ends in the same change callback, which the tests collect. Fake images record their
 * draw calls, and the panel's animations advance by explicit ticks of the viewport.
 */
#include "plugin/common/gui/zoomandpan/Navigator.h"

#include "gui/LogicalImage.h"
#include "gui/testkit/FakeStyle.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/RecordingCanvas.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace oru::plugin_common {

namespace navigator_test {
namespace test = oru::test;
namespace {

using gui::GuiRect;
using gui::GuiVec2;

GuiRect rect(double x0, double y0, double x1, double y1)
{
    return GuiRect(GuiVec2(x0, y0), GuiVec2(x1, y1));
}

// An image of a given size that records where it is drawn.
struct FakeImage : gui::LogicalImage
{
    explicit FakeImage(math::Vec2i s) : _size(s) {}
    math::Vec2i size() const override { return _size; }
    // Records the target rectangle together with the red colour factor, which is how a test sees
    // the dimming.
    void draw(gui::Canvas* canvas, const GuiRect& r, const gui::CornerColors*, unsigned,
              const util::SharedPtr<gui::RequestTracker>&) override
    {
        draws.push_back(gui::testkit::RecordingCanvas::rectText(r) + " x" + std::to_string(canvas->colorFactor().r));
    }
    // Entries 0 and 4 of the transform are written as the scale, 2 and 5 as the offset; all are
    // cut to whole numbers.
    void drawPolygon(gui::Canvas*, const std::vector<GuiVec2>& points, const gui::GuiTransform& t, bool,
                     const util::SharedPtr<gui::RequestTracker>&) override
    {
        polygons.push_back(std::to_string(points.size()) + " points, scale " + std::to_string(int(t[0])) + "x" +
                           std::to_string(int(t[4])) + " at " + std::to_string(int(t[2])) + "," +
                           std::to_string(int(t[5])));
    }
    math::Vec2i _size;
    std::vector<std::string> draws;
    std::vector<std::string> polygons;
};

util::SharedPtr<FakeImage> image(int w, int h)
{
    return gui::LogicalImage::makeShared(new FakeImage(math::Vec2i(w, h)));
}

// Margins and shadow of the panel come from the sheet; the fake answers them here.
struct NavigatorStyle : gui::testkit::FakeStyle
{
    // Looks up "widget/key" in the table and falls back to the caller's default, so a test lists
    // just the margins it needs.
    gui::Margins margins(const text::FastString& widget, const text::FastString& key,
                         const gui::Margins& defaultValue) const override
    {
        const auto it = marginTable.find(widget.toStdString() + "/" + key.toStdString());
        return it == marginTable.end() ? defaultValue : it->second;
    }
    std::map<std::string, gui::Margins> marginTable;
};

TEST(NavigatorCanvas, ThumbnailIs150OnTheLongerSide)
{
    Navigator::NavCanvas canvas;
    EXPECT_EQ(canvas.sizeHint(), GuiVec2(150, 150));
    // The longer side becomes 150 and the other keeps the aspect: 150 * 2000 / 3000 = 100. An
    // image without height falls back to the square used when there is no image.
    const struct
    {
        int w, h;
        GuiVec2 hint;
    } table[] = {{3000, 2000, {150, 100}}, {2000, 3000, {100, 150}}, {512, 512, {150, 150}}, {10, 0, {150, 150}}};
    for (const auto& row : table) {
        canvas.setImage(image(row.w, row.h));
        EXPECT_EQ(canvas.sizeHint(), row.hint) << row.w << "x" << row.h;
    }
}

TEST(NavigatorCanvas, FramePlacementAndChangeThreshold)
{
    Navigator::NavCanvas canvas;
    std::vector<GuiRect> reported;
    canvas.setRectChangedCallback([&](const GuiRect& r) { reported.push_back(r); });
    // Without an image the rectangle is only stored.
    canvas.setRect(rect(0.1, 0.1, 0.2, 0.2), false);
    EXPECT_EQ(canvas.frameWidget()->size(), GuiVec2(0, 0));

    // With auto size on, the canvas takes its size hint as soon as the image arrives.
    canvas.setAutoSize(true);
    canvas.setImage(image(3000, 2000));
    EXPECT_EQ(canvas.size(), GuiVec2(150, 100));
    ASSERT_EQ(reported.size(), 2u);
    // A new image resets the rectangle to the whole image and reports it; the one stored before is
    // gone.
    EXPECT_EQ(reported.back(), rect(0, 0, 1, 1));

    canvas.setRect(rect(0.25, 0.25, 0.75, 0.75), false);
    EXPECT_EQ(canvas.frameWidget()->size(), GuiVec2(75, 50));
    // 0.25 * 150 = 37.5 is placed at the whole unit 38.
    EXPECT_EQ(canvas.frameWidget()->position(), GuiVec2(38, 25));
    EXPECT_EQ(reported.size(), 3u);
    canvas.setRect(rect(0.25, 0.25, 0.75, 0.75), false);
    // A shift of 0.002 is 0.3 units on a width of 150. Neither the repeated nor the slightly moved
    // rectangle is reported.
    canvas.setRect(rect(0.252, 0.251, 0.752, 0.75), false);
    EXPECT_EQ(reported.size(), 3u);

    // Out of range is reported and used as it is.
    test::AssertionRecorder asserts;
    canvas.setRect(rect(-0.5, 0, 0.5, 1), false);
    EXPECT_EQ(asserts.countOf("\"normed(rect.mins)\""), 1u);
    EXPECT_EQ(reported.back(), rect(-0.5, 0, 0.5, 1));
}

TEST(NavigatorCanvas, PaintDimsTheThumbnailAndFramesThePartShown)
{
    gui::testkit::FakeViewport viewport;
    Navigator::NavCanvas canvas;
    canvas.setAutoSize(true);
    viewport.root()->addChild(&canvas);
    const util::SharedPtr<FakeImage> img = image(300, 200);
    canvas.setImage(img);
    // The frame covers the lower right quarter, with its corner at (75, 50) of the thumbnail. In
    // the frame's own coordinates the thumbnail therefore begins at (-75, -50), the offset
    // expected below.
    canvas.setRect(rect(0.5, 0.5, 1, 1), false);
    gui::testkit::RecordingCanvas rc;
    viewport.paint(rc);
    // Dimmed to 60 %.
    EXPECT_EQ(img->draws, std::vector<std::string>{"0,0,150,100 x0.600000"});
    // The frame shows the thumbnail's part under it at full size.
    EXPECT_EQ(img->polygons, std::vector<std::string>{"4 points, scale 150x100 at -75,-50"});
    EXPECT_EQ(rc.opsStartingWith("drawPolygonOutline").size(), 1u);
    viewport.root()->removeChild(&canvas);
}

// The thumbnail of a 3000 x 2000 image at (0, 0) of the viewport: 150 x 100 units.
struct NavigatorTest : ::testing::Test
{
    NavigatorTest()
    {
        canvas.setAutoSize(true);
        viewport.root()->addChild(&canvas);
        canvas.setImage(image(3000, 2000));
        // Connected after the image is set, so the reset caused by the new image is not in the
        // list. The frame then starts at 75 x 50 units.
        canvas.setRectChangedCallback([this](const GuiRect& r) { reported.push_back(r); });
        canvas.setRect(rect(0.25, 0.25, 0.75, 0.75), false);
    }
    ~NavigatorTest() override { viewport.root()->removeChild(&canvas); }

    gui::testkit::FakeViewport viewport;
    Navigator::NavCanvas canvas;
    std::vector<GuiRect> reported;
};

TEST_F(NavigatorTest, ClickBesideTheFrameCentresItThereAndADragFollows)
{
    // Near the top-left corner: centred on the press, then clamped inside the image.
    viewport.mouseDown(GuiVec2(5, 5));
    viewport.mouseUp(GuiVec2(5, 5));
    // Centring on x = 5 would put the left edge at 5 / 150 - 0.25, about -0.22, so it is held at
    // 0.
    EXPECT_EQ(canvas.rect(), rect(0, 0, 0.5, 0.5));

    // A press outside the frame followed by a drag moves the frame along.
    viewport.mouseDown(GuiVec2(120, 80));
    // 120 / 150 = 0.8 would give 0.55 to 1.05, so the frame is pushed back to 0.5 to 1.
    EXPECT_EQ(canvas.rect(), rect(0.5, 0.5, 1, 1));
    viewport.mouseMove(GuiVec2(110, 70));
    viewport.mouseMove(GuiVec2(105, 65));
    // The way from the press counts, applied to the frame as it was after clamping: -15 / 150
    // takes x from 0.5 to 0.4, and -15 / 100 takes y from 0.5 to 0.35.
    EXPECT_NEAR(canvas.rect().mins.x, 0.4, 1e-12);
    EXPECT_NEAR(canvas.rect().mins.y, 0.35, 1e-12);
    // Past the edge it stops, its size unchanged.
    viewport.mouseMove(GuiVec2(-400, -400));
    EXPECT_EQ(canvas.rect(), rect(0, 0, 0.5, 0.5));
    viewport.mouseUp(GuiVec2(-400, -400));
}

TEST_F(NavigatorTest, RightButtonNeitherMovesTheFrameNorLetsADragMoveIt)
{
    const GuiRect before = canvas.rect();
    const size_t reports = reported.size();
    // The same point moves the frame when pressed with the left button, so an unchanged rectangle
    // here comes from the button alone.
    viewport.mouseDown(GuiVec2(5, 5), gui::ButtonRight);
    viewport.mouseMove(GuiVec2(60, 40));
    viewport.mouseMove(GuiVec2(80, 40));
    viewport.mouseUp(GuiVec2(80, 40), gui::ButtonRight);
    EXPECT_EQ(canvas.rect(), before);
    EXPECT_EQ(reported.size(), reports);
}

TEST(Navigator, PanelGlidesToTheNearestCornerAndTheShadowTakesNoInput)
{
    NavigatorStyle style;
    // Left, top, right, bottom. The panel becomes 150 + 10 + 10 = 170 wide and 100 + 20 + 10 = 130
    // high; the 20 on top leave a strip to drag it by.
    style.marginTable["Navigator/MarginContent"] = gui::Margins{10, 20, 10, 10};
    style.marginTable["Navigator/ShadowSize"] = gui::Margins{4, 4, 6, 6};
    gui::testkit::FakeViewport viewport(GuiVec2(800, 600));
    viewport.setStyle(&style);
    Navigator panel(text::FastString("NavigatorBG"), text::FastString("Navigator"));
    EXPECT_FALSE(panel.targetState().visible);
    EXPECT_EQ(panel.corner(), Navigator::Top | Navigator::Right);
    viewport.root()->addChild(&panel);
    panel.setImage(image(3000, 2000));
    // 150 x 100 thumbnail inside the margins.
    EXPECT_EQ(panel.size(), GuiVec2(170, 130));
    EXPECT_EQ(panel.position(), GuiVec2(630, 0));
    // The shadow takes 4 on the left and top and 6 on the right and bottom: 170 - 6 = 164 and 130
    // - 6 = 124. Points in that border miss the panel.
    EXPECT_EQ(panel.contentRect(), rect(4, 4, 164, 124));
    EXPECT_FALSE(panel.hitTest(GuiVec2(2, 50)));
    EXPECT_TRUE(panel.hitTest(GuiVec2(5, 50)));
    EXPECT_FALSE(panel.hitTest(GuiVec2(166, 50)));

    panel.fadeIn();
    // The state asked for is reached through an animation, so time has to pass before
    // currentState() and the resting position are checked.
    viewport.tick(0.5);
    EXPECT_TRUE(panel.currentState().visible);

    // Dragged by its title strip, released left of and above the middle: top left.
    viewport.mouseDown(GuiVec2(700, 10));
    viewport.mouseMove(GuiVec2(500, 110));
    viewport.mouseMove(GuiVec2(300, 210));
    // Moved by (-400, 200) from (630, 0). The panel's middle is now (315, 265), left of and above
    // the parent's (400, 300).
    EXPECT_EQ(panel.position(), GuiVec2(230, 200));
    viewport.mouseUp(GuiVec2(300, 210));
    EXPECT_EQ(panel.corner(), Navigator::Top | Navigator::Left);
    viewport.tick(0.5);
    EXPECT_EQ(panel.position(), GuiVec2(0, 0));

    // Only the shadow may leave the parent.
    viewport.mouseDown(GuiVec2(60, 10));
    viewport.mouseMove(GuiVec2(-300, -300));
    EXPECT_EQ(panel.position(), GuiVec2(-4, -4));
    // Centred exactly: ties go right and down.
    viewport.mouseMove(GuiVec2(60 + 315, 10 + 235));
    EXPECT_EQ(panel.position(), GuiVec2(315, 235));
    viewport.mouseUp(GuiVec2(60 + 315, 10 + 235));
    EXPECT_EQ(panel.corner(), Navigator::Bottom | Navigator::Right);
    viewport.tick(0.5);
    // The resting place in this corner is 800 - 170 = 630 and 600 - 130 = 470.
    EXPECT_EQ(panel.position(), GuiVec2(630, 470));

    panel.fadeOut();
    viewport.tick(0.5);
    EXPECT_FALSE(panel.currentState().visible);
    viewport.root()->removeChild(&panel);
}

TEST(Navigator, WithoutShadowTheWholePanelTakesInput)
{
    gui::testkit::FakeStyle style;
    gui::testkit::FakeViewport viewport(GuiVec2(800, 600));
    viewport.setStyle(&style);
    Navigator panel(text::FastString("NavigatorBG"), text::FastString("Navigator"));
    viewport.root()->addChild(&panel);
    panel.setImage(image(100, 100));
    EXPECT_TRUE(panel.hitTest(GuiVec2(0, 0)));
    EXPECT_EQ(panel.shadowInsets(), rect(0, 0, 0, 0));
    std::vector<GuiRect> frames;
    // Connected after setImage(), so the list holds just the change made by the next call.
    panel.rectChanged.connect([&](const GuiRect& r) { frames.push_back(r); });
    panel.setRect(rect(0, 0, 0.5, 0.5), false);
    EXPECT_EQ(frames, std::vector<GuiRect>{rect(0, 0, 0.5, 0.5)});
    viewport.root()->removeChild(&panel);
}

} // namespace
} // namespace navigator_test

} // namespace oru::plugin_common
