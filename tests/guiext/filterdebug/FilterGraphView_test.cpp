#include "guiext/filterdebug/FilterGraphView.h"

#include "FakeSources.h"

#include "gui/testkit/FakeViewport.h"

#include <gtest/gtest.h>

namespace oru::guiext {
namespace {

using gui::GuiRect;
using gui::GuiVec2;
using test::FakeSource;
using test::FakeSourceJob;

class FilterGraphViewTest : public ::testing::Test
{
protected:
    void SetUp() override { vp.root()->addChild(&pane); }
    void TearDown() override { vp.root()->removeChild(&pane); }

    GuiRect geometryOf(const util::SharedPtr<imaging::ImageSource>& s) const
    {
        return pane.nodeOf(s.get())->geometry();
    }

    gui::testkit::FakeViewport vp{GuiVec2(1000, 800)};
    FilterGraphViewPane pane;
};

TEST_F(FilterGraphViewTest, OneSourceIsOneBoxAtTheOrigin)
{
    const auto s = FakeSource::create();
    pane.setRootSource(s);
    ASSERT_EQ(pane.nodes().size(), 1u);
    EXPECT_EQ(geometryOf(s), GuiRect(GuiVec2(0, 0), GuiVec2(40, 20)));
    EXPECT_EQ(pane.sizeHint(), GuiVec2(40, 20));
    EXPECT_EQ(pane.size(), GuiVec2(40, 20));
}

TEST_F(FilterGraphViewTest, AProxyChainIsOneBoxWithTheInnermostSourcesInputs)
{
    const auto input = FakeSource::create();
    const auto inner = FakeSource::create();
    inner->inputs.push_back(input);
    const auto middle = test::makeProxy(inner);
    const auto outer = test::makeProxy(middle);
    pane.setRootSource(outer);

    ASSERT_EQ(pane.nodes().size(), 2u);
    const FilterGraphNode::Ptr box = pane.nodeOf(outer.get());
    EXPECT_EQ(pane.nodeOf(middle.get()), box);
    EXPECT_EQ(pane.nodeOf(inner.get()), box);
    EXPECT_EQ(box->source(), outer);
    ASSERT_EQ(box->inputs().size(), 1u);
    EXPECT_EQ(*box->inputs().begin(), pane.nodeOf(input.get()));
    EXPECT_EQ(pane.nodeOf(input.get())->level(), 1u);
}

TEST_F(FilterGraphViewTest, LevelsAreTheLongestPathFromTheRoot)
{
    // root reads a and d; a reads b; b and d read c: c is reached at depth 2 and 3.
    const auto root = FakeSource::create(), a = FakeSource::create(), b = FakeSource::create(),
               c = FakeSource::create(), d = FakeSource::create();
    root->inputs = {a, d};
    a->inputs = {b};
    b->inputs = {c};
    d->inputs = {c};
    pane.setRootSource(root);
    ASSERT_EQ(pane.nodes().size(), 5u);
    EXPECT_EQ(pane.nodeOf(root.get())->level(), 0u);
    EXPECT_EQ(pane.nodeOf(a.get())->level(), 1u);
    EXPECT_EQ(pane.nodeOf(d.get())->level(), 1u);
    EXPECT_EQ(pane.nodeOf(b.get())->level(), 2u);
    EXPECT_EQ(pane.nodeOf(c.get())->level(), 3u);
    // One box for c, one edge per consumer.
    EXPECT_EQ(pane.nodeOf(c.get())->consumers().size(), 2u);
    // Layers are 60 px apart below the tallest box of the layer above.
    EXPECT_EQ(geometryOf(c).mins.y, 3 * (20 + 60));
}

TEST_F(FilterGraphViewTest, ALevelFoundLaterReachesTheInputsBelowIt)
{
    // A ladder of shared inputs, and a shortcut from the root to its last rung that is walked
    // first: the rung and the tail under it must still end at their longest paths.
    const int rungs = 12;
    std::vector<util::SharedPtr<FakeSource>> a, b;
    for (int i = 0; i < rungs; ++i) {
        a.push_back(FakeSource::create());
        b.push_back(FakeSource::create());
    }
    const auto root = FakeSource::create(), tail = FakeSource::create();
    root->inputs = {a.back(), a[0], b[0]};
    for (int i = 0; i + 1 < rungs; ++i) {
        a[i]->inputs = {a[i + 1], b[i + 1]};
        b[i]->inputs = {a[i + 1], b[i + 1]};
    }
    a.back()->inputs = {tail};
    pane.setRootSource(root);
    EXPECT_EQ(pane.nodes().size(), std::size_t(2 * rungs + 2));
    EXPECT_EQ(pane.nodeOf(a.back().get())->level(), std::uint64_t(rungs));
    EXPECT_EQ(pane.nodeOf(tail.get())->level(), std::uint64_t(rungs + 1));
    EXPECT_EQ(pane.nodeOf(a.back().get())->consumers().size(), 3u);
}

TEST_F(FilterGraphViewTest, EqualCostsPlaceTheEarlierBoxFirstAndOnTheRight)
{
    const auto root = FakeSource::create(), first = FakeSource::create(), second = FakeSource::create(),
               third = FakeSource::create();
    root->inputs = {first, second, third};
    pane.setRootSource(root);
    const GuiRect r = geometryOf(root), f = geometryOf(first), s = geometryOf(second), t = geometryOf(third);
    // All three cost the same at first: the earliest is placed, centred below the root. Then the
    // two free sides are as far from the root: the next goes right, the last to the nearer left.
    // Neighbours keep 20 px.
    EXPECT_EQ(f.mins.x, r.mins.x);
    EXPECT_EQ(s.mins.x, f.maxs.x + 20);
    EXPECT_EQ(t.maxs.x, f.mins.x - 20);
    for (const GuiRect& g : {f, s, t})
        EXPECT_EQ(g.mins.y, 20 + 60);
    // The drawing starts at the origin and the pane is as large as the boxes need.
    EXPECT_EQ(t.mins.x, 0);
    EXPECT_EQ(pane.sizeHint(), GuiVec2(s.maxs.x, 100));
}

TEST_F(FilterGraphViewTest, TheSameRootAgainKeepsTheBoxes)
{
    const auto root = FakeSource::create();
    root->inputs = {FakeSource::create()};
    pane.setRootSource(root);
    const std::vector<FilterGraphNode::Ptr> before = pane.nodes();
    pane.setRootSource(root);
    EXPECT_EQ(pane.nodes(), before);
    pane.setRootSource(FakeSource::create());
    EXPECT_EQ(pane.nodes().size(), 1u);
    EXPECT_EQ(pane.nodeOf(root.get()), FilterGraphNode::Ptr());
}

TEST_F(FilterGraphViewTest, JobsAreMarkedOnTheBoxesOfTheirSources)
{
    const auto root = FakeSource::create(), input = FakeSource::create(), stranger = FakeSource::create();
    root->inputs = {input};
    pane.setRootSource(root);
    thread::DependentJobPtr inputJob(new FakeSourceJob(input, true)); // a cache job names its target
    thread::DependentJobPtr rootJob(new FakeSourceJob(root));
    thread::DependentJobPtr strangerJob(new FakeSourceJob(stranger));
    rootJob->addDependency(inputJob);
    rootJob->addDependency(strangerJob);
    pane.markJobs(thread::JobSet{rootJob});
    EXPECT_EQ(pane.nodeOf(root.get())->jobs().size(), 1u);
    EXPECT_EQ(pane.nodeOf(input.get())->jobs().size(), 1u);
    // A new marking replaces the old one.
    pane.markJobs(thread::JobSet{inputJob});
    EXPECT_TRUE(pane.nodeOf(root.get())->jobs().empty());
    EXPECT_EQ(pane.nodeOf(input.get())->jobs().size(), 1u);
}

TEST_F(FilterGraphViewTest, RefreshRunsOnlyWhileShownAndHiddenPanesMarkNothing)
{
    const auto root = FakeSource::create();
    pane.setRootSource(root);
    EXPECT_FALSE(pane.isRefreshArmed());
    pane.hide();
    thread::DependentJobPtr job(new FakeSourceJob(root));
    const thread::JobSet jobs{job};
    root->jobsCreated().emit(&jobs);
    EXPECT_TRUE(pane.nodeOf(root.get())->jobs().empty());
    pane.show();
    EXPECT_TRUE(pane.isRefreshArmed());
    EXPECT_EQ(vp.advanceTime(0.05), 1);
    EXPECT_TRUE(pane.isRefreshArmed());
    pane.hide();
    EXPECT_FALSE(pane.isRefreshArmed());
    EXPECT_EQ(vp.advanceTime(0.2), 0);
}

TEST(FilterGraphViewDrag, DraggingPansTheGraph)
{
    gui::testkit::FakeViewport vp(GuiVec2(400, 300));
    FilterGraphView view;
    vp.root()->addChild(&view);
    view.resize(100, 100);
    const auto root = FakeSource::create();
    for (int i = 0; i < 8; ++i)
        root->inputs.push_back(FakeSource::create());
    view.pane().setRootSource(root);
    ASSERT_GT(view.pane().width(), 100.0);
    view.setScrollPosition(GuiVec2(50, 0));
    gui::MouseEvent start(GuiVec2(60, 50));
    start.secondPosition = GuiVec2(60, 50);
    EXPECT_TRUE(view.dragStart(start));
    gui::MouseEvent move(GuiVec2(40, 50));
    move.secondPosition = GuiVec2(60, 50);
    EXPECT_TRUE(view.dragMove(move));
    EXPECT_EQ(view.scrollPosition(), GuiVec2(70, 0));
    vp.root()->removeChild(&view);
}

} // namespace
} // namespace oru::guiext
