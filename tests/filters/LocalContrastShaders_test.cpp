// The GLSL twins of the column identity scale, the divide and the brighten-shadows filters against
// their CPU kernels, run as the shader filter task runs them: the output pixel position as texture
// coordinate, mapped into each source texture by its scale and translation.

#include "gpu/GpuFilterTestSupport.h"

#include "filters/BrightenShadows.h"
#include "filters/ColumnFilterKernels.h"
#include "filters/SSBSmoothing.h"
#include "filters/TileTransfer.h"
#include "gpu/RenderTarget.h"
#include "gpu/Shader.h"
#include "gpu/Texture.h"
#include "gpu/TextureOperator.h"
#include "gpu/gl2/FramebufferObject.h"
#include "imaging/ImageData.h"
#include "text/FastString.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Size of the render target and of the default source. Arrays compared with the output of run()
// must hold kW * kH * 4 floats.
constexpr int kW = 96, kH = 20;

// Gives the tests a path from a float array to a texture, through a shader program, and back to a
// float array that can be compared sample by sample with a CPU kernel's output.
class LocalContrastShaders : public test::GpuFilterTest {
 protected:
  // Expects tightly packed rows of w * h RGBA pixels. Curve images pass their own size, since they
  // are not as large as the render target.
  util::SharedPtr<Texture> upload(const std::vector<float>& rgba, int w = kW, int h = kH) {
    auto tex = gl().createTexture({w, h}, imaging::PfRGBA32F, DrawParameters());
    auto px = ImageData<float, 4>::createShared(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 4; ++c) px->pixelAt(x, y)[c] = rgba[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(c)];
    tex->uploadRGBA(px, math::Recti(0, 0, w, h), math::Vec2i(0, 0));
    return tex;
  }

  // Runs the program of `key` over the whole image with the sources bound to S0, S1, ...
  std::vector<float> run(const std::string& key, const std::vector<util::SharedPtr<Texture>>& sources,
                         const std::function<void(TextureOperator&)>& uniforms, const std::string& defines = "") {
    // The extra defines are appended straight after the source count, so a non-empty string must
    // begin with a line break; otherwise its first #define would become part of the SOURCECOUNT
    // value.
    util::SharedPtr<Shader> shader =
        gl().createShader(key, "#define SOURCECOUNT " + std::to_string(sources.size()) + defines);
    // This function returns a value, so ASSERT cannot be used. A program that fails to build gives
    // an empty vector, which the callers' size checks then reject.
    EXPECT_TRUE(shader) << key;
    if (!shader) return {};
    // The target is RGBA half float for every program, so results with one channel also come back
    // as four floats per pixel.
    auto target = gl().createTextureTarget({kW, kH}, imaging::PfRGBA16F, DrawParameters());
    TextureOperator op(target, math::Recti(0, 0, kW, kH));
    op.setShader(shader);
    for (size_t k = 0; k < sources.size(); ++k) {
      const std::string i = "[" + std::to_string(k) + "]";
      // Scale and delta are one texel of the allocated texture, while the resolution uniforms
      // further down use the image size. The two must stay apart in case a texture is larger than
      // its image.
      const math::Vec2i t = sources[k]->texSize();
      op.setUniform("S" + std::to_string(k), sources[k]);
      op.setUniform("source_scale" + i, Vec2f(float(1.0 / t.x), float(1.0 / t.y)));
      op.setUniform("source_trans" + i, Vec2f(0.0f, 0.0f));
      op.setUniform("source_delta" + i, Vec2f(float(1.0 / t.x), float(1.0 / t.y)));
      const math::Vec2i size = sources[k]->size();
      op.setUniform("source_res" + i, Vec2f(float(size.x), float(size.y)));
      op.setUniform("image_res" + i, Vec2f(float(size.x), float(size.y)));
    }
    // The caller's uniforms go in once the shader and the common source uniforms are set, and
    // before the draw that uses them.
    uniforms(op);
    op.apply(nullptr);
    auto back = ImageData<float, 4>::createShared(kW, kH);
    TextureTarget& tt = *target;
    tt.readBack(back, math::Recti(0, 0, kW, kH));
    std::vector<float> out(size_t(kW) * kH * 4);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        for (int c = 0; c < 4; ++c) out[(size_t(y) * kW + size_t(x)) * 4 + size_t(c)] = back->pixelAt(x, y)[c];
    return out;
  }
};

std::vector<float> pattern(int seed) {
  std::vector<float> v(size_t(kW) * kH * 4);
  // Yields multiples of 1/999 from 0 to 1. The step 7919 shares no factor with 1000, so any 1000
  // samples in a row hit each value once, both ends included. The seed shifts the start:
  // pattern(1) opens with 729/999 and 648/999.
  for (size_t i = 0; i < v.size(); ++i) v[i] = float((i * 7919u + size_t(seed) * 104729u) % 1000u) / 999.0f;
  return v;
}

// Half-float storage of the GLSL result: 11 significant bits.
void expectClose(const std::vector<float>& gpu, const std::vector<float>& cpu, const char* what) {
  // Checked first because run() returns an empty vector on failure and the loop indexes gpu by the
  // CPU size. The tolerance that follows grows with the value, from 0.001 at 0 to 0.002 at 1.
  ASSERT_EQ(gpu.size(), cpu.size()) << what;
  for (size_t i = 0; i < cpu.size(); ++i)
    ASSERT_NEAR(gpu[i], cpu[i], 1e-3f + std::fabs(cpu[i]) * 1e-3f) << what << " sample " << i;
}

TEST_F(LocalContrastShaders, ColumnIdentityScaleMatchesCpu) {
  const std::vector<float> in = pattern(1);
  // With 32 bins per tile the 96-pixel rows hold exactly three tiles, so the comparison crosses
  // two tile borders.
  const float w = 32.0f;
  std::vector<float> cpu(in.size());
  for (int y = 0; y < kH; ++y)
    columnIdentityScaleRow(w, &in[size_t(y) * kW * 4], &cpu[size_t(y) * kW * 4], 0, kW);
  // The uniform takes its reciprocal from reciprocalEstimate and not from 1.0f / w, so it carries
  // that helper's rounding.
  const std::vector<float> gpu = run("filters/ColumnIdentityScale", {upload(in)},
                                     [&](TextureOperator& op) { op.setUniform("invColumnWidth", reciprocalEstimate(w)); });
  expectClose(gpu, cpu, "identity scale");
}

TEST_F(LocalContrastShaders, DivideMatchesCpu) {
  // The first 40 samples are ten RGBA pixels with a zero divisor. pattern(2) is itself 0 at sample
  // 18, as 18 * 7919 + 2 * 104729 = 352000, so 0 / 0 is covered as well.
  std::vector<float> n = pattern(2), d = pattern(3);
  // Zero denominators and equal inputs.
  for (int i = 0; i < 40; ++i) d[size_t(i)] = 0.0f;
  for (int i = 40; i < 80; ++i) d[size_t(i)] = n[size_t(i)];
  std::vector<float> cpu(n.size());
  // The division looks at no neighbouring pixels, so the whole image can be passed as one long
  // row.
  divideRow(n.data(), d.data(), cpu.data(), kW * kH);
  const std::vector<float> gpu = run("filters/Divide", {upload(n), upload(d)}, [](TextureOperator&) {});
  expectClose(gpu, cpu, "divide");
}

TEST_F(LocalContrastShaders, BrightenShadowsMatchesCpu) {
  const std::vector<float> in = pattern(4), lsc = pattern(5);
  for (float strength : {0.0f, 0.5f, 1.0f}) {
    std::vector<float> h(size_t(kW) * kH), cpu(in.size());
    // The CPU kernel takes one local value per pixel, whereas the shader gets the full RGBA
    // texture; the first channel is picked out here to give both the same values.
    for (size_t i = 0; i < h.size(); ++i) h[i] = lsc[i * 4];
    brightenShadowsRow(BrightenShadowsLayout::Rgba32F, in.data(), h.data(), strength, cpu.data(), kW * kH);
    const std::vector<float> gpu = run("filters/LSCBrightenShadows", {upload(in), upload(lsc)},
                                       [&](TextureOperator& op) { op.setUniform("strength", strength); });
    expectClose(gpu, cpu, "brighten shadows");
  }
}

TEST_F(LocalContrastShaders, TileTransferFullResolutionMatchesCpu) {
  // A half-size preview of a 192 x 40 original: tiles of 19 pixels, 11 x 3 of them.
  FullResolutionSettings s;
  // The original is twice the preview in both directions, so a 19-pixel tile spans 9.5 preview
  // pixels and tile borders fall between pixels.
  s.originalWidth = 2 * kW;
  s.originalHeight = 2 * kH;
  s.imageSize = {kW, kH};
  s.histogramWidth = 16;
  s.tileSizeX = s.tileSizeY = 0.1f;
  const FullTileGrid g = fullTileGrid(s);
  ASSERT_EQ(g.tileW, 19);
  // lastX and lastY are indices, hence the + 1: 192 / 19 and 40 / 19 round up to 11 and 3 tiles,
  // which makes a curve image of 176 x 3.
  const int tw = (g.lastX + 1) * 16, th = g.lastY + 1;
  // The same curves are kept in two layouts: RGBA for the texture, with the other channels at 1,
  // and one packed float per entry for the CPU path.
  std::vector<float> curves(size_t(tw) * th * 4, 1.0f), first(size_t(tw) * th);
  for (int y = 0; y < th; ++y)
    for (int x = 0; x < tw; ++x) {
      // The offset depends on the tile and is not scaled down at the ends, so curves may start
      // above 0 or end below 1; the clamp holds them in range.
      const float v = std::clamp(float(x % 16) / 15.0f + 0.15f * std::sin(float(x / 16 + 3 * y)), 0.0f, 1.0f);
      curves[(size_t(y) * tw + size_t(x)) * 4] = v;
      first[size_t(y) * tw + size_t(x)] = v;
    }
  const TransferRegion region{first.data(), tw, math::Recti(math::Vec2i(tw, th)), {tw, th}};
  const std::vector<float> in = pattern(6);
  const auto curveTexture = upload(curves, tw, th);
  const auto image = upload(in);
  for (int options : {0, 2})
    for (int channel : {1, 4})
      for (int outputMode : {0, 1}) {
        s.options = options;
        s.selectedChannel = channel;
        s.outputMode = outputMode;
        std::vector<float> cpu(size_t(kW) * kH * 4);
        if (outputMode == 0) {
          tileTransferFullResolutionRect(s, FullResolutionInput::Rgba32F, in.data(), kW * 4, math::Recti(0, 0, kW, kH),
                                         region, cpu.data(), kW * 4);
        } else {
          std::vector<uint16_t> grey(size_t(kW) * kH);
          tileTransferFullResolutionRect(s, FullResolutionInput::Rgba32F, in.data(), kW * 4, math::Recti(0, 0, kW, kH),
                                         region, grey.data(), kW);
          // The 16-bit grey result is scaled to 0..1 and spread to the layout read back from the
          // target: grey in the three colour channels and 1 in alpha.
          for (size_t i = 0; i < grey.size(); ++i)
            cpu[i * 4] = cpu[i * 4 + 1] = cpu[i * 4 + 2] = float(grey[i]) / 65535.0f, cpu[i * 4 + 3] = 1.0f;
        }
        // Structure and output mode are chosen when the shader is compiled, so each combination
        // needs its own program; the selected channel is an ordinary uniform.
        const std::string defines = std::string(options & 2 ? "\n#define APPLY_STRUCTURE 1" : "") +
                                    (outputMode == 1 ? "\n#define TILE_TRANSFER_OUTPUT 1" : "");
        const std::vector<float> gpu = run(
            "filters/tiletransferfullresolution", {image, curveTexture},
            [&](TextureOperator& op) {
              op.setUniform("tileSize", Vec2f(s.tileSizeX, s.tileSizeY));
              op.setUniform("histogramWidth", float(s.histogramWidth));
              op.setUniform("imageSize", Vec2f(float(kW), float(kH)));
              op.setUniform("originalImageSize", Vec2f(float(s.originalWidth), float(s.originalHeight)));
              op.setUniform("structureStrength", s.structureStrength);
              op.setUniform("structureSpread", 1.0f);
              op.setUniform("fullTileSize", Vec2f(float(g.tileW), float(g.tileH)));
              // Despite its name this uniform receives the last tile indices, 10 and 2 here, and
              // not the counts 11 and 3.
              op.setUniform("fullTileNum", Vec2f(float(g.lastX), float(g.lastY)));
              op.setUniform("selectedChannel", float(channel));
            },
            defines);
        // Must come before the loop, since a failed shader build leaves gpu empty.
        ASSERT_EQ(gpu.size(), cpu.size());
        for (size_t i = 0; i < cpu.size(); ++i)
          ASSERT_NEAR(gpu[i], cpu[i], 2e-3f + std::fabs(cpu[i]) * 2e-3f)
              << "options " << options << " channel " << channel << " output " << outputMode << " sample " << i;
      }
}

TEST_F(LocalContrastShaders, TileTransferMatchesCpu) {
  const math::Vec2i ts = transferTileSize({kW, kH}, 0.1f, 0.1f);
  // The grid below follows from this size, so another value would change what the test covers.
  ASSERT_EQ(ts.x, 9);
  // Rounds up so that a partial tile at the edge gets its own curves: (96 + 8) / 9 gives 11
  // columns for 96 pixels.
  const int hw = 16, tilesX = (kW + ts.x - 1) / ts.x, tilesY = (kH + ts.y - 1) / ts.y;
  const int tw = tilesX * hw;
  std::vector<float> curves(size_t(tw) * tilesY * 4, 1.0f), first(size_t(tw) * tilesY);
  for (int y = 0; y < tilesY; ++y)
    for (int x = 0; x < tw; ++x) {
      // x / hw is the tile column and x % hw the entry within its curve; the sine shifts each
      // tile's curve by its own amount.
      const float v = std::clamp(float(x % hw) / 15.0f + 0.2f * std::sin(float(x / hw + 5 * y)), 0.0f, 1.0f);
      curves[(size_t(y) * tw + size_t(x)) * 4] = v;
      first[size_t(y) * tw + size_t(x)] = v;
    }
  const TransferRegion region{first.data(), tw, math::Recti(math::Vec2i(tw, tilesY)), {tw, tilesY}};
  const std::vector<float> in = pattern(7);
  const auto curveTexture = upload(curves, tw, tilesY);
  const auto image = upload(in);
  for (int mode : {0, 1, 2})
    for (int outputMode : {0, 1}) {
      // Built anew for each case, so fields not set here keep their defaults. The structure values
      // are passed on from s to the shader, which keeps both sides on the same settings.
      TileTransferSettings s;
      s.transferMode = mode;
      s.outputMode = outputMode;
      s.histogramWidth = hw;
      s.tileW = float(ts.x), s.tileH = float(ts.y);
      std::vector<float> cpu(size_t(kW) * kH * 4);
      if (outputMode == 0) {
        tileTransferRect(s, in.data(), kW * 4, math::Recti(0, 0, kW, kH), region, cpu.data(), kW * 4);
      } else {
        std::vector<float> grey(size_t(kW) * kH);
        tileTransferRect(s, in.data(), kW * 4, math::Recti(0, 0, kW, kH), region, grey.data(), kW);
        // This kernel writes grey as floats, so the values are spread over the colour channels
        // without rescaling.
        for (size_t i = 0; i < grey.size(); ++i) cpu[i * 4] = cpu[i * 4 + 1] = cpu[i * 4 + 2] = grey[i], cpu[i * 4 + 3] = 1;
      }
      // Mode 0 sets neither mode define, mode 1 sets the first, and mode 2 sets the first together
      // with the structure define. ADD_NOISE is set in every case.
      const std::string defines = std::string(mode ? "\n#define TILE_TRANSFER_MODE 1" : "") +
                                  (mode == 2 ? "\n#define APPLY_STRUCTURE 1" : "") +
                                  (outputMode == 1 ? "\n#define TILE_TRANSFER_OUTPUT 1" : "") + "\n#define ADD_NOISE 1";
      const std::vector<float> gpu = run(
          "filters/TileTransferFunctionFilter", {image, curveTexture},
          [&](TextureOperator& op) {
            op.setUniform("tileSize", Vec2f(float(ts.x), float(ts.y)));
            op.setUniform("histogramWidth", float(hw));
            op.setUniform("structureStrength", s.structureStrength);
            op.setUniform("structureSpread", s.structureSpread);
            op.setUniform("histogramImageSize", Vec2f(float(tw), float(tilesY)));
          },
          defines);
      ASSERT_EQ(gpu.size(), cpu.size());
      for (size_t i = 0; i < cpu.size(); ++i)
        ASSERT_NEAR(gpu[i], cpu[i], 2e-3f + std::fabs(cpu[i]) * 2e-3f)
            << "mode " << mode << " output " << outputMode << " sample " << i;
    }
}

TEST_F(LocalContrastShaders, SmoothingPassesMatchTheScalarCpuPath) {
  // Whole image as the source region: the GPU clamps to the region, the scalar CPU path to the image.
  std::vector<float> in(size_t(kW) * kH * 4, 1.0f);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      float* p = &in[(size_t(y) * kW + size_t(x)) * 4];
      // A vertical step at x = 48 from 0.25 to 0.7. Red adds a ripple of up to 0.03 on top, green
      // keeps the bare step, and blue is a slow ramp from 0.4 to 0.59, so edges, fine texture and
      // gradients are all covered.
      const float edge = x < kW / 2 ? 0.25f : 0.7f;
      p[0] = edge + 0.03f * std::sin(float(x * 3 + y));
      p[1] = edge;
      p[2] = 0.4f + 0.002f * float(x);
    }
  std::vector<uint16_t> cpu(size_t(kW) * kH * 3);
  const math::Recti all(0, 0, kW, kH);
  // Strides count elements and not bytes: four floats per input pixel, three 16-bit values per
  // output pixel.
  ssbComputeScalar({in.data(), kW * 4, all, SsbInput::Rgba32F}, {kW, kH}, all, cpu.data(), kW * 3);

  util::SharedPtr<Texture> input = upload(in);
  std::vector<float> out;
  // The passes must run in this order, as each one reads the texture the one before it rendered;
  // only the first sees the uploaded image.
  for (int step = 1; step <= 3; ++step) {
    util::SharedPtr<Shader> shader =
        gl().createShader("filters/blur_ssb_optimized", "#define SOURCECOUNT 1\n#define STEP " + std::to_string(step) + "\n");
    ASSERT_TRUE(shader) << step;
    // A new target for every pass keeps the texture being read apart from the one being written.
    auto target = gl().createTextureTarget({kW, kH}, imaging::PfRGBA16F, DrawParameters());
    TextureOperator op(target, all);
    op.setShader(shader);
    // Read again in each pass, because input changes and the rendered texture need not have the
    // allocated size of the uploaded one.
    const math::Vec2i t = input->texSize();
    op.setUniform("S0", input);
    op.setUniform("source_scale[0]", Vec2f(float(1.0 / t.x), float(1.0 / t.y)));
    op.setUniform("source_trans[0]", Vec2f(0.0f, 0.0f));
    // The bounds cover the whole image, which makes clamping to the region the same as clamping to
    // the image.
    op.setUniform("x_min", 0.0f);
    op.setUniform("x_max", float(kW));
    op.setUniform("y_min", 0.0f);
    op.setUniform("y_max", float(kH));
    op.apply(nullptr);
    // Keeps the rendered texture for the next pass, after target goes out of scope at the end of
    // this iteration.
    input = target->texture();
    // The intermediate passes stay on the GPU; the last one is read back without alpha, to match
    // the three channels of the CPU result.
    if (step == 3) {
      auto back = ImageData<float, 4>::createShared(kW, kH);
      TextureTarget& tt = *target;
      tt.readBack(back, all);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
          for (int c = 0; c < 3; ++c) out.push_back(back->pixelAt(x, y)[c]);
    }
  }
  ASSERT_EQ(out.size(), cpu.size());
  // The CPU result is a 16-bit integer, so it is divided by 65535 to reach the shader's 0..1
  // scale.
  for (size_t i = 0; i < cpu.size(); ++i) ASSERT_NEAR(out[i], float(cpu[i]) / 65535.0f, 2e-3f) << "sample " << i;
}

}  // namespace
