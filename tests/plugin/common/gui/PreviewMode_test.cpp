/*
 * Tests the preview modes, which decide how the original and the filtered image share the pane,
 * and the split line that the user drags between them. Ids 0 to 4 fall into three families: single
 * view, one image divided by a line, and two full copies. A mode is replaced rather than changed
 * when the user switches: modeOfFamily and rotated return a new object that inherits the
 * remembered orientations. A mode that was given the line and the rotate button also shows, hides
 * and places them, and reads its ratio back from the line.
 */
#include "plugin/common/gui/PreviewMode.h"

#include "exception/Exception.h"
#include "gui/testkit/FakeStyle.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/RecordingCanvas.h"
#include "plugin/common/gui/SplitLineWidget.h"

#include <gtest/gtest.h>

#include <string>

namespace oru::plugin_common {
namespace {

using gui::GuiRect;
using gui::GuiVec2;
using Ptr = util::SharedPtr<PreviewMode>;

GuiRect rect(double x0, double y0, double x1, double y1)
{
    return GuiRect(GuiVec2(x0, y0), GuiVec2(x1, y1));
}

std::string text(const GuiRect& r)
{
    // Areas are compared as "left,top,right,bottom" strings, which lets the tables below state
    // them as plain literals.
    return gui::testkit::RecordingCanvas::rectText(r);
}

// A pane with a split line and a rotate button, as the before/after pane holds them.
struct PaneWidgets
{
    // The pane is 100 by 100, so a line position reads directly as a percentage in the tests that
    // use it.
    PaneWidgets()
    {
        pane->resize(GuiVec2(100, 100));
        viewport.root()->addChild(pane.get());
        pane->addChild(line.get());
        pane->addChild(button.get());
    }
    // A mode of the given id that knows the widgets.
    Ptr mode(int id) const
    {
        // create alone yields a mode without widgets. withWidgets hands them over, and from then
        // on the mode steers the shared line and button.
        return PreviewMode::create(*PreviewMode::makeSinglePreviewMode(), id)->withWidgets(line, button);
    }
    // Drags the line to pos and lets the mode read the ratio back over 0..100.
    void setRatioByLine(PreviewMode& m, double pos) const
    {
        // Set without animation. Over 0..100 a position of 30 becomes a ratio of 0.3.
        line->setPosition(pos, false);
        m.updateRatioFromSplitLine(rect(0, 0, 100, 100));
    }

    // Declared first so that it outlives the widgets added to its root.
    gui::testkit::FakeViewport viewport{GuiVec2(400, 400)};
    util::SharedPtr<gui::Widget> pane{new gui::Widget(false, true)};
    util::SharedPtr<SplitLineWidget> line{new SplitLineWidget};
    util::SharedPtr<gui::Widget> button{new gui::Widget(false, true)};
};

TEST(PreviewMode, FamiliesRememberOrientationAndRatioStaysWithTheClass)
{
    const Ptr single = makeSinglePreviewMode();
    EXPECT_EQ(single->id(), 0);
    // Before any choice by the user, the divided family starts with the vertical line, id 2, and
    // the copies start next to each other, id 3. An unknown family such as 7 falls back to single
    // view.
    EXPECT_EQ(single->modeOfFamily(1)->id(), 2);
    EXPECT_EQ(single->modeOfFamily(2)->id(), 3);
    EXPECT_EQ(single->modeOfFamily(7)->id(), 0);

    PaneWidgets w;
    const Ptr horizontal = w.mode(1);
    w.setRatioByLine(*horizontal, 30);
    EXPECT_DOUBLE_EQ(horizontal->ratio(), 0.3);
    // The same family keeps the ratio (in a new object); rotating puts the line in the middle.
    const Ptr same = horizontal->modeOfFamily(1);
    EXPECT_NE(same.get(), horizontal.get());
    EXPECT_EQ(same->id(), 1);
    EXPECT_DOUBLE_EQ(same->ratio(), 0.3);
    const Ptr vertical = horizontal->rotated();
    EXPECT_EQ(vertical->id(), 2);
    // The ratio does not survive a rotation, in contrast to the orientation: 0.3 turns into 0.5,
    // and rotating back does not restore it.
    EXPECT_DOUBLE_EQ(vertical->ratio(), 0.5);
    const Ptr back = vertical->rotated();
    EXPECT_EQ(back->id(), 1);
    EXPECT_TRUE(back->divideHorizontal());
    EXPECT_DOUBLE_EQ(back->ratio(), 0.5);

    // Each family remembers the orientation last used in it.
    const Ptr verticalSbs = single->modeOfFamily(2)->rotated();
    EXPECT_EQ(verticalSbs->id(), 4);
    // The detour passes through both other families and still ends at 4, so the memory has to be
    // handed on by modes that do not use it themselves.
    const Ptr viaSplit = verticalSbs->modeOfFamily(1)->modeOfFamily(0)->modeOfFamily(2);
    EXPECT_EQ(viaSplit->id(), 4);
    EXPECT_EQ(back->modeOfFamily(0)->modeOfFamily(1)->id(), 1);

    // Rotating single view copies it.
    EXPECT_EQ(single->rotated()->id(), 0);

    // One row for each valid id, with the properties that depend on nothing but the id or its
    // family.
    const struct
    {
        int id, family;
        bool two, button;
        const char* knob;
    } table[] = {{0, 0, false, false, "HistorySliderKnobSingle"},  {1, 1, true, true, "HistorySliderKnobSplit"},
                 {2, 1, true, true, "HistorySliderKnobSplit"},    {3, 2, true, true, "HistorySliderKnobSideBySide"},
                 {4, 2, true, true, "HistorySliderKnobSideBySide"}};
    for (const auto& row : table) {
        const Ptr m = PreviewMode::create(*single, row.id);
        EXPECT_EQ(m->id(), row.id);
        EXPECT_EQ(m->family(), row.family);
        EXPECT_EQ(m->showsTwoImages(), row.two);
        EXPECT_EQ(m->hasRotateButton(), row.button);
        EXPECT_EQ(m->knobStyleName().toStdString(), row.knob);
    }
}

TEST(PreviewMode, BadIdThrowsBadInput)
{
    const Ptr single = makeSinglePreviewMode();
    // The two values just outside the valid range 0 to 4.
    for (int id : {-1, 5}) {
        try {
            PreviewMode::create(*single, id);
            // Reached when create did not throw; without it a missing exception would pass
            // unnoticed.
            ADD_FAILURE() << id;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Bad Input");
        }
    }
}

TEST(PreviewMode, SplitLinePositionAndClamp)
{
    PaneWidgets w;
    const GuiRect r = rect(0, 0, 100, 100);
    for (int id : {1, 2}) {
        const Ptr m = w.mode(id);
        // A span of 100 has positions 0 to 99. The middle ratio 0.5 therefore gives 49, and a
        // ratio of 1.0 gives 99 instead of 100, which would lie outside the image.
        EXPECT_EQ(m->splitLinePosition(r), 49) << id;
        w.setRatioByLine(*m, 100);
        EXPECT_DOUBLE_EQ(m->ratio(), 1.0);
        EXPECT_EQ(m->splitLinePosition(r), 99) << id;
        w.setRatioByLine(*m, 0);
        EXPECT_EQ(m->splitLinePosition(r), 0) << id;
        // Past the image the ratio is limited to [0, 1].
        w.setRatioByLine(*m, -40);
        EXPECT_DOUBLE_EQ(m->ratio(), 0.0);
        EXPECT_EQ(m->clampSplitPosition(-5, r), 0);
        EXPECT_EQ(m->clampSplitPosition(100, r), 99);
        EXPECT_EQ(m->clampSplitPosition(50, r), 50);
    }
    // The axis follows the orientation.
    const GuiRect wide = rect(10, 200, 110, 300);
    // Mode 1 measures along y, 200 + 49 = 249, and mode 2 along x, 10 + 49 = 59.
    EXPECT_EQ(w.mode(1)->splitLinePosition(wide), 249);
    EXPECT_EQ(w.mode(2)->splitLinePosition(wide), 59);
    // The other modes have no line.
    for (int id : {0, 3, 4}) {
        EXPECT_EQ(w.mode(id)->splitLinePosition(r), 0);
        // Without a line there is nothing to limit, so the value passes through unchanged, even a
        // negative one.
        EXPECT_EQ(w.mode(id)->clampSplitPosition(-5, r), -5);
    }
    // A degenerate image gives no NaN ratio.
    const Ptr m = w.mode(1);
    w.line->setPosition(0, false);
    // With an empty rectangle the ratio would be 0 / 0, so this case must be caught before the
    // division.
    m->updateRatioFromSplitLine(rect(0, 0, 0, 0));
    EXPECT_DOUBLE_EQ(m->ratio(), 0.0);
}

TEST(PreviewMode, ComputeViews)
{
    const Ptr single = makeSinglePreviewMode();
    // The first area is empty in single view. A smaller image is centred, as in (1000 - 400) / 2 =
    // 300, and a larger one fills the pane. In modes 3 and 4 each copy is centred in its own half:
    // a 400 wide copy in a 500 wide half starts at (500 - 400) / 2 = 50, and the second one at
    // 550.
    const struct
    {
        int id;
        GuiVec2 pane, image;
        const char *first, *second;
        // In the divided modes the second view has to continue the picture where the first stops,
        // so it is shifted back by the first view's extent: 300 high gives (0, -300), and 200 wide
        // gives (-200, 0). Separate copies need no shift.
        GuiVec2 secondOffset;
    } table[] = {
        {0, {1000, 600}, {400, 300}, "0,0,0,0", "300,150,700,450", {0, 0}},
        {0, {1000, 600}, {2000, 1000}, "0,0,0,0", "0,0,1000,600", {0, 0}},
        {1, {1000, 600}, {2000, 1000}, "0,0,1000,300", "0,300,1000,600", {0, -300}},
        {2, {1000, 600}, {400, 300}, "300,150,500,450", "500,150,700,450", {-200, 0}},
        {3, {1000, 600}, {400, 300}, "50,150,450,450", "550,150,950,450", {0, 0}},
        // Copies larger than their half are cut 10 units from the middle.
        {3, {1000, 600}, {600, 300}, "0,150,490,450", "510,150,1000,450", {0, 0}},
        {4, {1000, 600}, {400, 200}, "300,50,700,250", "300,350,700,550", {0, 0}},
    };
    for (const auto& row : table) {
        const Ptr m = PreviewMode::create(*single, row.id);
        PreviewViews views;
        // The image rectangle goes in centred on the origin; computeViews fills in the areas and
        // offsets.
        views.imageRect = rect(-row.image.x / 2, -row.image.y / 2, row.image.x / 2, row.image.y / 2);
        m->computeViews(views, row.pane, row.image);
        EXPECT_EQ(text(views.firstArea), row.first) << row.id;
        EXPECT_EQ(text(views.secondArea), row.second) << row.id;
        EXPECT_EQ(views.secondOffset, row.secondOffset) << row.id;
        EXPECT_EQ(views.firstOffset, GuiVec2(0, 0)) << row.id;
    }
    // This is the room for one copy: mode 3 halves the width, mode 4 halves the height, and a
    // divided image keeps the whole pane.
    EXPECT_EQ(PreviewMode::create(*single, 3)->imageAreaSize(GuiVec2(1000, 600)), GuiVec2(500, 600));
    EXPECT_EQ(PreviewMode::create(*single, 4)->imageAreaSize(GuiVec2(1000, 600)), GuiVec2(1000, 300));
    EXPECT_EQ(PreviewMode::create(*single, 1)->imageAreaSize(GuiVec2(1000, 600)), GuiVec2(1000, 600));
}

TEST(PreviewMode, ShadowsAroundWhatIsShown)
{
    gui::testkit::FakeStyle style;
    gui::testkit::RecordingCanvas canvas;
    gui::Widget first(false, true), second(false, true);
    first.setGeometry(rect(10, 20, 110, 70));
    second.setGeometry(rect(120, 20, 220, 70));
    const Ptr single = makeSinglePreviewMode();
    const text::FastString state("normal");

    // The shadow reaches 7 units beyond the image on each side: 10 - 7 = 3 on the left and 110 + 7
    // = 117 on the right. Two copies get a shadow each.
    PreviewMode::create(*single, 3)->drawShadows(canvas, state, style, &first, &second);
    EXPECT_EQ(style.drawn, (std::vector<std::string>{"drawPart ImageShadow normal 3,13,117,77",
                                                     "drawPart ImageShadow normal 113,13,227,77"}));
    style.drawn.clear();
    // A divided image is one picture, so a single shadow surrounds both halves from 10 to 220, the
    // gap between them included.
    PreviewMode::create(*single, 1)->drawShadows(canvas, state, style, &first, &second);
    EXPECT_EQ(style.drawn, std::vector<std::string>{"drawPart ImageShadow normal 3,13,227,77"});

    // Hidden or empty widgets do not count.
    second.hide();
    style.drawn.clear();
    PreviewMode::create(*single, 4)->drawShadows(canvas, state, style, &first, &second);
    EXPECT_EQ(style.drawn, std::vector<std::string>{"drawPart ImageShadow normal 3,13,117,77"});
    // A width of zero is enough to count as empty, whatever the height. With the second widget
    // still hidden, nothing is left to draw.
    first.resize(GuiVec2(0, 50));
    style.drawn.clear();
    single->drawShadows(canvas, state, style, &first, &second);
    EXPECT_TRUE(style.drawn.empty());
}

TEST(PreviewMode, SteersTheLineAndTheRotateButtonWhileTheyLive)
{
    PaneWidgets w;
    const Ptr horizontal = w.mode(1);
    EXPECT_TRUE(w.line->currentState().visible);
    EXPECT_FALSE(w.line->isVertical());
    EXPECT_EQ(w.line->size(), GuiVec2(100, 5));
    EXPECT_EQ(w.button->styleName().toStdString(), "SplitRotBtn-ToTop");
    EXPECT_EQ(w.button->size(), GuiVec2(17, 14));
    // The line is raised to the top; placing the button puts it directly above the line.
    EXPECT_EQ(w.pane->lastChild(), w.line.get());

    horizontal->placeSplitLine(rect(0, 0, 100, 100), false);
    EXPECT_EQ(w.line->position(), 49);
    horizontal->positionRotateButton(GuiVec2(100, 100), false);
    // The button sits at the right end of the line, 100 - 17 = 83, and at the line's own position
    // of 49.
    EXPECT_EQ(w.button->position(), GuiVec2(83, 49));
    EXPECT_EQ(w.pane->lastChild(), w.button.get());
    EXPECT_EQ(w.button->previous(), w.line.get());
    // A drag beyond the image is pulled back.
    w.line->setPosition(140, false);
    horizontal->clampSplitLine(rect(0, 0, 100, 100));
    EXPECT_EQ(w.line->position(), 99);

    const Ptr vertical = horizontal->rotated();
    EXPECT_TRUE(w.line->isVertical());
    EXPECT_EQ(w.button->styleName().toStdString(), "SplitRotBtn-ToRight");
    vertical->placeSplitLine(rect(0, 0, 100, 100), false);
    vertical->positionRotateButton(GuiVec2(100, 100), false);
    // With a vertical line the button moves to the line's upper end, so x is 49 and y is 0.
    EXPECT_EQ(w.button->position(), GuiVec2(49, 0));

    const Ptr sbs = vertical->modeOfFamily(2);
    EXPECT_FALSE(w.line->currentState().visible);
    EXPECT_EQ(w.button->size(), GuiVec2(19, 16));
    sbs->positionRotateButton(GuiVec2(100, 100), true);
    // Between two copies the button is centred in the pane: (100 - 19) / 2 = 40.5 gives 41, and
    // (100 - 16) / 2 = 42.
    EXPECT_EQ(w.button->position(), GuiVec2(41, 42));

    // The result is dropped on purpose: creating the single view mode is what hides the line and
    // the button.
    sbs->modeOfFamily(0);
    EXPECT_FALSE(w.button->currentState().visible);
    EXPECT_FALSE(w.line->currentState().visible);

    // Once the pane dropped its widgets every operation does nothing.
    w.pane->removeAllChildren();
    w.line.reset();
    w.button.reset();
    horizontal->placeSplitLine(rect(0, 0, 100, 100), true);
    horizontal->clampSplitLine(rect(0, 0, 100, 100));
    horizontal->positionRotateButton(GuiVec2(100, 100), true);
    horizontal->updateRatioFromSplitLine(rect(0, 0, 100, 100));
    // The ratio keeps its last value because there is no line to read. Rotation still works, as it
    // needs no widgets.
    EXPECT_DOUBLE_EQ(horizontal->ratio(), 0.5);
    EXPECT_EQ(horizontal->rotated()->id(), 2);
}

// --- Split line --------------------------------------------------------------------------------

TEST(SplitLineWidget, PositionIsTheCentreOfTheTargetPlacement)
{
    gui::testkit::FakeViewport viewport(GuiVec2(400, 300));
    SplitLineWidget line;
    EXPECT_TRUE(line.isVertical());
    viewport.root()->addChild(&line);
    line.fitToParent();
    EXPECT_EQ(line.size(), GuiVec2(5, 300));
    // Only the orientation sets the cursor.
    EXPECT_EQ(line.cursorId(), 0u);

    line.setPosition(100, false);
    EXPECT_DOUBLE_EQ(line.position(), 100);
    // The widget is 5 wide and position() means its centre, so the left edge lies at 100 - 2.5 =
    // 97.5.
    EXPECT_EQ(line.Widget::position(), GuiVec2(97.5, 0));

    // An animated move reports the target at once and arrives after 0.3 s.
    line.setPosition(200, true);
    EXPECT_DOUBLE_EQ(line.position(), 200);
    viewport.tick(0.15);
    // Half of the 0.3 s has passed, so the edge is halfway between 97.5 and 197.5. The next tick
    // brings the total to 0.35 s, and the line must stop at its target, not run past it.
    EXPECT_NEAR(line.Widget::position().x, 147.5, 1e-9);
    viewport.tick(0.2);
    EXPECT_EQ(line.Widget::position(), GuiVec2(197.5, 0));

    line.setVertical(false);
    EXPECT_EQ(line.size(), GuiVec2(400, 5));
    EXPECT_EQ(line.cursorId(), 12u);
    line.setPosition(40, false);
    EXPECT_EQ(line.Widget::position(), GuiVec2(0, 37.5));
    line.setVertical(true);
    EXPECT_EQ(line.cursorId(), 13u);

    gui::testkit::RecordingCanvas canvas;
    // The line is drawn from this offset to the far end of the widget, here from y 10 to y 300.
    line.setLineStart(10);
    line.paint(canvas);
    EXPECT_EQ(canvas.opsStartingWith("drawLine").size(), 1u);
    EXPECT_NE(canvas.ops.back().find("3,10 3,300"), std::string::npos) << canvas.ops.back();
    // The line is a local object and is destroyed before the viewport, so it has to leave the root
    // while both still exist.
    viewport.root()->removeChild(&line);
}

TEST(SplitLineWidget, OnlyTheLeftButtonDragsIt)
{
    gui::testkit::FakeViewport viewport(GuiVec2(400, 300));
    SplitLineWidget line;
    viewport.root()->addChild(&line);
    line.fitToParent();
    line.setPosition(100, false);
    int moves = 0;
    line.moved.connect([&] { ++moves; });

    // The press hits the line, which covers x from 97.5 to 102.5, so it is the button that decides
    // and not the place.
    viewport.mouseDown(GuiVec2(100, 50), gui::ButtonRight);
    viewport.mouseMove(GuiVec2(130, 50));
    viewport.mouseUp(GuiVec2(130, 50), gui::ButtonRight);
    EXPECT_EQ(line.position(), 100);
    EXPECT_EQ(moves, 0);

    viewport.mouseDown(GuiVec2(100, 50));
    viewport.mouseMove(GuiVec2(130, 60));
    // The line follows the pointer along its own axis: 30 units to the right take it from 100 to
    // 130, and the 10 units downwards have no effect.
    EXPECT_EQ(line.position(), 130);
    viewport.mouseMove(GuiVec2(150, 60));
    viewport.mouseUp(GuiVec2(150, 60));
    EXPECT_EQ(line.position(), 150);
    // A lower bound, since the number of signals per mouse event is not fixed here; two moves must
    // give at least two.
    EXPECT_GE(moves, 2);
    viewport.root()->removeChild(&line);
}

} // namespace
} // namespace oru::plugin_common
