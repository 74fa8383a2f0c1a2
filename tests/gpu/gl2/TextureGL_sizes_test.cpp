/*
 * Checks static size and naming arithmetic with plain tests that create no renderer: the size a
 * texture is allocated with, the bytes it is counted as, and the class name built for a window
 * number.
 */
#include "gpu/gl2/TextureGL.h"
#include "gpu/gl2/egl/OpenGLWindow.h"

#include <gtest/gtest.h>

using namespace oru;
using namespace oru::gpu;

TEST(TextureGLSizes, AllocatedSize)
{
    using math::Vec2i;
    EXPECT_EQ(TextureGL::allocatedSize(Vec2i(1, 1), true), Vec2i(2, 2));
    EXPECT_EQ(TextureGL::allocatedSize(Vec2i(1, 1), false), Vec2i(2, 2));
    EXPECT_EQ(TextureGL::allocatedSize(Vec2i(100, 50), false), Vec2i(128, 64));
    EXPECT_EQ(TextureGL::allocatedSize(Vec2i(64, 64), false), Vec2i(64, 64));
    // Each side is rounded up by itself: 65 goes to 128, and 1 goes to the minimum of 2.
    EXPECT_EQ(TextureGL::allocatedSize(Vec2i(65, 1), false), Vec2i(128, 2));
    EXPECT_EQ(TextureGL::allocatedSize(Vec2i(100, 50), true), Vec2i(100, 50));
}

TEST(TextureGLSizes, MemorySize)
{
    EXPECT_EQ(TextureGL::memorySize(math::Vec2i(100, 50), imaging::PfRGBA8, false), 20000u);
    // Mipmaps add three tenths: 100 * 50 * 4 = 20000 becomes 26000.
    EXPECT_EQ(TextureGL::memorySize(math::Vec2i(100, 50), imaging::PfRGBA8, true), 26000u);
    EXPECT_EQ(TextureGL::memorySize(math::Vec2i(100, 100), imaging::PfRGBA8, true), 52000u);
    EXPECT_EQ(TextureGL::memorySize(math::Vec2i(10, 10), imaging::PfRGBA32F, false), 1600u);
    EXPECT_EQ(TextureGL::memorySize(math::Vec2i(10, 10), imaging::PfInvalid, false), 0u);
}

TEST(OpenGLWindowNames, DigitsAreAppendedLeastSignificantFirst)
{
    EXPECT_EQ(OpenGLWindow::classNameFor(0), "OpenGLWindow_");
    // Zero adds no digit at all, and 12 gives its 2 before its 1.
    EXPECT_EQ(OpenGLWindow::classNameFor(1), "OpenGLWindow_1");
    EXPECT_EQ(OpenGLWindow::classNameFor(12), "OpenGLWindow_21");
}
