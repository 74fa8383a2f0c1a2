/*
 * Checks the CPU filter of the central conversion from several sides: which sources it asks for
 * under given settings, which parameters and handle parameters it declares, whether its tiled
 * output equals a direct CentralConversion, and how it reacts to changes of curve and control
 * points. The tests that render set parameters through a lock, pass the images from Inputs to
 * createImageSource and read the result back as float RGBA. handleCount is an ordinary parameter
 * of this filter, so a test that wants control points adds the handles and sets the count itself.
 */
#include "plugin/varnel/filters/CentralCpuFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "CentralTestInputs.h"
#include "filtering/LevelsAndCurvesPreprocess.h"
#include "plugin/varnel/filters/VarnelCPParameterSetupFilter.h"

using namespace oru::imaging;
using namespace oru::imaging::test;
using oru::varnel::test::Inputs;
using oru::filters::test::readImage;
using oru::filters::test::tiledImage;

namespace oru::varnel {
namespace {

using filtering::FilterReference;
using math::Vec2i;

// Asks the filter about each source index in turn under one shared lock. The result is in
// ascending order, so it compares directly with the lists in the cases.
std::vector<int> usedSources(const FilterReference& ref)
{
    auto f = ref->lockShared();
    std::vector<int> used;
    for (int i = 0; i < kCentralSourceCount; ++i)
        if (f->usesSource(*f, {}, i))
            used.push_back(i);
    return used;
}

TEST(CentralCpuFilter, SourcesFollowTheParameterValues)
{
    struct Case
    {
        std::vector<std::pair<const char*, float>> values;
        float handleAdaptiveBP; // a handle with this "adaptive_bp" when not 0
        std::vector<int> used;
    };
    // Index 0 is needed in each case. The second and third cases differ only in the handle: with
    // the main controls off, adaptiveWP 50 asks for nothing extra, while a handle with adaptive_bp
    // -0.5 still brings in 1, 3, 4, 5 and the parameter image 9. The sign matters too:
    // adaptiveBrightness 10 reads index 4 where -10 reads 5.
    const Case cases[] = {
        {{}, 0, {0}},
        {{{"mainControlsEnabled", 0}, {"adaptiveWP", 50}}, 0, {0}},
        {{{"mainControlsEnabled", 0}, {"adaptiveWP", 50}}, -0.5f, {0, 1, 3, 4, 5, 9}},
        {{{"colorFilterSectionEnabled", 0}, {"colorFilterStrength", 100}}, 0, {0}},
        {{{"colorFilterStrength", 100}}, 0, {0, 1}},
        {{{"filmTypesSectionEnabled", 1}, {"sensMg", -10}}, 0, {0, 1}},
        {{{"softContrast", -20}}, 0, {0, 7, 8}},
        {{{"adaptiveBrightness", 10}}, 0, {0, 1, 2, 4, 7}},
        {{{"adaptiveBrightness", -10}}, 0, {0, 1, 2, 5, 7}},
        {{{"loStructure", 10}}, 0, {0, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.values.size() << " values, handle " << c.handleAdaptiveBP);
        FilterReference ref = (new CentralCpuFilter(false))->sharedFromThis();
        {
            // The inner block ends this lock before usedSources takes its own.
            auto f = ref->lock();
            for (auto [name, v] : c.values)
                f->setParameter(name, v);
            if (c.handleAdaptiveBP != 0) {
                f->setHandleParameter(f->addHandle(), "adaptive_bp", c.handleAdaptiveBP);
                f->setParameter("handleCount", 1);
            }
        }
        EXPECT_EQ(usedSources(ref), c.used);
    }
}

TEST(CentralCpuFilter, DeclaresTheParametersTheTwinsForward)
{
    CentralCpuFilter f(false);
    EXPECT_EQ(f.sourceCount(), 10u);
    EXPECT_EQ(f.getSourceName(9), text::FastString("cpParameterImage"));
    for (const text::FastString& name : centralParameterNames())
        EXPECT_TRUE(f.hasParameter(name)) << name.c_str();
    // The 63 names shared with the twins plus handleCount, which the twins do not expose.
    EXPECT_EQ(f.getParameterCount(), 64);
    EXPECT_TRUE(f.hasParameter("handleCount"));
    // Fatal on a mismatch, because the loop below indexes the names up to this count.
    ASSERT_EQ(f.getHandleParameterCount(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(f.getHandleParameterName(i), centralHandleParameterNames()[size_t(i)]);
    EXPECT_EQ(f.handleParameterInfo("diameter")->defaultValue[0], 0.2f);
    EXPECT_EQ(f.parameterInfo("point0")->defaultValue[1], 1.0f);
    EXPECT_EQ(f.maxHandleCount(), 99u);
}

// Compares bit for bit: splitting the image into tiles must not change a single float against a
// conversion that runs over each full row in one call. This is repeated for four pixel layouts of
// the same picture.
TEST(CentralCpuFilter, TilesEqualTheConversionOfEachRow)
{
    const Inputs in;
    FilterReference ref = (new CentralCpuFilter(false))->sharedFromThis();
    {
        auto f = ref->lock();
        const std::pair<const char*, float> values[] = {
            {"globalBrightness", 20}, {"adaptiveBrightness", 30}, {"adaptiveWP", 40}, {"adaptiveBP", 10},
            {"softContrast", -20},    {"globalStructure", 30},    {"hiStructure", 50}, {"fineStructure", -25},
            {"globalContrast", 40},   {"protectShadows", 30},     {"colorFilterHue", 30}, {"colorFilterStrength", 80},
            {"sensR", 20},            {"sensB", -40},             {"vigStrength", 50}, {"vigSize", 30},
            {"vigShape", 3},          {"vignetteCenterX", 0.3f},  {"beStrengthTop", 50}, {"beStrengthRight", 30},
            {"medBrightness", 30},    {"gamma", 0.3f},            {"numPoints", 3},    {"handleCount", 3}};
        for (auto [name, v] : values)
            f->setParameter(name, v);
        // Takes two values, so it does not fit the table of single floats above.
        f->setParameter("point2", 0.4f, 0.6f);
        for (int i = 0; i < 3; ++i)
            f->addHandle();
    }
    // The expected rows: the conversion on the same parameters, curve and records.
    auto snapshot = ref->lockShared()->snapshot();
    std::unique_ptr<filtering::FilterPreprocessData> curve(filtering::LevelsAndCurvesPreprocess::preprocess(*snapshot, nullptr));
    // Points into the data that curve owns, so curve has to stay alive while the table is in use.
    const float* table = static_cast<filtering::LevelsAndCurvesPreprocess::PreprocessData&>(*curve).table;
    ControlPointRecord records[kMaxControlPoints];
    // Three rows are requested but two records come back, so the conversion is given n and not the
    // handle count.
    const int n = readControlPointRecords(in.cp.px.data(), 32, 3, records);
    ASSERT_EQ(n, 2);
    const CentralConversion conversion(CentralCpuFilter::readParameters(*snapshot), float(in.w), float(in.h), table,
                                       records, n);

    PlainImage<uint8_t, 3> rgb8(in.w, in.h);
    PlainImage<uint16_t, 3> rgb16(in.w, in.h);
    PlainImage<float, 4> rgbaF(in.w, in.h);
    for (size_t i = 0; i < size_t(in.w * in.h); ++i)
        for (int c = 0; c < 4; ++c) {
            if (c < 3) {
                // Keeps the high byte: 51456 (0xC900) becomes 201 (0xC9).
                rgb8.px[i * 3 + size_t(c)] = uint8_t(in.colour.px[i * 4 + size_t(c)] >> 8);
                rgb16.px[i * 3 + size_t(c)] = in.colour.px[i * 4 + size_t(c)];
            }
            rgbaF.px[i * 4 + size_t(c)] = float(in.colour.px[i * 4 + size_t(c)]) / 65535.0f;
        }
    struct Layout
    {
        Image::Ptr image;
        CentralInputLayout layout;
        // Borrowed from the arrays above; the layout field tells the element type.
        const void* pixels;
        int values;
    };
    const Layout layouts[] = {{tiledImage<PfRGBA16>(in.colour, 16), CentralInputLayout::Rgba16, in.colour.px.data(), 4},
                              {tiledImage<PfRGB8>(rgb8, 16), CentralInputLayout::Rgb8, rgb8.px.data(), 3},
                              {tiledImage<PfRGB16>(rgb16, 16), CentralInputLayout::Rgb16, rgb16.px.data(), 3},
                              {tiledImage<PfRGBA32F>(rgbaF, 16), CentralInputLayout::RgbaFloat, rgbaF.px.data(), 4}};

    // The tile size is a static setting and not part of one filter, so the old value is kept here
    // and put back after the loop.
    const Vec2i before = ImageSource::cpuTileSize();
    ImageSource::setCpuTileSize(Vec2i(32, 32));
    for (const Layout& l : layouts) {
        SCOPED_TRACE(int(l.layout));
        const Image::Ptr result = ref->lock()->createImageSource(in.images(l.image));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->source()->pixelFormat(), PfRGBA32F);
        const auto out = readImage<PfRGBA32F, float, 4>(result);
        std::vector<float> want(size_t(in.w) * 4);
        for (int y = 0; y < in.h; ++y) {
            CentralConversionRow row;
            row.layout = l.layout;
            // Counts elements, not bytes; the next statement scales it by the element size. Row 2
            // of an RgbaFloat image 100 pixels wide starts at element 800, which is byte 3200.
            const size_t at = size_t(y) * size_t(in.w) * size_t(l.values);
            row.input = static_cast<const uint8_t*>(l.pixels) +
                        at * (l.layout == CentralInputLayout::Rgb8 ? 1 : l.layout == CentralInputLayout::RgbaFloat ? 4 : 2);
            row.denoised = in.denoised.at(0, y);
            for (int k = 0; k < 7; ++k)
                row.planes[k] = in.planes[size_t(k)].at(0, y);
            conversion.convertRow(row, in.w, 0, y, want.data());
            ASSERT_EQ(std::memcmp(out.at(0, y), want.data(), want.size() * sizeof(float)), 0) << "row " << y;
        }
    }
    ImageSource::setCpuTileSize(before);
}

// preprocess is handed the earlier result and returns that same object while nothing the curve
// depends on has changed. vigStrength leaves it alone, gamma leads to a new one.
TEST(CentralCpuFilter, CurveTableKeptUntilTheCurveChanges)
{
    const Inputs in;
    FilterReference ref = (new CentralCpuFilter(false))->sharedFromThis();
    const Image::Ptr result = ref->lock()->createImageSource(in.images(tiledImage<PfRGBA16>(in.colour, 16)));
    auto* source = dynamic_cast<CentralCpuFilter::ImageSource*>(result->source().get());
    ASSERT_TRUE(source);
    ASSERT_TRUE(source->needsPreprocessing(*source->filterData()));
    std::unique_ptr<filtering::FilterPreprocessData> first(source->preprocess(*source->filterData(), {}, nullptr));
    ASSERT_TRUE(first);
    ref->lock()->setParameter("vigStrength", 40);
    // Not wrapped in a unique_ptr: the call hands back the object that first already owns, and a
    // second owner would delete it twice.
    EXPECT_EQ(source->preprocess(*source->filterData(), {}, first.get()), first.get());
    ref->lock()->setParameter("gamma", -0.2f);
    std::unique_ptr<filtering::FilterPreprocessData> second(source->preprocess(*source->filterData(), {}, first.get()));
    // first is still alive here, so a new object cannot have reused its address.
    EXPECT_NE(second.get(), first.get());
}

TEST(CentralCpuFilter, ControlPointsChangeTheImageWhereTheyAre)
{
    // A flat grey input whose colour key equals the point's: only the distance tells pixels apart.
    Inputs in;
    std::fill(in.colour.px.begin(), in.colour.px.end(), uint16_t(32768));
    std::fill(in.denoised.px.begin(), in.denoised.px.end(), uint16_t(32768));
    const Image::Ptr colour = tiledImage<PfRGBA16>(in.colour, 16);
    FilterReference setup = (new VarnelCPParameterSetupFilter(false))->sharedFromThis();
    FilterReference central = (new CentralCpuFilter(false))->sharedFromThis();
    // Renders with the current settings of both filters on each call. The parameter image comes
    // from the setup filter, replacing the one supplied by Inputs.
    auto convert = [&]() {
        std::vector<Image::Ptr> images = in.images(colour);
        images[kCpParameterImage] = setup->lock()->createImageSource({colour});
        return readImage<PfRGBA32F, float, 4>(central->lock()->createImageSource(images));
    };
    const auto plain = convert();
    // Both filters get the same handle: setup produces the parameter image, while central consults
    // its own handles when it chooses its sources.
    for (const FilterReference& ref : {setup, central}) {
        auto f = ref->lock();
        const uint64_t id = f->addHandle();
        f->setHandleParameter(id, "center", 0.25f, 0.5f);
        f->setHandleParameter(id, "brightness", 1.0f);
    }
    central->lock()->setParameter("handleCount", 1);
    const auto lit = convert();

    // Brighter at the point, hardly changed far from it.
    const int px = int(0.25f * float(in.w)), py = int(0.5f * float(in.h));
    const float near = lit.at(px, py)[0] - plain.at(px, py)[0];
    const float far = std::fabs(lit.at(in.w - 1, 0)[0] - plain.at(in.w - 1, 0)[0]);
    EXPECT_GT(near, 0.1f);
    // The limit scales with the effect: a gain of 0.15 at the point allows less than 0.03 in the
    // far corner.
    EXPECT_LT(far, near * 0.2f);
    // Switching the control-point list off leaves the image as without points.
    central->lock()->setParameter("controlPointListEnabled", 0);
    // The handle and a handleCount of 1 are still set, so the switch alone has to bring back the
    // exact floats.
    const auto off = convert();
    EXPECT_EQ(std::memcmp(off.px.data(), plain.px.data(), plain.px.size() * sizeof(float)), 0);
}

} // namespace
} // namespace oru::varnel
