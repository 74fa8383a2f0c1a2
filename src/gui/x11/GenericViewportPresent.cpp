/*
 * Paints the viewport's widgets and brings the pixels to the X window. setUpSurface must run first
 * and settles the route: OpenGL onto the window surface, OpenGL into a kept frame that ScreenImage
 * puts on the window, or a software canvas drawing into _backBuffer for blit. paintNow then runs
 * each frame, from taking the redraw area to present or blit. Three sizes have to stay in step,
 * those of the client area, the window surface and the back buffer, while _frameValid tells
 * whether the kept frame was put whole at the present size. When a direct put fails, the viewport
 * changes over to the window surface.
 */
#include "gui/x11/GenericViewportWin32.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "gpu/RenderTarget.h"
#include "gpu/Renderer.h"
#include "gpu/RendererContext.h"
#include "gui/Application.h"
#include "gui/CanvasGDI.h"
#include "gui/Event.h"
#include "gui/ScreenCanvas.h"
#include "gui/Widget.h"
#include "gui/x11/ViewportMessages.h"
#include "gui/x11/WindowWin32.h"
#include "imaging/ImageSource.h"
#include "imaging/ImageStorageManager.h"
#include "imaging/ImagingException.h"
#include "imaging/PixelFormat.h"
#include "platform/gl/Egl.h"
#include "platform/x11/ScreenImage.h"
#include "platform/x11/X11Display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>

namespace oru::gui {

using namespace vpm;
namespace pw = platform::x11;

namespace {

const char* boolText(bool b)
{
    return b ? "true" : "false";
}

} // namespace

// One setting for all viewports, handed out by reference so that setPresentation can write through
// it.
GenericViewportWin32::Presentation& GenericViewportWin32::presentationSetting()
{
    static Presentation s_presentation = Presentation::Automatic;
    return s_presentation;
}

// setUpSurface reads the setting when it creates the ScreenImage, so a viewport that is already
// set up keeps its route.
void GenericViewportWin32::setPresentation(Presentation p)
{
    presentationSetting() = p;
}

namespace {
// Shared by all viewports: each paint that gets as far as drawing overwrites the numbers of the
// one before, whichever window it was for.
GenericViewportWin32::PaintTiming s_lastPaintTiming;

// The steady clock does not jump when the system time is set. Its zero point is arbitrary, so only
// differences between two readings mean something.
double secondsNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

GenericViewportWin32::PaintTiming GenericViewportWin32::lastPaintTiming()
{
    return s_lastPaintTiming;
}

GenericViewportWin32::Presentation GenericViewportWin32::presentation()
{
    return presentationSetting();
}

void GenericViewportWin32::setUpSurface(bool useOpenGL, bool useTextureTarget)
{
    const util::SharedPtr<gpu::Renderer> r = gpu::renderer();
    // A false useOpenGL is not a refusal: OpenGL is still chosen when a renderer exists and does
    // not report the multiple-window defect. The test below then rules it out in safe mode,
    // without a renderer or without a window.
    bool chooseGL = useOpenGL || (r && !(r->getSystemInfo() & gpu::Renderer::MultipleOpenGLWindowsDefect));
    const bool safeMode = hasApplication() && application()->safeMode;
    // Safe mode draws with the software canvas: there is no software OpenGL into a bitmap here.
    if (safeMode || !r || !_widget)
        chooseGL = false;
    _useBackBuffer = safeMode;
    // chooseGL is false by now in safe mode, so this creates no context. Without OpenGL the buffer
    // gets 40 spare pixels each way and starts at 168 by 168.
    if (_useBackBuffer)
        ensureBackBuffer(128, 128, chooseGL);
    if (chooseGL)
        createGpuContext();
    // createGpuContext reports success only through _haveGL. A surface or context that could not
    // be made ends here in the software canvas.
    if (!_haveGL)
        _useBackBuffer = true;
    setAccelerated(_haveGL);
    ORU_LOG(debug::LogDebug, "useGL in: %* useGL set: %*") % boolText(useOpenGL) % boolText(_haveGL);

    if (_haveGL) {
        util::SharedPtr<void> guard;
        // The framebuffer and texture targets below are created with this window's context
        // current; the guard holds until the end of the block.
        _gpuContext->makeCurrentScoped(guard);
        ORU_LOG(debug::LogDebug, "Calling 'createFramebuffer'");
        const util::SharedPtr<gpu::FramebufferTarget> framebuffer = r->createFramebufferTarget();
        util::SharedPtr<gpu::TextureTarget> texture;
        // The texture target is what keeps a frame between paints. Without it there is nothing to
        // read back, so no ScreenImage is made further down either.
        if (!_useBackBuffer && useTextureTarget) {
            ORU_LOG(debug::LogDebug, "Calling 'createTextureTarget'");
            texture = r->createTextureTarget(_clientSize, imaging::PfRGBA8, gpu::DrawParameters());
        }
        ORU_LOG(debug::LogDebug, "Calling 'new ScreenCanvas'");
        _screenCanvas = std::make_unique<ScreenCanvas>(framebuffer, texture);
        _screenCanvas->resize(_clientSize);
        // The kept frame goes to the window as pixels, only the changed area of each frame, instead of
        // the whole window drawn onto the surface and swapped.
        if (texture && presentation() != Presentation::Surface && pw::ScreenImage::screenMatches())
            _screenImage = std::make_unique<pw::ScreenImage>(presentation() == Presentation::Connection
                                                                 ? pw::ScreenImage::Transport::Connection
                                                                 : pw::ScreenImage::Transport::Automatic);
        // Makes the first paint through a ScreenImage cover the whole client area.
        _frameValid = false;
    } else {
        // The buffer may still be the small one from above, or empty when OpenGL was tried and
        // failed. It grows if either side is too short.
        if (_backBufferSize.x < _clientSize.x || _backBufferSize.y < _clientSize.y)
            ensureBackBuffer(_clientSize.x, _clientSize.y, false);
        _gdiCanvas = std::make_unique<CanvasGDI>();
    }
}

// Leaves _haveGL as it was when something fails, so the caller has to look at that flag. An
// existing EGL surface is reused, which allows repeated calls.
void GenericViewportWin32::createGpuContext()
{
    const util::SharedPtr<gpu::Renderer> r = gpu::renderer();
    if (!r || !_widget)
        return;
    gpu::ContextParams params;
    params.genericGL = _useBackBuffer;
    // Drawing meant for the back buffer is never double-buffered, whatever _doubleBuffer says.
    params.useDoubleBuffer = !_useBackBuffer && _doubleBuffer;
    params.forDummyWindow = false;
    if (!_eglSurface)
        _eglSurface = platform::gl::createWindowSurface(_widget, params.useDoubleBuffer);
    if (!_eglSurface) {
        ORU_LOG(debug::LogWarning, "No EGL surface for the viewport window: drawing without OpenGL");
        return;
    }
    _gpuContext = r->createContext(_widget, _eglSurface, params);
    if (!_gpuContext)
        return;
    // The context's own answer counts, not the request: if it turns out generic, painting goes on
    // through the back buffer.
    _useBackBuffer = _gpuContext->genericGL;
    _doubleBuffer = params.useDoubleBuffer;
    _haveGL = true;
    // onSize compares this with the new client size to tell whether the surface must be renewed.
    _surfaceSize = _clientSize;
}

void GenericViewportWin32::renewSurface()
{
    // A window surface of Mesa's software rasteriser learns a new window size only when a frame is
    // presented, which would draw the first frame after every size change at the old size. A new
    // surface takes the size at once; the context (one for all windows) stays.
    const util::SharedPtr<gpu::Renderer> r = gpu::renderer();
    if (!r || !_eglSurface || !_gpuContext)
        return;
    // EGL puts off destroying a surface that is still current and allows a window only one surface
    // at a time. The old one is therefore released and destroyed before its successor is created.
    if (platform::gl::currentDC() == _eglSurface)
        platform::gl::makeCurrent(nullptr, nullptr);
    platform::gl::destroySurface(_eglSurface);
    _eglSurface = platform::gl::createWindowSurface(_widget, _doubleBuffer);
    gpu::ContextParams params;
    params.useDoubleBuffer = _doubleBuffer;
    util::SharedPtr<gpu::RendererContext> context =
        _eglSurface ? r->createContext(_widget, _eglSurface, params) : util::SharedPtr<gpu::RendererContext>();
    if (!context) {
        ORU_LOG(debug::LogError, "The viewport window lost its OpenGL surface");
        return;
    }
    _gpuContext = context;
    _surfaceSize = _clientSize;
}

// The buffer grows but never shrinks. Without OpenGL a request for 800 by 600 allocates 840 by
// 640, and later requests up to that size return early with the pixels kept.
void GenericViewportWin32::ensureBackBuffer(int width, int height, bool recreateContext)
{
    _backBufferValid = true;
    math::Vec2i newSize;
    // Worked out before the size test, because a buffer that is kept needs a new offset too: 600
    // rows with a window 500 high give an offset of 100.
    if (_haveGL) {
        // Rows run bottom-up for OpenGL: a shorter window reads the buffer's lower rows.
        _blitOffset = math::Vec2i(0, _backBufferSize.y - height);
        if (_backBufferSize.x >= width && _backBufferSize.y >= height)
            return;
        newSize = math::Vec2i(width, height);
        _blitOffset = math::Vec2i(0, 0);
    } else {
        if (_backBufferSize.x >= width && _backBufferSize.y >= height)
            return;
        // Slack so that small enlargements keep the buffer.
        newSize = math::Vec2i(width + 40, height + 40);
    }
    // Growing sets every pixel to zero, so the old frame is gone and the window has to be painted
    // again. Negative sizes count as zero and give an empty buffer, which paintNow and blit skip.
    _backBuffer.assign(std::size_t(std::max(newSize.x, 0)) * std::size_t(std::max(newSize.y, 0)), 0u);
    _backBufferSize = newSize;
    if (_haveGL && recreateContext)
        createGpuContext();
}

void GenericViewportWin32::paintNow()
{
    // One context serves every window: it must be current on this window's surface.
    util::SharedPtr<void> guard;
    if (_haveGL && _gpuContext)
        _gpuContext->makeCurrentScoped(guard);
    // Exceptions derived from std::exception end here with a log entry and do not reach the
    // caller.
    try {
        Widget* root = rootWidget();
        // Leaves before the redraw area is taken, so an invisible root does not use it up.
        if (!root || !root->visible())
            return;
        Recti dirty;
        if (!takeRedrawRect(&dirty))
            return;
        // After a size change the kept frame holds nothing of the new size: it is drawn whole.
        if (_screenImage && !_frameValid)
            dirty = Recti(0, 0, _clientSize.x, _clientSize.y);
        root->preparePaintPass();
        const double paint0 = secondsNow();
        // The times start at zero and are filled in as the paint proceeds, so a paint that is cut
        // short does not show the previous one's values.
        s_lastPaintTiming = PaintTiming{dirty, 0, 0};
        if (!_haveGL) {
            if (_backBufferValid && _gdiCanvas && !_backBuffer.empty()) {
                // The last argument is the row length in pixels. It is the buffer's width, not the
                // window's, as the buffer may be wider.
                _gdiCanvas->attachDC(_backBuffer.data(), _backBufferSize.x, _backBufferSize.y, _backBufferSize.x);
                _gdiCanvas->setClipRect(dirty);
                PaintEvent e(_gdiCanvas.get());
                paint(e);
                _gdiCanvas->endPaint();
            }
        } else if (_screenCanvas) {
            bool finished = false;
            bool drawn = false;
            // A finished frame or an ImagingException ends the loop. Lack of memory and other
            // standard exceptions reset the canvas and try again, ten attempts in all. Only a
            // finished frame sets drawn, so present() is not called for a broken one.
            for (int attempt = 0; attempt < 10 && !finished; ++attempt) {
                try {
                    _screenCanvas->beginFrame();
                    // The frame ends on every way out of the attempt.
                    struct FrameEnd
                    {
                        // After a normal endFrame the canvas is no longer rendering and the
                        // destructor does nothing. On an exception it runs during unwinding,
                        // before the catch block, so reset() comes after the frame was ended. It
                        // swallows exceptions because one leaving a destructor there would
                        // terminate the program.
                        ScreenCanvas* canvas;
                        ~FrameEnd()
                        {
                            if (!canvas->isRendering())
                                return;
                            try {
                                canvas->endFrame(false);
                            } catch (...) {
                            }
                        }
                    } frameEnd{_screenCanvas.get()};
                    // Only a canvas that keeps its contents may be limited to the changed area;
                    // otherwise no clip is set and the whole frame is painted. The clip comes
                    // before the clear so that it is already in force for it.
                    if (_screenCanvas->keepsContents())
                        _screenCanvas->setClipRect(dirty);
                    _screenCanvas->clear(ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
                    PaintEvent e(_screenCanvas.get());
                    paint(e);
                    // With a ScreenImage the argument is false, since present() then brings the
                    // pixels to the window.
                    _screenCanvas->endFrame(!_screenImage);
                    finished = true;
                    drawn = true;
                } catch (const imaging::ImagingException& e) {
                    ORU_LOG(debug::LogError, "%*") % e.what();
                    finished = true;
                } catch (const std::bad_alloc&) {
                    // std::bad_alloc derives from std::exception, so this handler must stay ahead
                    // of the general one, or nothing would be freed before the next attempt.
                    ORU_LOG(debug::LogError, "std::bad_alloc caught during render call(%*), freeing memory") %
                        attempt;
                    ORU_ASSERT(false);
                    if (const util::SharedPtr<gpu::Renderer> r = gpu::renderer()) {
                        const math::Vec2i s = size();
                        // The amount asked for is the estimate for one RGBA8 texture of the
                        // viewport's size.
                        const std::uint64_t bytes = r->estimateTextureMemory(s, imaging::PfRGBA8, false);
                        if (imaging::ImageStorageManager* m = imaging::ImageStorageManager::existingInstance()) {
                            m->limitToCurrentConsumption(2);
                            m->freeMemory(2, bytes);
                        }
                        r->clearTextureCache();
                    }
                    _screenCanvas->reset();
                } catch (const std::exception& e) {
                    ORU_LOG(debug::LogError, "Exception within render call(%*): %*") % attempt % e.what();
                    ORU_ASSERT(false);
                    _screenCanvas->reset();
                }
            }
            const double drawn0 = secondsNow();
            s_lastPaintTiming.drawMs = (drawn0 - paint0) * 1e3;
            if (_screenImage && drawn)
                present(dirty);
            s_lastPaintTiming.presentMs = (secondsNow() - drawn0) * 1e3;
            if (hasApplication())
                application()->OnPaintFinished.emit();
        }
        // A generic OpenGL context uses the back buffer as well. Its times and its OnPaintFinished
        // were dealt with above, so the tests for _haveGL below keep the signal to one per paint.
        if (_useBackBuffer) {
            const double drawn0 = secondsNow();
            if (!_haveGL)
                s_lastPaintTiming.drawMs = (drawn0 - paint0) * 1e3;
            blit(dirty);
            if (!_haveGL) {
                s_lastPaintTiming.presentMs = (secondsNow() - drawn0) * 1e3;
                if (hasApplication())
                    application()->OnPaintFinished.emit();
            }
        }
    } catch (const std::exception& e) {
        ORU_LOG(debug::LogError, "Exception thrown within WM_PAINT: %*") % e.what();
        ORU_ASSERT(false);
    }
}

void GenericViewportWin32::blit(const Recti& dirty)
{
    pw::Display* d = pw::display();
    if (!d || !_widget || _backBuffer.empty())
        return;
    // A compositor would take per-pixel alpha; without one (Xvfb) the layered window is a plain put.
    const int x0 = std::max(dirty.xmin(), 0), y0 = std::max(dirty.ymin(), 0);
    // Moves from window to buffer coordinates, with the size cut to what the buffer holds. With a
    // buffer of 840 by 640, no offset and a dirty area from (-5, 10) to (900, 50), x0 is 0, y0 is
    // 10, w is 840 and h is 40.
    const int sx = x0 + _blitOffset.x, sy = y0 + _blitOffset.y;
    const int w = std::min(dirty.xmax(), _backBufferSize.x - _blitOffset.x) - x0;
    const int h = std::min(dirty.ymax(), _backBufferSize.y - _blitOffset.y) - y0;
    if (w <= 0 || h <= 0 || sx < 0 || sy < 0)
        return;
    const int screen = DefaultScreen(d);
    // XCreateImage copies nothing: the image is a view of _backBuffer with rows of four bytes per
    // pixel.
    XImage* image = XCreateImage(d, DefaultVisual(d, screen), unsigned(DefaultDepth(d, screen)), ZPixmap, 0,
                                 reinterpret_cast<char*>(_backBuffer.data()), unsigned(_backBufferSize.x),
                                 unsigned(_backBufferSize.y), 32, _backBufferSize.x * 4);
    if (!image || image->bits_per_pixel != 32) {
        ORU_ASSERT(image && image->bits_per_pixel == 32);
        if (image) {
            // XDestroyImage also frees the memory behind data. That memory belongs to the vector,
            // so the pointer is cleared first.
            image->data = nullptr;
            XDestroyImage(image);
        }
        return;
    }
    XPutImage(d, _widget, DefaultGC(d, screen), image, sx, sy, x0, y0, unsigned(w), unsigned(h));
    // The pixels stay ours.
    image->data = nullptr;
    XDestroyImage(image);
    // Sends the request now; it could otherwise wait in Xlib's output queue until a later call
    // flushes it.
    XFlush(d);
}

// Needs both _screenImage and _screenCanvas, and the context current for reading the frame back.
// The area is cut to the client area, and an empty rest is ignored.
void GenericViewportWin32::present(const Recti& area)
{
    const Recti r(math::Vec2i(std::max(area.xmin(), 0), std::max(area.ymin(), 0)),
                  math::Vec2i(std::min(area.xmax(), _clientSize.x), std::min(area.ymax(), _clientSize.y)));
    if (r.width() <= 0 || r.height() <= 0)
        return;
    // The server may still be reading the last frame's pixels.
    _screenImage->waitForPuts();
    // The order matters: row() and stride() must be asked after resize(), which || guarantees. An
    // area starting at (10, 20) is written from byte 40 of row 20, so the image keeps the window's
    // layout.
    if (!_screenImage->resize(_clientSize.x, _clientSize.y) ||
        !_screenCanvas->readFrame(r, _screenImage->row(r.ymin()) + std::size_t(r.xmin()) * 4, _screenImage->stride())) {
        ORU_LOG(debug::LogError, "The window's frame cannot be put on the screen directly: presenting through OpenGL");
        // This destroys _screenImage, so a caller must test the pointer again before using it.
        usePresentationThroughSurface();
        return;
    }
    _screenImage->put(_widget, r.xmin(), r.ymin(), r.width(), r.height());
    // A partial put leaves the rest of the window unproven, so only one that covers the whole
    // client area makes the frame valid.
    if (r == Recti(0, 0, _clientSize.x, _clientSize.y))
        _frameValid = true;
}

void GenericViewportWin32::usePresentationThroughSurface()
{
    _screenImage.reset();
    _frameValid = false;
    // onSize leaves the surface alone while a ScreenImage is in use, so it may still have an older
    // size.
    if (_surfaceSize != _clientSize)
        renewSurface();
    // The window surface has shown nothing so far: the next frame is drawn and presented whole.
    const math::Vec2i s = size();
    // Only marks the area and paints nothing. When this is reached from within paintNow, the
    // redraw waits for the next paint.
    update(GuiRect(GuiVec2(0, 0), GuiVec2(s.x, s.y)));
}

// Puts the last frame on the window again without painting any widget. False means that the caller
// has to paint: there is no valid kept frame, a frame is being drawn, or the put failed.
bool GenericViewportWin32::presentKeptFrame()
{
    if (!_screenImage || !_frameValid || !_screenCanvas || _screenCanvas->isRendering())
        return false;
    util::SharedPtr<void> guard;
    if (_gpuContext)
        _gpuContext->makeCurrentScoped(guard);
    try {
        present(Recti(0, 0, _clientSize.x, _clientSize.y));
    } catch (const std::exception& e) {
        ORU_LOG(debug::LogError, "Exception while putting the kept frame on the screen: %*") % e.what();
        return false;
    }
    // present() does not return its failure but drops _screenImage, which is what is tested here.
    return _screenImage != nullptr;
}

// Paints before it returns, unlike a plain update(), which leaves the area for a later paint.
void GenericViewportWin32::repaintAll()
{
    const math::Vec2i s = size();
    update(GuiRect(GuiVec2(0, 0), GuiVec2(s.x, s.y)));
    paintNow();
}

// Gives an empty pointer without OpenGL, as the software canvas is not asked for one.
util::SharedPtr<imaging::Image> GenericViewportWin32::screenshot()
{
    if (!_haveGL || !_screenCanvas)
        return {};
    util::SharedPtr<void> guard;
    _gpuContext->makeCurrentScoped(guard);
    return _screenCanvas->screenshot();
}

bool GenericViewportWin32::presentsThroughSharedMemory() const
{
    return _screenImage && _screenImage->usesSharedMemory();
}

bool GenericViewportWin32::hasGL() const
{
    return _haveGL;
}

bool GenericViewportWin32::hasGLContext() const
{
    return _haveGL && _gpuContext;
}

// The guard belongs to the caller, who decides how long the context stays current. Without a
// context it is left untouched.
void GenericViewportWin32::makeGLContextCurrent(util::SharedPtr<void>& guard)
{
    if (_gpuContext)
        _gpuContext->makeCurrentScoped(guard);
}

// An empty function goes back to the default, in which the whole client area counts as visible.
void GenericViewportWin32::setVisibleRegionSource(std::function<std::vector<Recti>()> source)
{
    _visibleRegionSource = std::move(source);
}

std::vector<Recti> GenericViewportWin32::visibleRegion() const
{
    if (_visibleRegionSource)
        return _visibleRegionSource();
    // X keeps no visible region of a window: the client area stands for it.
    return {Recti(0, 0, _clientSize.x, _clientSize.y)};
}

bool GenericViewportWin32::findVisibleRect(const Recti& requested, Recti& result, bool& adjusted)
{
    ORU_ASSERT(_haveGL);
    const util::SharedPtr<gpu::Renderer> r = gpu::renderer();
    // In these cases the request is granted unchanged and the visible region is not consulted.
    if (_useBackBuffer || !_visibleRegionSource || (r && (r->getSystemInfo() & gpu::Renderer::OffscreenRenderSupport))) {
        result = requested;
        adjusted = false;
        return true;
    }
    const std::vector<Recti> region = visibleRegion();
    ORU_ASSERT(!region.empty());
    // The first rectangle that is large enough wins, and all of it is returned, not just the
    // requested size. A request of 100 by 50 against 80 by 200 and 300 by 60 gives the second; if
    // none fits, the result is left unset.
    for (const Recti& rect : region)
        if (rect.width() >= requested.width() && rect.height() >= requested.height()) {
            result = rect;
            adjusted = true;
            return true;
        }
    return false;
}

math::Vec2i GenericViewportWin32::largestVisibleSize() const
{
    const util::SharedPtr<gpu::Renderer> r = gpu::renderer();
    if (_useBackBuffer || !_visibleRegionSource || (r && (r->getSystemInfo() & gpu::Renderer::OffscreenRenderSupport)))
        return imaging::ImageSource::gpuTileSize();
    const std::vector<Recti> region = visibleRegion();
    ORU_ASSERT(!region.empty());
    math::Vec2i best(0, 0);
    // Starts below zero so that even an empty rectangle is accepted as the first. The measure is
    // the squared diagonal, not the area: 300 by 10 (90100) beats 200 by 200 (80000).
    double bestLength = -1.0;
    for (const Recti& rect : region) {
        const double l = double(rect.width()) * rect.width() + double(rect.height()) * rect.height();
        if (l > bestLength) {
            bestLength = l;
            best = math::Vec2i(rect.width(), rect.height());
        }
    }
    return best;
}

void GenericViewportWin32::onSize(const pw::Message& msg)
{
    const int width = msg.x, height = msg.y;
    // A size with a zero side, as setClientSize sends for a minimized window, changes nothing: the
    // canvas and buffers keep their last real size.
    if (!width || !height)
        return;
    // Set before everything else, since renewSurface() records this value as the surface's size.
    _clientSize = math::Vec2i(width, height);
    setResolutionScale(1.0);
    resize(width, height);
    if (_screenCanvas) {
        // Frames put on the window directly never use the window surface's size.
        if (_surfaceSize != _clientSize && !_screenImage)
            renewSurface();
        _frameValid = false;
        _screenCanvas->resize(math::Vec2i(width, height));
        if (_screenCanvas->resolutionScale() != 1.0)
            _screenCanvas->setResolutionScale(1.0);
    }
    if (_useBackBuffer)
        ensureBackBuffer(width, height, _haveGL);
    // Comes last, so that listeners find the canvas, surface and buffer already at the new size.
    if (_windowWin32)
        _windowWin32->OnSized.emit(math::Vec2i(width, height));
}

void GenericViewportWin32::setClientSize(int width, int height)
{
    pw::Display* d = pw::display();
    if (d && _widget) {
        // X rejects a window with a zero side, so the window gets at least one pixel while the
        // message keeps the zero. A call with (0, 300) makes the window 1 by 300 and sends x = 0,
        // y = 300 with SIZE_MINIMIZED.
        const int w = std::max(width, 1), h = std::max(height, 1);
        XResizeWindow(d, _widget, unsigned(w), unsigned(h));
        pw::noteWindowSize(_widget, w, h);
        XFlush(d);
    }
    pw::Message m;
    m.hwnd = _widget;
    m.message = WM_SIZE;
    m.wParam = (width <= 0 || height <= 0) ? SIZE_MINIMIZED : 0;
    m.x = std::max(width, 0);
    m.y = std::max(height, 0);
    // Handled directly instead of waiting for the server's notice, so the viewport has dealt with
    // the new size when this returns.
    handleMessage(m);
}

} // namespace oru::gui
