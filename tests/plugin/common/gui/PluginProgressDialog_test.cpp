/*
 * Tests the progress dialog in its two forms: a cover laid over a parent window's viewport, and a
 * borderless window of its own when there is no parent. The dialog takes percentages and texts and
 * passes them to a progress bar widget that works with fractions from 0 to 1. exec blocks the GUI
 * thread until finish runs there, so the tests post finish from a second thread. finish returns 1
 * for the call that ends the running state and 0 afterwards.
 */
#include "plugin/common/gui/PluginProgressDialog.h"

#include "gui/Label.h"
#include "gui/testkit/FakeGuiApplication.h"
#include "gui/testkit/FakeStyle.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/RecordingCanvas.h"
#include "guiext/GuiBlockingPerformer.h"
#include "plugin/common/gui/ProgressBarWidget.h"
#include "thread/ThreadPool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace oru::plugin_common {
namespace {

using gui::testkit::FakeWindow;

// Member order matters: the fake application is built first and destroyed last, and the parent
// window goes before the style whose address its viewport was given.
struct ProgressDialogTest : ::testing::Test
{
    ProgressDialogTest()
    {
        parent.setSize(math::Vec2i(1000, 800), false);
        parent.viewport();
        parent.fakeViewport()->setStyle(&style);
    }

    std::vector<std::string> drawnParts(ProgressBarWidget* w)
    {
        gui::testkit::RecordingCanvas canvas;
        // Cleared first so that the result holds the parts of this one paint. The style does the
        // recording; the canvas is merely needed to paint on.
        style.drawn.clear();
        w->paint(canvas);
        return style.drawn;
    }

    gui::testkit::ScopedFakeGuiApplication app;
    gui::testkit::FakeStyle style;
    FakeWindow parent;
};

TEST_F(ProgressDialogTest, OverlayPanelAndLineFollowTheWindowWidth)
{
    PluginProgressDialog dialog(&parent);
    ProgressBarWidget* w = dialog.progressWidget();
    EXPECT_EQ(dialog.ownWindow(), nullptr);
    EXPECT_EQ(w->parent(), parent.fakeViewport()->root());
    EXPECT_FALSE(w->visible());
    EXPECT_EQ(w->size(), gui::GuiVec2(1000, 800));
    dialog.setProgress(50);
    // Panel 400 wide at x 300 and 41 high at y 380; the line 362 long from x 315, 181 filled.
    EXPECT_EQ(drawnParts(w), (std::vector<std::string>{
                                 "drawPart ProgressBackground normal 300,380,700,421",
                                 "drawPart ProgressBarLine normal 315,404,496,407",
                                 "drawPart ZuSlider normal 496,404,677,407",
                             }));
}

TEST_F(ProgressDialogTest, FinishBeforeExecAnswersTheInitialRunningStateOnce)
{
    PluginProgressDialog dialog(&parent);
    // The dialog counts as running from construction, so the first finish reports 1 even though
    // exec was never entered.
    EXPECT_EQ(dialog.finish(), 1);
    EXPECT_EQ(dialog.finish(), 0);
}

TEST_F(ProgressDialogTest, ExecWaitsUntilAFinishPostedToTheGuiThreadRuns)
{
    PluginProgressDialog dialog(&parent);
    dialog.setProgressAndText(30, "Saving image");
    bool shownDuringExec = false;
    std::vector<std::int32_t> keysReachingTheEditor;
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // The callback runs on the GUI thread while that thread is inside exec. The locals it
        // writes are therefore read after exec has returned, without a lock.
        gui::application()->callOnMainThread([&] {
            shownDuringExec = dialog.progressWidget()->visible();
            // The cover keeps the keyboard: nothing reaches the editor.
            parent.fakeViewport()->keyDown('P');
            keysReachingTheEditor = parent.fakeViewport()->unhandledKeys;
            EXPECT_EQ(dialog.finish(), 1);
        });
    });
    dialog.exec();
    worker.join();
    EXPECT_TRUE(shownDuringExec);
    EXPECT_TRUE(keysReachingTheEditor.empty());
    ProgressBarWidget* w = dialog.progressWidget();
    EXPECT_FALSE(w->visible());
    // Leaving exec also resets the widget, so neither the 30 percent nor the text set before
    // carries over into a later run.
    EXPECT_EQ(w->progress(), 0.0);
    EXPECT_TRUE(w->text().empty());
    EXPECT_EQ(dialog.finish(), 0);
}

TEST_F(ProgressDialogTest, TextAndDots)
{
    PluginProgressDialog dialog(&parent);
    ProgressBarWidget* w = dialog.progressWidget();
    w->setText("Loading image");
    EXPECT_EQ(w->dots().toStdString(), ".");
    EXPECT_EQ(w->dotsLabel()->caption().toStdString(), ".");
    w->setDots(2);
    // The number of dots is the step modulo 3, plus one: step 2 gives three dots, and step 4 gives
    // 4 % 3 + 1 = 2.
    EXPECT_EQ(w->dots().toStdString(), "...");
    w->setDots(4);
    EXPECT_EQ(w->dots().toStdString(), "..");
    // The same text changes nothing; a new one restarts the dots.
    w->setText("Loading image");
    EXPECT_EQ(w->dots().toStdString(), "..");
    w->setText("Saving image");
    EXPECT_EQ(w->dots().toStdString(), ".");
    // Once complete the dots stay.
    w->setDots(2);
    w->setProgress(1.0);
    w->setText("Done");
    EXPECT_EQ(w->dots().toStdString(), "...");
    EXPECT_EQ(w->textLabel()->caption().toStdString(), "Done");
}

TEST_F(ProgressDialogTest, SameProgressDoesNotRepaint)
{
    PluginProgressDialog dialog(&parent);
    ProgressBarWidget* w = dialog.progressWidget();
    w->show();
    w->setProgress(0.25);
    // Showing the widget and the first change may already have asked for repaints, so the record
    // is emptied before the call that matters.
    parent.fakeViewport()->repaints.clear();
    w->setProgress(0.25);
    EXPECT_TRUE(parent.fakeViewport()->repaints.empty());
    w->setProgress(0.5);
    EXPECT_FALSE(parent.fakeViewport()->repaints.empty());
}

TEST_F(ProgressDialogTest, TitleAndFlagsChangeNothingVisible)
{
    PluginProgressDialog dialog(&parent);
    dialog.setText("Saving");
    // With a parent there is no title bar to fill, and the title must not replace the text shown
    // on the panel.
    dialog.setTitle("Other");
    dialog.setIndeterminate(1);
    dialog.setReservedFlagA(false);
    dialog.setReservedFlagB(true);
    EXPECT_EQ(dialog.progressWidget()->text().toStdString(), "Saving");
    EXPECT_EQ(dialog.progressWidget()->progress(), 0.0);
}

TEST_F(ProgressDialogTest, WithoutParentItOpensABorderlessWindowWhoseTitleFollowsTheText)
{
    PluginProgressDialog dialog(nullptr);
    FakeWindow* own = app->lastWindow();
    ASSERT_TRUE(own);
    EXPECT_EQ(dialog.ownWindow(), own);
    EXPECT_EQ(own->flags, 0x100);
    EXPECT_EQ(own->size(), math::Vec2i(400, 41));
    // The window itself has the panel's size, 400 by 41, so the panel fills its whole width
    // instead of 400 out of 1000 as in the cover.
    EXPECT_EQ(dialog.progressWidget()->panelWidthFraction(), 1.0);
    dialog.setText("Loading image");
    dialog.setProgressAndText(10, "Reading metadata");
    // The title takes the latest text, whether it came through setText or together with a progress
    // value.
    EXPECT_EQ(own->title().toStdString(), "Reading metadata");

    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gui::application()->callOnMainThread([&] { dialog.finish(); });
    });
    dialog.exec();
    worker.join();
    // A single entry shows that the window was run modally and ended exactly once.
    EXPECT_EQ(own->modalResults, std::vector<int>{7});
}

TEST_F(ProgressDialogTest, ThePerformerRunsAJobBehindTheOverlay)
{
    bool sawOverlay = false;
    guiext::GuiBlockingPerformer performer(&parent, thread::defaultThreadPool(), [](gui::Window* w) {
        // The cast fixes the lambda's return type to the interface pointer that the performer
        // works with.
        return static_cast<guiext::IProgressDialog*>(new PluginProgressDialog(w));
    });
    performer.perform(
        0.0,
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            // Widgets may be looked at on the GUI thread only, so the job hands the search over.
            // Waiting for it keeps the job alive until the flag is written, and so the flag is set
            // before perform returns.
            gui::application()->callOnMainThreadAndWait([&] {
                for (gui::Widget* c : parent.fakeViewport()->root()->children())
                    if (dynamic_cast<ProgressBarWidget*>(c) && c->visible())
                        sawOverlay = true;
            });
        },
        "Saving image", "");
    EXPECT_TRUE(sawOverlay);
}

} // namespace
} // namespace oru::plugin_common
