// The whole conversion with the GPU switch on, on Mesa: the same graph, model and inputs render the
// same picture as with the switch off, within half-float tolerance (every GPU node writes half floats).

#include "plugin/varnel/filters/VarnelFilter.h"

#include "VarnelRendering.h"
#include "filtering/GPUAutoSwitchFilter.h"
#include "gpu/GpuFilterTestSupport.h"
#include "plugin/varnel/model/VarnelFilterModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace oru::varnel {

namespace varnel_filter_gpu_test {
namespace {

using filtering::FilterReference;
using filtering::GPUAutoSwitchFilter;
using imaging::Image;
using math::Vec2i;
using rendering::Rgba32F;
using text::FastString;

class VarnelFilterGPUTest : public oru::test::GpuFilterTest {
protected:
    void SetUp() override {
        oru::test::GpuFilterTest::SetUp();
        if (IsSkipped()) return;
        _cpuTile = imaging::ImageSource::cpuTileSize();
        GPUAutoSwitchFilter::resetSwitchesForTesting();
        GPUAutoSwitchFilter::setGlobalGPUFiltering(false);
    }
    void TearDown() override {
        GPUAutoSwitchFilter::resetSwitchesForTesting();
        if (_cpuTile.x) imaging::ImageSource::setCpuTileSize(_cpuTile);
        oru::test::GpuFilterTest::TearDown();
    }

    Vec2i _cpuTile{0, 0};
};

struct Setting {
    const char* name;
    float value;
    bool choice = false; // a combo entry or check box: an int parameter
};

struct Case {
    const char* what;
    std::vector<Setting> settings;
    float tolerance = 4e-3f;
};

// Model values, each set in order. Left out on purpose:
// - grain stays at 500 (none): the GPU grain draws its noise from its own uniform table, so it
//   matches the CPU grain in its statistics only;
// - the vignette's dither: the GPU draws it from a float hash, so only the noise range matches, not
//   the pattern. The vignette case allows that range (at most about 0.008 at this strength) instead;
// - textured border types: only the plain frames are compared here.
const Case kCases[] = {
    {"default model", {}},
    {"structure, brightness and contrast",
     {{"globalStructure", 60}, {"fineStructure", 40}, {"loStructure", -30}, {"globalBrightness", 20},
      {"adaptiveBrightness", 30}, {"softContrast", 25}, {"globalContrast", -20}}},
    {"film type", {{"filmTypesPresets", 5, true}, {"grainSliderStrength", 500}}},
    {"colour filter and sensitivities", {{"colorFilterHue", 200}, {"colorFilterStrength", 80}, {"sensG", 40}}},
    {"toning",
     {{"toneHueLow", 30}, {"toneHueHigh", 210}, {"toneStrengthLow", 70}, {"toneStrengthHigh", 40},
      {"toneHueBalance", -20}}},
    {"burned edges", {{"beStrengthLeft", 60}, {"beStrengthTop", -40}, {"beSizeLeft", 50}, {"beTransitionTop", 30}}},
    {"vignette",
     {{"vigStrength", 60}, {"vigSize", 30}, {"vigShape", 40}, {"vignetteCenterX", 0.35f}},
     1e-2f},
    {"black frame", {{"borderType", 13, true}, {"borderSize", 40}}},
    {"white frame", {{"borderType", 14, true}, {"borderSize", 70}}},
};

void apply(VarnelFilterModel& model, const std::vector<Setting>& settings) {
    for (const Setting& s : settings) {
        const FastString name(s.name);
        if (s.choice) {
            model.setParameterValue(name, int(s.value));
            EXPECT_EQ(model.parameterValue<int>(name), int(s.value)) << s.name;
        } else {
            model.setParameterValue(name, s.value);
            EXPECT_EQ(model.parameterValue<float>(name), s.value) << s.name;
        }
    }
}

// CPU rendering, then the same graph with the switch on; 'more' sets up what the model does not.
std::pair<Rgba32F, Rgba32F> renderBoth(const Case& c, Vec2i size, int inputTile,
                                       const std::function<void(const FilterReference&)>& more = {}) {
    const rendering::Rendering inputs(size, inputTile);
    FilterReference ref = (new VarnelFilter(true, false))->sharedFromThis();
    VarnelFilterModel model(ref, true);
    apply(model, c.settings);
    if (more) more(ref);
    ref->lock()->setParameter("originalWidth", float(size.x));
    ref->lock()->setParameter("originalHeight", float(size.y));
    const Image::Ptr result = ref->lockShared()->createImageSource(inputs.inputs);
    EXPECT_TRUE(result);
    if (!result) return {};
    Rgba32F cpu = rendering::renderAll(result);
    GPUAutoSwitchFilter::setGlobalGPUFiltering(true);
    // The switch changes the graph's wiring: the result is made anew.
    auto* central = dynamic_cast<GPUAutoSwitchFilter*>(static_cast<VarnelFilter*>(ref->unsafeGet())->centralProcessingNode()->unsafeGet());
    EXPECT_TRUE(central && central->usesGPU());
    const Image::Ptr onGpu = ref->lockShared()->createImageSource(inputs.inputs);
    Rgba32F gpu = rendering::renderAll(onGpu);
    GPUAutoSwitchFilter::setGlobalGPUFiltering(false);
    return {std::move(cpu), std::move(gpu)};
}

void expectClose(const Rgba32F& gpu, const Rgba32F& cpu, float tolerance) {
    ASSERT_EQ(gpu.w, cpu.w);
    ASSERT_EQ(gpu.h, cpu.h);
    float worst = 0;
    int wx = 0, wy = 0, wc = 0;
    for (int y = 0; y < cpu.h; ++y)
        for (int x = 0; x < cpu.w; ++x)
            for (int c = 0; c < 4; ++c) {
                const float d = std::fabs(gpu.at(x, y)[c] - cpu.at(x, y)[c]);
                if (!(d <= worst)) worst = d, wx = x, wy = y, wc = c;
            }
    EXPECT_LE(worst, tolerance) << "at " << wx << "," << wy << ":" << wc << " gpu " << gpu.at(wx, wy)[wc] << " cpu "
                                << cpu.at(wx, wy)[wc];
}

TEST_F(VarnelFilterGPUTest, AgreesWithTheCpuRenderingInOneTile) {
    ASSERT_TRUE(GPUAutoSwitchFilter::isGPUFilteringAvailable());
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const auto [cpu, gpu] = renderBoth(c, Vec2i(300, 200), 64);
        expectClose(gpu, cpu, c.tolerance);
    }
}

TEST_F(VarnelFilterGPUTest, AgreesWithTheCpuRenderingOverSeveralTiles) {
    ASSERT_TRUE(GPUAutoSwitchFilter::isGPUFilteringAvailable());
    imaging::ImageSource::setCpuTileSize(Vec2i(128, 128));
    imaging::ImageSource::setGpuTileSize(Vec2i(128, 128));
    for (const Case& c : {kCases[0], kCases[1], kCases[4], kCases[7]}) {
        SCOPED_TRACE(c.what);
        const auto [cpu, gpu] = renderBoth(c, Vec2i(300, 200), 64);
        expectClose(gpu, cpu, c.tolerance);
    }
}

// Control points reach the central conversion, and an inking point turns the result into the
// inking view; both through the twins of the GPU.
TEST_F(VarnelFilterGPUTest, ControlPointsAndTheInkingViewAgree) {
    ASSERT_TRUE(GPUAutoSwitchFilter::isGPUFilteringAvailable());
    for (const bool inking : {false, true}) {
        SCOPED_TRACE(inking ? "inking view" : "control points");
        bool shown = false;
        const auto [cpu, gpu] = renderBoth(kCases[0], Vec2i(300, 200), 64, [&](const FilterReference& ref) {
            auto f = ref->lock();
            const uint64_t a = f->addHandle(), b = f->addHandle();
            f->setHandleParameter(a, "center", 0.3f, 0.4f);
            f->setHandleParameter(a, "brightness", 0.4f);
            f->setHandleParameter(a, "structure", 0.3f);
            f->setHandleParameter(b, "center", 0.8f, 0.7f);
            f->setHandleParameter(b, "contrast", -0.3f);
            f->setHandleParameter(b, "adaptive_wp", 0.2f);
            if (inking)
                f->setHandleParameter(b, "inking", 1.0f);
            shown = static_cast<VarnelFilter*>(f.get())->inkingShown();
        });
        EXPECT_EQ(shown, inking);
        // The mask weighs points by the inverse cube of their colour distance to the denoised
        // picture, which the GPU hands on in half floats: that moves it by a few thousandths.
        expectClose(gpu, cpu, inking ? 1e-2f : 4e-3f);
    }
}

} // namespace
} // namespace varnel_filter_gpu_test

} // namespace oru::varnel
