/*
 * Tests toning from its lookup tables up to whole filtered images and single rows. Expected values
 * come from two places: ToningTableFunctions fills saturation and hue tables for a set of
 * ToningValues, and tonePixel applies them to one pixel. The table filters, the toning filter, the
 * kept row tables and the vectorised toneRow are then held to those results without tolerance.
 * Tests that change the CPU tile size or the lane limits put them back, since both are global.
 */
#include "plugin/varnel/filters/ToningFilterCPU.h"
#include "plugin/varnel/filters/ToningLookupTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "filters/SixteenLanes.h"
#include "math/IntrinsicsSupport.h"

#include "../../../filters/TiledImageFixture.h"

namespace oru::varnel {

namespace toning_filters_test {

using namespace oru::imaging;
using namespace oru::imaging::test;
using oru::filters::test::readImage;
using oru::filters::test::tiledImage;

namespace {

struct Setting {
    const char* name;
    float value;
};

// Takes over a newly allocated filter through its shared reference and applies the settings in
// list order. The lock ends with this function, so callers lock again to create images, and they
// must hold the returned reference while they do.
filtering::FilterReference makeFilter(filtering::Filter* f, const std::vector<Setting>& settings) {
    filtering::FilterReference ref = f->sharedFromThis();
    auto locked = ref->lock();
    for (const Setting& s : settings) locked->setParameter(s.name, s.value);
    return ref;
}

TEST(ToningLookupTables, DeclareTheToningParametersInOrder) {
    Lum2HueLookupTable table(false);
    // The four arrays run in parallel: index 3, toneHueBalance, has default 0 and range -100 to
    // 100. Only index 0, the on/off switch, is integral.
    const char* names[] = {"ToneFilterEnabled", "toneHueLow",       "toneHueHigh",   "toneHueBalance",
                           "toneStrengthLow",   "toneStrengthHigh", "toningStrength"};
    const float defaults[] = {1, 30, 50, 0, 0, 0, 0}, mins[] = {0, 0, 0, -100, 0, 0, 0},
                maxs[] = {1, 359, 359, 100, 100, 100, 100};
    ASSERT_EQ(table.getParameterCount(), 7);
    EXPECT_EQ(table.sourceCount(), 0u);
    for (int i = 0; i < 7; ++i) {
        const auto* info = table.parameterInfo(i);
        EXPECT_EQ(info->name, text::FastString(names[i]));
        EXPECT_EQ(info->components, 1);
        EXPECT_EQ(info->defaultValue[0], defaults[i]);
        EXPECT_EQ(info->minValue[0], mins[i]);
        EXPECT_EQ(info->maxValue[0], maxs[i]);
        EXPECT_EQ(info->integral, i == 0 ? 1 : 0);
    }
}

TEST(ToningLookupTables, TableImagesHoldTheEntriesRowByRow) {
    struct Case {
        std::vector<Setting> settings;
        // Written out by hand, not derived from the settings, so that the mapping from parameter
        // names to values is tested too. The order is low hue, high hue, balance, low strength,
        // high strength.
        ToningValues expected;
    } cases[] = {
        {{{"toneHueLow", 0}, {"toneHueHigh", 200}, {"toneHueBalance", 40}, {"toneStrengthLow", 70},
          {"toneStrengthHigh", 20}},
         {0, 200, 40, 70, 20}},
        // Toning off: the tables follow the defaults.
        {{{"ToneFilterEnabled", 0}, {"toneHueLow", 0}, {"toneStrengthLow", 70}}, ToningValues{}},
    };
    for (const Case& c : cases) {
        const ToningTableFunctions f(c.expected);
        auto sat = makeFilter(new Lum2SatLookupTable(true), c.settings);
        auto hue = makeFilter(new Lum2HueLookupTable(true), c.settings);
        const Image::Ptr satImage = sat->lock()->createImageSource({});
        const Image::Ptr hueImage = hue->lock()->createImageSource({});
        // 64 * 64 holds the 4096 table entries, with entry k at (k % 64, k / 64): entry 1000 is at
        // (40, 15).
        ASSERT_EQ(satImage->size(), math::Vec2i(64, 64));
        EXPECT_EQ(satImage->source()->pixelFormat(), PfRGBA16F);
        EXPECT_EQ(satImage->tileLayout().tileCount, math::Vec2i(1, 1));
        const auto s = readImage<PfRGBA32F, float, 4>(satImage);
        const auto h = readImage<PfRGBA32F, float, 4>(hueImage);
        // 63 and 64 lie on either side of the first row change; 0 and 4095 are the ends of the
        // table.
        for (int k : {0, 1, 63, 64, 1000, 2048, 4095}) {
            EXPECT_EQ(s.at(k % 64, k / 64)[0], f.saturation(k)) << k;
            EXPECT_EQ(h.at(k % 64, k / 64)[0], f.hue(k)) << k;
        }
    }
}

// The filter against the per-pixel toning over a tiled image whose tiles differ from the filter's.
TEST(ToningFilterCPU, TonesEveryPixelWithTheTablesOfItsSettings)
{
    // With 32 x 32 filter tiles and 24 x 24 input tiles the seams fall at different places, x = 32
    // and 64 against 24 and 48, so filter tiles need pixels from several input tiles.
    const math::Vec2i before = ImageSource::cpuTileSize();
    ImageSource::setCpuTileSize(math::Vec2i(32, 32));
    PlainImage<float, 4> img = randomImage<float, 4>(70, 41, 7);
    // Grey, white and black pixels beside the random colours.
    for (int x = 0; x < 70; ++x) {
        // The ramp runs from exactly 0 at x = 0 to exactly 1 at x = 69.
        const float g = x / 69.0f;
        for (int c = 0; c < 3; ++c)
            img.at(x, 0)[c] = g;
    }
    struct Case
    {
        std::vector<Setting> settings;
        // Has to agree with the settings beside it. toningStrength has no counterpart here: the
        // third case sets it to 90, yet the expected pixels are worked out without it.
        ToningValues values;
    } cases[] = {
        {{}, ToningValues{}},
        {{{"toneHueLow", 30}, {"toneHueHigh", 30}, {"toneStrengthLow", 100}, {"toneStrengthHigh", 100}},
         {30, 30, 0, 100, 100}},
        {{{"toneHueLow", 250},
          {"toneHueHigh", 40},
          {"toneHueBalance", -60},
          {"toneStrengthLow", 80},
          {"toneStrengthHigh", 35},
          {"toningStrength", 90}},
         {250, 40, -60, 80, 35}},
        {{{"ToneFilterEnabled", 0}, {"toneStrengthLow", 80}}, ToningValues{}},
    };
    // The grain hands its float RGB over as it is.
    PlainImage<float, 3> rgb(img.w, img.h);
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x)
            for (int ch = 0; ch < 3; ++ch)
                rgb.at(x, y)[ch] = img.at(x, y)[ch];
    for (const Case& c : cases)
        for (const bool fromRgb : {false, true}) {
            auto filter = makeFilter(new ToningFilterCPU(false), c.settings);
            const Image::Ptr out = filter->lock()->createImageSource(
                {fromRgb ? tiledImage<PfRGB32F>(rgb, 24) : tiledImage<PfRGBA32F>(img, 24)});
            EXPECT_EQ(out->source()->pixelFormat(), PfRGBA16F);
            const auto o = readImage<PfRGBA32F, float, 4>(out);
            std::vector<float> s(kToningTableSize), h(kToningTableSize);
            ToningTableFunctions(c.values).fillSaturation(s.data());
            ToningTableFunctions(c.values).fillHue(h.data());
            // The stronger of the two ends sets the overall strength: 80 and 35 give 0.8, and the
            // defaults give 0.
            const float strength = std::max(c.values.strengthLow, c.values.strengthHigh) * 0.01f;
            for (int y = 0; y < img.h; ++y)
                for (int x = 0; x < img.w; ++x) {
                    const float* p = img.at(x, y);
                    const Rgb e = tonePixel(s.data(), h.data(), strength, p[0], p[1], p[2]);
                    const float* q = o.at(x, y);
                    ASSERT_EQ(q[0], e.r) << x << "," << y;
                    ASSERT_EQ(q[1], e.g) << x << "," << y;
                    ASSERT_EQ(q[2], e.b) << x << "," << y;
                    // Alpha comes out as 1 even though the RGBA input carries random alpha.
                    ASSERT_EQ(q[3], 1.0f);
                }
        }
    // Mid grey with both strengths 100 on hue 30.
    auto filter = makeFilter(new ToningFilterCPU(false), cases[1].settings);
    PlainImage<float, 4> grey(1, 1);
    for (int ch = 0; ch < 4; ++ch)
        grey.at(0, 0)[ch] = 0.5f;
    const auto g =
        readImage<PfRGBA32F, float, 4>(filter->lock()->createImageSource({tiledImage<PfRGBA32F>(grey, 4)}));
    // Hue 30 is the colour (1, 0.5, 0). Scaled so that its largest channel stays at the grey's
    // 0.5, it gives (0.5, 0.25, 0).
    EXPECT_NEAR(g.at(0, 0)[0], 0.5f, 1e-3f);
    EXPECT_NEAR(g.at(0, 0)[1], 0.25f, 2e-3f);
    EXPECT_NEAR(g.at(0, 0)[2], 0.0f, 1e-3f);
    ImageSource::setCpuTileSize(before);
}

// A worker keeps the tables of its last setting; a changed setting, back and forth, must rebuild them.
TEST(ToningFilterCPU, KeptTablesFollowTheSetting)
{
    const ToningValues a{250, 40, -60, 80, 35}, b{30, 30, 0, 100, 100};
    for (const ToningValues& v : {a, b, a, ToningValues{}, a}) {
        // This is a reference to the kept tables, so it is compared before the next turn asks for
        // another setting.
        const ToningRowTables& t = toningRowTables(v);
        std::vector<float> s(kToningTableSize), h(kToningTableSize);
        ToningTableFunctions(v).fillSaturation(s.data());
        ToningTableFunctions(v).fillHue(h.data());
        EXPECT_EQ(t.saturation, s) << v.hueLow;
        EXPECT_EQ(t.hue, h) << v.hueLow;
    }
}

// Rows are toned in vector lanes where the processor allows; each pixel must come out as the single
// pixel does, at the tables' sector and clamp edges too.
TEST(ToningFilterCPU, RowsMatchSinglePixelsBitForBitAtEveryVectorWidth)
{
    std::vector<float> s(kToningTableSize), h(kToningTableSize);
    for (int k = 0; k < kToningTableSize; ++k) {
        // Saturations run through 0/96 to 96/96, so both ends of the range occur.
        s[size_t(k)] = float(k % 97) / 96.0f;
        // Where k is a multiple of 5 the hue is a whole multiple of 5, which takes in the sector
        // edges 0, 60, 120 and so on. The others sit half a degree lower: k = 1 gives 36.5.
        h[size_t(k)] = float((k * 37) % 360) - (k % 5 == 0 ? 0.0f : 0.5f);  // sector edges and just below
    }
    // Pixels 43 on are grey (as the grain gives them), so whole groups of lanes are grey.
    const int n = 80;
    std::vector<float> in(4 * n);
    uint32_t seed = 99;
    auto next = [&seed]() {
        // The unsigned product wraps by design. The top 24 bits divided by 2^24 fit a float
        // exactly and give a value from 0 to just under 1.
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / 16777216.0f;
    };
    for (int j = 0; j < n; ++j)
        for (int c = 0; c < 4; ++c) in[size_t(4 * j + c)] = next();
    // Grey, black, white, the relight's dark and bright ends, out of range and not a number.
    const float odd[][3] = {{0.4f, 0.4f, 0.4f}, {0, 0, 0},         {1, 1, 1},      {0.0005f, 0.0009f, 0.0002f},
                            {0.9995f, 1, 0.999f}, {1.5f, -0.2f, 0.3f}, {NAN, 0.5f, 0.5f}, {0.2f, 0.9f, 0.0f}};
    // Placed at pixels 3 to 10, so the odd values cross the border between the first two groups of
    // eight and share their lanes with ordinary pixels.
    for (int j = 0; j < 8; ++j)
        for (int c = 0; c < 3; ++c) in[size_t(4 * (j + 3) + c)] = odd[j][c];
    const float greys[] = {0.0f, -0.0f, 1.0f, 0.0005f, 0.9995f, 1.5f, -0.2f, NAN};
    for (int j = 43; j < n; ++j) {
        // Pixels 64 to 71 take the special greys and fill one whole group of eight. Those from 48
        // to 63 are ordinary greys and fill a whole group of sixteen.
        const float v = j >= 64 && j < 72 ? greys[j - 64] : next();
        for (int c = 0; c < 3; ++c) in[size_t(4 * j + c)] = v;
    }
    // Comparing bytes tells 0.0 from -0.0, which == would not. NaNs count as equal whatever their
    // payload.
    auto sameBits = [](float a, float b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, 4) == 0; };
    // The destructor lifts both limits however the test is left, so later tests run at full width
    // again.
    struct Limit {
        ~Limit() {
            math::intrinsicsSupport().setLimitLevel(-1);
            filtering::lanes::limitLaneGroups(16);
        }
    } restore;
    // The same pixels as RGB, the grain's output format.
    std::vector<float> rgb(3 * n);
    for (int j = 0; j < n; ++j)
        for (int c = 0; c < 3; ++c) rgb[size_t(3 * j + c)] = in[size_t(4 * j + c)];
    // Sixteen, eight and one lane, as far as the processor has them.
    for (const int width : {16, 8, 1}) {
        // The two limits work together: one lane means level 0 as well as a group limit of 1,
        // while 16 and 8 lanes differ only in the group limit.
        math::intrinsicsSupport().setLimitLevel(width == 1 ? 0 : -1);
        filtering::lanes::limitLaneGroups(width);
        for (const int channels : {4, 3})
            for (const float strength : {0.0f, 0.35f, 1.0f}) {
                // Finite tables (a strength of 0 then skips them in the lanes) and not known to be.
                for (const bool finite : {true, false}) {
                // Filled with -1 so that a pixel the row function misses fails on its alpha.
                std::vector<float> out(4 * n, -1.0f);
                toneRow(s.data(), h.data(), strength, channels == 4 ? in.data() : rgb.data(), out.data(), n, channels,
                        finite);
                for (int j = 0; j < n; ++j) {
                    const float* p = &in[size_t(4 * j)];
                    // The expected pixel is read from the RGBA array in the three-channel runs
                    // too, as rgb holds the same values.
                    const Rgb e = tonePixel(s.data(), h.data(), strength, p[0], p[1], p[2]);
                    const float* q = &out[size_t(4 * j)];
                    EXPECT_TRUE(sameBits(q[0], e.r) && sameBits(q[1], e.g) && sameBits(q[2], e.b) && q[3] == 1.0f)
                        << "pixel " << j << ", lanes " << width << ", channels " << channels << ", strength "
                        << strength << ", finite " << finite << ": " << q[0] << " " << q[1] << " " << q[2]
                        << " against " << e.r << " " << e.g << " " << e.b;
                }
                }
            }
    }
}

} // namespace
} // namespace toning_filters_test

} // namespace oru::varnel
