/*
 * Plays whole drags through DragLoop with made-up pointer positions and key states. move() looks
 * up the target under the pointer and sends the widget its enter, over or leave; step() takes the
 * escape flag and the keys, then continues, drops or cancels. The fixture's widget logs the calls
 * it gets, so the tests can check their order as well as the result. The drop source is also
 * tested alone, and doDragDrop() only for calls that must fail at once.
 */
#include "gui/DragContext.h"
#include "gui/x11/CursorWin32.h"
#include "gui/x11/DragLoopX11.h"
#include "gui/x11/DropSourceWin32.h"
#include "gui/x11/DropTargetWin32.h"
#include "gui/x11/IDataObjectWin32.h"
#include "imaging/Image.h"
#include "testkit/FakeViewport.h"

#include <gtest/gtest.h>

using namespace oru;
using namespace oru::gui;

namespace {

// Accepts whatever the context allows: the answer is the set of operations left after the keys
// have narrowed the offer, so the loop's effect shows that narrowing directly.
class TextDropWidget : public Widget
{
public:
    TextDropWidget() : Widget(false, true) { setAcceptDrops(true); }
    std::uint32_t dropEnter(DragEvent& e) override { return note("enter", e); }
    std::uint32_t dropOver(DragEvent& e) override { return note("over", e); }
    void dropLeave() override { log.push_back("leave"); }
    std::uint32_t drop(DragEvent& e) override
    {
        // The data is read inside the callback, while the event's context is at hand. If no drop
        // arrives, text stays empty, which the cancel test relies on.
        e.context->getData("text/plain", text);
        return note("drop", e);
    }
    std::uint32_t note(const char* what, DragEvent& e)
    {
        log.push_back(what);
        return std::uint32_t(e.context->allowedOperations());
    }
    std::vector<std::string> log;
    text::FastString text;
};

// A viewport window of the program at (0, 0) with a drop-taking widget in its upper 100 rows.
class DragLoopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        widget = std::make_unique<TextDropWidget>();
        vp.root()->addChild(widget.get());
        widget->resize(300, 100);
        // No coordinate function is passed, so pointer positions serve as viewport positions
        // without a shift.
        target = std::make_shared<DropTargetWin32>(&vp, nullptr);
        data = IDataObjectWin32::create("text/plain", {"dragged"});
    }
    // Splits the plane in two: rows above 500 belong to the target, the rest to nobody. The
    // function captures the fixture and not the shared pointer, so it adds no reference of its
    // own, but it must not outlive the fixture.
    DragLoop::TargetAt targetAt()
    {
        return [this](const int* p) { return p[1] < 500 ? target : nullptr; };
    }

    // Members are destroyed in reverse order, so the target, which was given the viewport's
    // address, and the widget are gone before the viewport.
    testkit::FakeViewport vp;
    std::unique_ptr<TextDropWidget> widget;
    std::shared_ptr<DropTargetWin32> target;
    std::shared_ptr<DataObject> data;
    DropSourceWin32 source{nullptr, nullptr, {}};
};

} // namespace

TEST_F(DragLoopTest, ReleaseOverATakerDrops)
{
    DragLoop loop(data, &source, DROPEFFECT_COPY | DROPEFFECT_MOVE, targetAt());
    loop.move(10, 10, DragKeyLeftButton);
    EXPECT_EQ(loop.step(false, DragKeyLeftButton), DragStep::Continue);
    // Copy and move are offered; Ctrl leaves copy alone.
    loop.move(20, 10, DragKeyLeftButton | DragKeyCtrl);
    EXPECT_EQ(loop.effect(), DROPEFFECT_COPY);
    // No button in the key state means that it was released. The drop goes through because the
    // last move left an effect other than none.
    EXPECT_EQ(loop.step(false, 0), DragStep::Drop);
    EXPECT_EQ(widget->text, "dragged");
    // The single "over" comes from the second move: a step that continues sends the widget
    // nothing. The leave follows the drop, so a widget can clear its drag state in one place.
    EXPECT_EQ(widget->log, (std::vector<std::string>{"enter", "over", "drop", "leave"}));
}

TEST_F(DragLoopTest, EscapeCancelsAndTheWidgetUnderTheDragLeaves)
{
    DragLoop loop(data, &source, DROPEFFECT_COPY, targetAt());
    loop.move(10, 10, DragKeyLeftButton);
    // Escape cancels even while the button is still held.
    EXPECT_EQ(loop.step(true, DragKeyLeftButton), DragStep::Cancel);
    EXPECT_EQ(widget->log, (std::vector<std::string>{"enter", "leave"}));
    EXPECT_TRUE(widget->text.empty());
}

TEST_F(DragLoopTest, ReleaseWhereNobodyTakesTheDataCancels)
{
    DragLoop loop(data, &source, DROPEFFECT_COPY, targetAt());
    loop.move(10, 10, DragKeyLeftButton);
    // Row 800 is past the target's limit of 500, so the lookup gives null and the effect falls
    // back to none.
    loop.move(10, 800, DragKeyLeftButton);
    EXPECT_EQ(loop.effect(), DROPEFFECT_NONE);
    EXPECT_EQ(loop.step(false, 0), DragStep::Cancel);
    // Over the root, below the widget, nothing is taken either.
    DragLoop again(data, &source, DROPEFFECT_COPY, targetAt());
    again.move(10, 300, DragKeyLeftButton);
    EXPECT_EQ(again.step(false, 0), DragStep::Cancel);
}

TEST_F(DragLoopTest, TheTargetIsHeldOnlyWhileTheDragIsOverIt)
{
    DragLoop loop(data, &source, DROPEFFECT_COPY, targetAt());
    loop.move(10, 10, DragKeyLeftButton);
    // One reference is the fixture's and one the loop's, taken when the drag entered.
    EXPECT_EQ(target.use_count(), 2);
    loop.move(10, 800, DragKeyLeftButton);
    EXPECT_EQ(target.use_count(), 1);
    EXPECT_EQ(widget->log, (std::vector<std::string>{"enter", "leave"}));
}

TEST(DropSource, ContinueDropOrCancel)
{
    DropSourceWin32 s(nullptr, nullptr, {});
    EXPECT_EQ(s.queryContinueDrag(true, DragKeyLeftButton), DragStep::Cancel);
    EXPECT_EQ(s.queryContinueDrag(false, DragKeyLeftButton | DragKeyShift), DragStep::Continue);
    // Only the mouse button keeps a drag going; a held Shift does not.
    EXPECT_EQ(s.queryContinueDrag(false, DragKeyShift), DragStep::Drop);
    // Without a drag cursor the system's cursors show the effect: nothing is drawn.
    s.giveFeedback(DROPEFFECT_COPY);
    EXPECT_EQ(s.lastEffect(), DROPEFFECT_COPY);
    EXPECT_EQ(s.cursorRedraws(), 0);
}

TEST(DropSource, CursorIsRedrawnOnlyWhenTheEffectChanges)
{
    CursorWin32 cursor;
    DropSourceWin32 s(nullptr, &cursor, {});
    // Five reports with three changes: the first copy, then move, then copy again. The repeated
    // values draw nothing.
    for (std::uint32_t e : {DROPEFFECT_COPY, DROPEFFECT_COPY, DROPEFFECT_MOVE, DROPEFFECT_MOVE, DROPEFFECT_COPY})
        s.giveFeedback(e);
    EXPECT_EQ(s.cursorRedraws(), 3);
    EXPECT_EQ(DropSourceWin32::arrowImage()->size(), math::Vec2i(12, 19));
}

TEST(DragLoopRun, WithoutDataOrWindowNoDragStarts)
{
    DropSourceWin32 source(nullptr, nullptr, {});
    // Each call lacks one thing: the first has a window number but no data, the second has data
    // but window 0. Both report a failure, not a cancelled drag.
    EXPECT_EQ(doDragDrop(nullptr, &source, DROPEFFECT_COPY, 1).end, DragResult::End::Failed);
    EXPECT_EQ(doDragDrop(IDataObjectWin32::create("text/plain", {"x"}), &source, DROPEFFECT_COPY, 0).end,
              DragResult::End::Failed);
}
