/*
 * Checks the parts of the GL layer that work without a context: error texts, the thread that owns
 * GL, the refusal of state calls, and the renderer deny list. The first thread to ask becomes the
 * GL thread and stays it, so the order of calls matters.
 */
#include "gpu/gl2/RendererContextGL.h"
#include "gpu/gl2/glw.h"

#include "support/TestLogWriter.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <thread>

using namespace oru;
using namespace oru::gpu;

TEST(GlwErrors, ErrorTexts)
{
    EXPECT_STREQ(glwErrorString(0x505), "GL error: Out of memory (1285)");
    EXPECT_STREQ(glwErrorString(0x506), "GL error: Invalid framebuffer operation (1286)");
    // 0x503 is a genuine GL code, a stack overflow, but falls back to the text for unknown ones.
    EXPECT_STREQ(glwErrorString(0x503), "GL error: UNKNOWN (1283)");
}

TEST(GlwThread, FirstCallerOwnsTheGLThread)
{
    // Makes this thread the owner unless it already is, so it must come before the other thread
    // asks.
    EXPECT_TRUE(glwIsGLThread());
    test::TestLogWriter log;
    test::AssertionRecorder asserts;
    bool otherIsGL = true;
    std::thread other([&] {
        otherIsGL = glwIsGLThread();
        glwCheckGLThread();
        glwSetGLThread();
    });
    other.join();
    EXPECT_FALSE(otherIsGL);
    EXPECT_EQ(asserts.countOf("\"glwIsGLThread()\" \"Invalid render thread!\""), 1u);
    EXPECT_EQ(log.countContaining("Can't change renderer thread on this platform!"), 1u);
    EXPECT_TRUE(glwIsGLThread());
}

TEST(GlwThread, StateCallsWithoutContextAreReported)
{
    test::AssertionRecorder asserts;
    EXPECT_FALSE(glwBindTexture(0, 0x0DE1, 1));
    EXPECT_EQ(asserts.countOf("\"g_ctxt\" \"Invalid/null glw context!\""), 1u);
}

TEST(RendererContextDenyList, MatroxIsRefused)
{
    EXPECT_TRUE(RendererContextGL::isDeniedRenderer("Matrox G550 "));
    EXPECT_FALSE(RendererContextGL::isDeniedRenderer("Matrox"));
    EXPECT_FALSE(RendererContextGL::isDeniedRenderer("llvmpipe (LLVM 15.0.6, 256 bits)"));
}
