/*
 * Checks the GL state cached by the glw layer, whose setters return false when the cache already
 * holds the value; the viewport is an exception. The cache also decides when blending and the
 * texture target of unit 0 are enabled, is kept per context, and can be pushed and popped. Raw GL
 * queries confirm what reached the driver.
 */
#include "gpu/GpuTestSupport.h"

#include "gpu/gl2/glw.h"
#include "platform/gl/Egl.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace oru;
using namespace oru::gpu;

using GlwState = test::LoadedRenderer;

TEST_F(GlwState, RepeatedStateReachesGLOnce)
{
    GLuint names[2];
    glGenTextures(2, names);
    EXPECT_TRUE(glwBindTexture(0, GL_TEXTURE_2D, static_cast<int>(names[0])));
    EXPECT_FALSE(glwBindTexture(0, GL_TEXTURE_2D, static_cast<int>(names[0])));
    // GL_ONE with GL_ZERO writes the source unchanged, the same as no blending, so GL_BLEND stays
    // off.
    EXPECT_TRUE(glwBlendFunc(GL_ONE, GL_ZERO));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glwBlendFunc(GL_ONE, GL_ZERO));
    EXPECT_TRUE(glwBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glwScissor(0, 0, 10, 10));
    EXPECT_FALSE(glwScissor(0, 0, 10, 10));
    EXPECT_TRUE(glwViewport(0, 0, 10, 10));
    // Unlike the scissor box, an unchanged viewport is passed on again.
    EXPECT_TRUE(glwViewport(0, 0, 10, 10));
    EXPECT_TRUE(glwLineWidth(2.0f));
    EXPECT_FALSE(glwLineWidth(2.0f));
    // NaN is unequal to everything, so a mere comparison with the stored width would take it for a
    // new value.
    EXPECT_FALSE(glwLineWidth(std::nanf("")));
    EXPECT_TRUE(glwClearColor(0, 0, 0, 1));
    EXPECT_FALSE(glwClearColor(0, 0, 0, 1));
    EXPECT_TRUE(glwEnableScissorTest(true));
    EXPECT_FALSE(glwEnableScissorTest(true));
    glwEnableScissorTest(false);
    // Unbinds through the wrapper before the names go. GL may hand out a deleted name again, and a
    // cache still holding it would take the new texture for bound.
    glwUnbindTextures(0, 2);
    glDeleteTextures(2, names);
}

TEST_F(GlwState, RectangleTargetOnUnitZeroReplacesTheEnabledTarget)
{
    GLuint names[2];
    glGenTextures(2, names);
    glwBindTexture(0, GL_TEXTURE_2D, static_cast<int>(names[0]));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    glwBindTexture(0, GL_TEXTURE_RECTANGLE_ARB, static_cast<int>(names[1]));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_RECTANGLE_ARB));

    // Other units bind without enabling anything.
    glwBindTexture(1, GL_TEXTURE_2D, static_cast<int>(names[0]));
    // glIsEnabled answers for the active unit when asked about a texture target, so unit 1 has to
    // be active here.
    glwActiveTexture(1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    glwUnbindTextures(0, 2);
    glwActiveTexture(0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_RECTANGLE_ARB));
    glDeleteTextures(2, names);
}

TEST_F(GlwState, PopRestoresTheCopyAndTheStackIsBounded)
{
    glwBlendFunc(GL_ONE, GL_ZERO);
    glwPushAttrib();
    EXPECT_TRUE(glwBlendFunc(GL_SRC_ALPHA, GL_ONE));
    glwPopAttrib();
    EXPECT_FALSE(glwBlendFunc(GL_ONE, GL_ZERO));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    test::AssertionRecorder asserts;
    glwPopAttrib();
    EXPECT_TRUE(asserts.saw("!stack.empty()"));
    // The refused pop leaves the last entry in place, so there is still a current state.
    EXPECT_EQ(glwAttribStackDepth(), 1);

    // GL's own attribute stack may be shallower than ours; only the copy's bound is checked here.
    for (int i = 0; i < 14; ++i)
        glwPushAttrib();
    // One entry plus 14 pushes makes 15; the last of these pushes still found 14. The next one
    // finds 15 and asserts.
    EXPECT_FALSE(asserts.saw("stack.size() < 15"));
    glwPushAttrib();
    EXPECT_TRUE(asserts.saw("stack.size() < 15"));
    // Ends at depth 1 whether or not the asserting push added an entry, since a pop too many
    // leaves the last one.
    for (int i = 0; i < 15; ++i)
        glwPopAttrib();
    // Clears errors that GL's own stack may have raised, so that no later check trips over them.
    while (glGetError() != GL_NO_ERROR) {
    }
    EXPECT_EQ(glwAttribStackDepth(), 1);
}

TEST_F(GlwState, EachContextKeepsItsOwnCopy)
{
    GLuint name;
    glGenTextures(1, &name);
    void* glrc = platform::gl::currentContext();
    glwBindTexture(0, GL_TEXTURE_2D, static_cast<int>(name));
    // Another context key starts with nothing set and the scissor test off.
    static int otherKey;
    // The key is just an address; the real GL context stays current, so the bind below still
    // reaches a valid one.
    glwSetCurrentContext(&otherKey);
    EXPECT_TRUE(glwBindTexture(0, GL_TEXTURE_2D, static_cast<int>(name)));
    glwSetCurrentContext(glrc);
    EXPECT_FALSE(glwBindTexture(0, GL_TEXTURE_2D, static_cast<int>(name)));
    glwUnbindTexture(0);
    glDeleteTextures(1, &name);
}
