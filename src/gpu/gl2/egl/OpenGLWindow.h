#pragma once
// The renderer's hidden 128 x 128 drawing surface that carries its first context. Here it is an
// off-screen surface of the EGL display; software GL needs no separate memory surface.

#include <string>

namespace oru::gpu {

class OpenGLWindow
{
public:
    explicit OpenGLWindow(bool genericGL);
    ~OpenGLWindow();
    OpenGLWindow(const OpenGLWindow&) = delete;
    OpenGLWindow& operator=(const OpenGLWindow&) = delete;

    // The surface to make contexts current on; null when it could not be made.
    void* glDC() const { return _surface; }
    bool genericGL() const { return _genericGL; }

    // Stand-in of the class name tried after a clash: "OpenGLWindow_" and the decimal digits of
    // i, least significant first ("OpenGLWindow_" alone for i = 0).
    static std::string classNameFor(int i);

private:
    void* _surface = nullptr;
    bool _genericGL;
};

// Forgets the window class; the next hidden window registers it again.
void unregisterOpenGLWindowClass();
bool isOpenGLWindowClassRegistered();

} // namespace oru::gpu
