// The gradient-fix GLSL program driven pass by pass as the GPU filter drives it, against the CPU
// kernel on the same work area; and the pass plan's shape.

#include "gpu/GpuFilterTestSupport.h"

#include "filters/Gradfix.h"
#include "filters/GradfixPassPlan.h"
#include "gpu/RenderTarget.h"
#include "gpu/Shader.h"
#include "gpu/Texture.h"
#include "gpu/TextureOperator.h"
#include "gpu/gl2/FramebufferObject.h"
#include "imaging/ImageData.h"
#include "text/FastString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace oru;
using namespace oru::gpu;
using namespace oru::filtering;
using imaging::ImageData;

TEST(GradfixPassPlan, LevelsAndPingPongFollowThePatchSize)
{
    // The level count is the smallest power of two that covers the length, and at least one: 513
    // needs 10 because 2^9 stops at 512, while a single pixel still gets 1 instead of 0.
    for (const auto& [n, l] : std::vector<std::pair<int, int>>{{1024, 10}, {513, 10}, {512, 9}, {3, 2}, {2, 1}, {1, 1}})
        EXPECT_EQ(l, gradfixLevels(n)) << n;

    // 8 wide (3 levels, odd) and 4 high (2 levels, even), two steps.
    const auto plan = gradfixPassPlan(8, 4, 2);
    // Each direction costs its level count plus a setup and a final pass: 3 + 2 = 5 for the 8-wide
    // rows, 2 + 2 = 4 for the 4-high columns, so 18 passes for two steps.
    ASSERT_EQ(size_t(2 * (5 + 4)), plan.size());
    EXPECT_EQ(GradfixPass::Processed, plan[0].state);
    std::vector<float> spans;
    // The first five passes are the whole horizontal sweep of step one. The setup has span 0, the
    // three step passes double from 1 to 4, and the final pass gets 8, the first span that reaches
    // past the row.
    for (size_t k = 0; k < 5; ++k)
        spans.push_back(plan[k].span);
    EXPECT_EQ((std::vector<float>{0, 1, 2, 4, 8}), spans);
    for (size_t k = 1; k < plan.size(); ++k) {
        // Every pass reads what the one before wrote; a setup reads the sweep before's result.
        EXPECT_EQ(plan[k - 1].target, plan[k].state) << k;
        // A pass may not sample the texture it renders into, as OpenGL leaves the result of such a
        // feedback loop undefined.
        EXPECT_NE(plan[k].state, plan[k].target) << k;
    }
    EXPECT_EQ(GradfixPass::Destination, plan.back().target);
    EXPECT_EQ(GradfixPass::Final, plan.back().phase);
    EXPECT_FALSE(plan.back().horizontal);
    // Only the last pass may write the destination. The driver below derives finalOutput from that
    // target, so an earlier pass aimed there would run with the flag set too soon.
    for (size_t k = 0; k + 1 < plan.size(); ++k)
        EXPECT_NE(GradfixPass::Destination, plan[k].target);
}

class GradfixShader : public test::GpuFilterTest {
public:
    // One comparison run. Channel mode 1 compares a single 16-bit level per pixel and channel mode
    // 0 compares four floats; strength reaches the CPU kernel only in channel mode 0.
    struct Case {
        int modifierMode, channelMode, w, h;
        float deltaT, strength;
    };
    void expectAgreement(const Case& c);

protected:
    // Expects tightly packed rows of w * 4 floats. The texture keeps 32-bit floats, so the sources
    // lose no precision before the first pass.
    util::SharedPtr<Texture> upload(const std::vector<float>& rgba, int w, int h)
    {
        auto tex = gl().createTexture({w, h}, imaging::PfRGBA32F, DrawParameters());
        auto px = ImageData<float, 4>::createShared(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c)
                    px->pixelAt(x, y)[c] = rgba[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(c)];
        tex->uploadRGBA(px, math::Recti(0, 0, w, h), math::Vec2i(0, 0));
        return tex;
    }

    // All passes over a w x h area at image origin (ox, oy); the result as RGBA floats.
    std::vector<float> solve(int modifierMode, int channelMode, const GradfixSettings& s, float strength,
                             const std::vector<float>& input, const std::vector<float>& processed, int w, int h,
                             int ox, int oy)
    {
        // Both modes are compiled in as defines, so each call builds its own six programs.
        // SOURCECOUNT has to match the three textures bound as S0 to S2.
        const std::string header = "#define SOURCECOUNT 3\n#define GradfixModifierMode " + std::to_string(modifierMode) +
                                   "\n#define GradfixChannelMode " + std::to_string(channelMode) + "\n";
        static const char* phases[3] = {"#define SETUPPHASE 1\n#define STEPPHASE 0\n#define FINALPHASE 0\n",
                                        "#define SETUPPHASE 0\n#define STEPPHASE 1\n#define FINALPHASE 0\n",
                                        "#define SETUPPHASE 0\n#define STEPPHASE 0\n#define FINALPHASE 1\n"};
        util::SharedPtr<Shader> programs[6];
        // The position in this array must equal what pass.variant() returns: phase in v % 3,
        // horizontal programs first. Index 4, for example, is the vertical step program.
        for (int v = 0; v < 6; ++v) {
            programs[v] = gl().createShader("filters/gradfix", header + phases[v % 3] +
                                                                   (v < 3 ? "#define HORIZONTAL 1\n#define VERTICAL 0\n"
                                                                          : "#define HORIZONTAL 0\n#define VERTICAL 1\n"));
            EXPECT_TRUE(programs[v]) << v;
            // An ASSERT can't be used in a function that returns a value, so a failed build
            // returns an empty vector and the caller's size check stops the test.
            if (!programs[v])
                return {};
        }
        auto in = upload(input, w, h), proc = upload(processed, w, h);
        util::SharedPtr<TextureTarget> targets[3] = {
            gl().createTextureTarget({w, h}, imaging::PfRGBA16F, DrawParameters()),
            gl().createTextureTarget({w, h}, imaging::PfRGBA16F, DrawParameters()),
            gl().createTextureTarget({w, h}, imaging::PfRGBA16F, DrawParameters())};
        // The uniform called deltaT receives this coupling, not s.deltaT, so any scaling for a
        // reduced result is already contained in it.
        const float o = gradfixCoupling(s);
        for (const GradfixPass& pass : gradfixPassPlan(w, h, s.timesteps)) {
            TextureOperator op(targets[pass.target], math::Recti(0, 0, w, h));
            op.setShader(programs[pass.variant()]);
            // The input and the processed image stay bound in every pass; only the third source
            // changes. It is the processed image where the plan says so, and otherwise the target
            // an earlier pass filled.
            const util::SharedPtr<Texture> bound[3] = {
                in, proc, pass.state == GradfixPass::Processed ? proc : targets[pass.state]->texture()};
            for (int k = 0; k < 3; ++k) {
                const std::string i = "[" + std::to_string(k) + "]";
                const math::Vec2i t = bound[k]->texSize();
                op.setUniform("S" + std::to_string(k), bound[k]);
                op.setUniform("source_scale" + i, Vec2f(float(1.0 / t.x), float(1.0 / t.y)));
                // Scale and translation together turn an image coordinate into a texture
                // coordinate. With origin 40 and width 37, x = 40 maps to 0 and x = 77 maps to 1.
                op.setUniform("source_trans" + i, Vec2f(float(-double(ox) / t.x), float(-double(oy) / t.y)));
                op.setUniform("source_delta" + i, Vec2f(float(1.0 / t.x), float(1.0 / t.y)));
                op.setUniform("source_res" + i, Vec2f(float(w), float(h)));
            }
            // These limits are image coordinates, like the rectangle set below: 40 to 77 for that
            // same patch. If the two disagreed, the shader would place the line ends on the wrong
            // pixels.
            op.setUniform("x_min", float(ox));
            op.setUniform("x_max", float(ox + w));
            op.setUniform("y_min", float(oy));
            op.setUniform("y_max", float(oy + h));
            op.setUniform("span", pass.span);
            op.setUniform("finalOutput", pass.target == GradfixPass::Destination ? 1.0f : 0.0f);
            op.setUniform("deltaT", o);
            op.setUniform("strength", strength);
            op.setUniform("sharpenStrength", s.sharpenStrength);
            op.setUniform("equalizeKappa", s.equalizeKappa);
            op.setUniform("equalizeGamma", s.equalizeGamma);
            if (modifierMode == 3) {
                op.setUniform("modifier_A", s.a);
                op.setUniform("modifier_B", s.b);
                op.setUniform("modifier_C", s.c);
                op.setUniform("modifier_D", s.d);
            }
            // The rectangle is given in image pixels rather than from 0 to 1, because source_trans
            // subtracts the origin again.
            op._hasTexCoordRect = true;
            op._texCoordRect[0] = float(ox), op._texCoordRect[1] = float(oy);
            op._texCoordRect[2] = float(ox + w), op._texCoordRect[3] = float(oy + h);
            op.apply(nullptr);
        }
        auto back = ImageData<float, 4>::createShared(w, h);
        targets[GradfixPass::Destination]->readBack(back, math::Recti(0, 0, w, h));
        std::vector<float> out(size_t(w) * size_t(h) * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c)
                    out[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(c)] = back->pixelAt(x, y)[c];
        return out;
    }
};

// A synthetic picture with a step of 0.5 just right of the middle, a slight vertical slope and a
// five-valued texture. The processed red keeps only 0.4 of the contrast, so the step shrinks to
// 0.2 and the fix has something to restore. The member order matters: processed takes its size
// from input, which must be constructed first.
struct Area {
    int w, h;
    std::vector<float> input, processed;
    Area(int w_, int h_) : w(w_), h(h_), input(size_t(w_) * h_ * 4), processed(input.size())
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float* i = &input[(size_t(y) * w + x) * 4];
                float* p = &processed[(size_t(y) * w + x) * 4];
                const float v = (x > w / 2 ? 0.7f : 0.2f) + 0.004f * y + 0.03f * float((x * 7 + y * 13) % 5);
                i[0] = v, i[1] = v * 0.9f, i[2] = v * 1.1f, i[3] = 1.0f;
                p[0] = 0.3f + 0.4f * v, p[1] = 0.25f + 0.45f * v, p[2] = 0.35f + 0.3f * v, p[3] = 1.0f;
            }
    }
};

// What half-float intermediates and a half-float result allow against the CPU's 32-bit floats.
constexpr float HalfFloatTolerance = 4e-3f;

void GradfixShader::expectAgreement(const Case& c)
{
        SCOPED_TRACE(::testing::Message() << "mode " << c.modifierMode << " channels " << c.channelMode << " " << c.w
                                      << "x" << c.h);
    const Area a(c.w, c.h);
    GradfixSettings s;
    s.modifierMode = c.modifierMode;
    s.timesteps = 2;
    s.deltaT = c.deltaT;
    s.sharpenStrength = 1.5f;
    s.equalizeKappa = 0.12f;
    s.equalizeGamma = 0.45f;
    if (c.modifierMode == 3)
        s.a = 1.5f, s.b = 20.0f / 255.0f, s.c = 15.0f, s.d = 1.0f;
    // Equal widths keep the reduced-resolution scaling out of the coupling, whatever the size of
    // the work area.
    s.resultWidth = 100;
    s.originalWidth = 100.0f;

    // The CPU reads the processed image as one 16-bit channel in channel mode 1.
    std::vector<uint16_t> red(size_t(c.w) * c.h);
    std::vector<float> processed = a.processed;
    if (c.channelMode == 1)
        for (size_t i = 0; i < red.size(); ++i) {
            // The rounded level is also written back for the GPU, so both sides start from the
            // same value. A red of 0.38 becomes level 24903, and the shader then receives 24903 /
            // 65535.
            red[i] = uint16_t(std::lround(a.processed[i * 4] * 65535.0f));
            processed[i * 4] = red[i] / 65535.0f;
        }
    GradfixWorkArea work;
    work.input = a.input.data(), work.inputStride = int64_t(c.w) * 4, work.inputLayout = GradfixInput::Rgba32F;
    work.processed = c.channelMode == 1 ? static_cast<const void*>(red.data()) : a.processed.data();
    // Strides count elements, not bytes: w for one 16-bit channel and w * 4 for RGBA floats.
    work.processedStride = c.channelMode == 1 ? c.w : int64_t(c.w) * 4;
    // The origin (40, 8) must be the one handed to solve() further down. The same rectangle serves
    // as the destination, so every pixel of the work area is compared, borders included.
    work.rect = math::Recti(40, 8, c.w, c.h);
    std::vector<float> cpuColour(size_t(c.w) * c.h * 4);
    std::vector<uint16_t> cpuLuma(size_t(c.w) * c.h);
    if (c.channelMode == 1) {
        ASSERT_TRUE(gradfixComputeTile(s, 1, 1.0f, work, work.rect, cpuLuma.data(), c.w));
    } else {
        ASSERT_TRUE(gradfixComputeTile(s, 0, c.strength, work, work.rect, cpuColour.data(), int64_t(c.w) * 4));
    }

    const auto gpu = solve(c.modifierMode, c.channelMode, s, c.strength, a.input, processed, c.w, c.h, 40, 8);
    ASSERT_EQ(size_t(c.w) * c.h * 4, gpu.size());
    float changed = 0.0f;
    for (size_t i = 0; i < cpuLuma.size(); ++i) {
        if (c.channelMode == 1) {
            const float cpu = cpuLuma[i] / 65535.0f;
            // In channel mode 1 only the red channel of the GPU result carries the level to
            // compare.
            ASSERT_NEAR(cpu, gpu[i * 4], HalfFloatTolerance) << i;
            changed = std::max(changed, std::fabs(cpu - processed[i * 4]));
        } else {
            for (int k = 0; k < 4; ++k)
                ASSERT_NEAR(cpuColour[i * 4 + k], gpu[i * 4 + k], HalfFloatTolerance) << i << ":" << k;
        }
    }
    if (c.channelMode == 1) {
        EXPECT_GT(changed, 0.01f); // the comparison is not between two pass-throughs
    }
}

TEST_F(GradfixShader, EveryModeAgreesWithTheCpuKernel)
{
    // Odd and even level counts (37 -> 6, 21 -> 5), a one-pixel-high area, and an image origin
    // away from zero as a patch inside the image has.
    for (const Case c : {Case{1, 1, 37, 21, 1.0f, 1.0f}, Case{0, 0, 23, 17, 3.0f, 0.7f},
                         Case{1, 1, 30, 1, 2.0f, 1.0f}})
        expectAgreement(c);
}

// A strong coupling leaves the diagonal barely above its neighbours; the half-float intermediates
// must not lose that excess (a drift of about 1e-2 when they did).
TEST_F(GradfixShader, StrongCouplingAgreesWithTheCpuKernel)
{
    // With coupling 30 an inner diagonal is 1 + 2 * 30 = 61 against neighbours that add up to 60.
    // Half floats near 61 are 1/32 apart, so rounding there could eat a visible part of the excess
    // of 1 that ties the solution to the processed level.
    for (const Case c : {Case{0, 1, 37, 21, 3.0f, 1.0f}, Case{2, 1, 20, 33, 7.0f, 1.0f}, Case{3, 1, 16, 16, 10.0f, 1.0f},
                         Case{1, 1, 300, 3, 30.0f, 1.0f}, Case{0, 0, 40, 40, 30.0f, 0.8f}})
        expectAgreement(c);
}

} // namespace
