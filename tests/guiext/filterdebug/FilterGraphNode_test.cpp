/*
 * Checks the box that shows one image source in the filter graph: its label, size, job summary and
 * painting. Nodes are built from fake sources and proxies, jobs are handed in as references that
 * do not keep them alive, and a recording canvas lists the fills. Tests therefore decide whether a
 * job counts as live or gone by holding or dropping its pointer.
 */
#include "guiext/filterdebug/FilterGraphNode.h"

#include "FakeSources.h"

#include "gui/testkit/RecordingCanvas.h"

#include <gtest/gtest.h>

// A filter's source class as the filters name theirs: "<Filter>::ImageSource" in the filtering
// namespace.
namespace oru::filtering {
struct TestBlurFilter
{
    class ImageSource : public imaging::ImageSource
    {
    public:
        ImageSource() : imaging::ImageSource(math::Vec2i(10, 10), imaging::PfRGBA8) {}
        imaging::TileLayout tileLayout() const override
        {
            return imaging::TileLayout(math::Vec2i(10, 10), math::Vec2i(8, 8), math::Vec2i(0, 0),
                                       math::Vec2i(10, 10));
        }
    };
};
} // namespace oru::filtering

namespace oru::guiext {
namespace {

using test::FakeSource;
using test::FakeSourceJob;

TEST(FilterGraphNode, ShortClassNameDropsTheFilteringNamespaceAndTheSourceSuffix)
{
    filtering::TestBlurFilter::ImageSource blur;
    EXPECT_EQ(FilterGraphNode::shortClassName(blur), "TestBlurFilter");
    // This name has neither the filtering namespace nor the ImageSource suffix, so it comes back
    // whole.
    const auto fake = FakeSource::create();
    EXPECT_EQ(FilterGraphNode::shortClassName(*fake), "oru::guiext::test::FakeSource");
}

TEST(FilterGraphNode, AProxyChainNamesEveryClassAndTheInnermostFormat)
{
    const auto inner = FakeSource::create(math::Vec2i(300, 200), math::Vec2i(128, 64));
    const auto chain = test::makeProxy(test::makeProxy(inner));
    const FilterGraphNode::Ptr node = FilterGraphNode::create(chain);
    // Sizes in the label come from the outermost layout, while the pixel format comes from the
    // innermost source.
    const imaging::TileLayout outer = chain->tileLayout();
    const std::string expected =
        "oru::imaging::ImageProxy\noru::imaging::ImageProxy\noru::guiext::test::FakeSource\nIS: " +
        std::to_string(outer.imageSize.x) + "x" + std::to_string(outer.imageSize.y) +
        "\nTS: " + std::to_string(outer.tileSize.x) + "x" + std::to_string(outer.tileSize.y) + " " +
        imaging::pixelFormatToString(imaging::PfRGBA8).c_str();
    EXPECT_EQ(std::string(node->label().c_str()), expected);
    // Ties the expected text to a known size: the proxies pass 300x200 through unchanged.
    EXPECT_EQ(outer.imageSize, math::Vec2i(300, 200));
}

TEST(FilterGraphNode, WithoutAStyleTheBoxIsFortyByTwenty)
{
    const FilterGraphNode::Ptr node = FilterGraphNode::create(FakeSource::create());
    EXPECT_EQ(node->sizeHint(), gui::GuiVec2(40, 20));
    EXPECT_EQ(node->size(), gui::GuiVec2(40, 20));
}

TEST(FilterGraphNode, JobsFallIntoTheirBarCategories)
{
    const auto source = FakeSource::create();
    const FilterGraphNode::Ptr node = FilterGraphNode::create(source);
    struct Case
    {
        std::int32_t kind, state;
        int category;
    };
    // Kind and state pick the category: kind 2 goes to GL and 3 to the pool, state 2 means
    // dispatched, and 3 or 5 finished. So {3, 1} waits for the pool, and {2, 5} is finished
    // although its kind is GL.
    const Case cases[] = {
        {0, 0, FilterGraphNode::JobUnscheduled},    {2, 0, FilterGraphNode::JobGLWaiting},
        {3, 1, FilterGraphNode::JobPoolWaiting},    {2, 2, FilterGraphNode::JobGLDispatched},
        {3, 2, FilterGraphNode::JobPoolDispatched}, {1, 2, FilterGraphNode::JobInline},
        {2, 5, FilterGraphNode::JobFinished},       {0, 3, FilterGraphNode::JobFinished},
    };
    // Holds the jobs until the summary; a job freed earlier would be counted as gone.
    std::vector<thread::DependentJobPtr> alive;
    for (const Case& c : cases) {
        auto* job = new FakeSourceJob(source);
        job->setExecutionMode(c.kind);
        job->setStatus(c.state);
        job->memory = 3u << 20;
        alive.emplace_back(job);
        node->addJob(FilterGraphNode::JobRef(alive.back()));
    }
    {
        // Freed at the closing brace, before the summary, so it counts as gone and adds no memory.
        thread::DependentJobPtr gone(new FakeSourceJob(source));
        node->addJob(FilterGraphNode::JobRef(gone));
    }
    const FilterGraphNode::JobSummary s = node->summarizeJobs();
    ASSERT_TRUE(s.valid);
    // The 2 is the finished count, since two cases end there; the last 1 is the gone job.
    const std::array<std::uint64_t, 8> expected{1, 1, 1, 1, 1, 1, 2, 1};
    EXPECT_EQ(s.counts, expected);
    // Eight live jobs of 3 MiB each make 24 MiB.
    EXPECT_EQ(s.resultMemory, std::uint64_t(8) * (3u << 20));

    node->clearJobs();
    EXPECT_TRUE(node->jobs().empty());
}

TEST(FilterGraphNode, ABoxWithoutJobsHasAPaleBackgroundAndNoBar)
{
    const FilterGraphNode::Ptr node = FilterGraphNode::create(FakeSource::create());
    gui::testkit::RecordingCanvas canvas;
    node->paint(canvas);
    const std::vector<std::string> fills = canvas.opsStartingWith("fillRect");
    // The background is filled first, so the front entry is its call.
    ASSERT_FALSE(fills.empty());
    EXPECT_NE(fills.front().find(gui::testkit::RecordingCanvas::colorText(gui::ColorRGBAf(1, 1, 1, 0.25f))),
              std::string::npos)
        << fills.front();
    // Background, two lamps and four tiles (64 x 48 in 32 x 32 tiles), nothing of a job bar.
    EXPECT_EQ(fills.size(), 1u + 2u + 4u);
}

TEST(FilterGraphNode, GoneJobsShowTheirCountOnBothSidesOfTheSlash)
{
    const auto source = FakeSource::create();
    const FilterGraphNode::Ptr node = FilterGraphNode::create(source);
    for (int i = 0; i < 3; ++i) {
        // Each job dies at the end of its pass, so all three references are gone by the summary.
        thread::DependentJobPtr job(new FakeSourceJob(source));
        node->addJob(FilterGraphNode::JobRef(job));
    }
    const FilterGraphNode::JobSummary s = node->summarizeJobs();
    EXPECT_EQ(s.counts[FilterGraphNode::JobGone], 3u);
    EXPECT_EQ(s.resultMemory, 0u);
    gui::testkit::RecordingCanvas canvas;
    node->resize(200, 60);
    // One category alone has jobs, yet eight segments are drawn, because an empty category still
    // takes its pixel.
    node->paint(canvas);
    // Background, eight bar segments of at least 1 px, two lamps, four tiles.
    EXPECT_EQ(canvas.opsStartingWith("fillRect").size(), 1u + 8u + 2u + 4u);
}

} // namespace
} // namespace oru::guiext
