/*
 * Holds one 128 x 128 EGL pbuffer for the lifetime of the object, while a flag shared by all
 * windows is set by each construction and cleared by unregisterOpenGLWindowClass.
 */
#include "gpu/gl2/egl/OpenGLWindow.h"

#include "assert/Assert.h"
#include "platform/gl/Egl.h"

namespace oru::gpu {

namespace {

bool s_classRegistered = false;

} // namespace

OpenGLWindow::OpenGLWindow(bool genericGL) : _genericGL(genericGL)
{
    s_classRegistered = true;
    _surface = platform::gl::createPbuffer(128, 128);
}

OpenGLWindow::~OpenGLWindow()
{
    if (!_surface)
        return;
    // A current surface is released first, because EGL puts off destroying one that is still in
    // use.
    if (platform::gl::currentDC() == _surface)
        platform::gl::makeCurrent(nullptr, nullptr);
    platform::gl::destroySurface(_surface);
}

std::string OpenGLWindow::classNameFor(int i)
{
    std::string name = "OpenGLWindow_";
    for (int n = i; n > 0; n /= 10)
        name += static_cast<char>('0' + n % 10);
    return name;
}

void unregisterOpenGLWindowClass()
{
    ORU_ASSERT(s_classRegistered);
    s_classRegistered = false;
}

bool isOpenGLWindowClassRegistered()
{
    return s_classRegistered;
}

} // namespace oru::gpu
