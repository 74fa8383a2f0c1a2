// The GLSL twins of the gamma, bicubic down-sampling and colour-management filters against their
// CPU filters, run as the shader filter task runs them: the output pixel position as texture
// coordinate, mapped into each source texture by its scale and translation.

#include "gpu/GpuFilterTestSupport.h"

#include "TiledImageFixture.h"
#include "filters/BiCubicDownSamplingFilter.h"
#include "filters/ColorManagementFilterCPU.h"
#include "filters/ColorTransformLookupTable.h"
#include "filters/GammaFilter.h"
#include "gpu/RenderTarget.h"
#include "gpu/Shader.h"
#include "gpu/Texture.h"
#include "gpu/TextureOperator.h"
#include "gpu/gl2/FramebufferObject.h"
#include "icc/ColorProfile.h"
#include "imaging/ImageData.h"
#include "text/FastString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace oru;
using namespace oru::gpu;
using namespace oru::filtering;
using imaging::ImageData;
using imaging::test::PlainImage;
using math::Vec2i;

// Draws one filter program by hand: `upload` turns a plain image into a source texture, and `run`
// draws the program over a target and reads the pixels back for `expectClose`. Both use the
// context behind `gl()`.
class PixelFilterShaders : public test::GpuFilterTest {
protected:
    util::SharedPtr<Texture> upload(const PlainImage<float, 4>& img)
    {
        // Full floats, so the sources reach the shader unrounded; only the half-float target of
        // `run` loses precision.
        auto tex = gl().createTexture({img.w, img.h}, imaging::PfRGBA32F, DrawParameters());
        auto px = ImageData<float, 4>::createShared(img.w, img.h);
        for (int y = 0; y < img.h; ++y)
            std::copy_n(img.at(0, y), img.w * 4, px->pixelAt(0, y));
        tex->uploadRGBA(px, math::Recti(0, 0, img.w, img.h), Vec2i(0, 0));
        return tex;
    }

    // The program of `key` over a size.x x size.y half-float target, the sources bound to S0, S1, ...
    PlainImage<float, 4> run(const std::string& key, const std::vector<util::SharedPtr<Texture>>& sources, Vec2i size,
                             const std::function<void(TextureOperator&)>& uniforms, const std::string& defines = "")
    {
        PlainImage<float, 4> out(size.x, size.y);
        // `defines` is appended straight after the count, so it has to begin with a line break.
        // Two sources and "\n#define INTERPOLATION 0" give two separate define lines; without the
        // break the text would run into the number.
        util::SharedPtr<Shader> shader =
            gl().createShader(key, "#define SOURCECOUNT " + std::to_string(sources.size()) + defines);
        // An EXPECT, because the bare return inside ASSERT_TRUE does not compile in a function
        // that returns a value. The early return then hands back an image of the right size that
        // was never drawn.
        EXPECT_TRUE(shader) << key;
        if (!shader)
            return out;
        auto target = gl().createTextureTarget({size.x, size.y}, imaging::PfRGBA16F, DrawParameters());
        TextureOperator op(target, math::Recti(0, 0, size.x, size.y));
        op.setShader(shader);
        for (size_t k = 0; k < sources.size(); ++k) {
            const std::string i = "[" + std::to_string(k) + "]";
            const Vec2i t = sources[k]->texSize();
            op.setUniform("S" + std::to_string(k), sources[k]);
            // Turns a pixel position into a texture coordinate from 0 to 1, by the size of that
            // source and not of the target: in a source 64 pixels wide, position 32 becomes 0.5.
            op.setUniform("source_scale" + i, Vec2f(float(1.0 / t.x), float(1.0 / t.y)));
            op.setUniform("source_trans" + i, Vec2f(0.0f, 0.0f));
        }
        uniforms(op);
        op.apply(nullptr);
        auto back = ImageData<float, 4>::createShared(size.x, size.y);
        TextureTarget& tt = *target;
        tt.readBack(back, math::Recti(0, 0, size.x, size.y));
        for (int y = 0; y < size.y; ++y)
            std::copy_n(back->pixelAt(0, y), size.x * 4, out.at(0, y));
        return out;
    }
};

// Half-float storage of the GLSL result: 11 significant bits.
void expectClose(const PlainImage<float, 4>& gpu, const PlainImage<float, 4>& cpu, float tolerance, const char* what)
{
    // The sizes must agree before the loop indexes both arrays. ASSERT leaves only this function,
    // so the calling test goes on, for instance with its next gamma value.
    ASSERT_EQ(gpu.px.size(), cpu.px.size()) << what;
    // The allowance has a fixed part and a part that grows with the value, as the spacing of half
    // floats does. With a tolerance of 1e-3, a CPU value of 1.0 allows a difference of 2e-3.
    for (size_t i = 0; i < cpu.px.size(); ++i)
        ASSERT_NEAR(gpu.px[i], cpu.px[i], tolerance + std::fabs(cpu.px[i]) * 1e-3f) << what << " sample " << i;
}

// Repeatable pseudo-random samples from `lo` to `hi` in steps of 1/999 of the range, alpha
// included. For seed 1 the first sample has 104729 % 1000 = 729, which is 0.7297 of the way up.
PlainImage<float, 4> pattern(int w, int h, unsigned seed, float lo, float hi)
{
    PlainImage<float, 4> img(w, h);
    for (size_t i = 0; i < img.px.size(); ++i)
        img.px[i] = lo + (hi - lo) * float((i * 7919u + seed * 104729u) % 1000u) / 999.0f;
    return img;
}

// Takes a filter fresh from `new` and puts it under a counted reference. `setup` runs before the
// image source is created, so the parameters are in place by then.
imaging::Image::Ptr apply(Filter* filter, const imaging::Image::Ptr& input,
                          const std::function<void(Filter&)>& setup = {})
{
    FilterReference ref = filter->sharedFromThis();
    if (setup)
        setup(*ref->lock());
    return ref->lock()->createImageSource({input});
}

TEST_F(PixelFilterShaders, GammaMatchesCpu)
{
    // With 32-pixel tiles the CPU side works on columns of 32, 32 and 6 pixels, while the shader
    // sees one undivided texture.
    const auto in = pattern(70, 30, 1, 0.0f, 1.0f);
    for (float g : {2.2f, 1.0f / 2.2f, 1.0f}) {
        const auto cpu = filters::test::readImage<imaging::PfRGBA32F, float, 4>(
            apply(new GammaFilter(imaging::PfRGBA32F, false), filters::test::tiledImage<imaging::PfRGBA32F>(in, 32),
                  [g](Filter& f) { f.setParameter("gamma", g); }));
        const auto gpu = run("filters/Gamma", {upload(in)}, {in.w, in.h}, [g](TextureOperator& op) { op.setUniform("gamma", g); });
        expectClose(gpu, cpu, 1e-3f, "gamma");
    }
}

TEST_F(PixelFilterShaders, BiCubicDownSamplingMatchesCpu)
{
    // The samples go a little beyond 0 and 1, otherwise clamping the result could make no
    // difference between the two rounds.
    const auto in = pattern(93, 61, 2, -0.1f, 1.1f);
    const Vec2i target(50, 33), original(186, 121); // one halving, then a factor near 1.86
    for (float clamp : {0.0f, 1.0f}) {
        const auto cpu = filters::test::readImage<imaging::PfRGBA32F, float, 4>(
            apply(new BiCubicDownSamplingFilter(target, false), filters::test::tiledImage<imaging::PfRGBA32F>(in, 32),
                  [&](Filter& f) {
                      f.setParameter("clamp_result", clamp);
                      f.setParameter("originalWidth", float(original.x));
                      f.setParameter("originalHeight", float(original.y));
                  }));
        // The scale comes from half the original size, not from the size of the input. The height
        // gives 60.5 / 33 = 1.833, whereas the 61 rows of `in` would give 1.848 and shift the
        // sampling positions down the image. `inputSize` below carries the real 61.
        const Vec2f scale((float(original.x) * 0.5f) / float(target.x), (float(original.y) * 0.5f) / float(target.y));
        const auto gpu = run("filters/BiCubicDownSampling", {upload(in)}, target, [&](TextureOperator& op) {
            op.setUniform("scale", scale);
            op.setUniform("inputSize", Vec2f(float(in.w), float(in.h)));
            op.setUniform("clampResult", clamp);
        });
        expectClose(gpu, cpu, 2e-3f, clamp > 0 ? "bicubic, clamped" : "bicubic");
    }
}

TEST_F(PixelFilterShaders, ColorManagementThroughTheLookupImageMatchesCpu)
{
    const auto srgb = icc::ColorProfile::createFromStandard(icc::SRGB);
    const auto prophoto = icc::ColorProfile::createFromStandard(icc::PROPHOTO_RGB);
    FilterReference table = (new ColorTransformLookupTable(srgb, prophoto))->sharedFromThis();
    // The table takes no input image; it is built from the two profiles alone.
    const auto lookup = filters::test::readImage<imaging::PfRGBA32F, float, 4>(table->lock()->createImageSource({}));
    ASSERT_EQ(1024, lookup.w);

    auto in = pattern(64, 40, 3, 0.0f, 1.0f);
    in.at(0, 0)[0] = 2.0f, in.at(0, 0)[1] = -1.0f; // clamped to the cube's edges
    const auto cpu = filters::test::readImage<imaging::PfRGBA32F, float, 4>(
        apply(new ColorManagementFilterCPU(srgb, prophoto, false, 0), filters::test::tiledImage<imaging::PfRGBA32F>(in, 32)));
    // The order of the list decides the names: the picture becomes S0 and the table S1.
    const auto gpu = run("filters/ColorManagement", {upload(in), upload(lookup)}, {in.w, in.h}, [](TextureOperator& op) {
        op.setUniform("cubesamples", Vec3f(32.0f, 32.0f, 32.0f));
        op.setUniform("cubedims", Vec3f(256.0f, 256.0f, 256.0f));
    }, "\n#define INTERPOLATION 0");
    // The 32-sample cube against the CPU's 65-sample one.
    expectClose(gpu, cpu, 6e-3f, "colour management");
    // Alpha is compared with the input here, because the comparison with the CPU would also pass
    // if both filters changed it in the same way.
    for (int y = 0; y < in.h; ++y)
        ASSERT_NEAR(in.at(5, y)[3], gpu.at(5, y)[3], 1e-3f); // alpha kept
}

} // namespace
