#include "platform/gl/Egl.h"

#include "support/ChildUnderLimit.h"
#include "support/LimitedRun.h"
#include "thread/ThreadRoom.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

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

namespace {

// Set in the fresh process the test below starts under its limit (a forked copy of this one would
// inherit its open display without the driver's threads).
constexpr const char* kLimitedChild = "ORU_TEST_EGL_LIMITED_CHILD";

} // namespace

// Under a process limit the software renderer is handed threads from the room the program saw at
// its start, which the user's other programs may have taken by the time it starts them: a run
// whose room is all taken then still draws, and never waits for a thread that could not start.
TEST(Egl, DrawsUnderALimitWhoseRoomOthersTook)
{
    if (std::getenv(kLimitedChild)) {
        // The limited process: room enough at its start for a share of threads, then none left.
        ASSERT_GT(oru::thread::threadRoom(), 100);
        limitDriverThreads();
        oru::test::ParkedThreads others;
        others.fill();
        ASSERT_EQ(oru::thread::threadRoom(), 0);
        ASSERT_TRUE(initialize());
        NativeDC surface = createPbuffer(64, 64);
        NativeGLRC context = createContext(nullptr);
        ASSERT_NE(surface, nullptr);
        ASSERT_NE(context, nullptr);
        ASSERT_TRUE(makeCurrent(surface, context));
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        unsigned char pixel[4] = {};
        glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        EXPECT_EQ(pixel[0], 255);
        EXPECT_EQ(pixel[1], 0);
        makeCurrent(nullptr, nullptr);
        deleteContext(context);
        destroySurface(surface);
        return;
    }
    if (!oru::test::canRunLimited())
        GTEST_SKIP() << "a user of its own needs root";
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!oru::test::becomeLimited(oru::test::limitedUid(0), 240))
            ::_exit(125);
        ::setenv(kLimitedChild, "1", 1);
        ::unsetenv("LP_NUM_THREADS");
        // Leak checking stops every thread with a thread of its own, which the limit refuses.
        ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        char filter[] = "--gtest_filter=Egl.DrawsUnderALimitWhoseRoomOthersTook";
        char self[] = "/proc/self/exe";
        char* argv[] = {self, filter, nullptr};
        ::execv(self, argv);
        ::_exit(126);
    }
    ASSERT_GT(pid, 0);
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    pollfd p{pidfd, POLLIN, 0};
    const bool ended = pidfd >= 0 && ::poll(&p, 1, 120000) == 1;
    if (!ended)
        ::kill(pid, SIGKILL);
    if (pidfd >= 0)
        ::close(pidfd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(ended) << "the renderer waits for good for threads the limit refused";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 125) << "the limit could not be set up";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the limited process failed (its output above)";
}

} // namespace egl_test
