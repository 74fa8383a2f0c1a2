#include "gui/DragContext.h"
#include "imaging/Image.h"
#include "gui/x11/CursorWin32.h"
#include "gui/x11/DataObjectWin32.h"
#include "gui/x11/DragLoopX11.h"
#include "gui/x11/DropSourceWin32.h"
#include "gui/x11/DropTargetWin32.h"
#include "gui/x11/OleInstanceHelper.h"
#include "testkit/FakeViewport.h"

#include <gtest/gtest.h>

using namespace oru;
using namespace oru::gui;

namespace {

class TextDropWidget : public Widget
{
public:
    TextDropWidget() : Widget(false, true) { setAcceptDrops(true); }
    std::uint32_t dropEnter(DragEvent& e) override { return note("enter", e); }
    std::uint32_t dropOver(DragEvent& e) override { return note("over", e); }
    void dropLeave() override { log.push_back("leave"); }
    std::uint32_t drop(DragEvent& e) override
    {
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
        x11::acquireOle();
        target = new DropTargetWin32(&vp, nullptr);
        target->addRef();
        ASSERT_EQ(IDataObjectWin32::create("text/plain", {"dragged"}, &data), S_OK);
        source = new DropSourceWin32(nullptr, nullptr, {});
    }
    void TearDown() override
    {
        source->release();
        data->release();
        target->release();
    }
    DragLoop::TargetAt targetAt()
    {
        return [this](const int* p) { return p[1] < 500 ? target : nullptr; };
    }

    testkit::FakeViewport vp;
    std::unique_ptr<TextDropWidget> widget;
    DropTargetWin32* target = nullptr;
    IDataObject* data = nullptr;
    DropSourceWin32* source = nullptr;
};

} // namespace

TEST_F(DragLoopTest, ReleaseOverATakerDrops)
{
    DragLoop loop(data, source, DROPEFFECT_COPY | DROPEFFECT_MOVE, targetAt());
    loop.move(10, 10, DragKeyLeftButton);
    EXPECT_EQ(loop.step(false, DragKeyLeftButton), S_OK);
    loop.move(20, 10, DragKeyLeftButton | DragKeyCtrl);
    EXPECT_EQ(loop.effect(), DROPEFFECT_COPY);
    EXPECT_EQ(loop.step(false, 0), DRAGDROP_S_DROP);
    EXPECT_EQ(widget->text, "dragged");
    EXPECT_EQ(widget->log, (std::vector<std::string>{"enter", "over", "drop", "leave"}));
}

TEST_F(DragLoopTest, EscapeCancelsAndTheWidgetUnderTheDragLeaves)
{
    DragLoop loop(data, source, DROPEFFECT_COPY, targetAt());
    loop.move(10, 10, DragKeyLeftButton);
    EXPECT_EQ(loop.step(true, DragKeyLeftButton), DRAGDROP_S_CANCEL);
    EXPECT_EQ(widget->log, (std::vector<std::string>{"enter", "leave"}));
    EXPECT_TRUE(widget->text.empty());
}

TEST_F(DragLoopTest, ReleaseWhereNobodyTakesTheDataCancels)
{
    DragLoop loop(data, source, DROPEFFECT_COPY, targetAt());
    loop.move(10, 10, DragKeyLeftButton);
    loop.move(10, 800, DragKeyLeftButton);
    EXPECT_EQ(loop.effect(), DROPEFFECT_NONE);
    EXPECT_EQ(loop.step(false, 0), DRAGDROP_S_CANCEL);
    // Over the root, below the widget, nothing is taken either.
    DragLoop again(data, source, DROPEFFECT_COPY, targetAt());
    again.move(10, 300, DragKeyLeftButton);
    EXPECT_EQ(again.step(false, 0), DRAGDROP_S_CANCEL);
}

TEST(DropSource, ContinueDropOrCancel)
{
    DropSourceWin32* s = new DropSourceWin32(nullptr, nullptr, {});
    EXPECT_EQ(s->queryContinueDrag(true, DragKeyLeftButton), DRAGDROP_S_CANCEL);
    EXPECT_EQ(s->queryContinueDrag(false, DragKeyLeftButton | DragKeyShift), S_OK);
    EXPECT_EQ(s->queryContinueDrag(false, DragKeyShift), DRAGDROP_S_DROP);
    // Without a drag cursor the system's cursors show the effect.
    EXPECT_EQ(s->giveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
    EXPECT_EQ(s->giveFeedback(DROPEFFECT_COPY), S_OK);
    void* p = nullptr;
    EXPECT_EQ(s->queryInterface(IID_IDropTarget, &p), E_NOINTERFACE);
    EXPECT_EQ(s->release(), 0u);
}

TEST(DropSource, CursorIsRedrawnOnlyWhenTheEffectChanges)
{
    CursorWin32 cursor;
    DropSourceWin32* s = new DropSourceWin32(nullptr, &cursor, {});
    for (std::uint32_t e : {DROPEFFECT_COPY, DROPEFFECT_COPY, DROPEFFECT_MOVE, DROPEFFECT_MOVE, DROPEFFECT_COPY})
        EXPECT_EQ(s->giveFeedback(e), S_OK);
    EXPECT_EQ(s->cursorRedraws(), 3);
    s->release();
    EXPECT_EQ(DropSourceWin32::arrowImage()->size(), math::Vec2i(12, 19));
}
