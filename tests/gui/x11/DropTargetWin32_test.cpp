/*
 * Drives a drop target with hand-made drag calls in place of a real drag source. FileDropWidget
 * answers with whatever operations the drag context allows, so the effect a call returns shows how
 * the target narrowed the offer by the held keys. The fixture maps screen points to client points
 * through a callback and keeps its own reference to the dragged data, whose use count tells
 * whether the target still holds it.
 */
#include "gui/DragContext.h"
#include "gui/x11/DropTargetWin32.h"
#include "gui/x11/IDataObjectWin32.h"
#include "gui/x11/OleInstanceHelper.h"
#include "gui/testkit/FakeViewport.h"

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
        target = std::make_unique<DropTargetWin32>(&vp, [](int* p) {
            // The client area starts at (50, 20) on the screen.
            p[0] -= 50;
            p[1] -= 20;
        });
        files = IDataObjectWin32::create("text/uri-list", {"/a/b.png", "/c.jpg"});
    }

    // Members are destroyed in reverse order, so the target goes before the widget and before the
    // viewport whose address it was given.
    testkit::FakeViewport vp;
    std::unique_ptr<FileDropWidget> widget;
    std::unique_ptr<DropTargetWin32> target;
    std::shared_ptr<DataObject> files;
};

constexpr std::uint32_t kCopy = 1, kMove = 2, kLink = 4;

} // namespace

TEST_F(DropTargetTest, DropDeliversFileUrlsAndTheNarrowedEffect)
{
    // Ctrl narrows the offer 1 | 2 to 1 and Shift narrows it to 2; without a key both bits come
    // back. The point is 60 - 50 = 10 across and 30 - 20 = 10 down.
    EXPECT_EQ(target->dragEnter(files, DragKeyCtrl, 60, 30, kCopy | kMove), kCopy);
    EXPECT_EQ(widget->position, GuiVec2(10, 10));
    EXPECT_EQ(target->dragOver(DragKeyShift, 70, 30, kCopy | kMove), kMove);
    EXPECT_EQ(target->drop(files, 0, 70, 40, kCopy | kMove), kCopy | kMove);
    EXPECT_EQ(widget->files, (std::vector<text::FastString>{"file:///a/b.png", "file:///c.jpg"}));
    // After the drop the widget under the drag gets its leave.
    EXPECT_EQ(widget->log, (std::vector<std::string>{"enter", "over", "drop", "leave"}));
    // The target holds the data no longer.
    EXPECT_EQ(files.use_count(), 1);
}

TEST_F(DropTargetTest, LinkRequestWithoutLinkOfferIsRefused)
{
    // Ctrl with Shift asks for a link, bit 4, which the offer 3 lacks, so nothing remains. The
    // next call offers 4 itself and gets it, although the drag entered with 3.
    EXPECT_EQ(target->dragEnter(files, DragKeyCtrl | DragKeyShift, 60, 30, kCopy | kMove), 0u);
    EXPECT_EQ(target->dragOver(DragKeyAlt, 60, 30, kLink), kLink);
    target->dragLeave();
    EXPECT_EQ(widget->log.back(), "leave");
    EXPECT_EQ(files.use_count(), 1);
}

TEST_F(DropTargetTest, OutsideAnyTakerTheDropDoesNothing)
{
    // Below the widget: the root takes nothing.
    EXPECT_EQ(target->dragEnter(files, 0, 60, 520, kCopy), 0u);
    EXPECT_EQ(target->drop(files, 0, 60, 520, kCopy), 0u);
    EXPECT_TRUE(widget->files.empty());
}

TEST_F(DropTargetTest, TheTargetHoldsAUseOfOleWhileItLives)
{
    // Compared as a difference, because others in the process may hold uses too.
    const std::uint32_t before = x11::oleUseCount();
    target.reset();
    EXPECT_EQ(x11::oleUseCount(), before - 1);
}
