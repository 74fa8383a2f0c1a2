/*
 * Draws borders with ImageBorderFilter on the CPU and the GPU and checks widths, colours, declared
 * sources and tile seams. The border() helper carries most tests: it turns a BorderSetup into
 * parameters, lines up the picture, five textures and an optional style lookup in the order the
 * filter declares them, and returns the resulting image. Plain frames are compared with exact
 * pixel rules, textured ones with brightness limits at chosen distances from the edge. The GPU
 * tests take the CPU result as their reference. One test places the filter in a CombinedFilter
 * graph to see that it renders there with six inputs and raises no assertion.
 */
#include "filters/ImageBorderFilter.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "gpu/GpuFilterTestSupport.h"

#include "TiledImageFixture.h"
#include "filtering/CombinedFilter.h"
#include "imaging/ImageSource.h"
#include "util/AssertionRecorder.h"

using namespace oru::imaging;
using namespace oru::imaging::test;
using namespace oru::filters::test;
using oru::filtering::borderTypeIndex;
using oru::filtering::CombinedFilter;
using oru::filtering::FilterReference;
using oru::filtering::ImageBorderFilterCPU;
using oru::filtering::ImageBorderFilterGPU;
using oru::math::Vec2i;

namespace {

// The CPU tile size is shared by the whole process. The guard reads it when constructed and puts
// it back when the scope ends, also when a fatal assertion returns early, so it has to be declared
// before the first setCpuTileSize call.
struct TileSizeGuard
{
    Vec2i saved = ImageSource::cpuTileSize();
    ~TileSizeGuard() { ImageSource::setCpuTileSize(saved); }
};

template <class T, int C> PlainImage<T, C> flat(int w, int h, T v)
{
    PlainImage<T, C> img(w, h);
    for (auto& s : img.px)
        s = v;
    return img;
}

// Tests fill this by position: {14, 0} is type and size, {1, 0, 0, 0, 7} ends with the random
// seed. The first five fields are all floats, so swapping two of them would still compile and
// quietly change what the tests draw. The default type is 1, a textured border; no border has to
// be asked for with type 0.
struct BorderSetup
{
    float type = 1, size = 0, spread = 0, grunge = 0, random = 0;
    bool canBeColorized = false;
    float colorize = 0;
};

// Five paper textures (neutral grey unless given) and a style lookup whose ends are red and blue.
struct Textures
{
    Image::Ptr tex[5];
    Image::Ptr style;
    // The random textures have five different sizes, from 40 x 36 up to 72 x 52, and seeds 30 to
    // 34, so mixing up two textures or assuming a common size changes the picture. The grey ones
    // are all alike.
    explicit Textures(bool random = false)
    {
        for (int i = 0; i < 5; ++i)
            tex[i] = random ? tiledImage<PfRGBA8>(randomImage<std::uint8_t, 4>(40 + 8 * i, 36 + 4 * i, 30u + i), 16)
                            : tiledImage<PfRGBA8>(flat<std::uint8_t, 4>(32, 32, 127), 32);
        PlainImage<std::uint8_t, 3> lut(16, 1);
        // Runs from (255, 0, 0) at x = 0 to (0, 0, 255) at x = 15, since 17 * 15 = 255. Both ends
        // are pure colours, which lets the colorize test ask for exact 0 and 255.
        for (int x = 0; x < 16; ++x) {
            lut.at(x, 0)[0] = std::uint8_t(255 - 17 * x);
            lut.at(x, 0)[1] = 0;
            lut.at(x, 0)[2] = std::uint8_t(17 * x);
        }
        style = tiledImage<PfRGB8>(lut, 16);
    }
};

// Takes the filter class as a template argument so that the CPU and GPU twins get identical
// parameters and sources. The parameter colorize is declared only by a filter built with
// canBeColorized, so it is set under the same condition.
template <class F = ImageBorderFilterCPU>
Image::Ptr border(const Image::Ptr& input, const BorderSetup& s, const Textures& t = Textures())
{
    FilterReference filter = (new F(false, s.canBeColorized))->sharedFromThis();
    auto f = filter->lock();
    f->setParameter("borderType", s.type);
    f->setParameter("borderSize", s.size);
    f->setParameter("borderSpread", s.spread);
    f->setParameter("borderGrunge", s.grunge);
    f->setParameter("borderRandom", s.random);
    if (s.canBeColorized)
        f->setParameter("colorize", s.colorize);
    // Order matters: the images are matched to sources by position, inputImage at 0, texture1 to
    // texture5 at 1 to 5, and styleLookup at 6 when it is declared.
    oru::filtering::Filter::ImageList sources{input, t.tex[0], t.tex[1], t.tex[2], t.tex[3], t.tex[4]};
    if (s.canBeColorized)
        sources.push_back(t.style);
    return f->createImageSource(sources);
}

} // namespace

TEST(ImageBorderFilter, DeclaresStyleLookupAndColorizeOnlyWhenAsked)
{
    // A graph reports every declared source it leaves unbound, and the product binds no style lookup.
    ImageBorderFilterCPU plain(false, false), colour(false, true);
    ImageBorderFilterGPU plainGpu(false, false), colourGpu(false, true);
    // Fatal, unlike its GPU counterpart, because the names at index 0 and 5 are read right after
    // it; the same goes for the count of 7 before index 6.
    ASSERT_EQ(6u, plain.sourceCount());
    EXPECT_EQ(6u, plainGpu.sourceCount());
    EXPECT_EQ("inputImage", std::string(plain.getSourceName(0).c_str()));
    EXPECT_EQ("texture5", std::string(plain.getSourceName(5).c_str()));
    ASSERT_EQ(7u, colour.sourceCount());
    EXPECT_EQ(7u, colourGpu.sourceCount());
    EXPECT_EQ("styleLookup", std::string(colour.getSourceName(6).c_str()));
    EXPECT_EQ(5, plain.getParameterCount());
    EXPECT_FALSE(plain.hasParameter("colorize"));
    EXPECT_EQ(6, colour.getParameterCount());
    EXPECT_EQ("colorize", std::string(colour.getParameterName(5).c_str()));

    // The style lookup is needed only while colorizing.
    const std::vector<Vec2i> sizes(7, Vec2i(8, 8));
    // The size list has seven entries for both filters, so index 6 can be asked of the plain
    // filter too, although it declares six sources. The answer there is no.
    EXPECT_FALSE(plain.usesSource(plain, sizes, 6));
    EXPECT_TRUE(plain.usesSource(plain, sizes, 3));
    EXPECT_FALSE(colour.usesSource(colour, sizes, 6));
    colour.setParameter("colorize", 1.0f);
    EXPECT_TRUE(colour.usesSource(colour, sizes, 6));

    // Halves round away from zero, as -0.5 giving -1 shows; adding 0.5 and flooring would give 0.
    // The step between 12 and 13 separates the last textured type from the plain black frame.
    const struct {
        float v;
        int t;
    } rounding[] = {{12.5f, 13}, {12.49f, 12}, {0.5f, 1}, {0.49f, 0}, {-0.5f, -1}, {14.0f, 14}};
    for (const auto& r : rounding)
        EXPECT_EQ(r.t, borderTypeIndex(r.v)) << r.v;
}

TEST(ImageBorderFilter, PlainFramesHaveTheirWidthAndColour)
{
    // 600 x 400: min(W - 1, H - 1) = 399, so size 0 gives 399 * 0.03 + 1 = 12 pixels.
    const auto img = randomImage<std::uint8_t, 4>(600, 400, 4);
    const auto input = tiledImage<PfRGBA8>(img, 128);
    const auto white = readImage<PfRGBA8, std::uint8_t, 4>(border(input, {14, 0}));
    const auto black = readImage<PfRGBA8, std::uint8_t, 4>(border(input, {13, -100}));
    const auto same = readImage<PfRGBA8, std::uint8_t, 4>(border(input, {0, 50}));
    EXPECT_TRUE(same == img);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 600; ++x) {
            // Twelve pixels on each side: columns 0 to 11 and 588 to 599, rows 0 to 11 and 388 to
            // 399.
            const bool inWhite = x < 12 || y < 12 || x > 587 || y > 387;
            // At size -100 the frame shrinks to one pixel, not to nothing.
            const bool inBlack = x < 1 || y < 1 || x > 598 || y > 398;
            for (int c = 0; c < 4; ++c) {
                ASSERT_EQ(inWhite ? 255 : img.at(x, y)[c], white.at(x, y)[c]) << x << "," << y;
                // Frames are opaque: black still has 255 in its alpha channel, while inside the
                // frame the random alpha of the picture is kept.
                ASSERT_EQ(inBlack ? (c == 3 ? 255 : 0) : img.at(x, y)[c], black.at(x, y)[c]) << x << "," << y;
            }
        }
}

TEST(ImageBorderFilter, OffCopiesEveryFormatExactly)
{
    const auto rgb8 = randomImage<std::uint8_t, 3>(50, 40, 1);
    EXPECT_TRUE((readImage<PfRGB8, std::uint8_t, 3>(border(tiledImage<PfRGB8>(rgb8, 32), {0})) == rgb8));
    const auto rgb16 = randomImage<std::uint16_t, 3>(50, 40, 2);
    EXPECT_TRUE((readImage<PfRGB16, std::uint16_t, 3>(border(tiledImage<PfRGB16>(rgb16, 32), {0})) == rgb16));
    // Floats outside [0, 1] survive.
    const auto f32 = randomImage<float, 4>(50, 40, 3);
    EXPECT_TRUE((readImage<PfRGBA32F, float, 4>(border(tiledImage<PfRGBA32F>(f32, 32), {0})) == f32));

    // The switching filter shows its input itself when there is no border, and computes otherwise.
    oru::filtering::ImageBorderFilterAutoSwitch* sw = nullptr;
    // The raw pointer is kept because passThroughSource is called on the concrete class. The
    // reference owns the filter, so sw may be used only while ref lives.
    FilterReference ref = (sw = new oru::filtering::ImageBorderFilterAutoSwitch(false, false))->sharedFromThis();
    // 0 is the index of the input picture, -1 means that no source can stand in for the result.
    // Going back to type 0 in the middle shows that the answer follows the parameter in both
    // directions and is not fixed by the first change.
    for (const auto& [type, passThrough] : {std::pair{0.0f, 0}, std::pair{1.0f, -1}, std::pair{0.0f, 0},
                                            std::pair{13.0f, -1}}) {
        ref->lock()->setParameter("borderType", type);
        EXPECT_EQ(passThrough, sw->passThroughSource()) << type;
    }
}

TEST(ImageBorderFilter, TexturedBordersAreLightOutsideDarkWithinAndLeaveTheInside)
{
    // Neutral textures along the middle of the left edge: the light band covers E < sz - border4,
    // the dark band reaches E = sz - sp, and E grows by 1 every 0.06 of the shorter side.
    const auto grey = flat<std::uint16_t, 3>(600, 400, 32768);
    const auto input = tiledImage<PfRGB16>(grey, 256);
    {
        // The shorter side counts as 399 here, so E grows by 1 in 399 * 0.06 = 23.94 pixels: x = 5
        // gives 0.21, 12 gives 0.50 and 20 gives 0.84. Moving a sample or changing the image size
        // moves it into another band.
        const auto out = readImage<PfRGB16, std::uint16_t, 3>(border(input, {1}));
        EXPECT_GT(out.at(5, 200)[0], 65000);  // E = 0.21: light
        EXPECT_LT(out.at(12, 200)[0], 500);   // E = 0.50: dark
        EXPECT_EQ(32768, out.at(20, 200)[0]); // E = 0.84: the picture
    }
    // Every textured type with paper textures: light at the edge and the picture from 0.2 of the
    // shorter side inwards.
    const Textures paper(true);
    // Types 1 to 12 are the textured ones, between no border at 0 and the plain frames at 13 and
    // 14. The limit of 39000 lies well above the grey of 32768, so an untouched edge pixel fails.
    // The inner region starts at 0.2 * 400 = 80 pixels from each side and must be exactly the
    // input.
    for (int type = 1; type <= 12; ++type) {
        const auto out = readImage<PfRGB16, std::uint16_t, 3>(border(input, {float(type), 0, 0, 0, 7}, paper));
        EXPECT_GT(out.at(0, 200)[1], 39000) << type;
        for (int y = 80; y < 320; ++y)
            for (int x = 80; x < 520; ++x)
                ASSERT_EQ(32768, out.at(x, y)[2]) << type << ": " << x << "," << y;
    }
}

TEST(ImageBorderFilter, TilesMeetWithoutASeam)
{
    TileSizeGuard guard;
    const auto img = randomImage<std::uint8_t, 3>(300, 200, 6);
    const Textures paper(true);
    for (float type : {5.0f, 8.0f, 11.0f}) {
        const BorderSetup s{type, 30, -20, 60, 4321};
        // Output tiles and input tiles change in opposite directions: 32 over 64 first, then 128
        // over 16. Each result is read back before the setting changes again. A border computed
        // from tile-local coordinates would differ between the two.
        ImageSource::setCpuTileSize(Vec2i(32, 32));
        const auto a = readImage<PfRGB8, std::uint8_t, 3>(border(tiledImage<PfRGB8>(img, 64), s, paper));
        ImageSource::setCpuTileSize(Vec2i(128, 128));
        const auto b = readImage<PfRGB8, std::uint8_t, 3>(border(tiledImage<PfRGB8>(img, 16), s, paper));
        EXPECT_TRUE(a == b) << type;
    }
}

TEST(ImageBorderFilter, ColorizeTakesBlackAndWhiteFromTheStyleLookup)
{
    const auto input = tiledImage<PfRGBA8>(flat<std::uint8_t, 4>(60, 40, 100), 32);
    // Type 13 draws the black frame, which takes its colour from the left, red end of the lookup;
    // type 14 draws the white one and takes the right, blue end. The copy below keeps the colorize
    // settings and changes just the type.
    BorderSetup red{13, 0};
    red.canBeColorized = true, red.colorize = 1;
    BorderSetup blue = red;
    blue.type = 14;
    const auto r = readImage<PfRGBA8, std::uint8_t, 4>(border(input, red));
    const auto b = readImage<PfRGBA8, std::uint8_t, 4>(border(input, blue));
    // The frame is 39 * 0.03 + 1, about 2 pixels wide on this 60 x 40 picture, so x = 0 and x = 59
    // are both inside it.
    EXPECT_EQ(255, r.at(0, 20)[0]);
    EXPECT_EQ(0, r.at(0, 20)[2]);
    EXPECT_EQ(0, b.at(59, 20)[0]);
    EXPECT_EQ(255, b.at(59, 20)[2]);
    EXPECT_EQ(255, b.at(59, 20)[3]);
    // Without the flag the same lookup changes nothing: the frame stays white.
    const auto plain = readImage<PfRGBA8, std::uint8_t, 4>(border(input, {14, 0}));
    EXPECT_EQ(255, plain.at(59, 20)[0]);
}

TEST(ImageBorderFilter, HalfFloatsAreDrawnAndOnePixelPicturesPassThrough)
{
    PlainImage<Half, 4> half(40, 30);
    for (auto& s : half.px)
        s = floatToHalf(0.25f);
    // The half-float result is read back as 32-bit floats. 0.25 and 1.0 are exact in both, so
    // equality can be strict. The frame here is under two pixels wide, which leaves the centre
    // untouched.
    const auto out = readImage<PfRGBA32F, float, 4>(border(tiledImage<PfRGBA16F>(half, 16), {14, 0}));
    EXPECT_EQ(1.0f, out.at(0, 0)[0]);
    EXPECT_EQ(0.25f, out.at(20, 15)[0]);

    // With a height of 1, min(W - 1, H - 1) is 0, and there is no side to measure a border
    // against. The width formula alone would still give 0 * 0.03 + 1 = 1 pixel and cover the line,
    // so the picture has to come back as it was, for textured and plain types alike.
    const auto line = randomImage<float, 4>(37, 1, 9);
    for (float type : {1.0f, 9.0f, 14.0f}) {
        const auto o = readImage<PfRGBA32F, float, 4>(border(tiledImage<PfRGBA32F>(line, 16), {type}));
        EXPECT_TRUE(o == line) << type;
    }
}

namespace {

// The product's wiring: the picture and five textures, no style lookup.
class SixInputs : public CombinedFilter
{
public:
    // The graph's sources are added first, since connectToInput refers to them by index.
    // Forwarding the parameters is what lets the test set borderType on the graph instead of on
    // the inner filter.
    SixInputs() : CombinedFilter(0, false)
    {
        for (const char* name : {"image", "t1", "t2", "t3", "t4", "t5"})
            addSource(name);
        const char* names[] = {"inputImage", "texture1", "texture2", "texture3", "texture4", "texture5"};
        for (int i = 0; i < 6; ++i)
            connectToInput(border, names[i], i);
        setOutputFilter(border);
        forwardAllParameters(border);
    }
    // This initialiser runs before the constructor body, which is why the body can already wire
    // the filter up, although the member is declared below it.
    FilterReference border = (new ImageBorderFilterCPU(false, false))->sharedFromThis();
};

} // namespace

TEST(ImageBorderFilter, RendersInTheProductsGraphWithoutAStyleLookup)
{
    const Textures paper(true);
    const auto img = randomImage<std::uint8_t, 4>(64, 48, 12);
    // Declared before the graph is built, so assertions from wiring, from setting parameters and
    // from rendering are all counted. The final check prints the first text when there is one.
    oru::test::AssertionRecorder asserts;
    FilterReference graph = (new SixInputs)->sharedFromThis();
    graph->lock()->setParameter("borderType", 3.0f);
    const auto result = graph->lock()->createImageSource(
        {tiledImage<PfRGBA8>(img, 32), paper.tex[0], paper.tex[1], paper.tex[2], paper.tex[3], paper.tex[4]});
    ASSERT_TRUE(result);
    const auto out = readImage<PfRGBA8, std::uint8_t, 4>(result);
    EXPECT_EQ(255, out.at(0, 24)[0]);
    EXPECT_TRUE(std::equal(img.at(32, 24), img.at(32, 24) + 4, out.at(32, 24)));
    EXPECT_EQ(0u, asserts.count()) << (asserts.count() ? asserts.texts().front() : std::string());
}

namespace {

class ImageBorderGPU : public oru::test::GpuFilterTest
{
};

} // namespace

TEST_F(ImageBorderGPU, AgreesWithTheCPUTwinOnEveryType)
{
    // The steep band edges turn one rounding more or less in a texture coordinate into visible
    // differences, above all at large seeds, so every sample is held to half-float precision.
    auto img = randomImage<float, 4>(300, 200, 21);
    // The random floats can lie outside [0, 1]; they are clamped so that the tolerance below
    // applies to values of ordinary range.
    for (auto& v : img.px)
        v = std::clamp(v, 0.0f, 1.0f);
    const auto input = tiledImage<PfRGBA32F>(img, 128);
    const Textures paper(true);
    // The two setups have settings of opposite sign and a small and a large seed. Their type of 0
    // is a placeholder, replaced in the inner loop, which runs from no border through to the last
    // type.
    for (const BorderSetup& setup : {BorderSetup{0, 20, -10, 40, 37}, BorderSetup{0, -60, 50, -100, 9999}})
        for (int type = 0; type < oru::filtering::numBorderTypes; ++type) {
            BorderSetup s = setup;
            s.type = float(type);
            const auto c = readImage<PfRGBA32F, float, 4>(border(input, s, paper));
            const auto g = readImage<PfRGBA32F, float, 4>(border<ImageBorderFilterGPU>(input, s, paper));
            float worst = 0;
            int wx = 0, wy = 0;
            for (int y = 0; y < img.h; ++y)
                for (int x = 0; x < img.w; ++x)
                    for (int k = 0; k < 4; ++k) {
                        const float d = std::fabs(c.at(x, y)[k] - g.at(x, y)[k]);
                        // Keeps the position together with the largest difference, so a failure
                        // names the pixel to look at.
                        if (d > worst)
                            worst = d, wx = x, wy = y;
                    }
            // 4e-3 is about one step of an 8-bit channel, 1 / 255 = 0.0039. The check is not
            // fatal, so one failing type does not hide the others.
            EXPECT_LT(worst, 4e-3f) << "type " << type << ", seed " << s.random << " at " << wx << "," << wy;
        }
}

TEST_F(ImageBorderGPU, TexturesLargerThanAGpuTileAreReadWhole)
{
    // The paper textures are read whole by every tile, and one that ships is 2048 pixels wide: a
    // patch must hold it, or no tile of the border is ever computed.
    auto img = randomImage<float, 4>(300, 200, 5);
    for (auto& v : img.px)
        v = std::clamp(v, 0.0f, 1.0f);
    const auto input = tiledImage<PfRGBA32F>(img, 128);
    Textures paper(true);
    const Vec2i tile = ImageSource::gpuTileSize();
    // One texture is too wide, at twice the tile width, and another too tall, by 32 rows. Both are
    // derived from the current GPU tile size and so stay larger than a tile if that setting
    // changes.
    paper.tex[2] = tiledImage<PfRGBA8>(randomImage<std::uint8_t, 4>(tile.x * 2, 64, 77u), 256);
    paper.tex[4] = tiledImage<PfRGBA8>(randomImage<std::uint8_t, 4>(96, tile.y + 32, 78u), 256);
    for (int type : {1, 3, 7}) {
        BorderSetup s{float(type), 20, -10, 40, 37};
        const auto c = readImage<PfRGBA32F, float, 4>(border(input, s, paper));
        const auto g = readImage<PfRGBA32F, float, 4>(border<ImageBorderFilterGPU>(input, s, paper));
        float worst = 0;
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x)
                for (int k = 0; k < 4; ++k)
                    worst = std::max(worst, std::fabs(c.at(x, y)[k] - g.at(x, y)[k]));
        EXPECT_LT(worst, 4e-3f) << "type " << type;
    }
}
