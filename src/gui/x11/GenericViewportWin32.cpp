#include "gui/x11/GenericViewportWin32.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "gpu/RenderTarget.h"
#include "gpu/Renderer.h"
#include "gpu/RendererContext.h"
#include "gui/Application.h"
#include "gui/CanvasGDI.h"
#include "gui/Event.h"
#include "gui/ITextInput.h"
#include "gui/ScreenCanvas.h"
#include "gui/Widget.h"
#include "gui/x11/CursorWin32.h"
#include "gui/x11/DragLoopX11.h"
#include "gui/x11/DrawnText.h"
#include "gui/x11/DropTargetWin32.h"
#include "gui/x11/InputMethod.h"
#include "gui/x11/MenuItemWin32.h"
#include "gui/x11/MenuWin32.h"
#include "gui/x11/ViewportMessages.h"
#include "gui/x11/WindowWin32.h"
#include "gui/x11/ProcessGesture.h"
#include "gui/x11/XInputGestures.h"
#include "gui/x11/XInputTranslator.h"
#include "gui/x11/XdndReceiver.h"
#include "imaging/ImageSource.h"
#include "imaging/ImageStorageManager.h"
#include "imaging/ImagingException.h"
#include "imaging/PixelFormat.h"
#include "platform/gl/Egl.h"
#include "platform/x11/ScreenImage.h"
#include "platform/x11/X11Display.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

namespace oru::gui {

using namespace vpm;
namespace pw = platform::x11;

namespace {

constexpr std::uintptr_t kToolTipTimer = 1;
constexpr unsigned kToolTipDelayMilliseconds = 500;
constexpr int kToolTipMaxWidth = 400;
constexpr std::uint32_t kToolTipBackground = 0xFFFFE1;
constexpr std::int64_t kDoubleClickMilliseconds = 500;
constexpr int kWheelScrollLines = 3;

GenericViewportWin32::Factory& factory()
{
    static GenericViewportWin32::Factory s_factory;
    return s_factory;
}

std::map<pw::Hwnd, GenericViewportWin32*>& viewports()
{
    static std::map<pw::Hwnd, GenericViewportWin32*> s_viewports;
    return s_viewports;
}

std::int64_t monotonicMilliseconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Sees X events before the queue translates them: the input method takes its keys, and a grab
// by another client ends the implicit capture of a viewport window.
bool viewportEventHook(void* xevent)
{
    if (XimInputMethod::filterEvent(xevent))
        return true;
    const XEvent* ev = static_cast<const XEvent*>(xevent);
    if (ev->type == LeaveNotify && ev->xcrossing.mode == NotifyGrab &&
        GenericViewportWin32::fromWindow(ev->xcrossing.window))
        pw::postMessage(ev->xcrossing.window, WM_CAPTURECHANGED, 0,
                        packPoint(ev->xcrossing.x_root, ev->xcrossing.y_root));
    return false;
}

const char* boolText(bool b)
{
    return b ? "true" : "false";
}

// The key codes widgets see: the main keyboard's plus and minus look like the keypad's.
std::int32_t translateKey(std::uintptr_t vk)
{
    if (vk == std::uintptr_t(VK_OEM_PLUS))
        return VK_ADD;
    if (vk == std::uintptr_t(VK_OEM_MINUS))
        return VK_SUBTRACT;
    return std::int32_t(vk);
}

std::int32_t roundHalfUp(double v)
{
    return std::int32_t(std::floor(v + 0.5));
}

} // namespace

GenericViewportWin32::Presentation& GenericViewportWin32::presentationSetting()
{
    static Presentation s_presentation = Presentation::Automatic;
    return s_presentation;
}

void GenericViewportWin32::setPresentation(Presentation p)
{
    presentationSetting() = p;
}

namespace {
GenericViewportWin32::PaintTiming s_lastPaintTiming;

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

void GenericViewportWin32::setFactory(Factory f)
{
    factory() = std::move(f);
}

GenericViewportWin32* GenericViewportWin32::create(WindowWin32* window, Hwnd parent, bool useOpenGL,
                                                   bool useDoubleBuffer, bool useTextureTarget)
{
    if (factory())
        return factory()(window, parent, useOpenGL, useDoubleBuffer, useTextureTarget);
    return new GenericViewportWin32(window, parent, useOpenGL, useDoubleBuffer, useTextureTarget);
}

GenericViewportWin32* GenericViewportWin32::fromWindow(Hwnd window)
{
    auto it = viewports().find(window);
    return it == viewports().end() ? nullptr : it->second;
}

GenericViewportWin32::GenericViewportWin32(WindowWin32* window, Hwnd parent, bool useOpenGL, bool useDoubleBuffer,
                                           bool useTextureTarget)
    : GenericViewport(window), _windowWin32(window), _parent(parent), _doubleBuffer(useDoubleBuffer),
      _input(std::make_unique<XInputTranslator>()), _ticks(monotonicMilliseconds)
{
    static bool s_hookInstalled = false;
    if (!s_hookInstalled) {
        pw::setXEventHook(viewportEventHook);
        s_hookInstalled = true;
    }
    pw::Display* d = pw::display();
    if (d && parent) {
        static bool s_autoRepeatSet = false;
        if (!s_autoRepeatSet) {
            // A held key then sends presses only, which is how Windows reports auto-repeat.
            Bool supported = False;
            XkbSetDetectableAutoRepeat(d, True, &supported);
            s_autoRepeatSet = true;
        }
        XSetWindowAttributes a{};
        a.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                       ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask |
                       FocusChangeMask;
        // Nothing erased: the paint covers the window.
        a.background_pixmap = None;
        a.bit_gravity = NorthWestGravity;
        _widget = XCreateWindow(d, parent, 0, 0, unsigned(_clientSize.x), unsigned(_clientSize.y), 0,
                                CopyFromParent, InputOutput, CopyFromParent,
                                CWEventMask | CWBackPixmap | CWBitGravity, &a);
        ORU_ASSERT(_widget);
        if (_widget) {
            pw::registerWindow(_widget, this, parent);
            pw::noteWindowSize(_widget, _clientSize.x, _clientSize.y);
            viewports()[_widget] = this;
            XMapWindow(d, _widget);
            XFlush(d);
            CursorWin32::registerViewportWindow(_widget);
        }
    } else {
        ORU_ASSERT(d && parent);
    }

    setUpSurface(useOpenGL, useTextureTarget);

    if (_widget) {
        _dropTarget = std::make_shared<DropTargetWin32>(this, [this](int* point) {
            const math::Vec2i client = screenToClient(math::Vec2i(point[0], point[1]));
            point[0] = client.x;
            point[1] = client.y;
        });
        registerDragDrop(_widget, _dropTarget);
        _inputMethod = XimInputMethod::create(_widget, [this](std::uint32_t message, std::intptr_t lParam) {
            pw::Message m;
            m.hwnd = _widget;
            m.message = message;
            m.lParam = lParam;
            handleMessage(m);
        });
        ORU_LOG(debug::LogDebug, "Creating the tool tip window");
        createToolTipWindow();
        if (gesturesEnabled())
            createGestureFeed();
    }

    if (hasApplication())
        _connections.push_back(application()->OnIdle.connect([this] { onIdle(); }));
}

GenericViewportWin32::~GenericViewportWin32()
{
    for (util::Connection& c : _connections)
        c.disconnect();
    _connections.clear();
    if (_dropTarget) {
        revokeDragDrop(_widget);
        _dropTarget.reset();
    }
    _inputMethod.reset();
    _gestures.reset();
    _gestureTranslator.reset();
    {
        util::SharedPtr<void> guard;
        if (_gpuContext)
            _gpuContext->makeCurrentScoped(guard);
        _screenCanvas.reset();
    }
    _gdiCanvas.reset();
    _gpuContext.reset();
    if (_eglSurface) {
        // The surface may still be current on this thread.
        if (platform::gl::currentDC() == _eglSurface)
            platform::gl::makeCurrent(nullptr, nullptr);
        platform::gl::destroySurface(_eglSurface);
        _eglSurface = nullptr;
    }
    _backBuffer.clear();
    _screenImage.reset();
    pw::Display* d = pw::display();
    if (_widget) {
        pw::killTimer(_widget, kToolTipTimer);
        CursorWin32::unregisterViewportWindow(_widget);
        viewports().erase(_widget);
        pw::unregisterWindow(_widget);
        if (d)
            XDestroyWindow(d, _widget);
    }
    if (_tooltipWindow && d)
        XDestroyWindow(d, _tooltipWindow);
    if (d)
        XFlush(d);
}

// --- drawing surface ----------------------------------------------------------------------------

void GenericViewportWin32::setUpSurface(bool useOpenGL, bool useTextureTarget)
{
    const util::SharedPtr<gpu::Renderer> r = gpu::renderer();
    bool chooseGL = useOpenGL || (r && !(r->getSystemInfo() & gpu::Renderer::MultipleOpenGLWindowsDefect));
    const bool safeMode = hasApplication() && application()->safeMode;
    // Safe mode draws with the software canvas: there is no software OpenGL into a bitmap here.
    if (safeMode || !r || !_widget)
        chooseGL = false;
    _useBackBuffer = safeMode;
    if (_useBackBuffer)
        ensureBackBuffer(128, 128, chooseGL);
    if (chooseGL)
        createGpuContext();
    if (!_haveGL)
        _useBackBuffer = true;
    setAccelerated(_haveGL);
    ORU_LOG(debug::LogDebug, "useGL in: %* useGL set: %*") % boolText(useOpenGL) % boolText(_haveGL);

    if (_haveGL) {
        util::SharedPtr<void> guard;
        _gpuContext->makeCurrentScoped(guard);
        ORU_LOG(debug::LogDebug, "Calling 'createFramebuffer'");
        const util::SharedPtr<gpu::FramebufferTarget> framebuffer = r->createFramebufferTarget();
        util::SharedPtr<gpu::TextureTarget> texture;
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
        _frameValid = false;
    } else {
        if (_backBufferSize.x < _clientSize.x || _backBufferSize.y < _clientSize.y)
            ensureBackBuffer(_clientSize.x, _clientSize.y, false);
        _gdiCanvas = std::make_unique<CanvasGDI>();
    }
}

void GenericViewportWin32::createGpuContext()
{
    const util::SharedPtr<gpu::Renderer> r = gpu::renderer();
    if (!r || !_widget)
        return;
    gpu::ContextParams params;
    params.genericGL = _useBackBuffer;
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
    _useBackBuffer = _gpuContext->genericGL;
    _doubleBuffer = params.useDoubleBuffer;
    _haveGL = true;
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

void GenericViewportWin32::ensureBackBuffer(int width, int height, bool recreateContext)
{
    _backBufferValid = true;
    math::Vec2i newSize;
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
    try {
        Widget* root = rootWidget();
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
        s_lastPaintTiming = PaintTiming{dirty, 0, 0};
        if (!_haveGL) {
            if (_backBufferValid && _gdiCanvas && !_backBuffer.empty()) {
                _gdiCanvas->attachDC(_backBuffer.data(), _backBufferSize.x, _backBufferSize.y, _backBufferSize.x);
                _gdiCanvas->setClipRect(dirty);
                PaintEvent e(_gdiCanvas.get());
                paint(e);
                _gdiCanvas->endPaint();
            }
        } else if (_screenCanvas) {
            bool finished = false;
            bool drawn = false;
            for (int attempt = 0; attempt < 10 && !finished; ++attempt) {
                try {
                    _screenCanvas->beginFrame();
                    // The frame ends on every way out of the attempt.
                    struct FrameEnd
                    {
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
                    if (_screenCanvas->keepsContents())
                        _screenCanvas->setClipRect(dirty);
                    _screenCanvas->clear(ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
                    PaintEvent e(_screenCanvas.get());
                    paint(e);
                    _screenCanvas->endFrame(!_screenImage);
                    finished = true;
                    drawn = true;
                } catch (const imaging::ImagingException& e) {
                    ORU_LOG(debug::LogError, "%*") % e.what();
                    finished = true;
                } catch (const std::bad_alloc&) {
                    ORU_LOG(debug::LogError, "std::bad_alloc caught during render call(%*), freeing memory") %
                        attempt;
                    ORU_ASSERT(false);
                    if (const util::SharedPtr<gpu::Renderer> r = gpu::renderer()) {
                        const math::Vec2i s = size();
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
    const int sx = x0 + _blitOffset.x, sy = y0 + _blitOffset.y;
    const int w = std::min(dirty.xmax(), _backBufferSize.x - _blitOffset.x) - x0;
    const int h = std::min(dirty.ymax(), _backBufferSize.y - _blitOffset.y) - y0;
    if (w <= 0 || h <= 0 || sx < 0 || sy < 0)
        return;
    const int screen = DefaultScreen(d);
    XImage* image = XCreateImage(d, DefaultVisual(d, screen), unsigned(DefaultDepth(d, screen)), ZPixmap, 0,
                                 reinterpret_cast<char*>(_backBuffer.data()), unsigned(_backBufferSize.x),
                                 unsigned(_backBufferSize.y), 32, _backBufferSize.x * 4);
    if (!image || image->bits_per_pixel != 32) {
        ORU_ASSERT(image && image->bits_per_pixel == 32);
        if (image) {
            image->data = nullptr;
            XDestroyImage(image);
        }
        return;
    }
    XPutImage(d, _widget, DefaultGC(d, screen), image, sx, sy, x0, y0, unsigned(w), unsigned(h));
    // The pixels stay ours.
    image->data = nullptr;
    XDestroyImage(image);
    XFlush(d);
}

void GenericViewportWin32::present(const Recti& area)
{
    const Recti r(math::Vec2i(std::max(area.xmin(), 0), std::max(area.ymin(), 0)),
                  math::Vec2i(std::min(area.xmax(), _clientSize.x), std::min(area.ymax(), _clientSize.y)));
    if (r.width() <= 0 || r.height() <= 0)
        return;
    // The server may still be reading the last frame's pixels.
    _screenImage->waitForPuts();
    if (!_screenImage->resize(_clientSize.x, _clientSize.y) ||
        !_screenCanvas->readFrame(r, _screenImage->row(r.ymin()) + std::size_t(r.xmin()) * 4, _screenImage->stride())) {
        ORU_LOG(debug::LogError, "The window's frame cannot be put on the screen directly: presenting through OpenGL");
        usePresentationThroughSurface();
        return;
    }
    _screenImage->put(_widget, r.xmin(), r.ymin(), r.width(), r.height());
    if (r == Recti(0, 0, _clientSize.x, _clientSize.y))
        _frameValid = true;
}

void GenericViewportWin32::usePresentationThroughSurface()
{
    _screenImage.reset();
    _frameValid = false;
    if (_surfaceSize != _clientSize)
        renewSurface();
    // The window surface has shown nothing so far: the next frame is drawn and presented whole.
    const math::Vec2i s = size();
    update(GuiRect(GuiVec2(0, 0), GuiVec2(s.x, s.y)));
}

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
    return _screenImage != nullptr;
}

void GenericViewportWin32::repaintAll()
{
    const math::Vec2i s = size();
    update(GuiRect(GuiVec2(0, 0), GuiVec2(s.x, s.y)));
    paintNow();
}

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

void GenericViewportWin32::makeGLContextCurrent(util::SharedPtr<void>& guard)
{
    if (_gpuContext)
        _gpuContext->makeCurrentScoped(guard);
}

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
    if (_useBackBuffer || !_visibleRegionSource || (r && (r->getSystemInfo() & gpu::Renderer::OffscreenRenderSupport))) {
        result = requested;
        adjusted = false;
        return true;
    }
    const std::vector<Recti> region = visibleRegion();
    ORU_ASSERT(!region.empty());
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

// --- window procedure ---------------------------------------------------------------------------

std::intptr_t GenericViewportWin32::windowProc(const pw::Message& msg)
{
    if (!msg.hasXEvent)
        return handleMessage(msg);
    const XEvent* ev = static_cast<const XEvent*>(msg.xEvent());
    if ((ev->type == KeyPress || ev->type == KeyRelease) && ev->xkey.keycode == 0) {
        // An input method's commit comes as a key press without a key.
        onKeyPressText(msg);
        return 0;
    }
    std::intptr_t result = 0;
    for (const pw::Message& m : _input->translate(msg)) {
        if (m.message == WM_PAINT) {
            // X reports exposed areas one by one; the whole client area is painted once.
            pw::Message paintMsg = m;
            paintMsg.lParam = 0;
            result = handleMessage(paintMsg);
            continue;
        }
        result = handleMessage(m);
        if (m.message == WM_KEYDOWN)
            onKeyPressText(m);
    }
    return result;
}

std::intptr_t GenericViewportWin32::defaultProc(const pw::Message&)
{
    return 0;
}

std::uint32_t GenericViewportWin32::currentModifiers() const
{
    return _input->modifiers();
}

std::int64_t GenericViewportWin32::ticks(const pw::Message& msg) const
{
    const std::int64_t t = XInputTranslator::eventTime(msg);
    return t ? t : _ticks();
}

void GenericViewportWin32::setTickSource(std::function<std::int64_t()> ticks)
{
    _ticks = ticks ? std::move(ticks) : std::function<std::int64_t()>(monotonicMilliseconds);
}

std::intptr_t GenericViewportWin32::handleMessage(const pw::Message& msg)
{
    // The guard restores through the context object, which a size change may replace.
    const util::SharedPtr<gpu::RendererContext> context = _gpuContext;
    util::SharedPtr<void> guard;
    if (_haveGL && _gpuContext)
        _gpuContext->makeCurrentScoped(guard);
    _input->track(msg);
    const std::uint32_t mods = _input->modifiers();
    const GuiVec2 point(pointX(msg.lParam), pointY(msg.lParam));

    switch (msg.message) {
    case WM_DESTROY:
        _backBuffer.clear();
        _backBufferSize = math::Vec2i(0, 0);
        return defaultProc(msg);
    case WM_SIZE:
        if (msg.wParam == SIZE_MINIMIZED)
            return defaultProc(msg);
        onSize(msg);
        return 0;
    case WM_PAINT: {
        // Uncovered parts of the window (a closed menu, a tool tip gone) are in the kept frame: only
        // what changed meanwhile is drawn.
        paintNow();
        if (presentKeptFrame())
            return 0;
        const math::Vec2i s = size();
        update(GuiRect(GuiVec2(0, 0), GuiVec2(s.x, s.y)));
        paintNow();
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
    case WM_NCXBUTTONDOWN:
        // X has no non-client area of a child window; these come only from the program itself.
        nonClientPressed.emit();
        return defaultProc(msg);
    case WM_KEYDOWN: {
        KeyEvent e(translateKey(msg.wParam), mods, (msg.lParam & KF_REPEAT_BIT) != 0);
        handleKeyDown(e);
        return 0;
    }
    case WM_KEYUP:
        if ((msg.lParam & (KF_REPEAT_BIT | KF_UP_BIT)) == (KF_REPEAT_BIT | KF_UP_BIT)) {
            KeyEvent e(translateKey(msg.wParam), mods, false);
            handleKeyUp(e);
        }
        return 0;
    case WM_CHAR: {
        handleText(std::u32string(1, char32_t(msg.wParam)));
        return 0;
    }
    case WM_UNICHAR: {
        if (msg.wParam == UNICODE_NOCHAR)
            return 1;
        handleText(std::u32string(1, char32_t(msg.wParam)));
        return 0;
    }
    case WM_IME_STARTCOMPOSITION:
        return 1;
    case WM_IME_COMPOSITION:
        return onImeComposition(msg.lParam) ? 1 : defaultProc(msg);
    case WM_IME_ENDCOMPOSITION:
        return onImeEndComposition() ? 1 : defaultProc(msg);
    case WM_IME_REQUEST:
        return onImeRequest(msg.wParam, msg.lParam) ? 1 : defaultProc(msg);
    case WM_COMMAND:
        // Commands go to the frame, never to its viewport window.
        ORU_ASSERT(false);
        return defaultProc(msg);
    case WM_INITMENUPOPUP:
        if (msg.wParam) {
            const auto handle = pw::Hmenu(msg.wParam);
            if (MenuWin32* menu = MenuWin32::menuForHandle(handle))
                menu->OnUpdate.emit(EmptyEvent());
            else if (MenuItemWin32* item = MenuWin32::itemForSubmenu(handle))
                item->emitUpdate();
        }
        return defaultProc(msg);
    case WM_MOUSEMOVE: {
        // The child window selects leave events for good, so no tracking needs re-arming here.
        MouseEvent e(point, std::int32_t(mods));
        handleMouseMove(e);
        return 0;
    }
    case WM_LBUTTONDOWN:
        onButtonDown(msg, 1, false);
        return 0;
    case WM_RBUTTONDOWN:
        onButtonDown(msg, 2, false);
        return 0;
    case WM_MBUTTONDOWN:
        onButtonDown(msg, 4, false);
        return 0;
    case WM_LBUTTONDBLCLK:
        onButtonDown(msg, 1, true);
        return 0;
    case WM_RBUTTONDBLCLK:
        onButtonDown(msg, 2, true);
        return 0;
    case WM_MBUTTONDBLCLK:
        onButtonDown(msg, 4, true);
        return 0;
    case WM_LBUTTONUP:
        onButtonUp(msg, 1);
        return 0;
    case WM_RBUTTONUP:
        onButtonUp(msg, 2);
        return 0;
    case WM_MBUTTONUP:
        onButtonUp(msg, 4);
        return 0;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL: {
        const math::Vec2i client = screenToClient(math::Vec2i(pointX(msg.lParam), pointY(msg.lParam)));
        // Fractions of a notch are kept: high-resolution wheels send them.
        const double lines = double(std::int16_t(std::uint16_t(msg.wParam >> 16))) / 120.0 * kWheelScrollLines;
        const GuiVec2 delta = msg.message == WM_MOUSEWHEEL ? GuiVec2(0.0, lines) : GuiVec2(lines, 0.0);
        MouseWheelEvent e(GuiVec2(client.x, client.y), delta, std::int32_t(mods));
        handleWheel(e);
        return 0;
    }
    case WM_CAPTURECHANGED:
        if (pressedButton() != 0 && !_releasingCapture) {
            const math::Vec2i client = screenToClient(math::Vec2i(pointX(msg.lParam), pointY(msg.lParam)));
            MouseButtonEvent e(GuiVec2(client.x, client.y), pressedButton(), 1, std::int32_t(mods));
            handleButtonUp(e);
        }
        return 0;
    case WM_MOUSELEAVE: {
        if (_toolTipShown && _tooltipWindow) {
            pw::Display* d = pw::display();
            XWindowAttributes a{};
            ::Window root = 0, child = 0;
            int rx = 0, ry = 0, wx = 0, wy = 0;
            unsigned int state = 0;
            if (d && XGetWindowAttributes(d, _tooltipWindow, &a) && a.map_state == IsViewable &&
                XQueryPointer(d, _tooltipWindow, &root, &child, &rx, &ry, &wx, &wy, &state) && wx >= 0 &&
                wy >= 0 && wx < a.width && wy < a.height)
                return 0;
        }
        handleMouseLeave();
        return 0;
    }
    case EXECUTEMESSAGE:
        if (advanceAnimations() && hasApplication())
            application()->wakeUp();
        return 0;
    case WM_TIMER:
        if (msg.wParam == kToolTipTimer) {
            pw::killTimer(_widget, kToolTipTimer);
            drawToolTip();
        }
        return 0;
    default:
        return defaultProc(msg);
    }
}

void GenericViewportWin32::onSize(const pw::Message& msg)
{
    const int width = int(msg.lParam & 0xFFFF), height = int((msg.lParam >> 16) & 0xFFFF);
    if (!width || !height)
        return;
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
    if (_windowWin32)
        _windowWin32->OnSized.emit(math::Vec2i(width, height));
}

void GenericViewportWin32::setClientSize(int width, int height)
{
    pw::Display* d = pw::display();
    if (d && _widget) {
        const int w = std::max(width, 1), h = std::max(height, 1);
        XResizeWindow(d, _widget, unsigned(w), unsigned(h));
        pw::noteWindowSize(_widget, w, h);
        XFlush(d);
    }
    pw::Message m;
    m.hwnd = _widget;
    m.message = WM_SIZE;
    m.wParam = (width <= 0 || height <= 0) ? SIZE_MINIMIZED : 0;
    m.lParam = std::intptr_t(std::uint32_t(std::max(width, 0) & 0xFFFF) |
                             (std::uint32_t(std::max(height, 0) & 0xFFFF) << 16));
    handleMessage(m);
}

void GenericViewportWin32::capture(int)
{
    ORU_ASSERT(_input->modifiers() & 0x07);
    // X grabs the pointer for the window that got the press until the last button goes up.
    if (pressedButton() == 0)
        _grabbed = true;
    ORU_ASSERT(_input->modifiers() & 0x07);
}

void GenericViewportWin32::releaseCaptureFor(int button)
{
    if (button != pressedButton())
        return;
    _releasingCapture = true;
    if (_grabbed) {
        // The implicit grab ends by itself with the release.
        _grabbed = false;
    }
    _releasingCapture = false;
}

void GenericViewportWin32::onButtonDown(const pw::Message& msg, int button, bool doubleClick)
{
    const GuiVec2 p(pointX(msg.lParam), pointY(msg.lParam));
    const std::int64_t now = ticks(msg);
    if (!doubleClick) {
        pw::Display* d = pw::display();
        XWindowAttributes a{};
        if (d && _widget && XGetWindowAttributes(d, _widget, &a) && a.map_state == IsViewable)
            XSetInputFocus(d, _widget, RevertToParent, CurrentTime);
    }
    capture(button);
    int clicks = 1;
    if (doubleClick) {
        clicks = 2;
        if (button == 1) {
            _haveDoubleClick = true;
            _lastDoubleClickTick = now;
            const int x = int(p.x), y = int(p.y);
            _doubleClickBox = Recti(math::Vec2i(x - 5, y - 5), math::Vec2i(x + 5, y + 5));
        }
    } else if (button == 1 && _haveDoubleClick && now - _lastDoubleClickTick < kDoubleClickMilliseconds) {
        const int x = int(p.x), y = int(p.y);
        if (x >= _doubleClickBox.xmin() && x < _doubleClickBox.xmax() && y >= _doubleClickBox.ymin() &&
            y < _doubleClickBox.ymax())
            clicks = 3;
    }
    MouseButtonEvent e(p, button, clicks, std::int32_t(_input->modifiers()));
    handleButtonDown(e);
}

void GenericViewportWin32::onButtonUp(const pw::Message& msg, int button)
{
    if (!isActive() && !capturedWidget())
        return;
    releaseCaptureFor(button);
    MouseButtonEvent e(GuiVec2(pointX(msg.lParam), pointY(msg.lParam)), button, 1,
                       std::int32_t(_input->modifiers()));
    handleButtonUp(e);
}

math::Vec2i GenericViewportWin32::screenToClient(math::Vec2i screen) const
{
    pw::Display* d = pw::display();
    int x = screen.x, y = screen.y;
    ::Window child = 0;
    if (!d || !_widget || !XTranslateCoordinates(d, DefaultRootWindow(d), _widget, screen.x, screen.y, &x, &y, &child))
        ORU_ASSERT(false);
    return math::Vec2i(x, y);
}

math::Vec2i GenericViewportWin32::clientToScreen(math::Vec2i client) const
{
    pw::Display* d = pw::display();
    int x = client.x, y = client.y;
    ::Window child = 0;
    if (d && _widget)
        XTranslateCoordinates(d, _widget, DefaultRootWindow(d), client.x, client.y, &x, &y, &child);
    return math::Vec2i(x, y);
}

math::Recti GenericViewportWin32::windowScreenRect() const
{
    const math::Vec2i origin = clientToScreen(math::Vec2i(0, 0));
    return math::Recti(origin, origin + _clientSize);
}

// --- keys and text ------------------------------------------------------------------------------

void GenericViewportWin32::onKeyPressText(const pw::Message& msg)
{
    const XEvent* ev = static_cast<const XEvent*>(msg.xEvent());
    if (!ev || ev->type != KeyPress)
        return;
    text::FastString32 text;
    if (_inputMethod) {
        text = _inputMethod->lookupString(&ev->xkey);
    } else {
        char buffer[32];
        KeySym keysym = 0;
        XKeyEvent copy = ev->xkey;
        const int n = XLookupString(&copy, buffer, int(sizeof buffer), &keysym, nullptr);
        for (int i = 0; i < n; ++i) {
            const char32_t c = static_cast<unsigned char>(buffer[i]);
            text = text + text::FastString32(&c, 1);
        }
    }
    if (text.length() == 0)
        return;
    XKeyEvent copy = ev->xkey;
    const KeySym keysym = XLookupKeysym(&copy, 0);
    // The Delete key makes no character on Windows.
    if (keysym == XK_Delete || keysym == XK_KP_Delete)
        return;
    if (_inputMethod && (ev->xkey.keycode == 0 || _inputMethod->isComposing())) {
        _inputMethod->setResult(text);
        pw::Message m;
        m.hwnd = _widget;
        m.message = WM_IME_COMPOSITION;
        m.lParam = std::intptr_t(GCS_RESULTSTR);
        if (handleMessage(m))
            return;
    }
    for (std::uint64_t i = 0; i < text.length(); ++i) {
        pw::Message m;
        m.hwnd = _widget;
        m.message = WM_CHAR;
        m.wParam = std::uintptr_t(text[i]);
        handleMessage(m);
    }
}

// --- input method -------------------------------------------------------------------------------

void GenericViewportWin32::setInputMethod(std::unique_ptr<InputMethod> method)
{
    _inputMethod = std::move(method);
}

bool GenericViewportWin32::onImeComposition(std::intptr_t flags)
{
    auto* input = dynamic_cast<ITextInput*>(focusWidget());
    if (!input || !_inputMethod)
        return false;
    if (flags & std::intptr_t(GCS_RESULTSTR))
        input->commitText(_inputMethod->resultString());
    if (flags & std::intptr_t(GCS_COMPSTR | GCS_COMPCLAUSE | GCS_CURSORPOS)) {
        const text::FastString32 composition = _inputMethod->compositionString();
        const std::size_t cursor = _inputMethod->cursorPosition() & 0xFFFF;
        const std::vector<std::uint32_t> boundaries = _inputMethod->clauseBoundaries();
        CompositionClauses clauses;
        for (std::size_t i = 0; i + 1 < boundaries.size(); ++i) {
            CompositionClause c;
            c.start = boundaries[i];
            c.length = boundaries[i + 1] - boundaries[i];
            clauses.push_back(c);
        }
        input->setComposition(composition, clauses, cursor);
        // The candidate window goes beside the caret.
        ImeCharPosition position;
        position.charPos = std::uint32_t(cursor);
        if (onImeRequest(IMR_QUERYCHARPOSITION, reinterpret_cast<std::intptr_t>(&position)))
            _inputMethod->setSpot(screenToClient(position.pt), int(position.lineHeight));
    }
    return true;
}

bool GenericViewportWin32::onImeEndComposition()
{
    auto* input = dynamic_cast<ITextInput*>(focusWidget());
    if (!input)
        return false;
    input->setComposition(text::FastString32(), CompositionClauses(), 0);
    return true;
}

bool GenericViewportWin32::onImeRequest(std::uintptr_t request, std::intptr_t data)
{
    Widget* widget = focusWidget();
    auto* input = dynamic_cast<ITextInput*>(widget);
    if (!input || request != IMR_QUERYCHARPOSITION || !data)
        return false;
    auto* position = reinterpret_cast<ImeCharPosition*>(data);
    const GuiRect r = input->characterRect(position->charPos, 0);
    const GuiTransform& t = widget->globalTransform();
    const GuiVec2 corners[4] = {t.map(GuiVec2(r.xmin(), r.ymin())), t.map(GuiVec2(r.xmax(), r.ymin())),
                                t.map(GuiVec2(r.xmin(), r.ymax())), t.map(GuiVec2(r.xmax(), r.ymax()))};
    double minX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const GuiVec2& c : corners) {
        minX = std::min(minX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    position->pt = clientToScreen(math::Vec2i(roundHalfUp(minX), roundHalfUp(minY)));
    position->lineHeight = std::uint32_t(std::max(roundHalfUp(maxY - minY), 0));
    position->document = windowScreenRect();
    return true;
}

void GenericViewportWin32::setTextInputWidget(Widget* widget)
{
    if (_inputMethod)
        _inputMethod->setEnabled(widget && dynamic_cast<ITextInput*>(widget));
}

void GenericViewportWin32::completeComposition()
{
    if (_inputMethod)
        _inputMethod->completeComposition();
}

// --- tool tip -----------------------------------------------------------------------------------

void GenericViewportWin32::createToolTipWindow()
{
    pw::Display* d = pw::display();
    if (!d)
        return;
    const int screen = DefaultScreen(d);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = kToolTipBackground;
    a.border_pixel = BlackPixel(d, screen);
    a.event_mask = ExposureMask;
    _tooltipWindow = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 1, CopyFromParent, InputOutput,
                                   CopyFromParent, CWOverrideRedirect | CWBackPixel | CWBorderPixel | CWEventMask, &a);
    ORU_ASSERT(_tooltipWindow);
}

void GenericViewportWin32::showToolTip(const text::FastString& text)
{
    if (text.length() == 0 || text == _toolTipShownText)
        return;
    _toolTipShownText = text;
    _toolTipShown = true;
    if (_widget)
        pw::setTimer(_widget, kToolTipTimer, kToolTipDelayMilliseconds);
}

void GenericViewportWin32::hideToolTip()
{
    if (!_toolTipShown)
        return;
    if (_widget)
        pw::killTimer(_widget, kToolTipTimer);
    if (pw::Display* d = pw::display(); d && _tooltipWindow) {
        XUnmapWindow(d, _tooltipWindow);
        XFlush(d);
    }
    _toolTipShownText = text::FastString();
    _toolTipShown = false;
}

void GenericViewportWin32::drawToolTip()
{
    pw::Display* d = pw::display();
    if (!d || !_tooltipWindow || !_toolTipShown)
        return;
    const Font::Ref font = drawnTextFont();
    const std::vector<std::string> lines = wrapDrawnText(font, _toolTipShownText.toStdString(), kToolTipMaxWidth);
    int textWidth = 0;
    for (const std::string& line : lines)
        textWidth = std::max(textWidth, drawnTextWidth(font, line));
    const int ascent = font ? int(std::ceil(font->ascent())) : 10;
    const int lineHeight = font ? int(std::ceil(font->lineHeight())) : 13;
    // A word wider than the wrap width (a folder's path) widens the tip rather than losing its end;
    // the screen is the only limit.
    const int screenWidth = DisplayWidth(d, DefaultScreen(d)), screenHeight = DisplayHeight(d, DefaultScreen(d));
    const int width = std::min(textWidth + 8, std::max(1, screenWidth - 2));
    const int height = std::min(lineHeight * int(lines.size()) + 6, std::max(1, screenHeight - 2));
    ::Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int state = 0;
    XQueryPointer(d, _widget, &root, &child, &rx, &ry, &wx, &wy, &state);
    WindowPicture picture(width, height, kToolTipBackground);
    for (std::size_t i = 0; i < lines.size(); ++i)
        picture.text(font, 4, 3 + ascent + int(i) * lineHeight, lines[i], 0x000000);
    // Below and right of the pointer, moved back onto the screen (the 1-pixel border included).
    int x = rx + 12, y = ry + 20;
    if (x + width + 2 > screenWidth)
        x = std::max(0, screenWidth - width - 2);
    if (y + height + 2 > screenHeight)
        y = std::max(0, ry - height - 6);
    XMoveResizeWindow(d, _tooltipWindow, x, y, unsigned(width), unsigned(height));
    picture.putAsBackground(d, _tooltipWindow);
    XMapRaised(d, _tooltipWindow);
    XFlush(d);
}

// --- gestures -----------------------------------------------------------------------------------

void GenericViewportWin32::createGestureFeed()
{
    if (!_widget || XInputGestures::serverMinorVersion() < 2)
        return;
    _gestureTranslator = std::make_unique<ProcessGesture>(
        [this](const GestureEvent& e) {
            GestureEvent copy = e;
            handleGesture(copy);
        },
        [this](int* p) {
            const math::Vec2i c = screenToClient(math::Vec2i(p[0], p[1]));
            p[0] = c.x;
            p[1] = c.y;
        },
        // The server needs no configuration: single-finger panning is decided as touches arrive.
        [](const std::vector<GestureConfig>&) { return true; });
    _gestures = std::make_unique<XInputGestures>(
        _widget, [this](const GestureInfo& info) { _gestureTranslator->processGesture(info); },
        [this](std::uint32_t message, int x, int y) {
            const math::Vec2i c = screenToClient(math::Vec2i(x, y));
            pw::Message m;
            m.hwnd = _widget;
            m.message = message;
            m.wParam = message == WM_LBUTTONUP ? 0 : 1;
            m.lParam = packPoint(c.x, c.y);
            handleMessage(m);
        },
        [this] { return singleFingerPanning(); });
}

void GenericViewportWin32::setGesturesEnabled(bool on)
{
    if (on == gesturesEnabled())
        return;
    GenericViewport::setGesturesEnabled(on);
    if (on) {
        createGestureFeed();
    } else {
        _gestures.reset();
        _gestureTranslator.reset();
    }
}

void GenericViewportWin32::setSingleFingerPanning(bool on)
{
    if (on == singleFingerPanning())
        return;
    GenericViewport::setSingleFingerPanning(on);
    if (_gestureTranslator)
        _gestureTranslator->invalidateConfiguration();
}

// --- the rest -----------------------------------------------------------------------------------

Cursor* GenericViewportWin32::createCursor()
{
    return new CursorWin32();
}

Menu* GenericViewportWin32::createPopupMenu()
{
    return new PopupMenuWin32();
}

int GenericViewportWin32::runDragLoop(const DragData& data)
{
    return oru::gui::runDragLoop(this, _widget, data) ? 1 : 0;
}

void GenericViewportWin32::applyCursor(Cursor* c)
{
    if (c)
        c->apply(this);
}

void GenericViewportWin32::wakeUp()
{
    if (hasApplication())
        application()->wakeUp();
}

void GenericViewportWin32::onIdle()
{
    paintNow();
    if (advanceAnimations() && hasApplication())
        application()->wakeUp();
}

} // namespace oru::gui
