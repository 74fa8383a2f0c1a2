// What the automatic switches and the GPU toning twin declare and forward; no renderer is needed.

#include "plugin/varnel/filters/InkingFilter.h"
#include "plugin/varnel/filters/LuminanceFilter.h"
#include "plugin/varnel/filters/ToningFilterGPU.h"

#include <gtest/gtest.h>

#include "util/AssertionRecorder.h"

namespace oru::varnel {
namespace {

using filtering::Filter;
using filtering::FilterReference;
using filtering::GPUAutoSwitchFilter;

// The name must be one the filter declares, since the result is indexed without a check. The read
// lock lasts to the end of the expression, so the float is copied out while the lock is held.
float value(const FilterReference& f, const char* name) { return f->lockShared()->parameterValues(name)[0]; }

TEST(VarnelFilterSwitches, TwinsDeclareAlike) {
    GPUAutoSwitchFilter::resetSwitchesForTesting();
    // The recorder has to exist before the three constructors run: the count checked after them
    // covers what is asserted while each switch builds and declares itself.
    oru::test::AssertionRecorder asserts;
    FilterReference toning = (new ToningFilterAutoSwitch(true))->sharedFromThis();
    FilterReference inking = (new InkingFilter(true))->sharedFromThis();
    FilterReference luminance = (new LuminanceFilter(false))->sharedFromThis();
    EXPECT_EQ(asserts.count(), 0u) << (asserts.count() ? asserts.texts()[0] : "");
    const Filter* t = toning->unsafeGet();
    ASSERT_EQ(t->getParameterCount(), 7);
    EXPECT_EQ(t->getParameterName(0), text::FastString("ToneFilterEnabled"));
    EXPECT_EQ(t->getParameterName(6), text::FastString("toningStrength"));
    EXPECT_EQ(t->parameterInfo("toneHueLow")->defaultValue[0], 30.0f);
    EXPECT_EQ(t->parameterInfo("toneHueLow")->maxValue[0], 359.0f);
    const Filter* i = inking->unsafeGet();
    EXPECT_EQ(i->maxHandleCount(), 99u);
    EXPECT_EQ(i->sourceCount(), 2u);
    EXPECT_EQ(i->getHandleParameterName(0), text::FastString("center"));
    EXPECT_EQ(luminance->unsafeGet()->sourceCount(), 1u);
    // Handles of the switch reach the twins' workers as a count.
    auto* sw = static_cast<GPUAutoSwitchFilter*>(inking->unsafeGet());
    inking->lock()->addHandle();
    inking->lock()->addHandle();
    // Both twins must know the two handles, not just the one that would render, so that flipping
    // the switch finds them in step. The count arrives as an ordinary parameter of each twin's
    // output filter: two addHandle calls give 2.0.
    for (const FilterReference& twin : {sw->cpuFilter(), sw->gpuFilter()}) {
        auto* combined = static_cast<filtering::CombinedFilter*>(twin->unsafeGet());
        EXPECT_EQ(value(combined->outputFilter(), "handleCount"), 2.0f);
    }
}

TEST(VarnelFilterSwitches, GpuToningForwardsToTablesAndShader) {
    FilterReference ref = (new ToningFilterGPU(false))->sharedFromThis();
    auto* gpu = static_cast<ToningFilterGPU*>(ref->unsafeGet());
    {
        // The block ends the write lock before the nested filters are read.
        auto f = ref->lock();
        f->setParameter("ToneFilterEnabled", 0.0f);
        f->setParameter("toneStrengthHigh", 40.0f);
        f->setParameter("toneHueLow", 200.0f);
        f->setParameter("toningStrength", 10.0f);
    }
    // The tables follow the values whatever the switch says; the shader holds only its own three.
    EXPECT_EQ(value(gpu->saturationTable(), "ToneFilterEnabled"), 1.0f);
    EXPECT_EQ(value(gpu->saturationTable(), "toneStrengthHigh"), 40.0f);
    EXPECT_EQ(value(gpu->saturationTable(), "toneHueLow"), 200.0f);
    EXPECT_EQ(value(gpu->saturationTable(), "toningStrength"), 10.0f);
    // Forwarding is selective: the hue table takes the hue of 200 but keeps 0 for the strength,
    // although 40 was set on the filter above.
    EXPECT_EQ(value(gpu->hueTable(), "toneHueLow"), 200.0f);
    EXPECT_EQ(value(gpu->hueTable(), "toneStrengthHigh"), 0.0f);
    EXPECT_EQ(value(gpu->shader(), "ToneFilterEnabled"), 0.0f);
    EXPECT_EQ(value(gpu->shader(), "toneStrengthHigh"), 40.0f);
    EXPECT_EQ(gpu->shader()->lockShared()->getParameterCount(), 3);

    // The strength uniforms: the value in [0, 1] while toning is on, else the default 0.
    filtering::FilterData data = *gpu->shader()->lockShared();
    // The data is a copy, so the switch can be flipped below without touching the shader's own
    // parameters. It still holds ToneFilterEnabled 0 from the first block, hence the expected 0
    // for a strength of 40.
    const filtering::ShaderFilterBase::Values v{40, 0, 0, 0};
    EXPECT_EQ(toningStrengthUniform("toneStrengthHigh", v, data)[0], 0.0f);
    const float on = 1.0f;
    data.setParameterValues(data.parameterIndex("ToneFilterEnabled"), 1, &on);
    // 40 / 100 = 0.4, carried in the first component only.
    EXPECT_FLOAT_EQ(toningStrengthUniform("toneStrengthHigh", v, data)[0], 0.4f);
    EXPECT_EQ(toningStrengthUniform("toneStrengthHigh", v, data)[1], 0.0f);
}

} // namespace
} // namespace oru::varnel
