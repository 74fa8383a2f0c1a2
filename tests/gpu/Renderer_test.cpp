/*
 * Checks the parts of the renderer that need no graphics context: the transitions between startup,
 * pause, resume and shutdown, the search paths, the capability log, and small helpers for draw
 * parameters, texture coordinates and renderer names. FakeRenderer notes the order in which the
 * base class calls its hooks and can make startup fail. Refused transitions are checked through
 * return values, state() and log messages, so a changed message text breaks these tests too.
 */
#include "gpu/CapabilityRenderer.h"
#include "gpu/Renderer.h"
#include "gpu/Texture.h"

#include "support/TestLogWriter.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace oru;
using namespace oru::gpu;

namespace {

// Only the state machine's hooks do anything; every factory answers empty.
class FakeRenderer : public oru::test::CapabilityRenderer
{
public:
    FakeRenderer() : CapabilityRenderer(0, 0) {}

    std::vector<std::string> calls;
    // Set to false before startup() to take the failing path.
    bool startupResult = true;

protected:
    bool startupImpl() override
    {
        // Noted before the result is returned, so a failing startup leaves an entry as well.
        calls.push_back("startup");
        return startupResult;
    }
    void shutdownImpl() override { calls.push_back("shutdown"); }
    void pauseImpl() override { calls.push_back("pause"); }
    bool resumeImpl() override
    {
        calls.push_back("resume");
        // Reports failure each time, so reaching state 2 after startup() cannot depend on a
        // successful resume.
        return false;
    }
};

} // namespace

TEST(Renderer, StartupRunsAndSecondStartupIsRefused)
{
    test::TestLogWriter log;
    FakeRenderer r;
    EXPECT_TRUE(r.startup());
    EXPECT_EQ(r.state(), 2); // the ignored resume result does not matter
    EXPECT_FALSE(r.startup());
    // The refused second call leaves the running state as it was.
    EXPECT_EQ(r.state(), 2);
    EXPECT_EQ(log.countContaining("Trying to startup an already started renderer!"), 1u);
}

TEST(Renderer, ShutdownOfRunningRendererPausesFirstAndFailedOneOnlyShutsDown)
{
    FakeRenderer running;
    running.startup();
    // Drops the entries made during startup, so that the comparison below covers shutdown alone.
    running.calls.clear();
    running.shutdown();
    EXPECT_EQ(running.calls, (std::vector<std::string>{"pause", "shutdown"}));
    EXPECT_EQ(running.state(), 0);

    test::TestLogWriter log;
    FakeRenderer failed;
    failed.startupResult = false;
    EXPECT_FALSE(failed.startup());
    // A failed startup ends in state 4 and not back in 0. Shutdown is therefore still accepted,
    // but goes without the pause, as the renderer never ran.
    EXPECT_EQ(failed.state(), 4);
    EXPECT_EQ(log.countContaining("Subclass startup failed!"), 1u);
    failed.calls.clear();
    failed.shutdown();
    EXPECT_EQ(failed.calls, (std::vector<std::string>{"shutdown"}));
}

TEST(Renderer, InvalidTransitionsNameTheState)
{
    test::TestLogWriter log;
    FakeRenderer r;
    // A renderer that was never started is in state 0, so all three transitions are refused, and
    // the messages for resume and pause carry that number.
    EXPECT_FALSE(r.resume());
    EXPECT_FALSE(r.pause());
    r.shutdown();
    EXPECT_EQ(log.countContaining("Invalid state: 0 when resuming!"), 1u);
    EXPECT_EQ(log.countContaining("Invalid state: 0 when pausing!"), 1u);
    EXPECT_EQ(log.countContaining("Trying to shutdown a not started renderer!"), 1u);
    // A successful startup leads to state 2, which is already running, so resume is refused again
    // and now names 2.
    r.startup();
    EXPECT_FALSE(r.resume());
    EXPECT_EQ(log.countContaining("Invalid state: 2 when resuming!"), 1u);
}

TEST(Renderer, SearchPathsKeepOrderAndSkipExactDuplicates)
{
    FakeRenderer r;
    r.addSearchPath("shaders");
    r.addSearchPath("Shaders");
    // An exact repeat of the first path is dropped, while "Shaders" differs in case and stays,
    // which leaves two entries.
    r.addSearchPath("shaders");
    ASSERT_EQ(r.getSearchPaths().size(), 2u);
    EXPECT_EQ(r.getSearchPaths()[1], text::FastString("Shaders"));
    // Replaces the whole list, where addSearchPath appends to it.
    r.setSearchPath("other");
    ASSERT_EQ(r.getSearchPaths().size(), 1u);
    EXPECT_EQ(r.getSearchPaths()[0], text::FastString("other"));

    test::AssertionRecorder asserts;
    // 1000 characters is the shortest length that fails the condition. The path is reported but
    // still added, so the list grows from 1 to 2.
    r.addSearchPath(text::FastString(std::string(1000, 'x')));
    EXPECT_TRUE(asserts.saw("path.length() < 1000"));
    EXPECT_EQ(r.getSearchPaths().size(), 2u);
}

TEST(Renderer, LogSystemInfoWritesBothHeadingsAndEveryBit)
{
    test::TestLogWriter log;
    // Lowered before logging, so that messages of low levels are written and can be counted.
    debug::setMinimumLogLevel(debug::LogTrace);
    Renderer::logSystemInfo(0, 0);
    EXPECT_EQ(log.countContaining("***** System information bits ***"), 1u);
    EXPECT_EQ(log.countContaining("***** Texture capabilities ***"), 1u);
    // With both words zero each listed bit is off, so 36 is the number of bits in the two lists
    // together and changes when a bit is added to either.
    EXPECT_EQ(log.countContaining(" is OFF "), 36u);
    log.clear();
    Renderer::logSystemInfo(Renderer::FragmentShaderHighpSupport, Renderer::Red16_RenderTarget);
    EXPECT_EQ(log.countContaining("bit FragmentShaderHighpSupport is ON "), 1u);
    EXPECT_EQ(log.countContaining("bit Red16_RenderTarget is ON "), 1u);
}

TEST(DrawParameters, ValidityAndMipmapping)
{
    EXPECT_TRUE(DrawParameters(MM_NEAREST, IM_LINEAR, IM_LINEAR).isValid());
    EXPECT_TRUE(DrawParameters(MM_NEAREST, IM_LINEAR, IM_LINEAR).isMipmapped());
    // Each of the three cases puts one value out of range in a different position and leaves the
    // others 0, so the positions are checked separately.
    EXPECT_FALSE(DrawParameters(3, 0, 0).isValid());
    EXPECT_FALSE(DrawParameters(0, 2, 0).isValid());
    EXPECT_FALSE(DrawParameters(0, 0, -1).isValid());
    EXPECT_FALSE(DrawParameters().isMipmapped());
}

TEST(Texture, TexCoordRectIsTheUsedPart)
{
    const math::GenRect<float> padded = texCoordRectFor(math::Vec2i(100, 50), math::Vec2i(128, 64));
    // 100 / 128 and 50 / 64 are both 0.78125; without padding, as below, the used part reaches 1.
    EXPECT_FLOAT_EQ(padded.maxs.x, 0.78125f);
    EXPECT_FLOAT_EQ(padded.maxs.y, 0.78125f);
    const math::GenRect<float> whole = texCoordRectFor(math::Vec2i(100, 50), math::Vec2i(100, 50));
    EXPECT_EQ(whole.maxs.x, 1.0f);
    EXPECT_EQ(whole.maxs.y, 1.0f);
}

TEST(SoftwareRenderer, IsToldByTheRenderersName)
{
    // The matching ignores case, and a name that merely contains "LLVM" or "Mesa" must not count
    // as software, since hardware drivers report these too. An empty name is not software either.
    const struct
    {
        const char* name;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa DRI swrast", true},
        {"Software Rasterizer", true},
        {"SwiftShader Device (Subzero)", true},
        {"LLVMPIPE", true},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isSoftwareRendererName(text::FastString(c.name)), c.software) << c.name;
}
