// A program of its own: the deny list forces the generic implementation for the whole process.
#include "gpu/gl2/LoadRenderer.h"
#include "gpu/gl2/RendererContextGL.h"
#include "gpu/gl2/RendererGL.h"
#include "platform/gl/Egl.h"
#include "support/FreshProcess.h"
#include "support/TestLogWriter.h"

#include <gtest/gtest.h>

using namespace oru;
using namespace oru::gpu;

namespace {

void deniedRendererFallsBackToGenericOnce()
{
    ASSERT_TRUE(Renderer::isBuggyRendererTestEnabled());
    test::TestLogWriter log;
    debug::setMinimumLogLevel(debug::LogTrace);
    RendererContextGL::setRendererTextForTest("Matrox G550 ");
    ASSERT_TRUE(loadRenderer(GLContextType()));
    EXPECT_TRUE(RendererContextGL::isForcedGeneric());
    EXPECT_EQ(log.countContaining("Falling back to sotfware renderer for renderer: 'Matrox G550 '"), 1u);
    EXPECT_EQ(log.countContaining("Falling back to generic OpenGL implementation"), 1u);
    ASSERT_TRUE(renderer()->getContext());
    EXPECT_TRUE(renderer()->getContext()->genericGL);

    void* surface = platform::gl::createPbuffer(16, 16);
    ContextParams hardware;
    EXPECT_FALSE(RendererContextGL::createContext(surface, hardware));
    ContextParams generic;
    generic.genericGL = true;
    EXPECT_TRUE(RendererContextGL::createContext(surface, generic));
    renderer()->getContext()->makeCurrent();
    platform::gl::destroySurface(surface);
    unloadRenderer();
    RendererContextGL::setRendererTextForTest("");
}

} // namespace

// The deny list holds for the whole process and is told once: the checks need a process that has
// loaded no renderer yet and has the test on.
TEST(RendererContextGLDenied, DeniedRendererFallsBackToGenericOnce)
{
    test::runInAFreshProcess(deniedRendererFallsBackToGenericOnce);
}

TEST(RendererContextGLDenied, SwitchedOffTestKeepsTheHardwareContext)
{
    if (RendererContextGL::isForcedGeneric())
        GTEST_SKIP() << "needs a process of its own";
    RendererContextGL::setRendererTextForTest("Matrox G550 ");
    Renderer::disableBuggyRendererTest();
    ASSERT_TRUE(loadRenderer(GLContextType()));
    EXPECT_FALSE(RendererContextGL::isForcedGeneric());
    EXPECT_FALSE(renderer()->getContext()->genericGL);
    unloadRenderer();
}
