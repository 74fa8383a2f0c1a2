/*
 * Checks how the one-time shader test decides whether filtering on the GPU is possible. A fake
 * renderer reports chosen capabilities, records each shader request and either grants or refuses
 * it. The check first looks at the global switch and the capabilities, and compiles only if both
 * allow it; a failed compilation turns the switch off. Both the switch and the result are global
 * state, so the fixture resets them around each test.
 */
#include "filtermodule/ShaderSupportCheck.h"

#include "filtering/GPUAutoSwitchFilter.h"
#include "gpu/CapabilityRenderer.h"
#include "gpu/Shader.h"
#include "support/TestLogWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace oru;
using oru::filtering::GPUAutoSwitchFilter;

namespace {

// Stands for a successful compilation. The check needs a shader pointer that is not null, so the
// setters can do nothing.
struct NullShader : gpu::Shader
{
    std::string name() const override { return "filters/ColorManagement"; }
    int uniformIndex(const std::string&) const override { return -1; }
    void setSampler(int, util::SharedPtr<gpu::Texture>) override {}
    void setUniform(int, int, int, int, int) override {}
    void setUniform(int, int, int, int) override {}
    void setUniform(int, int, int) override {}
    void setUniform(int, int) override {}
    void setUniform(int, float, float, float, float) override {}
    void setUniform(int, float, float, float) override {}
    void setUniform(int, float, float) override {}
    void setUniform(int, float) override {}
};

// Answers the capability words and compiles or refuses every shader.
class ShaderRenderer : public oru::test::CapabilityRenderer
{
public:
    ShaderRenderer(int systemInfo, int textureCaps, bool compiles)
        : CapabilityRenderer(systemInfo, textureCaps), _compiles(compiles)
    {
    }

    util::SharedPtr<gpu::Shader> createShader(const std::string& name, const std::string& defines) override
    {
        // The request is recorded before the outcome is chosen, so refused compilations are
        // counted as well.
        requests.push_back(name + "|" + defines);
        // An empty pointer is how the renderer signals that compilation failed.
        return _compiles ? util::SharedPtr<gpu::Shader>(new NullShader) : util::SharedPtr<gpu::Shader>();
    }
    std::vector<std::string> requests;

private:
    bool _compiles;
};

constexpr int AllSystem = gpu::Renderer::FrameBufferObjectBit | gpu::Renderer::FragmentShaderBit |
                          gpu::Renderer::TextureFloatFilteringBit;
constexpr int AllTexture = gpu::Renderer::TextureFloatFormat | gpu::Renderer::RGBA16F_RenderTarget;

class ShaderSupportCheckTest : public ::testing::Test
{
protected:
    void SetUp() override { reset(); }
    void TearDown() override
    {
        gpu::detail::setGlobalRenderer({});
        reset();
    }
    static void reset()
    {
        GPUAutoSwitchFilter::resetSwitchesForTesting();
        plugin_common::resetShaderSupportCheckForTesting();
    }
    ShaderRenderer& install(int systemInfo, bool compiles)
    {
        // The global pointer owns the renderer. The returned reference is good only until another
        // renderer is installed or TearDown clears it. The texture capabilities are complete in
        // every case, so only the system bits vary.
        auto* r = new ShaderRenderer(systemInfo, AllTexture, compiles);
        gpu::detail::setGlobalRenderer(util::SharedPtr<gpu::Renderer>(r));
        return *r;
    }
};

TEST_F(ShaderSupportCheckTest, AFailingCompilationSwitchesGpuFilteringOffForGood)
{
    ShaderRenderer& r = install(AllSystem, false);
    test::TestLogWriter log;
    plugin_common::checkShaderSupport();
    EXPECT_FALSE(GPUAutoSwitchFilter::isGlobalGPUFilteringOn());
    ASSERT_EQ(r.requests.size(), 1u);
    EXPECT_EQ(r.requests[0], "filters/ColorManagement|#define SOURCECOUNT 2\n#define INTERPOLATION "
                             "0\n#define THIS_IS_A_DUMMY_DEFINE");
    EXPECT_EQ(log.countContaining("compiling the color management shader failed."), 1u);
    // The second question is answered from the first result. The request count below stays at 1,
    // so nothing was compiled again.
    EXPECT_FALSE(plugin_common::isGpuFilteringPossible());
    EXPECT_EQ(r.requests.size(), 1u);
}

TEST_F(ShaderSupportCheckTest, CapabilitiesAndSwitchDecideWhetherToCompile)
{
    {
        ShaderRenderer& r = install(AllSystem, true);
        test::TestLogWriter log;
        plugin_common::checkShaderSupport();
        EXPECT_TRUE(GPUAutoSwitchFilter::isGlobalGPUFilteringOn());
        EXPECT_EQ(r.requests.size(), 1u);
        EXPECT_EQ(log.countContaining("Compiled shader successfully, assuming GPU filtering possible."), 1u);
    }
    // Without this the earlier result would be reused and the next block would never examine its
    // own renderer.
    reset();
    {
        ShaderRenderer& r = install(gpu::Renderer::FragmentShaderBit, true);
        test::TestLogWriter log;
        // No explicit check comes first here: the query runs it by itself. Only one of the three
        // system bits is present, so it stops before asking for a shader.
        EXPECT_FALSE(plugin_common::isGpuFilteringPossible());
        EXPECT_TRUE(r.requests.empty());
        EXPECT_EQ(log.countContaining("because isGPUFilteringAvailable returned false."), 1u);
    }
    reset();
    {
        ShaderRenderer& r = install(AllSystem, true);
        // The switch has to be set after the reset, which would undo it, and before the check that
        // reads it.
        GPUAutoSwitchFilter::setGlobalGPUFiltering(false);
        test::TestLogWriter log;
        plugin_common::checkShaderSupport();
        EXPECT_TRUE(r.requests.empty());
        EXPECT_EQ(log.countContaining("Not doing shader check, as GPU filtering was turned off anyway."), 1u);
    }
}

} // namespace
