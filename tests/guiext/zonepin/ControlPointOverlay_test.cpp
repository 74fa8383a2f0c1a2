/*
 * Drives a control point overlay with simulated mouse and key events and checks the point set, the
 * knob widgets and the overlay's notifications. The fixture joins a fake filter, a ControlPointSet
 * on top of it and an overlay in a fake viewport, so an event travels from the viewport or keyDown
 * through the overlay into the set, and the tests read the result back from there. Positions are
 * stored as fractions of the image and compared in viewport units, 800 across and 600 down. A
 * recording subclass logs the begin and end of structural changes, which lets a test also prove
 * that nothing was changed.
 */
#include "guiext/zonepin/ControlPointOverlay.h"

#include "gui/Button.h"
#include "gui/testkit/FakeStyle.h"
#include "gui/testkit/FakeViewport.h"
#include "guiext/zonepin/ControlPointSliders.h"
#include "guiext/zonepin/FakeControlPointFilter.h"
#include "math/Vec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace oru;
using namespace oru::guiext;
using gui::GuiVec2;
using text::FastString;

namespace {

// Each structural change is logged and then passed on to the base class, so the overlay still
// behaves as usual. finishEdit and beep are replaced outright and merely counted.
struct RecordingOverlay : ControlPointOverlay
{
    void beginStructuralChange(const ControlPointSelection& selection, ControlPointChange kind,
                               const ControlPointSelection& points) override
    {
        // An entry reads kind, selection size, slash, number of points: "begin 2 2/2" is a change
        // of kind 2 with two points selected and two points concerned.
        log.push_back("begin " + std::to_string(kind) + " " + std::to_string(selection.size()) + "/" +
                      std::to_string(points.size()));
        ControlPointOverlay::beginStructuralChange(selection, kind, points);
    }
    void endStructuralChange(const ControlPointSelection& selection, ControlPointChange kind,
                             const ControlPointSelection& points) override
    {
        log.push_back("end " + std::to_string(kind) + " " + std::to_string(selection.size()) + "/" +
                      std::to_string(points.size()));
        ControlPointOverlay::endStructuralChange(selection, kind, points);
    }
    void finishEdit() override { ++finished; }
    void beep() override { ++beeps; }
    std::vector<std::string> log;
    int finished = 0;
    int beeps = 0;
};

// An 800 x 600 overlay without a container: image positions scale by the overlay's size.
struct ControlPointOverlayTest : ::testing::Test
{
    // maxHandles is the number of points the filter can hold; the tests for a full set pass 2
    // instead of 5. The declared defaults matter as well: resetting brightness is expected to give
    // 0, and a new point has a diameter of 0.2.
    explicit ControlPointOverlayTest(uint64_t maxHandles = 5)
    {
        filter = util::makeShared<test::FakeControlPointFilter>(maxHandles);
        filter->declare("center", 2, 0.5f, 0.0f, 1.0f);
        filter->declare("diameter", 1, 0.2f, 0.0f, 1.0f);
        filter->declare("activated", 1, 1.0f, 0.0f, 1.0f);
        filter->declare("inking", 1, 0.0f, 0.0f, 1.0f);
        filter->declare("brightness", 1, 0.0f, -1.0f, 1.0f);
        filter->declare("contrast", 1, 0.0f, -1.0f, 1.0f);
        set = util::makeShared<ControlPointSet>(filter);
        vp.setStyle(&style);
        overlay = new RecordingOverlay;
        vp.root()->addChild(overlay);
        overlay->resize(800.0, 600.0);
        overlay->setFlags(1);
        overlay->setControlPointSet(set);
        overlay->setShown(true);
        vp.tick(1.0);
    }
    // The overlay is deleted in the destructor's body, which runs before the members are
    // destroyed, so the viewport, the style and the set are still alive while it goes.
    ~ControlPointOverlayTest() override { delete overlay; }

    ControlPointPtr addAt(double x, double y)
    {
        ControlPointPtr p = set->addControlPoint();
        p->setPosition(math::GenVec<double, 2>(x, y));
        return p;
    }
    // Turns the point's fraction into viewport units: x = 0.25 gives 200 and y = 0.5 gives 300.
    GuiVec2 view(const ControlPointPtr& p) { return overlay->imageToView(p->getPosition()); }
    // Press at the start, one move to the midpoint, one to the end, then release. The left-button
    // bit accompanies the press and the moves but not the release, when the button is already up;
    // the other modifiers stay set throughout.
    void drag(GuiVec2 from, GuiVec2 to, int modifiers = 0)
    {
        vp.mouseDown(from, gui::ButtonLeft, 1, modifiers | gui::ModLeftButton);
        vp.mouseMove((from + to) * 0.5, modifiers | gui::ModLeftButton);
        vp.mouseMove(to, modifiers | gui::ModLeftButton);
        vp.mouseUp(to, gui::ButtonLeft, modifiers);
    }

    gui::testkit::FakeStyle style;
    gui::testkit::FakeViewport vp{GuiVec2(800, 600)};
    util::SharedPtr<test::FakeControlPointFilter> filter;
    util::SharedPtr<ControlPointSet> set;
    RecordingOverlay* overlay = nullptr;
};

// Knobs are 17 units wide and sit on whole viewport pixels, so their centres fall on half pixels.
constexpr double HalfPixel = 0.51;

// With room for two points, two calls of addAt fill the set and any further point must be refused.
struct FullSetOverlayTest : ControlPointOverlayTest
{
    FullSetOverlayTest() : ControlPointOverlayTest(2) {}
};

TEST_F(ControlPointOverlayTest, ClickInAddModeAddsOnePointAtTheClick)
{
    std::string order;
    overlay->addStarted.connect([&] { order += "started "; });
    overlay->pointAddedByClick.connect([&](const gui::MouseButtonEvent&) { order += "added "; });
    overlay->addFinished.connect([&] { order += "finished"; });
    overlay->setAddMode(true);
    ASSERT_TRUE(overlay->addLayer()->visible());

    // The click lies at 200 / 800 = 0.25 and 450 / 600 = 0.75 of the overlay, which is the
    // position expected of the new point.
    vp.mouseDown(GuiVec2(200, 450));
    vp.mouseUp(GuiVec2(200, 450));

    EXPECT_EQ(order, "started added finished");
    ASSERT_EQ(set->numControlPoints(), 1);
    const ControlPointPtr p = set->controlPoint(0);
    EXPECT_NEAR(p->getPosition().x, 0.25, 1e-6);
    EXPECT_NEAR(p->getPosition().y, 0.75, 1e-6);
    EXPECT_EQ(set->selection(), ControlPointSelection{p});
    EXPECT_FALSE(overlay->isAddMode());
    EXPECT_FALSE(overlay->addLayer()->visible());
    // At the beginning there is neither a selection nor a point yet, hence 0/0; at the end the new
    // point exists and is selected, hence 1/1.
    EXPECT_EQ(overlay->log, (std::vector<std::string>{"begin 0 0/0", "end 0 1/1"}));
    ASSERT_EQ(overlay->widgets().size(), 1u);
    EXPECT_EQ(vp.focusWidget(), overlay->widgets()[0]->dragger());
    // The knob sits on the point.
    EXPECT_NEAR(overlay->widgets()[0]->knobCenter().x, 200.0, 0.5);
    EXPECT_NEAR(overlay->widgets()[0]->knobCenter().y, 450.0, 0.5);
}

// paste does not add anything by itself: it switches to add mode, and the click that follows
// decides where the copy goes, here 600 / 800 = 0.75. The parameter values come from the point
// that was active when copy was called.
TEST_F(ControlPointOverlayTest, PasteAddsACopyOfTheActivePointWherePlaced)
{
    ControlPointPtr a = addAt(0.2, 0.2);
    a->setParam(FastString("brightness"), 0.5f);
    set->setActiveControlPoint(a);
    overlay->copy();
    overlay->paste();
    ASSERT_TRUE(overlay->isAddMode());
    vp.mouseDown(GuiVec2(600, 300));
    vp.mouseUp(GuiVec2(600, 300));
    ASSERT_EQ(set->numControlPoints(), 2);
    const ControlPointPtr copy = set->controlPoint(1);
    EXPECT_FLOAT_EQ(copy->getParam(FastString("brightness")), 0.5f);
    EXPECT_NEAR(copy->getPosition().x, 0.75, 1e-6);
    // Making a point active does not select it, so the selection is still empty when the change
    // begins.
    EXPECT_EQ(overlay->log, (std::vector<std::string>{"begin 1 0/0", "end 1 1/1"}));
}

TEST_F(FullSetOverlayTest, PasteIntoAFullSetBeepsAndStaysOutOfAddMode)
{
    ControlPointPtr a = addAt(0.2, 0.2);
    addAt(0.4, 0.4);
    set->setActiveControlPoint(a);
    overlay->copy();
    // Both places are taken, so the refusal has to come at paste itself, before a click is
    // awaited.
    overlay->paste();
    EXPECT_FALSE(overlay->isAddMode());
    EXPECT_EQ(overlay->beeps, 1);
}

TEST_F(ControlPointOverlayTest, RubberBandSelectsTheSameKnobsInBothDirections)
{
    // Knobs at x = 200, 400 and 600 on the line y = 300.
    addAt(0.25, 0.5);
    ControlPointPtr mid = addAt(0.5, 0.5);
    ControlPointPtr right = addAt(0.75, 0.5);
    for (int dir = 0; dir < 2; ++dir) {
        SCOPED_TRACE(dir);
        set->setSelection(ControlPointSelection());
        // From x = 400 (a knob exactly on the minimum edge is inside) to x = 600 (on the maximum
        // edge is outside), drawn either way.
        const GuiVec2 a(view(mid).x, 250), b(view(right).x, 350);
        if (dir == 0)
            drag(a, b);
        else
            drag(b, a);
        EXPECT_EQ(set->selection(), ControlPointSelection{mid});
    }
    // Ctrl keeps what was selected; a plain click on the background clears it.
    drag(GuiVec2(550, 250), GuiVec2(650, 350), gui::ModCtrl);
    EXPECT_EQ(set->selection(), (ControlPointSelection{mid, right}));
    vp.mouseDown(GuiVec2(100, 100));
    vp.mouseUp(GuiVec2(100, 100));
    EXPECT_TRUE(set->selection().empty());
}

// A plain arrow key moves the active point by 2 units and one with Shift by 10: 400 becomes 398,
// then 388. The other point stays at 200 although it is selected too. Each key press finishes one
// edit.
TEST_F(ControlPointOverlayTest, ArrowKeysNudgeTheActivePointByViewportPixels)
{
    ControlPointPtr p = addAt(0.5, 0.5);
    ControlPointPtr other = addAt(0.25, 0.25);
    set->setSelection(ControlPointSelection{p, other});
    set->setActiveControlPoint(p);
    gui::KeyEvent left(37, 0);
    EXPECT_TRUE(overlay->keyDown(left));
    EXPECT_NEAR(view(p).x, 398.0, HalfPixel);
    gui::KeyEvent shiftLeft(37, gui::ModShift);
    EXPECT_TRUE(overlay->keyDown(shiftLeft));
    EXPECT_NEAR(view(p).x, 388.0, HalfPixel);
    EXPECT_NEAR(view(other).x, 200.0, HalfPixel);
    EXPECT_EQ(overlay->finished, 2);

    // A point at the edge stays 2 units inside the valid rectangle.
    p->setPosition(math::GenVec<double, 2>(0.0, 0.5));
    EXPECT_TRUE(overlay->keyDown(left));
    EXPECT_NEAR(view(p).x, 2.0, HalfPixel);

    overlay->setFlags(1 | ControlPointOverlay::NoArrowKeys);
    gui::KeyEvent right(39, 0);
    // With the arrow keys switched off the key is still reported as handled, but the point stays
    // where it was.
    EXPECT_TRUE(overlay->keyDown(right));
    EXPECT_NEAR(view(p).x, 2.0, HalfPixel);
}

TEST_F(ControlPointOverlayTest, CtrlDDuplicatesTheSelectionTenPixelsRightAndDown)
{
    ControlPointPtr a = addAt(0.25, 0.25);
    ControlPointPtr b = addAt(0.5, 0.5);
    // Near the bottom-right edge the copy stays one unit inside.
    ControlPointPtr c = addAt(0.9995, 0.9995);
    set->setSelection(ControlPointSelection{a, c});
    gui::KeyEvent ctrlD(68, gui::ModCtrl);
    EXPECT_TRUE(overlay->keyDown(ctrlD));
    ASSERT_EQ(set->numControlPoints(), 5);
    // Copies are appended after the three existing points, in the order of the selection. They
    // bring the set to five points, which is exactly its capacity.
    const ControlPointPtr copyA = set->controlPoint(3);
    const ControlPointPtr copyC = set->controlPoint(4);
    EXPECT_NEAR(view(copyA).x, 210.0, 1e-4);
    EXPECT_NEAR(view(copyA).y, 160.0, 1e-4);
    EXPECT_NEAR(view(copyC).x, 799.0, 1e-3);
    EXPECT_NEAR(view(copyC).y, 599.0, 1e-3);
    EXPECT_EQ(set->selection(), (ControlPointSelection{copyA, copyC}));
    EXPECT_EQ(overlay->log, (std::vector<std::string>{"begin 2 2/2", "end 2 2/2"}));
    EXPECT_EQ(overlay->widgets().size(), 5u);
    (void)b;
}

TEST_F(FullSetOverlayTest, CtrlDBeepsWhenTheCopiesWouldNotFit)
{
    ControlPointPtr a = addAt(0.25, 0.25);
    set->selectOnly(a);
    addAt(0.5, 0.5);
    // Two points plus two copies would make four where two fit. The whole request is refused
    // before a structural change begins, so no single copy is made and the log stays empty, yet
    // the key counts as handled.
    set->setSelection(ControlPointSelection{set->controlPoint(0), set->controlPoint(1)});
    gui::KeyEvent ctrlD(68, gui::ModCtrl);
    EXPECT_TRUE(overlay->keyDown(ctrlD));
    EXPECT_EQ(overlay->beeps, 1);
    EXPECT_EQ(set->numControlPoints(), 2);
    EXPECT_TRUE(overlay->log.empty());
}

TEST_F(ControlPointOverlayTest, KnobPanelMirrorsAtTheRightAndBottomEdges)
{
    ControlPointPtr middle = addAt(0.3, 0.3);
    ControlPointPtr right = addAt(0.95, 0.3);
    ControlPointPtr bottom = addAt(0.3, 0.95);
    // Only a selected point shows its panel, which is what opens towards the middle.
    set->setSelection(ControlPointSelection{middle, right, bottom});
    // Elements 0 and 4 of the transform are its x and y scale, and a negative one means that the
    // panel is mirrored on that axis. The target state is read, so the answer does not depend on
    // an animation having finished.
    auto scaleOf = [&](const ControlPointPtr& p) {
        const gui::GuiTransform& t = overlay->widgetOf(p)->targetState().transform;
        return GuiVec2(t[0], t[4]);
    };
    EXPECT_GT(scaleOf(middle).x, 0.0);
    EXPECT_GT(scaleOf(middle).y, 0.0);
    EXPECT_LT(scaleOf(right).x, 0.0);
    EXPECT_GT(scaleOf(right).y, 0.0);
    EXPECT_GT(scaleOf(bottom).x, 0.0);
    EXPECT_LT(scaleOf(bottom).y, 0.0);
    // Opening upwards the size stays first and the other sliders turn round.
    auto names = [&](const ControlPointPtr& p) {
        std::string s;
        for (IControlPointSlider* slider : overlay->widgetOf(p)->sliders())
            s += std::string(slider->parameter().declaration.name.c_str()) + " ";
        return s;
    };
    EXPECT_EQ(names(middle), "diameter brightness contrast ");
    EXPECT_EQ(names(bottom), "diameter contrast brightness ");
    // The knob centre stays on the point and on whole viewport pixels.
    for (const ControlPointPtr& p : {middle, right, bottom}) {
        ControlPointWidget* w = overlay->widgetOf(p);
        EXPECT_NEAR(w->knobCenter().x, view(p).x, 0.5);
        EXPECT_NEAR(w->knobCenter().y, view(p).y, 0.5);
        const GuiVec2 t = w->globalTransform().translation();
        EXPECT_EQ(t.x, std::floor(t.x));
        EXPECT_EQ(t.y, std::floor(t.y));
    }
}

TEST_F(ControlPointOverlayTest, DraggingAKnobMovesItsPointOrWithShiftTheSelection)
{
    ControlPointPtr a = addAt(0.25, 0.5);
    ControlPointPtr b = addAt(0.5, 0.5);
    int started = 0, finished = 0;
    overlay->dragStarted.connect([&] { ++started; });
    overlay->dragFinished.connect([&] { ++finished; });
    // The drag takes the point from (200, 300) to (240, 320). The other knob must not follow, and
    // the two mouse moves still count as one drag, with one start and one finish.
    drag(view(a), view(a) + GuiVec2(40, 20));
    EXPECT_NEAR(view(a).x, 240.0, HalfPixel);
    EXPECT_NEAR(view(a).y, 320.0, HalfPixel);
    EXPECT_NEAR(view(b).x, 400.0, HalfPixel);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(finished, 1);

    set->setSelection(ControlPointSelection{a, b});
    // With Shift the whole selection shifts by the same distance although only b is grabbed: a
    // goes from 240 to 210 and b from 400 to 370.
    drag(view(b), view(b) + GuiVec2(-30, 0), gui::ModShift);
    EXPECT_NEAR(view(a).x, 210.0, HalfPixel);
    EXPECT_NEAR(view(b).x, 370.0, HalfPixel);
}

TEST_F(ControlPointOverlayTest, AltDragLeavesACopyBehind)
{
    ControlPointPtr a = addAt(0.25, 0.5);
    // The point that was grabbed keeps its place at 200 and the newly added one, last in the set,
    // follows the mouse to 300. So the handle under the original position still belongs to a.
    drag(view(a), view(a) + GuiVec2(100, 0), gui::ModAlt);
    ASSERT_EQ(set->numControlPoints(), 2);
    EXPECT_NEAR(view(a).x, 200.0, HalfPixel);
    const ControlPointPtr copy = set->controlPoint(1);
    EXPECT_NEAR(view(copy).x, 300.0, HalfPixel);
    EXPECT_EQ(overlay->widgets().size(), 2u);
    EXPECT_EQ(overlay->log, (std::vector<std::string>{"begin 3 0/1", "end 3 1/1"}));
}

TEST_F(FullSetOverlayTest, AltDragOfAFullSetMovesWithoutCopying)
{
    ControlPointPtr a = addAt(0.25, 0.5);
    addAt(0.5, 0.25);
    // There is no room for a copy, so the drag falls back to a plain move from 200 to 300, without
    // a structural change.
    drag(view(a), view(a) + GuiVec2(100, 0), gui::ModAlt);
    EXPECT_EQ(set->numControlPoints(), 2);
    EXPECT_NEAR(view(a).x, 300.0, HalfPixel);
    EXPECT_TRUE(overlay->log.empty());
    EXPECT_EQ(overlay->widgetOf(a)->dragger()->cursorId(), 7u);
}

TEST_F(ControlPointOverlayTest, GroupingKeysAndTheirSwitch)
{
    ControlPointPtr a = addAt(0.25, 0.5);
    ControlPointPtr b = addAt(0.5, 0.5);
    set->setSelection(ControlPointSelection{a, b});
    set->setActiveControlPoint(a);
    gui::KeyEvent ctrlG(71, gui::ModCtrl);
    // The active point becomes the parent of the group and is all that stays selected. Ungrouping
    // selects both points again.
    EXPECT_TRUE(overlay->keyDown(ctrlG));
    EXPECT_TRUE(a->isGroupParent());
    EXPECT_EQ(set->selection(), ControlPointSelection{a});
    gui::KeyEvent ctrlShiftG(71, gui::ModCtrl | gui::ModShift);
    EXPECT_TRUE(overlay->keyDown(ctrlShiftG));
    EXPECT_FALSE(a->isGrouped());
    EXPECT_EQ(set->selection(), (ControlPointSelection{a, b}));
    // The logged counts stay at 2/2 in all four entries, even though the set's own selection is a
    // alone between the two commands.
    EXPECT_EQ(overlay->log, (std::vector<std::string>{"begin 4 2/2", "end 4 2/2", "begin 5 2/2", "end 5 2/2"}));

    overlay->setFlags(1 | ControlPointOverlay::NoGrouping);
    // A switched-off grouping key is still handled and merely does nothing, whereas Ctrl+Alt+G
    // further down is returned as unhandled, so others can use it.
    EXPECT_TRUE(overlay->keyDown(ctrlG));
    EXPECT_FALSE(a->isGrouped());
    // Ctrl+Alt+G is not ours.
    gui::KeyEvent ctrlAltG(71, gui::ModCtrl | gui::ModAlt);
    EXPECT_FALSE(overlay->keyDown(ctrlAltG));
}

TEST_F(ControlPointOverlayTest, DeleteAndResetActOnTheSelection)
{
    ControlPointPtr a = addAt(0.25, 0.5);
    ControlPointPtr b = addAt(0.5, 0.5);
    a->setParam(FastString("brightness"), 0.4f);
    a->setParam(FastString("activated"), 0.0f);
    set->selectOnly(a);
    overlay->resetSelection();
    EXPECT_FLOAT_EQ(a->getParam(FastString("brightness")), 0.0f);
    // Resetting returns brightness to its default of 0 but leaves activated alone: it stays 0
    // although its default is 1.
    EXPECT_FLOAT_EQ(a->getParam(FastString("activated")), 0.0f);

    // Hidden, with the delete-when-hidden flag off, nothing goes.
    overlay->setFlags(0);
    overlay->setShown(false);
    gui::KeyEvent del(46, 0);
    EXPECT_TRUE(overlay->keyDown(del));
    EXPECT_EQ(set->numControlPoints(), 2);
    overlay->setShown(true);
    // Visible again, the same key removes the selected point a; b and its widget are left.
    EXPECT_TRUE(overlay->keyDown(del));
    EXPECT_EQ(set->numControlPoints(), 1);
    EXPECT_EQ(overlay->widgets().size(), 1u);
    EXPECT_EQ(overlay->widgets()[0]->controlPoint(), b);
}

TEST_F(ControlPointOverlayTest, EscapeAnywhereInTheWindowEndsAddMode)
{
    gui::Widget* elsewhere = new gui::Widget(true, true);
    vp.root()->addChild(elsewhere);
    elsewhere->setFocus();
    overlay->setAddMode(true);
    // Starting from true, the value can become false only through the signal.
    bool last = true;
    overlay->addModeChanged.connect([&](bool on) { last = on; });
    // The key goes in through the viewport while another widget has the focus, not through the
    // overlay's own keyDown as in the other tests.
    vp.keyDown(27);
    EXPECT_FALSE(overlay->isAddMode());
    EXPECT_FALSE(last);
    EXPECT_FALSE(overlay->addLayer()->visible());
    delete elsewhere;
}

TEST_F(ControlPointOverlayTest, ExpandToggleReachesEveryPointOfBothPartners)
{
    RecordingOverlay* partner = new RecordingOverlay;
    vp.root()->addChild(partner);
    partner->resize(800.0, 600.0);
    partner->setControlPointSet(set);
    ControlPointOverlay::setPartner(overlay, partner);
    addAt(0.25, 0.5);
    addAt(0.5, 0.5);
    gui::KeyEvent e(69, 0);
    // The key is given to one overlay only, but the twirlers of both must end up unchecked. The
    // widgets that the two overlays show for the same point are also expected to know each other.
    EXPECT_TRUE(overlay->keyDown(e));
    for (ControlPointOverlay* o : {static_cast<ControlPointOverlay*>(overlay), static_cast<ControlPointOverlay*>(partner)})
        for (ControlPointWidget* w : o->widgets())
            EXPECT_FALSE(w->twirler()->isChecked());
    EXPECT_EQ(overlay->widgets()[0]->partner(), partner->widgets()[0]);
    delete partner;
}

TEST_F(ControlPointOverlayTest, ClicksOnKnobsSelect)
{
    ControlPointPtr a = addAt(0.25, 0.5);
    ControlPointPtr b = addAt(0.5, 0.5);
    auto click = [&](const ControlPointPtr& p, int mods) {
        vp.mouseDown(view(p), gui::ButtonLeft, 1, mods | gui::ModLeftButton);
        vp.mouseUp(view(p), gui::ButtonLeft, mods);
    };
    click(a, 0);
    EXPECT_EQ(set->selection(), ControlPointSelection{a});
    EXPECT_EQ(set->activeControlPoint(), a);
    // A plain click replaces the selection and makes the point active. Shift adds a point and
    // leaves the active one as it was; Ctrl on a selected point takes it out.
    click(b, gui::ModShift);
    EXPECT_EQ(set->selection(), (ControlPointSelection{a, b}));
    EXPECT_EQ(set->activeControlPoint(), a);
    click(a, gui::ModCtrl);
    EXPECT_EQ(set->selection(), ControlPointSelection{b});
}

} // namespace
