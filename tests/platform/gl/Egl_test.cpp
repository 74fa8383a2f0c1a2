#include "platform/gl/Egl.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace egl_test {

using namespace oru::platform::gl;

TEST(Egl, SharedContextsMoveBetweenSurfaces)
{
    ASSERT_TRUE(initialize());
    NativeDC hidden = createPbuffer(128, 128);
    NativeDC other = createPbuffer(16, 16);
    ASSERT_NE(hidden, nullptr);
    ASSERT_NE(other, nullptr);
    NativeGLRC first = createContext(nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(makeCurrent(hidden, first));
    EXPECT_EQ(currentContext(), first);
    EXPECT_EQ(currentDC(), hidden);

    // A compatibility profile: the fixed-function entry points work.
    const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    EXPECT_EQ(version.find("Core"), std::string::npos) << version;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Objects made in one context are seen by a context that shares with it.
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    NativeGLRC second = createContext(first);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(makeCurrent(other, second));
    EXPECT_TRUE(glIsTexture(name));

    // The same context is current on another surface of the display.
    ASSERT_TRUE(makeCurrent(other, first));
    EXPECT_EQ(currentDC(), other);

    ASSERT_TRUE(makeCurrent(nullptr, nullptr));
    EXPECT_EQ(currentContext(), nullptr);
    EXPECT_TRUE(deleteContext(second));
    EXPECT_TRUE(deleteContext(first));
    destroySurface(other);
    destroySurface(hidden);
    // The display stays open until the process ends, as in the program: terminating it unloads the
    // GL driver, and the leak checker then finds the driver's one-time allocations unreferenced.
}

TEST(Egl, DisplayDepthIsBitsPerPixelOfThePixmapFormat)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        EXPECT_EQ(displayBitsPerPixel(), 0);
        GTEST_SKIP() << "no X display";
    }
    // A depth-24 screen stores 32 bits per pixel.
    EXPECT_GE(displayBitsPerPixel(), 16);
}

} // namespace egl_test
