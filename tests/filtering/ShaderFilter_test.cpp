// GLSL filters on Mesa's software renderer: a gain (and box-mean) program over a tiled RGBA8 image
// against the same computation on the CPU, the uniforms a patch sees, programs per bound count and
// after invalidation, and tiles too large for a texture.

#include "CPUFilterTestSupport.h"

#include "filtering/ShaderFilter.h"
#include "filtering/TiledFilterJobs.h"
#include "gpu/GpuTestSupport.h"
#include "gpu/Renderer.h"
#include "gpu/Texture.h"
#include "gpu/TextureImageStorage.h"
#include "gpu/gl2/FramebufferObject.h"
#include "imaging/ImageStorageManager.h"
#include "imaging/ImagingException.h"
#include "imaging/MemoryTransferJob.h"
#include "imaging/TilingImageSource.h"
#include "thread/JobDispatcher.h"

#include "gpu/GpuFilterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

using namespace oru;
using namespace oru::filtering;
using imaging::ImageTile;
using math::Recti;
using math::Vec2i;

// Colour channels wrap at 256 and alpha stays between 249 and 255, so a shifted pixel or a swapped
// channel tends to show. Pixel (10, 20) has green (70 + 260 + 50) % 256 = 124 and alpha 255 - 30 %
// 7 = 253.
uint8_t pattern8(int x, int y, int c)
{
    return c == 3 ? uint8_t(255 - (x + y) % 7) : uint8_t((x * 7 + y * 13 + c * 50) % 256);
}

// An RGBA8 image of the pattern, ready in square tiles.
imaging::Image::Ptr makeImage(Vec2i size, Vec2i tileSize)
{
    const imaging::TileLayout layout(size, tileSize, Vec2i(0, 0), size);
    imaging::ImageTileGrid grid(uint64_t(layout.tileCount.x), uint64_t(layout.tileCount.y));
    for (int r = 0; r < layout.tileCount.y; ++r)
        for (int c = 0; c < layout.tileCount.x; ++c) {
            // Tiles at the right and bottom are cut to the image: at 600 x 400 with tiles of 256,
            // the last column is 88 wide and the last row 144 high.
            const Recti rect = layout.tileRect(c, r) & Recti(size);
            ImageTile::Ptr tile = ImageTile::create(Vec2i(rect.width(), rect.height()), imaging::PfRGBA8);
            auto data = tile->getDataTargetRGBA8();
            // The pattern is taken at image coordinates, not tile coordinates, so the picture is
            // the same whatever the tile size.
            for (int y = 0; y < rect.height(); ++y)
                for (int x = 0; x < rect.width(); ++x)
                    for (int ch = 0; ch < 4; ++ch)
                        data->line(y)[x * 4 + ch] = pattern8(rect.mins.x + x, rect.mins.y + y, ch);
            grid(uint64_t(c), uint64_t(r)) = tile;
        }
    return imaging::Image::create(imaging::TilingImageSource::create(size, tileSize, grid, imaging::PfRGBA8));
}

// Reflects about the outer edge, so the border pixel repeats: -1 gives 0 and -2 gives 1, and for
// size 600, 600 gives 599 and 601 gives 598. Each side is reflected once, so p may lie at most
// size pixels outside.
int mirrorAt(int p, int size)
{
    if (p < 0)
        p = -p - 1;
    if (p >= size)
        p = 2 * size - 1 - p;
    return p;
}

// The program's result on the CPU: box mean with mirrored edges, times gain, 8 bits.
uint8_t reference(int x, int y, int c, int r, float gain, Vec2i size)
{
    // The mean is formed in floats from 0 to 1 and rounded once at the end; rounding earlier would
    // add errors to the comparison.
    float sum = 0;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            sum += float(pattern8(mirrorAt(x + dx, size.x), mirrorAt(y + dy, size.y), c)) / 255.f;
    float v = sum / float((2 * r + 1) * (2 * r + 1));
    // Alpha is averaged but takes neither gain nor clamp. With gain 1.5 and radius 0, a colour of
    // 100 becomes 150 and a colour of 200 clamps to 255.
    if (c < 3)
        v = std::fmin(std::fmax(v * gain, 0.f), 1.f);
    return uint8_t(std::lround(v * 255.f));
}

// Shared set-up for both filters, which pass themselves as the parameter store and as the shader.
// The order matters: inputImage must be source 0 and mask source 1, and RADIUS is set before SHOW,
// the order in which the program header lists them.
void declare(FilterData& f, ShaderFilterBase& s, int radius, int show, int sources)
{
    f.addSource("inputImage");
    if (sources > 1)
        f.addSource("mask");
    // The default gain of 1 with radius 0 makes the filter hand its input through, which the
    // invalidation test relies on.
    const float lo[1] = {0}, hi[1] = {2}, def[1] = {1};
    f.addParameter("gain", 1, def, lo, hi);
    s.setShaderProperty("RADIUS", radius);
    s.setShaderProperty("SHOW", show);
    s.addUniformParameter("gain", "gain");
}

// Pixel-by-pixel variant with radius 0. The show value picks what the program writes: 0 gives the
// filtered image, while 1 and 2 give values the tests use to look at the uniforms and at the
// second source.
class GainShaderGT : public ShaderFilterGT
{
public:
    GainShaderGT(int show = 0, int sources = 1, imaging::PixelFormat format = imaging::PfRGBA8)
        : ShaderFilterGT(false, "filters/testgain", format)
    {
        declare(*this, *this, 0, show, sources);
    }
    // The second source, when there is one, is never read.
    bool usesSource(const FilterData&, const std::vector<Vec2i>&, int32_t i) const override { return i == 0; }
    // An x of 0 means no override and the base class decides; y alone does not switch it on.
    Vec2i maxTileSize(const std::vector<Vec2i>& sizes) const override
    {
        return tileSizeOverride.x ? tileSizeOverride : ShaderFilterGT::maxTileSize(sizes);
    }
    // Has to be set before the image source is created, as the oversized tile test does, so that
    // the output's layout takes it up.
    Vec2i tileSizeOverride{0, 0};
};

// Box mean of radius r: a border of r pixels around every output pixel.
class BlurShader : public ShaderFilter
{
public:
    // The radius goes two ways: into the program as RADIUS, and through _radius into the source's
    // border. Both must agree, or the program would read pixels that the patch's assembled area
    // does not hold.
    explicit BlurShader(int radius) : ShaderFilter(false, "filters/testgain", imaging::PfRGBA8), _radius(radius)
    {
        declare(*this, *this, radius, 0, 1);
    }

protected:
    // Carries its own copy of the radius, so the border does not depend on a cast back to the
    // filter.
    class Source : public ShaderFilter::ImageSource
    {
    public:
        Source(int radius, const FilterReference& f, Vec2i size, const ImageList& sources, Vec2i tileSize)
            : ShaderFilter::ImageSource(f, size, sources, tileSize, imaging::PfRGBA8), _radius(radius)
        {
        }
        Vec2i border(const FilterData&) override { return Vec2i(_radius, _radius); }

    private:
        int _radius;
    };
    // Hands out the derived source in place of the base one; without this override the patches
    // would not get the border from Source.
    ImageSource* newImageSource(const Vec2i& size, const ImageList& sources, const Vec2i& tileSize) override
    {
        return new Source(_radius, selfReference(), size, sources, tileSize);
    }

private:
    int _radius;
};

// Fixture for the GPU tests, adding one whole-image comparison to what the base fixture sets up.
class ShaderFilterTest : public oru::test::GpuFilterTest
{
protected:

    // Every tile of the output, read back and checked pixel by pixel against expected(x, y, c).
    template <class Expected>
    void expectImage(const imaging::Image::Ptr& output, Expected expected, int tolerance = 1)
    {
        // All tiles are requested before the first comparison. A fatal failure below leaves just
        // this helper, and the calling test carries on after it.
        imaging::ImageTileGrid grid = cputest::requestAll(output);
        const imaging::TileLayout layout = output->source()->tileLayout();
        for (int row = 0; row < layout.tileCount.y; ++row)
            for (int col = 0; col < layout.tileCount.x; ++col) {
                const ImageTile::Ptr& tile = grid(uint64_t(col), uint64_t(row));
                ASSERT_TRUE(tile);
                const Recti rect = layout.tileRect(col, row) & Recti(layout.imageSize);
                // The size check comes before the pixel loops, which run over rect and would read
                // outside a smaller tile.
                ASSERT_EQ(tile->size(), Vec2i(rect.width(), rect.height()));
                auto data = tile->getDataRGBA8();
                ASSERT_TRUE(data);
                // Coordinates handed to expected are those of the image, so one function serves
                // all tiles. The default tolerance of 1 step leaves room for different rounding on
                // the two sides.
                for (int y = 0; y < rect.height(); ++y)
                    for (int x = 0; x < rect.width(); ++x)
                        for (int c = 0; c < 4; ++c)
                            ASSERT_NEAR(int(data->line(y)[x * 4 + c]), int(expected(rect.mins.x + x, rect.mins.y + y, c)),
                                        tolerance)
                                << "pixel " << rect.mins.x + x << "," << rect.mins.y + y << " channel " << c;
            }
    }
};

TEST_F(ShaderFilterTest, GainOverTiledImageMatchesTheCpu)
{
    const Vec2i size(600, 400);
    const imaging::Image::Ptr input = makeImage(size, Vec2i(256, 256));
    // Output tiles of 512 hold several patches each, reading parts of several source tiles.
    imaging::ImageSource::setGpuTileSize(Vec2i(512, 512));
    // The new filter goes straight into shared ownership; the reference must live as long as the
    // raw pointers taken from it are used.
    FilterReference filter = (new GainShaderGT)->sharedFromThis();
    imaging::Image::Ptr output = filter->unsafeGet()->createImageSource({input});
    ASSERT_EQ(output->source()->tileLayout().tileSize, Vec2i(512, 512));
    // The same output image serves both gains, so a parameter change has to reach tiles that were
    // already delivered once. With gain 1.5, inputs above 170 clip, since 170 * 1.5 = 255.
    for (float gain : {1.0f, 1.5f}) {
        filter->lock()->setParameter("gain", gain);
        expectImage(output, [&](int x, int y, int c) { return reference(x, y, c, 0, gain, size); });
    }
}

TEST_F(ShaderFilterTest, SourceAreasAreAssembledInGpuMemoryForOneTileJobOnTheGLThread)
{
    const imaging::Image::Ptr input = makeImage(Vec2i(600, 400), Vec2i(256, 256));
    imaging::ImageSource::setGpuTileSize(Vec2i(512, 512));
    FilterReference filter = (new GainShaderGT)->sharedFromThis();
    imaging::Image::Ptr output = filter->unsafeGet()->createImageSource({input});
    thread::JobSet deps;
    thread::JobQueue::Set queued;
    // Builds the jobs for output tile (0, 0) and collects them in queued. The test looks at the
    // jobs themselves and does not wait for a tile.
    output->source()->createTileJobs(0, 0, deps, queued);
    size_t assemblies = 0, tileJobs = 0;
    for (const auto& j : queued) {
        if (auto a = util::dynamicPointerCast<jobs::TileAssemblyJob>(j)) {
            ++assemblies;
            EXPECT_TRUE(a->destinationIsGpu());
        }
        if (auto t = util::dynamicPointerCast<TiledFilterTileJob>(j)) {
            ++tileJobs;
            EXPECT_EQ(t->precondition(), thread::DependentJob::Gpu);
        }
    }
    EXPECT_EQ(tileJobs, 1u);
    // With one source in use, each patch of the tile needs one assembled area, so the two counts
    // must match.
    EXPECT_EQ(assemblies, static_cast<const TiledFilter::ImageSource&>(*output->source()).tileEntry(0, 0)->subTiles.size());
}

TEST_F(ShaderFilterTest, BorderedBlurMatchesTheCpuWithMirroredEdges)
{
    const Vec2i size(600, 400);
    const imaging::Image::Ptr input = makeImage(size, Vec2i(128, 128));
    // Output tiles of 256 over source tiles of 128 make each patch's two-pixel border cross into
    // neighbouring source tiles, and at the image edge into mirrored pixels.
    imaging::ImageSource::setGpuTileSize(Vec2i(256, 256));
    FilterReference filter = (new BlurShader(2))->sharedFromThis();
    filter->lock()->setParameter("gain", 1.25f);
    imaging::Image::Ptr output = filter->unsafeGet()->createImageSource({input});
    expectImage(output, [&](int x, int y, int c) { return reference(x, y, c, 2, 1.25f, size); });
}

TEST_F(ShaderFilterTest, PatchesSeeTheirSourceTranslationAndScale)
{
    // Output tiles of 256 over source tiles of 384: most patches read part of a source tile, whose
    // assembled area is the texture; its origin o gives source_trans = -o / T.
    const Vec2i size(600, 400);
    const imaging::Image::Ptr input = makeImage(size, Vec2i(384, 384));
    imaging::ImageSource::setGpuTileSize(Vec2i(256, 256));
    // Float output is needed because the values are written as they are: translations are zero or
    // negative and would be lost in 8 bits.
    FilterReference filter = (new GainShaderGT(1, 1, imaging::PfRGBA32F))->sharedFromThis();
    imaging::Image::Ptr output = filter->unsafeGet()->createImageSource({input});
    imaging::ImageTileGrid grid = cputest::requestAll(output);
    auto& source = static_cast<ShaderFilterGT::ImageSource&>(*output->source());
    const imaging::TileLayout layout = source.tileLayout();
    int patches = 0;
    for (int row = 0; row < layout.tileCount.y; ++row)
        for (int col = 0; col < layout.tileCount.x; ++col) {
            auto data = grid(uint64_t(col), uint64_t(row))->getDataRGBA32F();
            ASSERT_TRUE(data);
            for (const auto& st : source.tileEntry(col, row)->subTiles) {
                const Recti area = st.info.sources[0].tile;
                // dstRect counts from the output tile's corner, so it indexes the tile's data
                // directly. The patch's first pixel stands for the whole patch.
                const Vec2i p = st.info.dstRect.mins;
                const float* px = data->line(p.y) + p.x * 4;
                ++patches;
                // An area that starts at 256 and is 128 wide gives -256 / 128 = -2. Dividing by
                // the area's own width matters because the texture holds that area, not the full
                // source tile.
                EXPECT_FLOAT_EQ(px[0], float(-double(area.mins.x) / area.width())) << "patch at " << p.x << "," << p.y;
                EXPECT_FLOAT_EQ(px[1], float(-double(area.mins.y) / area.height()));
                // scale * texture size = 1 on both axes
                EXPECT_FLOAT_EQ(px[2], 1.0f);
                EXPECT_FLOAT_EQ(px[3], 1.0f);
            }
        }
    // More patches than tiles shows that at least one tile was split, so the loop has seen areas
    // that do not fill a whole source tile.
    EXPECT_GT(patches, layout.tileCount.x * layout.tileCount.y);
}

TEST_F(ShaderFilterTest, UnusedSourceIsTheEmptyTextureWithoutTranslation)
{
    const Vec2i size(300, 200);
    const imaging::Image::Ptr input = makeImage(size, Vec2i(128, 128));
    const imaging::Image::Ptr mask = makeImage(size, Vec2i(128, 128));
    // Two sources are declared, but usesSource turns down index 1, so the mask is connected
    // without being read.
    FilterReference filter = (new GainShaderGT(2, 2, imaging::PfRGBA32F))->sharedFromThis();
    imaging::Image::Ptr output = filter->unsafeGet()->createImageSource({input, mask});
    imaging::ImageTileGrid grid = cputest::requestAll(output);
    auto data = grid(0, 0)->getDataRGBA32F();
    ASSERT_TRUE(data);
    // All three points are read from tile (0, 0), which therefore has to cover the whole image;
    // (299, 199) is its last pixel.
    for (const Vec2i& p : {Vec2i(0, 0), Vec2i(150, 60), Vec2i(299, 199)}) {
        const float* px = data->line(p.y) + p.x * 4;
        // translation (0, 0), a zero texel plus an image width of 0, and a texture 2 wide
        EXPECT_EQ(px[0], 0.f);
        EXPECT_EQ(px[1], 0.f);
        EXPECT_EQ(px[2], 0.f);
        EXPECT_EQ(px[3], 2.f);
    }
}

TEST_F(ShaderFilterTest, ProgramsPerBoundCountAndAfterInvalidate)
{
    GainShaderGT a, b;
    // Replaces the RADIUS of 0 set by the constructor and keeps its place in the header, still
    // ahead of SHOW.
    b.setShaderProperty("RADIUS", 1);
    EXPECT_EQ(a.programHeader(2), "#define SOURCECOUNT 2\n#define RADIUS 0\n#define SHOW 0");
    EXPECT_EQ(b.programHeader(1), "#define SOURCECOUNT 1\n#define RADIUS 1\n#define SHOW 0");
    EXPECT_EQ(a.getShaderProperty("SHOW"), 0);

    // Programs are kept per filter and per source count: asking again for one source returns the
    // same object, while two sources or another filter give a different one.
    const auto one = a.programFor(1);
    const auto two = a.programFor(2);
    ASSERT_TRUE(one);
    ASSERT_TRUE(two);
    EXPECT_NE(one.get(), two.get());
    EXPECT_EQ(a.programFor(1).get(), one.get());
    EXPECT_NE(b.programFor(1).get(), one.get());

    // Through tiles: the program is compiled at the first tile and again after invalidate.
    const imaging::Image::Ptr input = makeImage(Vec2i(64, 64), Vec2i(64, 64));
    FilterReference filter = (new GainShaderGT)->sharedFromThis();
    auto* shaderFilter = static_cast<GainShaderGT*>(filter->unsafeGet());
    imaging::Image::Ptr output = shaderFilter->createImageSource({input});
    // Taken before the first tile, so that the check below measures just the entry the rendering
    // adds.
    const size_t entries = shaderFilter->programCount(); // the properties' placeholder
    expectImage(output, [&](int x, int y, int c) { return reference(x, y, c, 0, 1.f, Vec2i(64, 64)); });
    EXPECT_EQ(shaderFilter->programCount(), entries + 1);
    filter->lock()->invalidate();
    // Invalidation drops the placeholder too, which is why the count after the next rendering is 1
    // and not entries + 1.
    EXPECT_EQ(shaderFilter->programCount(), 0u);
    // Asking for the same tiles again must render them anew; tiles served from before the
    // invalidation would leave the count at 0.
    expectImage(output, [&](int x, int y, int c) { return reference(x, y, c, 0, 1.f, Vec2i(64, 64)); });
    EXPECT_EQ(shaderFilter->programCount(), 1u);
}

TEST_F(ShaderFilterTest, ProgramThatDoesNotCompileFailsEveryRequest)
{
    // Names a program that cannot be found, so the failure comes while the program is built and
    // not from the input.
    class Missing : public ShaderFilterGT
    {
    public:
        Missing() : ShaderFilterGT(false, "filters/no-such-program", imaging::PfRGBA8) { addSource("inputImage"); }
    };
    const imaging::Image::Ptr input = makeImage(Vec2i(64, 64), Vec2i(64, 64));
    FilterReference filter = (new Missing)->sharedFromThis();
    auto* f = static_cast<Missing*>(filter->unsafeGet());
    imaging::Image::Ptr output = f->createImageSource({input});
    // The second round meets the entry left by the first. It has to fail with the same code and
    // text instead of drawing with an empty program.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            cputest::requestAll(output);
            FAIL() << "no error";
        } catch (const imaging::ImagingException& e) {
            EXPECT_EQ(e.code(), 2);
            EXPECT_EQ(std::string(e.what()), "Could not compile & link shader for: filters/no-such-program");
        }
        // The failed program stays as an empty entry.
        EXPECT_EQ(f->programCount(), 1u);
        // Asking directly also gives an empty pointer, so callers must test the result before
        // using it.
        EXPECT_FALSE(f->programFor(1));
    }
}

TEST_F(ShaderFilterTest, OversizedTilesFailTheRequest)
{
    // The limit is asked from the renderer, so the sizes below lie one past it whatever the driver
    // allows.
    const Vec2i maxSize = gpu::renderer()->getMaxTextureSize();
    {
        // The output's tiles
        const imaging::Image::Ptr input = makeImage(Vec2i(64, 64), Vec2i(64, 64));
        // The raw pointer is kept to set the override ahead of createImageSource; it stays valid
        // while filter holds the object.
        auto* raw = new GainShaderGT;
        // One pixel too wide is enough; the height of 64 is within the limit, so the width alone
        // causes the error.
        raw->tileSizeOverride = Vec2i(maxSize.x + 1, 64);
        FilterReference filter = raw->sharedFromThis();
        imaging::Image::Ptr output = raw->createImageSource({input});
        try {
            cputest::requestAll(output);
            FAIL() << "no error";
        } catch (const imaging::ImagingException& e) {
            EXPECT_EQ(e.code(), 2);
            EXPECT_EQ(std::string(e.what()), "Tile size (" + std::to_string(maxSize.x + 1) +
                                                 ", 64) for source Destination exceeds max texture size (" +
                                                 std::to_string(maxSize.x) + ", " + std::to_string(maxSize.y) + ")");
        }
    }
    {
        // A source's tiles
        const imaging::Image::Ptr input = makeImage(Vec2i(64, 64), Vec2i(64, maxSize.y + 1));
        FilterReference filter = (new GainShaderGT)->sharedFromThis();
        imaging::Image::Ptr output = filter->unsafeGet()->createImageSource({input});
        try {
            cputest::requestAll(output);
            FAIL() << "no error";
        } catch (const imaging::ImagingException& e) {
            EXPECT_EQ(e.code(), 2);
            // Compares the part that names the size and Source0, which tells this failure from the
            // one for Destination above.
            EXPECT_NE(std::string(e.what()).find("(64, " + std::to_string(maxSize.y + 1) + ") for source Source0 "),
                      std::string::npos)
                << e.what();
        }
    }
}

} // namespace
