/*
 * Checks 3D texture targets against the driver: beginRender sets up depth test, viewport and
 * framebuffer, and endRender puts the caller's values back. Rendering is exclusive across targets,
 * so one has to end before another may begin. State is set and queried with raw GL calls, so the
 * results come from GL itself.
 */
#include "gpu/GpuTestSupport.h"

#include "gpu/Drawer.h"
#include "gpu/RenderTarget.h"
#include "gpu/Texture.h"
#include "gpu/gl2/TextureTarget3DGL.h"
#include "support/TestLogWriter.h"
#include "util/AssertionRecorder.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

namespace texture_target3_dgl_test {

namespace test = oru::test;
using namespace oru;
using namespace oru::gpu;

namespace {

using DepthTargetTest = test::LoadedRenderer;

TEST_F(DepthTargetTest, OneRenderAtATimeAndTheGLStateComesBack)
{
    auto a = gl().createTextureTarget3D(gl().createTexture({16, 8}, imaging::PfRGBA8, DrawParameters()));
    auto b = gl().createTextureTarget3D(gl().createTexture({1, 1}, imaging::PfRGBA8, DrawParameters()));
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_TRUE(a->isOffscreen());
    EXPECT_EQ(a->size(), math::Vec2i(16, 8));

    // These values differ from what beginRender sets (depth test on, GL_LESS, 16 x 8), so a
    // restore that did nothing would show up below.
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_GREATER);
    glViewport(1, 2, 30, 40);
    GLint framebuffer = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);

    auto d = a->beginRender();
    ASSERT_TRUE(d);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLint func = 0, vp[4] = {};
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(func, GL_LESS);
    EXPECT_EQ(vp[2], 16);
    EXPECT_EQ(vp[3], 8);
    {
        test::AssertionRecorder asserts;
        test::TestLogWriter log;
        // The rendering flag is shared between targets: b is refused although only a has begun.
        EXPECT_FALSE(b->beginRender());
        EXPECT_TRUE(asserts.saw("!rendering"));
        EXPECT_EQ(log.countContaining("Already begun rendering to a 3D texture target."), 1u);
        b->endRender(); // not begun: changes nothing
        EXPECT_TRUE(TextureTarget3DGL::isRendering());
    }
    a->endRender();
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    EXPECT_EQ(func, GL_GREATER);
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0], 1);
    EXPECT_EQ(vp[3], 40);
    GLint after = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &after);
    EXPECT_EQ(after, framebuffer);
    // endRender has just restored the GL_GREATER set above, so GL's default is put back by hand.
    glDepthFunc(GL_LESS);

    // b can begin now, which shows that a's end released the shared flag.
    ASSERT_TRUE(b->beginRender());
    b->endRender();
}

TEST_F(DepthTargetTest, ATextureWithoutAreaGivesNoTarget)
{
    test::AssertionRecorder asserts;
    auto flat = gl().createTexture({0, 4}, imaging::PfRGBA8, DrawParameters());
    // Drops whatever creating the zero-width texture recorded, so that the check below sees the
    // target's own assertion.
    asserts.clear();
    EXPECT_FALSE(gl().createTextureTarget3D(flat));
    EXPECT_TRUE(asserts.saw("texture->width() > 0"));
}

} // namespace

} // namespace texture_target3_dgl_test
