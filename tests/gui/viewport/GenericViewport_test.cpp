// The generic viewport: dirty area, size and scale, animations, the shared style
// sheet, the pop-up layer, page switching and the paint signal.

#include "debug/ILogWriter.h"
#include "debug/Log.h"
#include "gui/Application.h"
#include "gui/Canvas.h"
#include "gui/GenericViewport.h"
#include "gui/WidgetAnimation.h"
#include "gui/XmlStyle.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/MainThreadPump.h"
#include "gui/testkit/RecordingCanvas.h"
#include "gui/testkit/TestApplication.h"
#include "imaging/AssertRecorder.h"
#include "util/AssertionRecorder.h"
#include "viewport/ViewportTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

using namespace oru;
using namespace oru::gui;
using oru::gui::test::ClickProbe;
using oru::gui::test::TestViewport;

namespace {

// The last two arguments are the far corner, not a size: rect(5, 10, 20, 31) is 15 wide and 21
// high.
math::Recti rect(int x0, int y0, int x1, int y1)
{
    return math::Recti(math::Vec2i(x0, y0), math::Vec2i(x1, y1));
}

using oru::imaging::test::LogRecorder;

// Owns a uniquely named directory for the lifetime of one test. The tests declare it before the
// viewport, so the viewport is destroyed first and the style sheet's folder is still there while
// the viewport exists.
class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "oru_viewport_XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs the string's own writable
        // buffer, and the path is only known afterwards. A failure ends the whole run, because the
        // tests have nothing to work on without the folder.
        if (!::mkdtemp(pattern.data()))
            std::abort();
        path = pattern;
    }
    ~TempFolder()
    {
        // With an error code passed in, a removal that fails is ignored instead of throwing out of
        // the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    void write(const std::string& name, const std::string& text) const
    {
        // The temporary stream is closed at the end of this statement, so the text has been handed
        // to the file system when write returns. An existing file is truncated, which is how the
        // reload test replaces its sheet.
        std::ofstream(path + "/" + name, std::ios::binary) << text;
    }
    std::string path;
};

TEST(GenericViewport, TheDirtyAreaGrowsIsClippedAndIsTakenOncePerPeriod)
{
    oru::test::AssertionRecorder asserts;
    TestViewport vp;
    math::Recti r;
    // The construction's resize made the whole surface dirty.
    EXPECT_TRUE(vp.takeRedrawRect(&r));
    EXPECT_EQ(r, rect(0, 0, 800, 600));
    EXPECT_FALSE(vp.takeRedrawRect(&r));
    vp.wakeUps = 0;
    // Fractions are cut off at both corners, not rounded outwards: 10.9 becomes 10 and 20.9
    // becomes 20.
    vp.update(GuiRect(GuiVec2(10.9, 10.9), GuiVec2(20.9, 20.9)));
    EXPECT_EQ(vp.redrawRect(), rect(10, 10, 20, 20));
    // The dirty area is one bounding rectangle, not a list. Joining (10, 10, 20, 20) with (5, 30,
    // 6, 31) takes the smaller near edges and the larger far ones, giving (5, 10, 20, 31), which
    // also covers pixels that neither update named.
    vp.update(GuiRect(GuiVec2(5, 30), GuiVec2(6, 31)));
    EXPECT_EQ(vp.redrawRect(), rect(5, 10, 20, 31));
    // The second update woke the loop too, although the viewport was already dirty.
    EXPECT_EQ(vp.wakeUps, 2);
    EXPECT_TRUE(vp.takeRedrawRect(&r));
    EXPECT_EQ(r, rect(5, 10, 20, 31));
    // The rectangle argument is optional; the call also works purely to clear the dirty state, as
    // further down.
    EXPECT_FALSE(vp.takeRedrawRect());

    // Empty and inverted rectangles change nothing; the inverted one is reported.
    vp.update(GuiRect(GuiVec2(5, 5), GuiVec2(5, 9)));
    EXPECT_FALSE(vp.needsRedraw());
    EXPECT_FALSE(asserts.saw("rect.normalized() == rect"));
    vp.update(GuiRect(GuiVec2(9, 5), GuiVec2(5, 9)));
    EXPECT_FALSE(vp.needsRedraw());
    EXPECT_TRUE(asserts.saw("rect.normalized() == rect"));

    // Clipped to the surface; wholly outside stays dirty with an empty rectangle and still wakes.
    vp.update(GuiRect(GuiVec2(-10, -10), GuiVec2(900, 700)));
    EXPECT_EQ(vp.redrawRect(), rect(0, 0, 800, 600));
    vp.takeRedrawRect();
    const int wakes = vp.wakeUps;
    vp.update(GuiRect(GuiVec2(900, 900), GuiVec2(950, 950)));
    EXPECT_TRUE(vp.needsRedraw());
    EXPECT_EQ(vp.wakeUps, wakes + 1);
    vp.takeRedrawRect();

    // With redraw disabled the area is recorded but the loop is not woken.
    vp.disableRedraw();
    EXPECT_FALSE(vp.isRedrawEnabled());
    vp.update(GuiRect(GuiVec2(1, 1), GuiVec2(2, 2)));
    EXPECT_TRUE(vp.needsRedraw());
    // Still the count left by the update outside the surface, so this one added nothing.
    EXPECT_EQ(vp.wakeUps, wakes + 1);
    vp.enableRedraw();
}

TEST(GenericViewport, ResizeAppliesTheResolutionScale)
{
    TestViewport vp;
    EXPECT_EQ(vp.size(), math::Vec2i(800, 600));
    vp.setResolutionScale(2.0);
    vp.resize(800, 600);
    // Widgets are laid out in scaled units, 800 / 2 by 600 / 2, while size() goes on reporting the
    // 800 by 600 that was passed to resize.
    EXPECT_EQ(vp.rootWidget()->size(), GuiVec2(400, 300));
    EXPECT_EQ(vp.transform().scale(), GuiVec2(2, 2));
    EXPECT_EQ(vp.size(), math::Vec2i(800, 600));
    // Going back to 1 takes effect with the next resize, which the platform makes after it.
    vp.setResolutionScale(1.0);
    vp.resize(800, 600);
    EXPECT_EQ(vp.rootWidget()->size(), GuiVec2(800, 600));
    EXPECT_EQ(vp.transform().scale(), GuiVec2(1, 1));
    EXPECT_EQ(vp.size(), math::Vec2i(800, 600));
    // A child of the root fills it.
    ClickProbe child("child", nullptr);
    vp.rootWidget()->addChild(&child);
    EXPECT_EQ(child.size(), GuiVec2(800, 600));
}

TEST(GenericViewport, WidgetAtFallsBackToTheRootAndThePopupLayerStaysOnTop)
{
    TestViewport vp;
    ClickProbe a("a", nullptr);
    vp.rootWidget()->addChild(&a);
    EXPECT_EQ(vp.widgetAt(GuiVec2(10, 10), true), &a);
    EXPECT_EQ(vp.widgetAt(GuiVec2(-10, 10), true), vp.rootWidget());
    Widget* layer = vp.popupLayer();
    EXPECT_EQ(vp.rootWidget()->lastChild(), layer);
    ClickProbe b("b", nullptr);
    vp.rootWidget()->addChild(&b);
    // The new child was added after the layer existed, yet it goes in below it: the same layer is
    // returned and is still the last child.
    EXPECT_EQ(vp.popupLayer(), layer);
    EXPECT_EQ(vp.rootWidget()->lastChild(), layer);
    // The layer neither takes the focus nor the mouse.
    EXPECT_EQ(vp.widgetAt(GuiVec2(10, 10), true), &b);
    EXPECT_FALSE(layer->isFocusable());
}

TEST(GenericViewport, AnimationsRunFromTheFirstStartToTheLastEndAndShiftAltSlowsThem)
{
    testkit::ScopedTestApplication app;
    app->setGLPauseEnabled(true);
    TestViewport vp;
    ClickProbe a("a", nullptr);
    vp.rootWidget()->addChild(&a);
    int started = 0, finished = 0;
    vp.animationStartedSignal.connect([&] { ++started; });
    vp.animationsFinished.connect([&] { ++finished; });
    // Durations are given in seconds, while the test clock vp.now counts milliseconds.
    a.hide(new LinearFadeAnimation(1.0));
    EXPECT_TRUE(vp.isAnimating());
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(app->isGLProcessingPaused());
    // Shift and Alt: a tenth of the time passes.
    KeyEvent shiftAlt(0x10, ModShift | ModAlt);
    // The slowdown follows the modifiers carried by the key event, so even a key release that
    // reports Shift and Alt switches it on. 1000 ms on the clock then advance the fade by 0.1 s.
    vp.handleKeyUp(shiftAlt);
    vp.now += 1000;
    EXPECT_TRUE(vp.advanceAnimations());
    EXPECT_NEAR(a.animationTime(), 0.1, 1e-9);
    KeyEvent none(0x10, 0);
    // A key event without modifiers restores full speed. The time already played is kept: 0.1 s
    // plus the 900 ms below reach the full second and end the fade.
    vp.handleKeyUp(none);
    // No time: nothing moves.
    EXPECT_TRUE(vp.advanceAnimations());
    vp.now += 900;
    EXPECT_FALSE(vp.advanceAnimations());
    EXPECT_FALSE(vp.isAnimating());
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(app->isGLProcessingPaused());
}

TEST(GenericViewport, AnAnimationStartedInsideAStepKeepsTheClockRunning)
{
    // Starts a second widget's fade from within the first one's animation event, that is, while
    // the viewport is still stepping its animations. Clearing the pointer makes sure this happens
    // once.
    struct Chaining : ClickProbe
    {
        using ClickProbe::ClickProbe;
        Widget* next = nullptr;
        void onAnimationEvent(const WidgetAnimationEvent& e) override
        {
            ClickProbe::onAnimationEvent(e);
            if (next && !e.replacement) {
                next->hide(new LinearFadeAnimation(1.0));
                next = nullptr;
            }
        }
    };
    TestViewport vp;
    Chaining a("a", nullptr);
    ClickProbe b("b", nullptr);
    vp.rootWidget()->addChild(&a);
    vp.rootWidget()->addChild(&b);
    a.next = &b;
    a.hide(new LinearFadeAnimation(0.5));
    // 600 ms is past the 0.5 s fade, so it ends in this step and the second one starts inside it.
    // The step must return true, or the caller would stop driving the new animation.
    vp.now += 600;
    EXPECT_TRUE(vp.advanceAnimations());
    EXPECT_TRUE(vp.isAnimating());
    vp.now += 1000;
    EXPECT_FALSE(vp.advanceAnimations());
}

TEST(GenericViewport, SwitchingWidgetsHidesTheVisibleOneAndMovesTheFocus)
{
    TestViewport vp;
    ClickProbe a("a", nullptr, true), b("b", nullptr, true);
    vp.rootWidget()->addChild(&a);
    vp.rootWidget()->addChild(&b);
    // The switch looks for the widget that is visible, so exactly one of the pair may be showing
    // beforehand.
    b.hide();
    vp.setFocusWidget(&a);
    // Without an animation the change is immediate, so the current states can be checked straight
    // away.
    vp.switchWidgets(&a, &b, nullptr);
    EXPECT_FALSE(a.currentState().visible);
    EXPECT_TRUE(b.currentState().visible);
    EXPECT_EQ(vp.focusWidget(), &b);
    // The arguments are in the same order as before, yet the switch now goes back from b to a:
    // visibility decides the direction, not position. With a fade running, the target states tell
    // the outcome.
    vp.switchPages(&a, &b, new LinearFadeAnimation(0.2));
    EXPECT_TRUE(a.targetState().visible);
    EXPECT_FALSE(b.targetState().visible);
}

TEST(GenericViewport, ABrokenStyleSheetIsLoggedAndTriedAgainOnTheNextCall)
{
    oru::test::AssertionRecorder asserts;
    LogRecorder logs;
    testkit::ScopedTestApplication app;
    TempFolder dir;
    dir.write("style.xml", "<style><bogus/></style>");
    app->setResourceFolder(dir.path.c_str());
    TestViewport vp(true);
    EXPECT_EQ(vp.stylePath(), dir.path + "/style.xml");
    EXPECT_EQ(vp.style(), nullptr);
    EXPECT_EQ(logs.count("Style loading failed: "), 1);
    EXPECT_EQ(logs.count("Style loading failed: unknown tag in the skin file"), 1);
    EXPECT_TRUE(asserts.saw("0"));
    // A failure is not remembered: asking again makes a second attempt, hence the second log line.
    EXPECT_EQ(vp.style(), nullptr);
    EXPECT_EQ(logs.count("Style loading failed: "), 2);
}

TEST(GenericViewport, ASheetNamingAMissingPictureFailsLikeABrokenOne)
{
    oru::test::AssertionRecorder asserts;
    LogRecorder logs;
    testkit::ScopedTestApplication app;
    TempFolder dir;
    // The markup itself is accepted; what fails is the image, since the folder holds nothing but
    // the sheet.
    dir.write("style.xml", "<style><part name='p'><state name='normal'><xrect img='missing.png' subrect='0;0;4;4' "
                           "border='1;1;1;1'/></state></part></style>");
    app->setResourceFolder(dir.path.c_str());
    TestViewport vp(true);
    EXPECT_NO_THROW(EXPECT_EQ(vp.style(), nullptr));
    EXPECT_EQ(logs.count("Style loading failed: "), 1);
}

TEST(GenericViewport, ViewportsShareOneStyleSheetWhileOneHoldsIt)
{
    testkit::ScopedTestApplication app;
    TempFolder dir;
    dir.write("style.xml", "<style></style>");
    app->setResourceFolder(dir.path.c_str());
    TestViewport a(true), b(true);
    Style* s = a.style();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(b.style(), s);
    EXPECT_NE(dynamic_cast<XmlStyle*>(s), nullptr);
    EXPECT_EQ(a.xmlStyle().get(), s);
}

TEST(GenericViewport, AChangeInTheResourceFolderReloadsTheSheetOnTheGuiThread)
{
    testkit::claimMainThread();
    testkit::ScopedTestApplication app;
    TempFolder dir;
    dir.write("style.xml", "<style></style>");
    app->setResourceFolder(dir.path.c_str());
    struct Reading : ClickProbe
    {
        using ClickProbe::ClickProbe;
        int styles = 0;
        void styleChanged() override { ++styles; }
    };
    TestViewport vp(true);
    Reading w("w", nullptr);
    vp.rootWidget()->addChild(&w);
    // Holding the old sheet keeps its memory in use, so a reloaded one cannot land at the same
    // address and the pointer comparison below is reliable.
    const util::SharedPtr<XmlStyle> first = vp.xmlStyle();
    ASSERT_TRUE(first);
    // Counted from here because notifications may already have arrived during the set-up.
    const int before = w.styles;
    dir.write("style.xml", "<style><color name='X' value='1;0;0;1'/></style>");
    // The change is picked up asynchronously, so the main thread's work has to be pumped until the
    // sheet is swapped; the limit turns a missed change into a failure instead of a hang.
    ASSERT_TRUE(testkit::pumpMainThreadUntil([&] { return vp.xmlStyle() != first; }, 10000));
    EXPECT_GT(w.styles, before);
    EXPECT_EQ(static_cast<Style*>(vp.xmlStyle().get()), vp.style());
    vp.rootWidget()->removeChild(&w);
}

TEST(GenericViewport, APaintDrawsTheTreeOrBlack)
{
    testkit::ScopedTestApplication app;
    // The window announces a finished paint once, after all its attempts; the viewport's own paint
    // must not announce it a second time.
    int finished = 0;
    app->OnPaintFinished.connect([&] { ++finished; });
    TestViewport vp;
    testkit::RecordingCanvas canvas;
    PaintEvent e(&canvas);
    vp.paint(e);
    vp.rootWidget()->hide();
    // Drops what the first paint recorded, so the single opaque black clear expected below can
    // only come from painting with a hidden root.
    canvas.ops.clear();
    vp.paint(e);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(canvas.opsStartingWith("clear"), std::vector<std::string>{"clear 0,0,0,1"});
}

TEST(GenericViewport, AViewportWithItsTreeAndTimersComesAndGoesWithoutAReport)
{
    // Declared outside the inner scopes so that it also records assertions raised while the
    // viewports are being destroyed.
    oru::test::AssertionRecorder asserts;
    {
        TestViewport vp;
        ClickProbe a("a", nullptr, true);
        vp.rootWidget()->addChild(&a);
        vp.popupLayer();
        vp.setFocusWidget(&a);
        // Still pending when the viewport goes away; destruction has to cope with that, as it does
        // with the delayed call below.
        vp.addTimer(100.0, [] {});
        a.setEnabled(true);
        vp.rootWidget()->removeChild(&a);
    }
    {
        testkit::FakeViewport fake;
        fake.callLater(1.0, [] {});
    }
    EXPECT_EQ(asserts.texts(), std::vector<std::string>{});
}

TEST(GenericViewport, SettersAndPlainQueries)
{
    oru::test::AssertionRecorder asserts;
    TestViewport vp;
    EXPECT_TRUE(vp.isOwnerThread());
    EXPECT_TRUE(vp.isActive());
    EXPECT_TRUE(vp.isAccelerated());
    EXPECT_TRUE(vp.isRootVisible());
    EXPECT_EQ(vp.rootLayout(), vp.rootWidget());
    EXPECT_EQ(vp.window(), nullptr);
    vp.setSingleFingerPanning(true);
    EXPECT_TRUE(vp.singleFingerPanning());
    // Only the root exists here, so there is nowhere for the focus to go.
    EXPECT_FALSE(vp.moveFocus(1));
    vp.moveFocus(2);
    EXPECT_TRUE(asserts.saw("dir == -1 || dir == 1"));
    EXPECT_EQ(vp.screenshot(), nullptr);
    int moved = 0;
    vp.widgetMovedSignal.connect([&](Widget*) { ++moved; });
    // A null widget is accepted but not announced; the single signal counted below comes from the
    // root.
    vp.widgetMoved(nullptr);
    vp.widgetMoved(vp.rootWidget());
    EXPECT_EQ(moved, 1);
}

} // namespace
