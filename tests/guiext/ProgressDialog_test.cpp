/*
 * Checks the progress dialog against a fake application that records the windows it creates. The
 * first two tests call the dialog directly and read its window, label and bar; the last lets a
 * blocking performer create the dialog while work runs on the pool.
 */
#include "guiext/ProgressDialog.h"

#include "gui/Label.h"
#include "gui/ProgressBar.h"
#include "gui/testkit/FakeGuiApplication.h"
#include "guiext/GuiBlockingPerformer.h"
#include "thread/ThreadPool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace oru;
using gui::testkit::FakeWindow;
using text::FastString;

namespace {

struct ProgressDialogTest : ::testing::Test
{
    gui::testkit::ScopedFakeGuiApplication app;
    FakeWindow parent;
};

TEST_F(ProgressDialogTest, BuildsATitleBarWindowWithMessageAndBar)
{
    guiext::ProgressDialog dialog(&parent, gui::WindowCaption);
    FakeWindow* window = app->lastWindow();
    ASSERT_EQ(window, dialog.window());
    // The caption flag reaches the window as 16; a dialog made without flags gets 159, as checked
    // at the end.
    EXPECT_EQ(window->flags, 16);
    EXPECT_EQ(window->parent, &parent);
    EXPECT_EQ(window->size(), math::Vec2i(300, 200));
    EXPECT_EQ(dialog.label()->size(), gui::GuiVec2(300, 50));
    EXPECT_EQ(dialog.progressBar()->size(), gui::GuiVec2(300, 100));
    EXPECT_EQ(dialog.progressBar()->maximum(), 100.0);
    // Empty until told otherwise.
    EXPECT_TRUE(dialog.label()->caption().empty());
    EXPECT_EQ(dialog.progressBar()->value(), 0.0);

    dialog.setProgressAndText(30, FastString("Writing"));
    EXPECT_EQ(dialog.progressBar()->value(), 30.0);
    EXPECT_EQ(dialog.label()->caption().toStdString(), "Writing");
    // None of these three calls may disturb the bar, which keeps its value of 30.
    dialog.setIndeterminate(1);
    dialog.setReservedFlagA(true);
    dialog.setReservedFlagB(false);
    EXPECT_EQ(dialog.progressBar()->value(), 30.0);
    dialog.setTitle(FastString("Saving"));
    // An empty title is passed on too and not skipped.
    dialog.setTitle(FastString());
    EXPECT_EQ(window->titles, (std::vector<std::string>{"Saving", ""}));

    guiext::ProgressDialog plain(nullptr);
    EXPECT_EQ(app->lastWindow()->flags, 159);
}

TEST_F(ProgressDialogTest, FinishBeforeExecMakesTheNextExecReturnAtOnce)
{
    guiext::ProgressDialog dialog(&parent, gui::WindowCaption);
    EXPECT_EQ(dialog.finish(), 0);
    dialog.exec();
    // The early finish is remembered, so exec does not wait; one modal result, 7, is recorded.
    EXPECT_EQ(app->lastWindow()->modalResults, std::vector<int>{7});
}

// Without a factory the performer falls back to this dialog and its window's modal loop keeps
// serving the worker's reports.
TEST_F(ProgressDialogTest, PerformerFallsBackToItAndItsModalLoopServesTheWorker)
{
    guiext::GuiBlockingPerformer performer(&parent, thread::defaultThreadPool(), {});
    performer.perform(
        0.0,
        [&] {
            // The delay gives the modal loop time to start, so the report tends to arrive while it
            // runs. Capturing by reference works because perform returns after the work is done.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            performer.setProgress(0.25);
        },
        FastString("Loading"), FastString("Texture"));
    ASSERT_FALSE(app->createdWindows.empty());
    EXPECT_EQ(parent.activations, 1);
    EXPECT_TRUE(performer.isFinished());
}

} // namespace
