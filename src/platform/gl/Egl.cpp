/*
 * Opens one EGL display for the process and makes surfaces and contexts on it, all with a single
 * stored config. initialize() limits the driver's threads, picks an X11 or surfaceless display and
 * chooses the config; the functions that create surfaces or contexts call it first, so it needs no
 * separate call. terminate() drops the display, after which older handles are void and the next
 * creation opens a new one. EGL's "no object" values are turned into null on the way out.
 */
#include "platform/gl/Egl.h"

#include "debug/Log.h"
#include "platform/x11/X11Display.h"
#include "thread/ThreadRoom.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <mutex>
#include <string>

namespace oru::platform::gl {

namespace {

struct DisplayState
{
    std::mutex mutex;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    Display* x11 = nullptr;
    bool surfaceless = false;
    bool failed = false;
};

DisplayState& state()
{
    static DisplayState s;
    return s;
}

// Tries X11 first and falls back to the surfaceless platform when there is no X connection or EGL
// refuses it. s.x11 stays set only if the X11 display was obtained, and chooseConfig() and
// createWindowSurface() go by it.
EGLDisplay openDisplay(DisplayState& s)
{
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    // Window surfaces are made on the process's one X connection, where the windows live.
    if (getPlatformDisplay) {
        s.x11 = x11::display();
        if (s.x11) {
            EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_X11_KHR, s.x11, nullptr);
            if (d != EGL_NO_DISPLAY)
                return d;
            s.x11 = nullptr;
        }
    }
    // Without the extension no platform can be named: the default display is used with x11 left
    // null, so only pbuffers can be made.
    if (!getPlatformDisplay)
        return eglGetDisplay(EGL_DEFAULT_DISPLAY);
    s.surfaceless = true;
    return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

bool chooseConfig(DisplayState& s)
{
    // The window bit is asked only where windows exist, so that the one config fits every surface.
    const EGLint surfaceType = s.x11 ? (EGL_PBUFFER_BIT | EGL_WINDOW_BIT) : EGL_PBUFFER_BIT;
    // Colour sizes are minimums, and a depth or stencil size of 0 asks for none while preferring
    // the smallest.
    const EGLint attributes[] = {EGL_RED_SIZE,
                                 8,
                                 EGL_GREEN_SIZE,
                                 8,
                                 EGL_BLUE_SIZE,
                                 8,
                                 EGL_ALPHA_SIZE,
                                 8,
                                 EGL_DEPTH_SIZE,
                                 0,
                                 EGL_STENCIL_SIZE,
                                 0,
                                 EGL_SAMPLE_BUFFERS,
                                 0,
                                 EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_BIT,
                                 EGL_SURFACE_TYPE,
                                 surfaceType,
                                 EGL_NONE};
    EGLint count = 0;
    // eglChooseConfig also succeeds when nothing matches, so the count decides.
    return eglChooseConfig(s.display, attributes, &s.config, 1, &count) && count > 0;
}

} // namespace

void limitDriverThreads()
{
    if (std::getenv("LP_NUM_THREADS"))
        return;
    // A desktop session's own limit (a user slice's pids.max of thousands) leaves far more room
    // than the renderer and the user's other programs take: it keeps all its threads there.
    constexpr int kAmpleRoom = 4096;
    // With a limit, a room of 4095 goes on to set the variable and 4096 leaves the renderer its
    // threads.
    const int room = thread::threadRoom();
    if (room == thread::kNoLimit || room >= kAmpleRoom)
        return;
    // The renderer starts its threads when a context is made, maybe long after this look, and
    // waits for good on one the limit refused meanwhile (other programs of the user take the room
    // this one saw). None at all renders on the calling thread: slower, but nothing to wait for.
    ::setenv("LP_NUM_THREADS", "0", 0);
    ORU_LOG(debug::LogInfo, "%* leaves room for %* threads: the software renderer draws on the calling thread") %
        thread::threadRoomLimit() % room;
}

bool initialize()
{
    DisplayState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.display != EGL_NO_DISPLAY)
        return true;
    limitDriverThreads();
    // terminate() leaves this flag as it was and openDisplay() only ever raises it, so a reopening
    // clears it first.
    s.surfaceless = false;
    EGLDisplay d = openDisplay(s);
    EGLint major = 0, minor = 0;
    if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor)) {
        ORU_LOG(debug::LogError, "EGL display could not be initialised (error %*)") % eglGetError();
        s.x11 = nullptr;
        return false;
    }
    // chooseConfig() reads s.display, so it is stored before the config is known and taken back if
    // that step fails; otherwise the next call would take a half-opened display for a ready one.
    s.display = d;
    if (!eglBindAPI(EGL_OPENGL_API) || !chooseConfig(s)) {
        ORU_LOG(debug::LogError, "EGL offers no desktop OpenGL config with 8-bit RGBA (error %*)") %
            eglGetError();
        eglTerminate(d);
        s.display = EGL_NO_DISPLAY;
        return false;
    }
    ORU_LOG(debug::LogDebug, "EGL %*.%* display, %*") % major % minor %
        (s.surfaceless ? "surfaceless" : "X11");
    return true;
}

void terminate()
{
    DisplayState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.display == EGL_NO_DISPLAY)
        return;
    // EGL puts off destroying a context that is still current, so the calling thread lets go of
    // its own before the display is terminated.
    eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglTerminate(s.display);
    eglReleaseThread();
    s.display = EGL_NO_DISPLAY;
    s.x11 = nullptr;
}

void endRendering()
{
    // Any limit counts here, even one with ample room; the session's surfaces and contexts must
    // not be used after this.
    if (thread::threadRoom() == thread::kNoLimit)
        return;
    terminate();
    ORU_LOG(debug::LogInfo, "Under %* the display is closed with the renderer: its driver's threads end") %
        thread::threadRoomLimit();
}

bool isSurfaceless()
{
    return state().surfaceless;
}

NativeDC createPbuffer(int width, int height)
{
    if (!initialize())
        return nullptr;
    const EGLint attributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(state().display, state().config, attributes);
    return surface == EGL_NO_SURFACE ? nullptr : surface;
}

NativeDC createWindowSurface(NativeWindow window, bool doubleBuffer)
{
    // initialize() comes first because it is what sets x11.
    if (!initialize() || !state().x11 || !window)
        return nullptr;
    const EGLint attributes[] = {EGL_RENDER_BUFFER, doubleBuffer ? EGL_BACK_BUFFER : EGL_SINGLE_BUFFER,
                                 EGL_NONE};
    EGLSurface surface = eglCreateWindowSurface(state().display, state().config,
                                                static_cast<EGLNativeWindowType>(window), attributes);
    return surface == EGL_NO_SURFACE ? nullptr : surface;
}

void destroySurface(NativeDC dc)
{
    // Terminating the display already gave up its surfaces, so a handle kept past that is only
    // dropped.
    if (dc && state().display != EGL_NO_DISPLAY)
        eglDestroySurface(state().display, dc);
}

NativeGLRC createContext(NativeGLRC share)
{
    if (!initialize())
        return nullptr;
    // The drawers use fixed-function GL: never a core profile.
    const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    EGLContext rc =
        eglCreateContext(state().display, state().config, share ? share : EGL_NO_CONTEXT, attributes);
    return rc == EGL_NO_CONTEXT ? nullptr : rc;
}

bool deleteContext(NativeGLRC rc)
{
    return rc && state().display != EGL_NO_DISPLAY && eglDestroyContext(state().display, rc);
}

bool makeCurrent(NativeDC dc, NativeGLRC rc)
{
    // With no display nothing can be current: releasing succeeds as a no-op, while a real surface
    // or context is refused.
    if (state().display == EGL_NO_DISPLAY)
        return !dc && !rc;
    return eglMakeCurrent(state().display, dc ? dc : EGL_NO_SURFACE, dc ? dc : EGL_NO_SURFACE,
                          rc ? rc : EGL_NO_CONTEXT);
}

NativeGLRC currentContext()
{
    EGLContext rc = eglGetCurrentContext();
    return rc == EGL_NO_CONTEXT ? nullptr : rc;
}

NativeDC currentDC()
{
    EGLSurface dc = eglGetCurrentSurface(EGL_DRAW);
    return dc == EGL_NO_SURFACE ? nullptr : dc;
}

bool swapBuffers(NativeDC dc)
{
    return dc && eglSwapBuffers(state().display, dc);
}

int lastError()
{
    // Reading the code resets it to EGL_SUCCESS, so a second call in a row no longer shows the
    // failure.
    return eglGetError();
}

int displayBitsPerPixel()
{
    return x11::displayBitsPerPixel();
}

} // namespace oru::platform::gl
