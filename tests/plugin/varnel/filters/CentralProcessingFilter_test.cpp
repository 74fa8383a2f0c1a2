/*
 * Checks that the switching filter and both of its twins look the same from outside, and that the
 * GPU twin passes its settings on to the two filters it drives. A parameter set on the GPU twin
 * may go to the shader filter, the curve filter or both, and handles are mirrored in the shader
 * filter together with their count.
 */
#include "plugin/varnel/filters/CentralProcessingFilter.h"

#include <gtest/gtest.h>

#include "plugin/varnel/filters/CentralCpuFilter.h"
#include "plugin/varnel/filters/CentralProcessingFilterGPU.h"

namespace oru::varnel {
namespace {

using filtering::FilterReference;

float parameter(const FilterReference& ref, const char* name)
{
    return ref->lockShared()->parameterValues(name)[0];
}

TEST(CentralProcessingFilter, BothTwinsPresentOneInterface)
{
    // The switches are static state, so an earlier test could otherwise influence this one.
    filtering::GPUAutoSwitchFilter::resetSwitchesForTesting();
    FilterReference ref = (new CentralProcessingFilter(false))->sharedFromThis();
    auto* node = static_cast<CentralProcessingFilter*>(ref->unsafeGet());
    for (const FilterReference& f : {ref, node->cpuFilter(), node->gpuFilter()}) {
        auto locked = f->lockShared();
        ASSERT_EQ(locked->sourceCount(), 10u);
        ASSERT_EQ(locked->getParameterCount(), 63);
        for (int i = 0; i < 63; ++i)
            EXPECT_EQ(locked->getParameterName(i), centralParameterNames()[size_t(i)]);
        ASSERT_EQ(locked->getHandleParameterCount(), 11);
        for (int i = 0; i < 11; ++i)
            EXPECT_EQ(locked->getHandleParameterName(i), centralHandleParameterNames()[size_t(i)]);
        EXPECT_FALSE(locked->hasParameter("handleCount"));
        // The curve texture is internal to the GPU side and must not show up as a source.
        EXPECT_EQ(locked->sourceIndex("curveLookup"), filtering::FilterData::NoIndex);
        EXPECT_EQ(locked->maxHandleCount(), 99u);
    }
}

TEST(CentralProcessingFilter, GpuTwinDrivesShaderAndCurveFilter)
{
    FilterReference ref = (new CentralProcessingFilterGPU(false))->sharedFromThis();
    auto* twin = static_cast<CentralProcessingFilterGPU*>(ref->unsafeGet());
    ref->lock()->setParameter("filmTypesSectionEnabled", 0);
    EXPECT_EQ(parameter(twin->shaderFilter(), "filmTypesSectionEnabled"), 0.0f);
    // The same switch reaches the curve filter under another name, enable.
    EXPECT_EQ(parameter(twin->curveFilter(), "enable"), 0.0f);
    ref->lock()->setParameter("point11", 0.3f, 0.4f);
    EXPECT_EQ(twin->curveFilter()->lockShared()->parameterValues("point11")[1], 0.4f);
    ref->lock()->setParameter("vigStrength", 30);
    EXPECT_EQ(parameter(twin->shaderFilter(), "vigStrength"), 30.0f);

    const uint64_t id = ref->lock()->addHandle();
    EXPECT_EQ(parameter(twin->shaderFilter(), "handleCount"), 1.0f);
    ref->lock()->setHandleParameter(id, "brightness", 0.5f);
    auto shader = twin->shaderFilter()->lockShared();
    ASSERT_EQ(shader->handleCount(), 1u);
    EXPECT_EQ(shader->getHandleParameter(*shader->handleIds().begin(), "brightness")->values[0], 0.5f);
    // Ends the read lock on the shader filter, because removeHandle on the next line changes that
    // filter.
    shader.reset();
    ref->lock()->removeHandle(id);
    EXPECT_EQ(parameter(twin->shaderFilter(), "handleCount"), 0.0f);
}

} // namespace
} // namespace oru::varnel
