/*
 * Calls the drop target the way a drag source does, through enter, over, leave and drop, with
 * screen positions and an effect that is both input and output. Each call passes the offered
 * effects in and gets back those the widget accepted. Target and data object are counted by hand:
 * the fixture holds one reference to each, and the tests check that a finished drag leaves none
 * behind. The widget logs its calls and the last position, which shows the order and the shift
 * from screen to client coordinates.
 */
#include "gui/DragContext.h"
#include "gui/x11/DataObjectWin32.h"
#include "gui/x11/DropTargetWin32.h"
#include "gui/x11/OleInstanceHelper.h"
#include "testkit/FakeViewport.h"

#include <gtest/gtest.h>

using namespace oru;
using namespace oru::gui;

namespace {

// Takes what the drag allows and reads the files when they are dropped.
class FileDropWidget : public Widget
{
public:
    FileDropWidget() : Widget(false, true) { setAcceptDrops(true); }

    std::uint32_t dropEnter(DragEvent& e) override { return answer(e, "enter"); }
    std::uint32_t dropOver(DragEvent& e) override { return answer(e, "over"); }
    void dropLeave() override { log.push_back("leave"); }
    std::uint32_t drop(DragEvent& e) override
    {
        e.context->getData("text/uri-list", files);
        return answer(e, "drop");
    }

    // Shared by enter, over and drop. Returning the allowed operations unchanged makes the effect
    // seen by the caller exactly what the keys left of the offer.
    std::uint32_t answer(DragEvent& e, const char* what)
    {
        log.push_back(what);
        position = e.position;
        return std::uint32_t(e.context->allowedOperations());
    }

    std::vector<std::string> log;
    std::vector<text::FastString> files;
    GuiVec2 position;
};

class DropTargetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        widget = std::make_unique<FileDropWidget>();
        vp.root()->addChild(widget.get());
        widget->resize(200, 100);
        // Held by a raw pointer because its lifetime follows its reference count: the addRef()
        // below is matched by the release() in TearDown().
        target = new DropTargetWin32(&vp, [](int* p) {
            // The client area starts at (50, 20) on the screen.
            p[0] -= 50;
            p[1] -= 20;
        });
        // Takes the OLE use that the target gives back on its last release; TearDown() checks that
        // the two balance.
        x11::acquireOle();
        target->addRef();
        ASSERT_EQ(IDataObjectWin32::create("text/uri-list", {"/a/b.png", "/c.jpg"}, &files), S_OK);
    }
    void TearDown() override
    {
        files->release();
        // Read after the data object is released, so that the difference measures the target's
        // release alone.
        const std::uint32_t before = x11::oleUseCount();
        target->release();
        EXPECT_EQ(x11::oleUseCount(), before - 1);
    }

    testkit::FakeViewport vp;
    std::unique_ptr<FileDropWidget> widget;
    DropTargetWin32* target = nullptr;
    IDataObject* files = nullptr;
};

// The OLE effect bits, as the target reads and writes them.
constexpr std::uint32_t kCopy = 1, kMove = 2, kLink = 4;

} // namespace

TEST_F(DropTargetTest, DropDeliversFileUrlsAndTheNarrowedEffect)
{
    std::uint32_t effect = kCopy | kMove;
    EXPECT_EQ(target->dragEnter(files, DragKeyCtrl, 60, 30, &effect), S_OK);
    EXPECT_EQ(effect, kCopy);
    // The screen point (60, 30) less the client origin (50, 20).
    EXPECT_EQ(widget->position, GuiVec2(10, 10));
    // The offer has to be set again before each call because the previous one overwrote it. With
    // copy alone left in it, the Shift below would ask for a move that is not offered and get 0.
    effect = kCopy | kMove;
    EXPECT_EQ(target->dragOver(DragKeyShift, 70, 30, &effect), S_OK);
    EXPECT_EQ(effect, kMove);
    effect = kCopy | kMove;
    // The keys are 0 here, so nothing is narrowed and both offered effects come back.
    EXPECT_EQ(target->drop(files, 0, 70, 40, &effect), S_OK);
    EXPECT_EQ(effect, kCopy | kMove);
    EXPECT_EQ(widget->files, (std::vector<text::FastString>{"file:///a/b.png", "file:///c.jpg"}));
    // After the drop the widget under the drag gets its leave.
    EXPECT_EQ(widget->log, (std::vector<std::string>{"enter", "over", "drop", "leave"}));
    // Only the target's own reference to the data is gone.
    EXPECT_EQ(files->referenceCount(), 1u);
}

TEST_F(DropTargetTest, LinkRequestWithoutLinkOfferIsRefused)
{
    std::uint32_t effect = kCopy | kMove;
    target->dragEnter(files, DragKeyCtrl | DragKeyShift, 60, 30, &effect);
    EXPECT_EQ(effect, 0u);
    // A refused enter does not end the drag: the next call brings a new offer, and with a link in
    // it Alt is granted.
    effect = kLink;
    target->dragOver(DragKeyAlt, 60, 30, &effect);
    EXPECT_EQ(effect, kLink);
    // dragOver() is not passed the data, so the target keeps it from dragEnter() on. Leaving has
    // to give that reference back, which the count below confirms.
    EXPECT_EQ(target->dragLeave(), S_OK);
    EXPECT_EQ(widget->log.back(), "leave");
    EXPECT_EQ(files->referenceCount(), 1u);
}

TEST_F(DropTargetTest, OutsideAnyTakerTheDropDoesNothing)
{
    std::uint32_t effect = kCopy;
    // Below the widget: the root takes nothing.
    target->dragEnter(files, 0, 60, 520, &effect);
    EXPECT_EQ(effect, 0u);
    // Set again so that the 0 below is the answer of drop() and not a leftover from dragEnter().
    effect = kCopy;
    target->drop(files, 0, 60, 520, &effect);
    EXPECT_EQ(effect, 0u);
    EXPECT_TRUE(widget->files.empty());
    void* p = nullptr;
    EXPECT_EQ(target->queryInterface(IID_IDataObject, &p), E_NOINTERFACE);
    EXPECT_EQ(target->queryInterface(IID_IDropTarget, &p), S_OK);
    // The successful query added a reference. Without this release the one in TearDown() would not
    // be the last, and its check of the OLE use count would fail.
    target->release();
}
