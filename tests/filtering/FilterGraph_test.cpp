/*
 * Checks a graph of connected filters: how it is wired, how a requested filter is evaluated, and
 * what happens when something is missing. Evaluation starts at the requested filter and works back
 * through its bindings to the numbered inputs, so filters that aren't upstream never run. The test
 * filters make this visible by counting their creations and invalidations and by shrinking their
 * output, which lets a result's size tell the path it took. Wiring mistakes and missing inputs
 * give an assertion and an empty result instead of an exception.
 */
#include "filtering/FilterGraph.h"

#include "GraphTestFilters.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

using namespace oru;
using namespace oru::filtering;
using namespace oru::filtering::test;
using imaging::ImagePyramid;

namespace {

math::Vec2i sizeOf(const ImagePyramid::Ptr& p)
{
    return p->getLevel(0)->size();
}

// Connecting a filter is also what puts it into the graph, so no separate step adds one. Tests
// reach a and b directly to set their options and read their counters.
struct Chain
{
    // input 0 -> a -> b.src, input 1 -> b.mask
    FilterReference a = makeGraphFilter();
    FilterReference b = makeGraphFilter({"src", "mask"});
    FilterGraph graph;
    Chain()
    {
        graph.connectToInput(a, "src", 0);
        graph.connectFilters(b, "src", a);
        graph.connectToInput(b, "mask", 1);
        graph.setOutputFilter(b);
    }
};

} // namespace

TEST(FilterGraph, EvaluatesUpstreamFirstAndCachesNothing)
{
    Chain c;
    graphFilter(c.a)->shrink = 2;
    graphFilter(c.b)->shrink = 1;
    auto in0 = makeInput({100, 80}), in1 = makeInput({10, 10});
    auto r1 = c.graph.evaluate(c.b, {in0, in1});
    ASSERT_TRUE(r1);
    // Each filter takes its shrink off both sides: 100 x 80 becomes 98 x 78 after a and 97 x 77
    // after b.
    EXPECT_EQ(sizeOf(r1), math::Vec2i(97, 77));
    auto r2 = c.graph.evaluate(c.b, {in0, in1});
    // r1 is still held, so a different address proves a newly made result. Both creation counts
    // reach 2 because evaluate keeps nothing between calls.
    EXPECT_NE(r1.get(), r2.get());
    EXPECT_EQ(graphFilter(c.a)->created, 2);
    EXPECT_EQ(graphFilter(c.b)->created, 2);
    // The inner filter alone
    EXPECT_EQ(sizeOf(c.graph.evaluate(c.a, {in0})), math::Vec2i(98, 78));
}

TEST(FilterGraph, UnknownSourceNameChangesNothing)
{
    oru::test::AssertionRecorder asserts;
    FilterGraph graph;
    auto a = makeGraphFilter();
    int changed = 0;
    graph.graphChanged.connect(util::Function0<void>([&] { ++changed; }));
    // The name is checked before anything is stored, so a failed call neither adds the filter nor
    // sends graphChanged.
    graph.connectToInput(a, "nope", 0);
    EXPECT_TRUE(asserts.saw("sourceindex != size_t(-1)"));
    EXPECT_FALSE(graph.containsFilter(a));
    EXPECT_EQ(changed, 0);

    graph.connectToInput(a, "src", 0);
    EXPECT_EQ(changed, 1);
    asserts.clear();
    // Removing a filter the graph doesn't hold is reported but sends no change signal.
    graph.removeFilter(makeGraphFilter());
    EXPECT_TRUE(asserts.saw("_filterEnabled.find(filter) != _filterEnabled.end()"));
    EXPECT_EQ(changed, 1);
}

TEST(FilterGraph, RebindingASourceKeepsTheLastBinding)
{
    Chain c;
    // A source holds one binding, so this replaces the link from a. Output size follows the first
    // source, which is now input 1 at 30 x 20.
    c.graph.connectToInput(c.b, "src", 1);
    auto r = c.graph.evaluate(c.b, {makeInput({100, 80}), makeInput({30, 20})});
    ASSERT_TRUE(r);
    EXPECT_EQ(sizeOf(r), math::Vec2i(30, 20));
    EXPECT_EQ(graphFilter(c.a)->created, 0); // no longer upstream
}

TEST(FilterGraph, DisabledFilterPassesItsFirstSourceThrough)
{
    oru::test::AssertionRecorder asserts;
    Chain c;
    auto in0 = makeInput({100, 80}), in1 = makeInput({10, 10});
    c.graph.setFilterEnabled(c.b, false);
    auto r = c.graph.evaluate(c.b, {in0, in1});
    ASSERT_TRUE(r);
    EXPECT_EQ(sizeOf(r), math::Vec2i(100, 80)); // a's result, not b's
    EXPECT_EQ(asserts.count(), 0u);

    // a disabled input filter: exactly the input pyramid
    c.graph.setFilterEnabled(c.a, false);
    c.graph.setFilterEnabled(c.b, true);
    graphFilter(c.b)->shrink = 0;
    EXPECT_EQ(c.graph.evaluate(c.a, {in0}).get(), in0.get());

    // a size mismatch is reported, the source still stands in
    graphFilter(c.a)->shrink = 3;
    // With a shrink of 3 the filter would give 97 x 77, which doesn't match the 100 x 80 source
    // standing in for it. That costs one assertion, but the input still passes through.
    EXPECT_EQ(c.graph.evaluate(c.a, {in0}).get(), in0.get());
    EXPECT_EQ(asserts.count(), 1u);

    // connecting enables again
    c.graph.connectToInput(c.a, "src", 0);
    EXPECT_TRUE(c.graph.isFilterEnabled(c.a));
    EXPECT_EQ(sizeOf(c.graph.evaluate(c.a, {in0})), math::Vec2i(97, 77));
}

TEST(FilterGraph, MissingInputLeavesTheFilterAndItsConsumersWithoutResult)
{
    oru::test::AssertionRecorder asserts;
    Chain c;
    // Input 1 isn't supplied, so mask stays empty. One assertion comes from the failed input
    // lookup and another from b finding a required source empty.
    EXPECT_FALSE(c.graph.evaluate(c.b, {makeInput({100, 80})}));
    EXPECT_TRUE(asserts.saw("inputImages.find(itf->second.sourceIndex) != inputImages.end()"));
    EXPECT_TRUE(asserts.saw("sources[i]"));

    // A source the filter declares optional does not stop it.
    asserts.clear();
    // The index is the source's position in the filter's own list, so 1 means mask.
    graphFilter(c.b)->optionalSources = {1};
    auto r = c.graph.evaluate(c.b, {makeInput({100, 80})});
    ASSERT_TRUE(r);
    EXPECT_EQ(sizeOf(r), math::Vec2i(100, 80));

    // Input a is missing: a gets nothing, so b's first source is empty too.
    asserts.clear();
    EXPECT_FALSE(c.graph.evaluate(c.b, FilterGraph::PyramidList()));
    EXPECT_TRUE(asserts.saw("img"));
}

TEST(FilterGraph, RemoveFilterDropsItsBindings)
{
    oru::test::AssertionRecorder asserts;
    Chain c;
    c.graph.removeFilter(c.a);
    EXPECT_FALSE(c.graph.containsFilter(c.a));
    // The binding of b to the removed filter is gone as well, leaving src empty. It has to be
    // optional for b to run at all.
    graphFilter(c.b)->optionalSources = {0};
    auto r = c.graph.evaluate(c.b, {makeInput({100, 80}), makeInput({10, 10})});
    ASSERT_TRUE(r);
    EXPECT_EQ(sizeOf(r), math::Vec2i(64, 64)); // b now sees no first source
    EXPECT_EQ(graphFilter(c.a)->created, 0);
    // Removing another filter leaves the choice of output filter alone.
    EXPECT_EQ(c.graph.outputFilter().get(), c.b.get());
}

TEST(FilterGraph, InvalidatesEachConsumerOnce)
{
    Chain c;
    auto lone = makeGraphFilter();
    c.graph.setFilterEnabled(lone, true); // in the graph, but consumes nothing
    c.graph.invalidateFilters();
    EXPECT_EQ(graphFilter(c.a)->invalidations, 1);
    // b has two bound sources but must be invalidated once, not once per binding.
    EXPECT_EQ(graphFilter(c.b)->invalidations, 1);
    EXPECT_EQ(graphFilter(lone)->invalidations, 0);
}

TEST(FilterGraph, CycleIsReportedInsteadOfRecursing)
{
    oru::test::AssertionRecorder asserts;
    FilterGraph graph;
    auto a = makeGraphFilter(), b = makeGraphFilter();
    graph.connectFilters(a, "src", b);
    graph.connectFilters(b, "src", a);
    // Each filter waits for the other, so there is no result, whatever input is supplied.
    EXPECT_FALSE(graph.evaluate(a, {makeInput({8, 8})}));
    EXPECT_GT(asserts.count(), 0u);
}

TEST(FilterGraph, ImagePlanesKeepResultsAndRecomputeOnChange)
{
    oru::test::AssertionRecorder asserts;
    Chain c;
    c.graph.addImagePlane(0);
    auto in0 = makeInput({50, 40});
    c.graph.setInputImage(0, in0, 0);
    // Input 1 is needed too, since b doesn't declare mask optional. The arguments are input index,
    // pyramid and plane.
    c.graph.setInputImage(1, makeInput({5, 5}), 0);
    EXPECT_TRUE(asserts.saw("false")); // image planes are not meant for use
    auto r = c.graph.resultImage(c.b, 0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->size(), math::Vec2i(50, 40));
    // Unlike evaluate, a plane hands back the same image until an input changes.
    EXPECT_EQ(c.graph.resultImage(c.b, 0).get(), r.get()); // cached

    const int before = graphFilter(c.a)->created;
    // Setting the identical pyramid again doesn't count as a change, so a isn't run again.
    c.graph.setInputImage(0, in0, 0); // same pyramid: nothing recomputed
    EXPECT_EQ(graphFilter(c.a)->created, before);
    c.graph.setInputImage(0, makeInput({20, 10}), 0);
    EXPECT_EQ(c.graph.resultImage(c.b, 0)->size(), math::Vec2i(20, 10));

    asserts.clear();
    // Plane 7 was never added: the request is reported and gives an empty image.
    EXPECT_FALSE(c.graph.resultImage(c.b, 7));
    EXPECT_TRUE(asserts.saw("plane != _imagePlanes.end()"));
}
