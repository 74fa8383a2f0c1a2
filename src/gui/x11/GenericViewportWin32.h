#pragma once
// The viewport of a top-level window on X11: a child window of the frame that covers its client
// area, which takes the frame's input as the toolkit's events (XInputDelivery), and which draws
// through an EGL window surface (the screen canvas) or, in safe mode, with the software canvas into
// a CPU back buffer that is put on the window. It also keeps the tool tip and the input method.
// GenericViewportWin32.cpp holds its life and window procedure, GenericViewportPresent.cpp the
// drawing, GenericViewportInput.cpp the input, GenericViewportToolTips.cpp the tool tip.

#include "gui/GenericViewport.h"
#include "math/Rect.h"
#include "math/Vec.h"
#include "platform/x11/Messages.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace oru::gpu {
class FramebufferTarget;
class RendererContext;
class TextureTarget;
} // namespace oru::gpu

namespace oru::imaging {
class Image;
}

namespace oru::platform::x11 {
class ScreenImage;
}

namespace oru::gui {

class CanvasGDI;
class MouseButtonEvent;
class DropTargetWin32;
class InputMethod;
class ScreenCanvas;
class WindowWin32;
class ProcessGesture;
class XInputGestures;
class XInputTranslator;
struct ViewportInput;

class GenericViewportWin32 : public GenericViewport, private platform::x11::WindowProc
{
public:
    using Hwnd = platform::x11::Hwnd;
    // (window, the frame's handle, use OpenGL, use double buffer, use a texture target)
    using Factory = std::function<GenericViewportWin32*(WindowWin32* window, Hwnd parent, bool useOpenGL,
                                                        bool useDoubleBuffer, bool useTextureTarget)>;

    GenericViewportWin32(WindowWin32* window, Hwnd parent, bool useOpenGL, bool useDoubleBuffer,
                         bool useTextureTarget);
    ~GenericViewportWin32() override;

    // What the window system offers in place of GenericViewport's defaults.
    bool hasGL() const override;
    Cursor* createCursor() override;
    void applyCursor(Cursor* c) override;
    Menu* createPopupMenu() override;
    int runDragLoop(const DragData& data) override;
    util::SharedPtr<imaging::Image> screenshot() override;
    void completeComposition() override;
    void showToolTip(const text::FastString& text) override;
    void hideToolTip() override;
    bool toolTipsAllowed() const override;
    void wakeUp() override;
    void setTextInputWidget(Widget* widget) override;
    void setGesturesEnabled(bool on) override;
    void setSingleFingerPanning(bool on) override;
    bool findVisibleRect(const Recti& requested, Recti& result, bool& adjusted) override;
    math::Vec2i largestVisibleSize() const override;

    // The window procedure: the viewport window's life (size, paint), the timers, and what the
    // program, the input method, the menus and the capture hook send it (tests inject them here).
    // X input never comes this way: it arrives translated, through handleInput.
    std::intptr_t windowProc(const platform::x11::Message& msg) override;
    // One X input event of the viewport window, translated by its translator (XInputDelivery).
    void handleInput(const ViewportInput& in);
    XInputTranslator& inputTranslator() { return *_input; }

    // For the owning window.
    Hwnd childWindow() const { return _widget; }
    Hwnd parentWindow() const { return _parent; }
    bool hasGLContext() const;
    void makeGLContextCurrent(util::SharedPtr<void>& guard);
    void enableLayeredUpdate() { _layered = true; }
    util::SharedPtr<gpu::RendererContext> rendererContext() const { return _gpuContext; }
    // The frame's client area has this size now: the child window follows and takes the size
    // message at once (a zero size minimises).
    void setClientSize(int width, int height);
    // Marks the whole surface dirty and paints.
    void repaintAll();

    // Drawing surface.
    void paintNow();
    void ensureBackBuffer(int width, int height, bool recreateContext);
    void createGpuContext();
    bool usesBackBuffer() const { return _useBackBuffer; }
    math::Vec2i backBufferSize() const { return _backBufferSize; }
    math::Vec2i blitOffset() const { return _blitOffset; }
    bool isLayered() const { return _layered; }
    // The visible parts of the window in client coordinates; X keeps no such region, so the
    // whole client rectangle unless a test sets a source.
    void setVisibleRegionSource(std::function<std::vector<Recti>()> source);

    // Tool tip.
    bool isToolTipShown() const { return _toolTipShown; }
    const text::FastString& shownToolTipText() const { return _toolTipShownText; }
    Hwnd toolTipWindow() const { return _tooltipWindow; }
    // A modal loop or a pop-up menu opens: every viewport's tip goes, shown or still waiting for
    // its delay, as the owner no longer takes the pointer that would hide it. While one is up no
    // tip shows (toolTipsAllowed); the next hover after it shows it again.
    static void hideAllToolTips();

    // Input method (XIM unless replaced).
    void setInputMethod(std::unique_ptr<InputMethod> method);
    InputMethod* inputMethod() const { return _inputMethod.get(); }
    // The modifier mask as the window procedure reads it now.
    std::uint32_t currentModifiers() const;

    // How frames of a texture-backed window reach the screen: as pixels of the changed area put on the
    // window (shared memory where the server offers it), the same always through the connection, or
    // drawn whole onto the window surface and swapped. Windows made later take the setting.
    enum class Presentation
    {
        Automatic,
        Connection,
        Surface,
    };
    static void setPresentation(Presentation p);
    static Presentation presentation();

    // Where the last paint of any viewport spent its time, for benchmarks: the area drawn, drawing
    // it, and reading it back and putting it on the window.
    struct PaintTiming
    {
        Recti area;
        double drawMs = 0;
        double presentMs = 0;
    };
    static PaintTiming lastPaintTiming();
    // Whether frames go to the window as pixels, and through shared memory.
    bool presentsPixels() const { return _screenImage != nullptr; }
    bool presentsThroughSharedMemory() const;

    // The windows a frame makes use this factory; without one they get this class.
    static void setFactory(Factory factory);
    static GenericViewportWin32* create(WindowWin32* window, Hwnd parent, bool useOpenGL, bool useDoubleBuffer,
                                        bool useTextureTarget);
    // The viewport whose child window this is; null for others.
    static GenericViewportWin32* fromWindow(Hwnd window);
    // The viewport of a frame (the window its child window lies in); null for others.
    static GenericViewportWin32* ofFrame(Hwnd frame);

private:
    // The timer that shows the tool tip after its delay.
    static constexpr std::uintptr_t ToolTipTimer = 1;

    std::intptr_t handleMessage(const platform::x11::Message& msg);
    std::intptr_t defaultProc(const platform::x11::Message& msg);
    void onSize(const platform::x11::Message& msg);
    void onButtonDown(MouseButtonEvent& e);
    void onButtonUp(MouseButtonEvent& e);
    void onMouseLeave();
    // What a key press typed (committed: an input method's commit without a key).
    void onText(const text::FastString32& text, bool committed);
    bool onImeComposition(std::intptr_t flags);
    bool onImeEndComposition();
    bool onImeRequest(std::uintptr_t request, std::intptr_t data);
    void capture(int button);
    void releaseCaptureFor(int button);
    math::Vec2i screenToClient(math::Vec2i screen) const;
    math::Vec2i clientToScreen(math::Vec2i client) const;
    math::Recti windowScreenRect() const;
    void setUpSurface(bool useOpenGL, bool useTextureTarget);
    void renewSurface();
    void blit(const Recti& dirty);
    void present(const Recti& area);
    void usePresentationThroughSurface();
    // Puts the last frame on the window again without drawing it; false when there is none.
    bool presentKeptFrame();
    static Presentation& presentationSetting();

    std::vector<Recti> visibleRegion() const;
    void createToolTipWindow();
    void drawToolTip();
    void createGestureFeed();
    void onIdle();

    WindowWin32* _windowWin32 = nullptr;
    Hwnd _parent = 0;
    Hwnd _widget = 0;
    Hwnd _tooltipWindow = 0;
    text::FastString _toolTipShownText;
    bool _toolTipShown = false;
    bool _releasingCapture = false;
    bool _grabbed = false;

    bool _haveGL = false;
    bool _useBackBuffer = false;
    bool _backBufferValid = true;
    bool _doubleBuffer = true;
    bool _layered = false;
    util::SharedPtr<gpu::RendererContext> _gpuContext;
    void* _eglSurface = nullptr;
    std::unique_ptr<ScreenCanvas> _screenCanvas;
    std::unique_ptr<platform::x11::ScreenImage> _screenImage;
    // The kept frame (the screen canvas's texture) holds the whole window as last put.
    bool _frameValid = false;
    std::unique_ptr<CanvasGDI> _gdiCanvas;
    std::vector<std::uint32_t> _backBuffer;
    math::Vec2i _backBufferSize{0, 0};
    math::Vec2i _blitOffset{0, 0};
    math::Vec2i _clientSize{100, 50};
    // The client size when the window surface was made.
    math::Vec2i _surfaceSize{0, 0};
    std::function<std::vector<Recti>()> _visibleRegionSource;

    std::unique_ptr<XInputTranslator> _input;
    std::unique_ptr<InputMethod> _inputMethod;
    std::vector<util::Connection> _connections;
    std::shared_ptr<DropTargetWin32> _dropTarget;
    // Touch and touchpad gestures, while enabled.
    std::unique_ptr<ProcessGesture> _gestureTranslator;
    std::unique_ptr<XInputGestures> _gestures;
};

} // namespace oru::gui
