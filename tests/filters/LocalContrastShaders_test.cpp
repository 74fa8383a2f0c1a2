// The GLSL twins of the column identity scale, the divide and the brighten-shadows filters against
// their CPU kernels, run as the shader filter task runs them: the output pixel position as texture
// coordinate, mapped into each source texture by its scale and translation.

#include "gpu/GpuTestSupport.h"

#include "filters/BrightenShadows.h"
#include "filters/ColumnFilterKernels.h"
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
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace oru;
using namespace oru::gpu;
using namespace oru::filtering;
using imaging::ImageData;

constexpr int kW = 96, kH = 20;

class LocalContrastShaders : public test::LoadedRenderer {
 protected:
  void SetUp() override {
    test::LoadedRenderer::SetUp();
    // The plain shader files of the source tree, found from the test runner's folders.
    std::string root;
    if (const char* resources = std::getenv("ORU_RESOURCES"))
      root = resources;
    else if (const char* data = std::getenv("ORU_TEST_DATA"))
      root = std::string(data) + "/../../resources";
    else
      GTEST_SKIP() << "neither ORU_RESOURCES nor ORU_TEST_DATA is set";
    gl().setSearchPaths({text::FastString((root + "/shaders").c_str())});
  }
  void TearDown() override {
    if (renderer()) {
      gl().clearShaderCache();
      FramebufferObject::unbind(FBO_Bind_Draw);
      FramebufferObject::unbind(FBO_Bind_Read);
    }
    test::LoadedRenderer::TearDown();
  }

  util::SharedPtr<Texture> upload(const std::vector<float>& rgba) {
    auto tex = gl().createTexture({kW, kH}, imaging::PfRGBA32F, DrawParameters());
    auto px = ImageData<float, 4>::createShared(kW, kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        for (int c = 0; c < 4; ++c) px->pixelAt(x, y)[c] = rgba[(size_t(y) * kW + size_t(x)) * 4 + size_t(c)];
    tex->uploadRGBA(px, math::Recti(0, 0, kW, kH), math::Vec2i(0, 0));
    return tex;
  }

  // Runs the program of `key` over the whole image with the sources bound to S0, S1, ...
  std::vector<float> run(const std::string& key, const std::vector<util::SharedPtr<Texture>>& sources,
                         const std::function<void(TextureOperator&)>& uniforms) {
    util::SharedPtr<Shader> shader = gl().createShader(key, "#define SOURCECOUNT " + std::to_string(sources.size()));
    EXPECT_TRUE(shader) << key;
    if (!shader) return {};
    auto target = gl().createTextureTarget({kW, kH}, imaging::PfRGBA16F, DrawParameters());
    TextureOperator op(target, math::Recti(0, 0, kW, kH));
    op.setShader(shader);
    for (size_t k = 0; k < sources.size(); ++k) {
      const std::string i = "[" + std::to_string(k) + "]";
      const math::Vec2i t = sources[k]->texSize();
      op.setUniform("S" + std::to_string(k), sources[k]);
      op.setUniform("source_scale" + i, Vec2f(float(1.0 / t.x), float(1.0 / t.y)));
      op.setUniform("source_trans" + i, Vec2f(0.0f, 0.0f));
      op.setUniform("source_delta" + i, Vec2f(float(1.0 / t.x), float(1.0 / t.y)));
      op.setUniform("source_res" + i, Vec2f(float(kW), float(kH)));
      op.setUniform("image_res" + i, Vec2f(float(kW), float(kH)));
    }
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
  for (size_t i = 0; i < v.size(); ++i) v[i] = float((i * 7919u + size_t(seed) * 104729u) % 1000u) / 999.0f;
  return v;
}

// Half-float storage of the GLSL result: 11 significant bits.
void expectClose(const std::vector<float>& gpu, const std::vector<float>& cpu, const char* what) {
  ASSERT_EQ(gpu.size(), cpu.size()) << what;
  for (size_t i = 0; i < cpu.size(); ++i)
    ASSERT_NEAR(gpu[i], cpu[i], 1e-3f + std::fabs(cpu[i]) * 1e-3f) << what << " sample " << i;
}

TEST_F(LocalContrastShaders, ColumnIdentityScaleMatchesCpu) {
  const std::vector<float> in = pattern(1);
  const float w = 32.0f;
  std::vector<float> cpu(in.size());
  for (int y = 0; y < kH; ++y)
    columnIdentityScaleRow(w, &in[size_t(y) * kW * 4], &cpu[size_t(y) * kW * 4], 0, kW);
  const std::vector<float> gpu = run("filters/ColumnIdentityScale", {upload(in)},
                                     [&](TextureOperator& op) { op.setUniform("invColumnWidth", reciprocalEstimate(w)); });
  expectClose(gpu, cpu, "identity scale");
}

TEST_F(LocalContrastShaders, DivideMatchesCpu) {
  std::vector<float> n = pattern(2), d = pattern(3);
  // Zero denominators and equal inputs.
  for (int i = 0; i < 40; ++i) d[size_t(i)] = 0.0f;
  for (int i = 40; i < 80; ++i) d[size_t(i)] = n[size_t(i)];
  std::vector<float> cpu(n.size());
  divideRow(n.data(), d.data(), cpu.data(), kW * kH);
  const std::vector<float> gpu = run("filters/Divide", {upload(n), upload(d)}, [](TextureOperator&) {});
  expectClose(gpu, cpu, "divide");
}

TEST_F(LocalContrastShaders, BrightenShadowsMatchesCpu) {
  const std::vector<float> in = pattern(4), lsc = pattern(5);
  for (float strength : {0.0f, 0.5f, 1.0f}) {
    std::vector<float> h(size_t(kW) * kH), cpu(in.size());
    for (size_t i = 0; i < h.size(); ++i) h[i] = lsc[i * 4];
    brightenShadowsRow(BrightenShadowsLayout::Rgba32F, in.data(), h.data(), strength, cpu.data(), kW * kH);
    const std::vector<float> gpu = run("filters/LSCBrightenShadows", {upload(in), upload(lsc)},
                                       [&](TextureOperator& op) { op.setUniform("strength", strength); });
    expectClose(gpu, cpu, "brighten shadows");
  }
}

}  // namespace
