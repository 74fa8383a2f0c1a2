/*
 * Checks that progress added to a child reaches its parent times the child's weight, also from
 * several threads, and that the root passes each new total to its callback, clamped to 1.
 */
#include "filtermodule/DistributableProgress.h"

#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace oru;
using oru::plugin_common::DistributableProgress;

namespace {

struct Reports
{
    std::vector<double> values;
    // The callback holds this, so the Reports must outlive the last report.
    DistributableProgress::Ptr root()
    {
        return DistributableProgress::create([this](const double& v) { values.push_back(v); });
    }
};

TEST(DistributableProgress, WeightedChildrenFlowUpToTheRoot)
{
    Reports r;
    auto root = r.root();
    root->addProgress(0.05);
    root->addProgress(0.05);
    EXPECT_EQ(r.values, (std::vector<double>{0.05, 0.1}));

    auto reader = DistributableProgress::createChild(root, 0.85);
    // 0.1 + 0.85 * 0.5 = 0.525.
    reader->addProgress(0.5);
    EXPECT_DOUBLE_EQ(r.values.back(), 0.525);

    auto step = DistributableProgress::createChild(root, 0.2);
    step->addProgress(0.4);
    const double before = root->progress();
    // Setting adds only what is missing: from 0.4 to 1 is 0.6, times 0.2 gives 0.12.
    step->setProgress(1.0);
    EXPECT_DOUBLE_EQ(root->progress() - before, 0.12);
    EXPECT_DOUBLE_EQ(step->progress(), 1.0);
}

TEST(DistributableProgress, OvershootIsClampedAndReportedBeyondTheMargin)
{
    test::AssertionRecorder asserts;
    Reports r;
    auto root = r.root();
    root->addProgress(1.05);
    EXPECT_EQ(r.values.back(), 1.0);
    EXPECT_DOUBLE_EQ(root->progress(), 1.05);
    EXPECT_EQ(asserts.count(), 0u);
    // The total becomes 1.2, past the margin of 1.1; 1.05 was clamped without an assertion.
    root->addProgress(0.15);
    EXPECT_EQ(r.values.back(), 1.0);
    EXPECT_TRUE(asserts.saw("(-0.1 < abs) && (abs < 1.1)"));
}

TEST(DistributableProgress, ChildrenOnSeveralThreadsAddUp)
{
    auto root = DistributableProgress::create([](const double&) {});
    std::vector<std::thread> threads;
    // 4 threads * 100 steps * 0.01 * 0.25 = 1; an update lost between threads would leave less.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([root] {
            auto child = DistributableProgress::createChild(root, 0.25);
            for (int i = 0; i < 100; ++i)
                child->addProgress(0.01);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_NEAR(root->progress(), 1.0, 1e-9);
}

} // namespace
