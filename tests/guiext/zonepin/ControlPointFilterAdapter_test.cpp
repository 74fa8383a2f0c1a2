/*
 * Runs a ControlPointSet on a real filtering::Filter through the adapter and checks both
 * directions. Values set on a point are read back from the filter under a shared lock, and a
 * handle removed directly on the filter must make its point leave the set and raise
 * controlPointRemoved. Point and filter are tied together by the handle that the point reports.
 */
#include "guiext/zonepin/ControlPointFilterAdapter.h"

#include "guiext/zonepin/ControlPointSet.h"
#include "math/Vec.h"

#include <gtest/gtest.h>

#include <string>

using namespace oru;
using namespace oru::guiext;
using text::FastString;

namespace {

class PointFilter : public filtering::Filter
{
public:
    PointFilter() : Filter(3, false)
    {
        const float lo[2] = {0, 0}, hi[2] = {1, 1}, center[2] = {0.5f, 0.5f}, diameter[1] = {0.2f};
        const float blo[1] = {-1}, bhi[1] = {1}, zero[1] = {0};
        addHandleParameter("center", 2, center, lo, hi);
        addHandleParameter("diameter", 1, diameter, lo, hi);
        addHandleParameter("brightness", 1, zero, blo, bhi);
    }
    // No image is rendered in this test, so an empty pointer is enough.
    imaging::Image::Ptr createImageSource(const ImageList&) override { return imaging::Image::Ptr(); }
};

TEST(ControlPointFilterAdapter, SetWorksOnTheFrameworkFilter)
{
    filtering::FilterReference ref = (new PointFilter)->sharedFromThis();
    ControlPointSet set(ControlPointFilterAdapter::create(ref));
    // Three parameters are declared but two are counted; the center is reached through setPosition
    // instead.
    EXPECT_EQ(set.parameters().size(), 2u);
    EXPECT_EQ(set.maxControlPoints(), 3);

    auto a = set.addControlPoint();
    ASSERT_TRUE(a);
    EXPECT_FLOAT_EQ(a->getParam(FastString("diameter")), 0.2f);
    a->setParam(FastString("brightness"), -0.5f);
    a->setPosition({0.25, 0.125});
    {
        // The block ends the shared lock before the filter is locked for writing further down.
        auto reader = ref->lockShared();
        const auto* v = reader->getHandleParameter(a->handle(), FastString("brightness"));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->values[0], -0.5f);
        EXPECT_EQ(reader->getHandleParameter(a->handle(), FastString("center"))->values[1], 0.125f);
    }

    // A handle removed by someone else takes its point out of the set.
    std::string removed;
    set.controlPointRemoved.connect([&](const ControlPointPtr& p) { removed += std::to_string(p->id()); });
    {
        auto writer = ref->lock();
        writer->removeHandle(a->handle());
    }
    EXPECT_EQ(removed, "1");
    EXPECT_EQ(set.numControlPoints(), 0);
}

} // namespace
