#pragma once
// Rendering contexts on EGL: one display per process, desktop GL with the compatibility profile,
// every context made with the same config so that one context can be current on any surface
// of the display. Without an X server the display is surfaceless and only pbuffers exist.

namespace oru::platform::gl {

using NativeWindow = unsigned long; // X11 window id, 0 for none
using NativeDC = void*;             // EGLSurface: what a context is made current on
using NativeGLRC = void*;           // EGLContext

// The software renderer starts a thread per processor for every context and waits for good on
// any it did not get: under a process limit it starts none and draws on the calling thread
// (LP_NUM_THREADS, unless the environment sets it). A program calls this at its start, before it
// has threads of its own; initialize() calls it too.
void limitDriverThreads();

// Opens and initialises the display on first use; false when EGL or desktop GL is missing.
bool initialize();
// Terminates the display; later calls of initialize() open it again.
void terminate();
// At the end of a session's rendering: under a process limit the display is terminated, so that
// the software renderer's threads (its rasterizer's, its compute pool's, its cache's) end and
// their room is free for the rest of the program and the user's other programs; the next
// session opens it again. Without a limit it stays open for the next session.
void endRendering();
bool isSurfaceless();

// An off-screen surface of the given size (the hidden window); null on failure.
NativeDC createPbuffer(int width, int height);
// A surface for an X11 window of the display; null on failure or without X.
NativeDC createWindowSurface(NativeWindow window, bool doubleBuffer);
void destroySurface(NativeDC dc);

// A new context sharing objects with `share` (null: none).
NativeGLRC createContext(NativeGLRC share);
bool deleteContext(NativeGLRC rc);
// Null for both releases the thread's current context.
bool makeCurrent(NativeDC dc, NativeGLRC rc);
NativeGLRC currentContext();
NativeDC currentDC();
bool swapBuffers(NativeDC dc);

// The last EGL error code of the calling thread.
int lastError();

// Bits per pixel of the X screen's default pixmap format (32 for depth 24); 0 without X.
int displayBitsPerPixel();

} // namespace oru::platform::gl
