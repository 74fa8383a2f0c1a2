/*
 * Checks the debug window that lists image sources and shows the filter graph of the current one.
 * A source enters through a direct refresh or a tile-job signal; the refresh rebuilds the rows,
 * makes that source's row current and shows its graph. The rows hold sources weakly, so tests drop
 * their own pointers to see how gone sources are treated.
 */
#include "guiext/filterdebug/FilterDebugWindow.h"

#include "FakeSources.h"

#include "gui/ListCtrl.h"
#include "gui/testkit/FakeGuiApplication.h"
#include "gui/testkit/FakeViewport.h"
#include "guiext/filterdebug/FilterGraphView.h"
#include "thread/JobDispatcher.h"

#include <gtest/gtest.h>

#include <memory>

namespace oru::guiext {
namespace {

using test::FakeSource;
using SourcePtr = util::SharedPtr<imaging::ImageSource>;

class FilterDebugWindowTest : public ::testing::Test
{
protected:
    // The parent must exist before the window that is created on it; the members are declared in
    // the same order, so the window is destroyed first.
    void SetUp() override
    {
        // Tile-job notices hand their work to the GL list; this thread serves it.
        thread::defaultJobDispatcher()->adoptGLThread();
        parent = std::make_unique<gui::testkit::FakeWindow>();
        window = std::make_unique<FilterDebugWindow>(parent.get());
    }

    std::int64_t currentRow() { return window->sourceList().pane()->currentRow(); }
    SourcePtr graphRoot() { return window->graphView().pane().rootSource(); }
    // Emits the signal of a source that creates jobs. The job set is empty, since the source is
    // enough for a refresh; both are borrowed for the length of the emission.
    void notice(const SourcePtr& s)
    {
        const thread::JobSet none;
        imaging::ImageSource::tileJobsCreated().emit(imaging::ImageSource::JobsCreated{s.get(), &none});
    }

    gui::testkit::ScopedFakeGuiApplication app;
    std::unique_ptr<gui::testkit::FakeWindow> parent;
    std::unique_ptr<FilterDebugWindow> window;
};

TEST_F(FilterDebugWindowTest, IsAResizableChildWindowOfTheEditor)
{
    gui::testkit::FakeWindow* w = app->lastWindow();
    ASSERT_EQ(static_cast<gui::Window*>(w), window->window());
    EXPECT_EQ(w->flags, 159);
    EXPECT_EQ(w->parent, parent.get());
    EXPECT_EQ(w->minimumSize, math::Vec2i(100, 100));
}

TEST_F(FilterDebugWindowTest, RefreshingKeepsLiveRowsInOrderAndDropsGoneOnes)
{
    const SourcePtr a = FakeSource::create(math::Vec2i(640, 480));
    SourcePtr b = FakeSource::create();
    const SourcePtr c = FakeSource::create();
    window->refreshSourceList(a);
    window->refreshSourceList(b);
    EXPECT_EQ(window->listedSources(), (std::vector<SourcePtr>{a, b}));
    EXPECT_EQ(currentRow(), 1);
    EXPECT_EQ(graphRoot(), b);

    // The same source again: no new row, its row becomes current.
    window->refreshSourceList(a);
    EXPECT_EQ(window->listedSources(), (std::vector<SourcePtr>{a, b}));
    EXPECT_EQ(currentRow(), 0);
    EXPECT_EQ(graphRoot(), a);
    EXPECT_EQ(window->sourceList().items()[0].text, "640x480 oru::guiext::test::FakeSource");

    // The list never keeps a source alive; a gone one drops out at the next refresh.
    const util::WeakPtr<imaging::ImageSource> watch(b);
    // The graph went back to a before this, so the test holds b's last strong reference; expiry
    // shows that neither rows nor graph keep it.
    b.reset();
    EXPECT_TRUE(watch.expired());
    window->refreshSourceList(c);
    EXPECT_EQ(window->listedSources(), (std::vector<SourcePtr>{a, c}));
    EXPECT_EQ(window->sourceList().items().size(), 2u);
    EXPECT_EQ(currentRow(), 1);
}

TEST_F(FilterDebugWindowTest, SelectingARowShowsItsSourceUnlessItIsGone)
{
    const SourcePtr a = FakeSource::create();
    SourcePtr b = FakeSource::create();
    window->refreshSourceList(a);
    window->refreshSourceList(b);
    window->sourceList().pane()->setCurrentRow(0);
    EXPECT_EQ(graphRoot(), a);

    // Copied while b lives, because the handler is then called directly with the row of a source
    // that is gone.
    const gui::ListItem rowOfB = window->sourceList().items()[1];
    b.reset();
    window->onRowSelected(rowOfB);
    EXPECT_EQ(graphRoot(), a);
    EXPECT_EQ(window->sourceList().items().size(), 2u); // nothing rebuilt
}

TEST_F(FilterDebugWindowTest, ARefreshDoesNotReenterThroughTheSelectionItCauses)
{
    const SourcePtr a = FakeSource::create();
    const SourcePtr b = FakeSource::create();
    window->refreshSourceList(a);
    window->refreshSourceList(b);
    // Holding the box keeps its address from being reused, so equality later proves that it was
    // not rebuilt.
    const FilterGraphNode::Ptr box = window->graphView().pane().nodeOf(b.get());
    ASSERT_TRUE(box);
    // Rebuilding the rows selects row 0 (a) on the way; a nested refresh would show a's graph and
    // then build b's boxes anew.
    window->refreshSourceList(b);
    EXPECT_EQ(window->graphView().pane().nodeOf(b.get()), box);
    EXPECT_EQ(currentRow(), 1);
    EXPECT_EQ(window->listedSources(), (std::vector<SourcePtr>{a, b}));
}

TEST_F(FilterDebugWindowTest, TileJobNoticesRefreshOnlyWhileTheWindowShows)
{
    const SourcePtr a = FakeSource::create();
    gui::Widget* root = window->window()->viewport()->rootWidget();
    // A hidden root widget is enough to count as not showing; the window itself still exists.
    root->hide();
    notice(a);
    EXPECT_TRUE(window->listedSources().empty());
    root->show();
    notice(a);
    EXPECT_EQ(window->listedSources(), std::vector<SourcePtr>{a});
    EXPECT_EQ(graphRoot(), a);

    // Gone with the window: a notice reaches nothing.
    window.reset();
    // A connection left behind would call into the destroyed window here.
    notice(FakeSource::create());
}

} // namespace
} // namespace oru::guiext
