/*
 * Tests a stage that puts grain and then toning on a single source image. The tests look at its
 * parameter list, at when it hands its input through untouched, and at its pixels. For the pixels,
 * the same settings go to the stage and to separate grain and toning filters, and the results must
 * be exactly equal, not just close. The tests that render call
 * GPUAutoSwitchFilter::resetSwitchesForTesting before they build their filters.
 */
#include "plugin/varnel/filters/GrainBlurAndMixAndToningFilter.h"

#include "plugin/varnel/filters/ToningFilterCPU.h"

#include <gtest/gtest.h>

#include <vector>

#include "../../../filters/TiledImageFixture.h"
#include "filtering/GPUAutoSwitchFilter.h"
#include "filters/GrainPrecalculateFilter.h"

using namespace oru::imaging;
using namespace oru::imaging::test;
using oru::filters::test::readImage;
using oru::filters::test::tiledImage;

namespace oru::varnel {
namespace {

using filtering::CombinedFilter;
using filtering::FilterReference;

// Settings are applied in list order, so a later entry for the same name replaces an earlier one.
// The "back to neutral" case relies on this: toneStrengthLow goes to 20 and then to 0.
struct Setting {
    const char* name;
    float value;
};

// The cast is unchecked, so f must hold a CombinedFilter. A result of 0 is the index of the source
// that is passed through, and -1 means that the filter does its work. unsafeGet takes no lock, so
// nothing else may be changing the filter meanwhile.
int32_t passThrough(const FilterReference& f) {
    return static_cast<CombinedFilter*>(f->unsafeGet())->passThroughSource();
}

TEST(GrainBlurAndMixAndToningFilter, ParametersInForwardingOrder) {
    FilterReference stage = (new GrainBlurAndMixAndToningFilter(false))->sharedFromThis();
    const char* names[] = {"GrainFilterEnabled", "grainSliderStrength", "grainSliderSoftness", "originalWidth",
                           "originalHeight",     "ToneFilterEnabled",   "toneHueLow",          "toneHueHigh",
                           "toneHueBalance",     "toneStrengthLow",     "toneStrengthHigh",    "toningStrength"};
    // This shared lock is held to the end of the test, so setting a parameter through lock() must
    // not be added below it.
    auto f = stage->lockShared();
    ASSERT_EQ(f->getParameterCount(), 12);
    // The position is part of the check: swapping two parameters fails here even though every name
    // is still present.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(f->getParameterName(i), text::FastString(names[i])) << i;
    EXPECT_EQ(f->parameterInfo("toneHueLow")->defaultValue[0], 30.0f);
    // The neutral grain strength is 500, not 0. A fresh stage therefore adds no grain although no
    // setting has been made.
    EXPECT_EQ(f->parameterInfo("grainSliderStrength")->value[0], 500.0f);
    EXPECT_EQ(f->sourceCount(), 1u);
    EXPECT_EQ(f->maxHandleCount(), 0u);
}

// The stage passes through when the grain is neutral and toneStrengthLow and toneStrengthHigh are
// both 0. toningStrength does not count, and switching ToneFilterEnabled off does not make a stage
// with a tone strength pass through.
TEST(GrainBlurAndMixAndToningFilter, PassesThroughOnlyWithoutGrainAndToneStrength) {
    struct Case {
        const char* what;
        std::vector<Setting> settings;
        // The expected results for the whole stage and for its grain node. They can differ: with
        // no settings the stage passes through (0) while the grain node does not (-1). With the
        // grain switched off at strength 300 it is the other way round.
        int32_t stage, wrapper;
    } cases[] = {
        {"neutral", {}, 0, -1},
        {"neutral whatever the switches say", {{"GrainFilterEnabled", 0}, {"ToneFilterEnabled", 0}}, 0, 0},
        {"toning only", {{"toneStrengthHigh", 1}}, -1, -1},
        {"grain switched off", {{"GrainFilterEnabled", 0}, {"grainSliderStrength", 300}}, -1, 0},
        {"toning switched off with a strength", {{"ToneFilterEnabled", 0}, {"toneStrengthLow", 20}}, -1, -1},
        {"back to neutral", {{"toneStrengthLow", 20}, {"toneStrengthLow", 0}}, 0, -1},
        {"toning strength alone", {{"toningStrength", 50}}, 0, -1},
    };
    for (const Case& c : cases) {
        // Each case starts from a new stage, so no setting carries over from the case before.
        FilterReference stage = (new GrainBlurAndMixAndToningFilter(false))->sharedFromThis();
        for (const Setting& s : c.settings) stage->lock()->setParameter(s.name, s.value);
        auto* f = static_cast<GrainBlurAndMixAndToningFilter*>(stage->unsafeGet());
        EXPECT_EQ(passThrough(stage), c.stage) << c.what;
        EXPECT_EQ(passThrough(f->grainNode()), c.wrapper) << c.what;
    }
}

// With the grain switched off the stage is the toning of its input.
TEST(GrainBlurAndMixAndToningFilter, TonesTheInputWhenGrainIsOff) {
    filtering::GPUAutoSwitchFilter::resetSwitchesForTesting();
    // At 50 pixels wide with tiles of 32, the input has a seam at x = 32 and a narrower second
    // column of 18.
    PlainImage<float, 4> img = randomImage<float, 4>(50, 30, 3);
    const Image::Ptr input = tiledImage<PfRGBA32F>(img, 32);
    const std::vector<Setting> settings = {{"GrainFilterEnabled", 0}, {"grainSliderStrength", 200},
                                           {"toneHueLow", 220},       {"toneStrengthLow", 70},
                                           {"toneStrengthHigh", 20}};
    FilterReference stage = (new GrainBlurAndMixAndToningFilter(false))->sharedFromThis();
    FilterReference toning = (new ToningFilterCPU(false))->sharedFromThis();
    for (const Setting& s : settings) {
        stage->lock()->setParameter(s.name, s.value);
        // The stage takes all the settings, but the toning filter has no grain parameters, so only
        // the names it knows are passed on.
        if (toning->lockShared()->hasParameter(s.name)) toning->lock()->setParameter(s.name, s.value);
    }
    const auto got = readImage<PfRGBA32F, float, 4>(stage->lockShared()->createImageSource({input}));
    const auto want = readImage<PfRGBA32F, float, 4>(toning->lockShared()->createImageSource({input}));
    EXPECT_TRUE(got == want);

    // Neutral again: the input itself.
    stage->lock()->setParameter("toneStrengthLow", 0.0f);
    stage->lock()->setParameter("toneStrengthHigh", 0.0f);
    // 500 is the strength without grain. The grain switch is still 0 and toneHueLow still 220, and
    // neither may keep the input from coming back unchanged.
    stage->lock()->setParameter("grainSliderStrength", 500.0f);
    const auto same = readImage<PfRGBA32F, float, 4>(stage->lockShared()->createImageSource({input}));
    EXPECT_TRUE(same == img);
}

// On the CPU one job per tile does both: the values of the grain's CPU filter and the toning's
// chained, over tile seams, in lanes and their remainders, for float and 16-bit pictures.
TEST(GrainBlurAndMixAndToningFilter, OneCpuJobGivesTheValuesOfTheTwoFiltersChained) {
    filtering::GPUAutoSwitchFilter::resetSwitchesForTesting();
    const std::vector<Setting> grain = {{"grainSliderStrength", 257}, {"grainSliderSoftness", -30},
                                        {"originalWidth", 70}, {"originalHeight", 45}};
    const std::vector<std::vector<Setting>> tonings = {
        {{"toneHueLow", 220}, {"toneStrengthLow", 70}, {"toneStrengthHigh", 20}, {"toneHueBalance", -40}},
        {},  // no toning strength: every pixel is toned to its own grey
    };
    // With a width of 70, tiles of 37 give columns of 37 and 33, and tiles of 32 give 32, 32 and
    // 6. The short last columns exercise the remainders.
    const struct {
        const char* what;
        Image::Ptr image;
    } inputs[] = {
        {"float RGBA, runs of 37", tiledImage<PfRGBA32F>(randomImage<float, 4>(70, 45, 5), 37)},
        {"float RGB", tiledImage<PfRGB32F>(randomImage<float, 3>(70, 45, 6), 32)},
        {"16-bit RGB", tiledImage<PfRGB16>(randomImage<uint16_t, 3>(70, 45, 7), 32)},
    };
    for (const auto& toning : tonings)
        for (const auto& in : inputs) {
            FilterReference stage = (new GrainBlurAndMixAndToningFilter(false))->sharedFromThis();
            FilterReference grainFilter = (new filtering::GrainFilterCPUWithTable(false))->sharedFromThis();
            FilterReference toningFilter = (new ToningFilterCPU(false))->sharedFromThis();
            // The stage gets both lists, and each separate filter gets the entries it has a
            // parameter for, so all three work from the same values.
            for (const auto* list : {&grain, &toning})
                for (const Setting& s : *list) {
                    stage->lock()->setParameter(s.name, s.value);
                    for (const FilterReference* f : {&grainFilter, &toningFilter})
                        if ((*f)->lockShared()->hasParameter(s.name)) (*f)->lock()->setParameter(s.name, s.value);
                }
            const Image::Ptr staged = stage->lockShared()->createImageSource({in.image});
            const Image::Ptr grained = grainFilter->lockShared()->createImageSource({in.image});
            const Image::Ptr toned = toningFilter->lockShared()->createImageSource({grained});
            // All results are read back as float RGBA, so one comparison serves the three input
            // formats. It is exact, so the single job has to reproduce the rounding of the two
            // steps as well.
            const auto got = readImage<PfRGBA32F, float, 4>(staged);
            const auto want = readImage<PfRGBA32F, float, 4>(toned);
            EXPECT_TRUE(got == want) << in.what << (toning.empty() ? ", grey" : ", toned");
            // Kept as the toning keeps its own: in half floats, which the editor's screen reads.
            EXPECT_EQ(staged->source()->pixelFormat(), toned->source()->pixelFormat()) << in.what;
            // Toning without grain must give another picture. Otherwise the equality above would
            // also hold if neither path added any grain.
            const auto ungrained = readImage<PfRGBA32F, float, 4>(toningFilter->lockShared()->createImageSource({in.image}));
            EXPECT_FALSE(got == ungrained) << in.what << ": no grain";
        }
}

// With no grain strength and a toning strength the CPU's one job tones the picture as it is.
TEST(GrainBlurAndMixAndToningFilter, TonesTheInputAtNoGrainStrength) {
    filtering::GPUAutoSwitchFilter::resetSwitchesForTesting();
    PlainImage<float, 4> img = randomImage<float, 4>(40, 20, 9);
    const Image::Ptr input = tiledImage<PfRGBA32F>(img, 16);
    FilterReference stage = (new GrainBlurAndMixAndToningFilter(false))->sharedFromThis();
    FilterReference toning = (new ToningFilterCPU(false))->sharedFromThis();
    // The grain strength stays at its default of 500, so toneStrengthHigh is what keeps the stage
    // from passing its input through.
    for (const FilterReference* f : {&stage, &toning}) (*f)->lock()->setParameter("toneStrengthHigh", 45.0f);
    // This goes to the stage alone. It must not alter the result, since there is no grain for it
    // to act on.
    stage->lock()->setParameter("originalWidth", 40.0f);
    const auto got = readImage<PfRGBA32F, float, 4>(stage->lockShared()->createImageSource({input}));
    const auto want = readImage<PfRGBA32F, float, 4>(toning->lockShared()->createImageSource({input}));
    EXPECT_TRUE(got == want);
}

} // namespace
} // namespace oru::varnel
