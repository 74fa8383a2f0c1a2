// The program's top-level window on X: its X window and viewport, its title and icon, its menu
// and menu bar, its GL context and its window procedure. The manager's frame and the window's place
// and size are WindowWin32Frame.cpp's; showing, states and the modal run WindowWin32State.cpp's.

#include "gui/x11/WindowWin32.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "eos/CommandLine.h"
#include "gui/Widget.h"
#include "gui/x11/ApplicationWin32.h"
#include "gui/x11/GenericViewportWin32.h"
#include "gui/x11/MenuBarX11.h"
#include "gui/x11/MenuWin32.h"
#include "platform/x11/NativeMenus.h"
#include "platform/x11/WindowIdentity.h"
#include "platform/x11/WindowStacking.h"
#include "platform/x11/X11Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace oru::gui {

namespace pw = platform::x11;

namespace {

// The client size of a new X window. The constructor uses the pair for creation, for _clientSize
// and for noteWindowSize, and the three have to agree.
constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 600;

// stat follows symbolic links, so a link to a file counts; a directory, a device or a missing name
// does not.
bool isRegularFile(const text::FastString& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// An icon file as the ARGB words of _NET_WM_ICON (width, height, then the pixels); empty on failure.
std::vector<unsigned long> loadIcon(const text::FastString& path)
{
    // libpng's simplified reader needs a zeroed structure with the version set before the first
    // call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    // The format must be set before PNG_IMAGE_SIZE, which depends on it. In memory each pixel is
    // then blue, green, red, alpha, so bytes 10 20 30 FF (hex) become the word 0xFF302010 below.
    image.format = PNG_FORMAT_BGRA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    // Xlib takes 32-bit property data as an array of longs, even where a long has 64 bits, hence
    // the element type. A 16x16 icon gives 2 + 256 = 258 words.
    std::vector<unsigned long> words{image.width, image.height};
    words.reserve(2 + std::size_t(image.width) * image.height);
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
        words.push_back(static_cast<unsigned long>(pixels[i]) |
                        (static_cast<unsigned long>(pixels[i + 1]) << 8) |
                        (static_cast<unsigned long>(pixels[i + 2]) << 16) |
                        (static_cast<unsigned long>(pixels[i + 3]) << 24));
    return words;
}

} // namespace

const char* WindowWin32::className()
{
    return pw::WindowClassName;
}

// Without a display _handle stays 0 and the methods that talk to X return early, but the viewport,
// the main-window role and the registration are still set up.
WindowWin32::WindowWin32(ApplicationWin32* app, int flags, WindowWin32* parent) : _app(app), _flags(flags)
{
    pw::Display* d = pw::display();
    if (!d) {
        // A playback builds the editor without ever showing it: only showing needs the display.
        ORU_LOG(debug::LogInfo, "No X display: the window has no screen");
    } else {
        const int screen = DefaultScreen(d);
        XSetWindowAttributes a{};
        a.background_pixel = BlackPixel(d, screen);
        // StructureNotifyMask reports moves and resizes. PropertyChangeMask is needed too:
        // awaitFrameInsets waits for the PropertyNotify that announces _NET_FRAME_EXTENTS.
        a.event_mask = StructureNotifyMask | FocusChangeMask | ExposureMask | KeyPressMask | KeyReleaseMask |
                       ButtonPressMask | ButtonReleaseMask | PointerMotionMask | LeaveWindowMask |
                       PropertyChangeMask;
        _handle = XCreateWindow(d, RootWindow(d, screen), 64, 64, kDefaultWidth, kDefaultHeight, 0,
                                CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &a);
        _clientSize = math::Vec2i(kDefaultWidth, kDefaultHeight);
        // The window manager focuses the frame and offers the focus (WM_TAKE_FOCUS); the frame
        // hands it on to its viewport, which takes the keys.
        Atom protocols[] = {Atom(pw::atom("WM_DELETE_WINDOW")), Atom(pw::atom("WM_TAKE_FOCUS"))};
        // With WM_DELETE_WINDOW announced, the manager asks the window to close; without it,
        // closing may cut the program's whole X connection.
        XSetWMProtocols(d, _handle, protocols, 2);
        XWMHints wmHints{};
        wmHints.flags = InputHint;
        wmHints.input = True;
        XSetWMHints(d, _handle, &wmHints);
        // A window that can be maximised is a main window (the editor); every other one is a dialog.
        pw::setWindowIdentity(_handle,
                              (flags & WindowMaximizeBox) ? pw::WindowType::Normal : pw::WindowType::Dialog);
        setTitle(_title);
        // setFrameDecorated returns at once when the value is unchanged, and the member starts as
        // true. Clearing it first makes the call write the decoration hints.
        _decorated = false;
        setFrameDecorated(true);
        pw::registerWindow(_handle, this);
        if (parent && parent->_handle)
            pw::setTransientFor(_handle, parent->_handle);
        pw::noteWindowSize(_handle, kDefaultWidth, kDefaultHeight);
        // Has to follow _clientSize and the decoration: a decorated window without WindowResizable
        // gets equal minimum and maximum sizes from them, here 800x600. resizeClient renews the
        // hints after each change.
        updateSizeHints();
        XFlush(d);
    }
    _viewport = GenericViewportWin32::create(this, _handle, (flags & WindowForceGpu) != 0, true, true);
    if (_viewport && _viewport->rootWidget())
        _viewport->rootWidget()->hide(nullptr, WamReplace, 0.0);
    // The first window built while there is no main window takes that role, and gives it up in its
    // destructor.
    if (!ApplicationWin32::mainWindow())
        ApplicationWin32::setMainWindow(this);
    ORU_ASSERT(_app);
    if (_app)
        _app->registerWindow(this);
}

// _app, the viewport and the menus stay null here. If the attributes can't be read, the client
// size keeps its initial 1x1.
WindowWin32::WindowWin32(Hwnd foreignHandle) : _handle(foreignHandle), _foreign(true)
{
    pw::Display* d = pw::display();
    XWindowAttributes attributes{};
    if (d && foreignHandle && XGetWindowAttributes(d, foreignHandle, &attributes))
        _clientSize = math::Vec2i(attributes.width, attributes.height);
}

// The caller owns the returned object; deleting it leaves the native window alive.
WindowWin32* WindowWin32::wrapNativeWindow(Hwnd handle)
{
    return new WindowWin32(handle);
}

WindowWin32::~WindowWin32()
{
    if (!_foreign) {
        ORU_ASSERT(_app);
        if (_app)
            _app->unregisterWindow(this);
    }
    // The bar's window goes before the frame that holds it.
    _menuBar.reset();
    // Goes before XDestroyWindow, since destroying an X window destroys its child windows with it,
    // the viewport's included.
    delete _viewport;
    _viewport = nullptr;
    if (!_foreign && _handle) {
        // Unregistered while the handle is still valid, so the registration does not outlive the
        // window or this object.
        pw::unregisterWindow(_handle);
        if (pw::Display* d = pw::display()) {
            XDestroyWindow(d, _handle);
            XFlush(d);
        }
    }
    // Only the menu created by menu() is deleted; one attached through setMenu stays with its
    // owner.
    delete _menu;
    if (ApplicationWin32::mainWindow() == this)
        ApplicationWin32::setMainWindow(nullptr);
}

void WindowWin32::setTitle(const text::FastString& title)
{
    // Stored before the display check, so title() answers even for a window without a screen.
    _title = title;
    pw::Display* d = pw::display();
    if (!d || !_handle)
        return;
    const Atom utf8 = Atom(pw::atom("UTF8_STRING"));
    const std::string t = title.toStdString();
    // The same UTF-8 bytes go into the newer and the older name property, for managers that read
    // only one. The length counts bytes, not characters.
    XChangeProperty(d, _handle, Atom(pw::atom("_NET_WM_NAME")), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(t.data()), int(t.size()));
    XChangeProperty(d, _handle, XA_WM_NAME, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(t.data()), int(t.size()));
    XFlush(d);
}

void WindowWin32::setIcon(const text::FastString& iconPath)
{
    pw::Display* d = pw::display();
    if (!d || !_handle)
        return;
    const std::vector<unsigned long> words = loadIcon(iconPath);
    const Atom property = Atom(pw::atom("_NET_WM_ICON"));
    // A file that can't be read removes the previous icon instead of leaving it in place.
    if (words.empty())
        XDeleteProperty(d, _handle, property);
    else
        XChangeProperty(d, _handle, property, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(words.data()), int(words.size()));
    XFlush(d);
}

GenericViewport* WindowWin32::viewport() const
{
    return _viewport;
}

// Created on first request, so hasMenu() stays false until someone has asked for it.
IMenu* WindowWin32::menu()
{
    if (!_menu)
        _menu = MenuWin32::create();
    return _menu;
}

void WindowWin32::setMenu(IMenu* menu)
{
    // Null, or a menu of another class, detaches the current one; updateMenuBar then falls back to
    // the window's own menu if that has entries.
    MenuWin32* m = dynamic_cast<MenuWin32*>(menu);
    if (m && !m->isBuilt())
        m->build();
    _attachedMenu = m;
    if (_app)
        _app->rebuildAcceleratorTable();
    updateMenuBar();
}

void WindowWin32::updateMenuBar()
{
    // A menu's refresh redraws the bars of the windows that show it.
    static const bool s_redrawHook = (pw::setMenuBarRedrawHook([](pw::Hwnd frame) {
                                          if (!hasApplication())
                                              return;
                                          // The hook is installed once for the whole process and
                                          // is given only a frame handle, so it looks for the
                                          // window among the registered ones.
                                          for (Window* w : application()->registeredWindows())
                                              if (auto* win = dynamic_cast<WindowWin32*>(w); win && win->handle() == frame)
                                                  win->updateMenuBar();
                                      }),
                                      true);
    (void)s_redrawHook;
    MenuWin32* shown = _attachedMenu;
    if (!shown && _menu && _menu->Menu::count() > 0)
        shown = _menu;
    // Full screen drops the bar; a call after leaving that state builds it again.
    if (_foreign || !_handle || _state == WindowFullScreen)
        shown = nullptr;
    if (!shown) {
        if (!_menuBar)
            return;
        _menuBar.reset();
    } else if (!_menuBar || _menuBar->menu() != shown) {
        _menuBar = std::make_unique<MenuBarX11>(this, shown);
    } else {
        // Same menu, same bar: its height is unchanged, so the viewport needs no new layout.
        _menuBar->redraw();
        return;
    }
    placeViewport(_clientSize.x, _clientSize.y);
}

// The bar takes its height from the top of the client area and the viewport gets the rest. A
// client area lower than the bar leaves the viewport a height of 0, not a negative one.
void WindowWin32::placeViewport(int width, int height)
{
    const int bar = _menuBar ? MenuBarX11::Height : 0;
    if (_menuBar)
        _menuBar->setWidth(width);
    if (!_viewport)
        return;
    if (pw::Display* d = pw::display(); d && _viewport->childWindow())
        XMoveWindow(d, _viewport->childWindow(), 0, bar);
    _viewport->setClientSize(width, std::max(height - bar, 0));
}

// Asks for the context that really exists, which the WindowForceGpu flag alone does not tell.
bool WindowWin32::usesGpu() const
{
    return _viewport && _viewport->hasGLContext();
}

void WindowWin32::makeContextCurrent(util::SharedPtr<void>& guard)
{
    ORU_ASSERT(_viewport);
    if (_viewport)
        _viewport->makeGLContextCurrent(guard);
}

void WindowWin32::enableLayeredUpdate()
{
    if (_viewport)
        _viewport->enableLayeredUpdate();
}

void WindowWin32::update()
{
    ORU_ASSERT(_viewport);
    if (_viewport)
        _viewport->repaintAll();
}

bool WindowWin32::menuCommand(IMenuItem* item)
{
    if (!item || item->subMenu())
        return false;
    triggerItem(item);
    return true;
}

// The event carries the checked state as it is now; nothing here toggles it.
void WindowWin32::triggerItem(IMenuItem* item)
{
    item->OnTriggered.emit(MenuEvent(item->isChecked()));
}

void WindowWin32::onCopyData(const std::string& text)
{
    if (text.empty())
        return;
    std::vector<text::FastString> paths;
    for (const text::FastString& p : eos::splitCommandLine(text::FastString(text))) {
        // Another process chose these: only files that exist are passed on to be opened.
        if (isRegularFile(p))
            paths.push_back(p);
        else
            ORU_LOG(debug::LogWarning, "Ignoring handed-over path '%*': no such file") % p;
    }
    // One signal carries all accepted paths in their given order; with none left, nothing is
    // emitted.
    if (!paths.empty() && hasApplication())
        application()->OnFilesOpenRequest.emit(paths);
}

std::intptr_t WindowWin32::windowProc(const pw::Message& msg)
{
    switch (msg.message) {
    case pw::WM_MOVE:
        OnMoved.emit();
        return 0;
    case pw::WM_SIZE: {
        // A size the program set itself was handled when it set it; this is the server's own.
        int width = msg.x, height = msg.y;
        // A move's report carries the size of its moment, which a later resize may have changed
        // (maximise, restore): the layout follows the size the window has now.
        if (pw::Display* d = pw::display(); d && _handle && width && height) {
            ::Window root = 0;
            int x = 0, y = 0;
            unsigned w = 0, h = 0, border = 0, depth = 0;
            // The server's size replaces the reported one only above one pixel each way, because
            // resizeClient shows a zero size as a one-pixel window.
            if (XGetGeometry(d, _handle, &root, &x, &y, &w, &h, &border, &depth) && w > 1 && h > 1) {
                width = int(w);
                height = int(h);
            }
        }
        onSize(width, height);
        return 0;
    }
    case pw::WM_ACTIVATE:
        onActivate(msg.wParam != pw::WA_INACTIVE);
        return 0;
    case pw::WM_NCCALCSIZE:
        // Repeats fitIntoWorkArea if the last fit had to do without the frame's widths; otherwise
        // it does nothing.
        onFrameExtents();
        return 0;
    case pw::WM_SETFOCUS:
        // The frame's own focus, read late without a time: handed on only while the frame still has it.
        if (msg.wParam == 0 && msg.lParam == 0 && !frameHasFocus())
            return 0;
        pw::focusWindow(_handle, _viewport ? _viewport->childWindow() : 0,
                        static_cast<unsigned long>(msg.lParam), msg.wParam != 0);
        return 0;
    case pw::WM_CLOSE:
        // A connected handler decides alone, and the window stays open unless it acts. Without
        // one, a modal run ends with result 2 and any other window is hidden, not destroyed.
        if (!OnClose.empty())
            OnClose.emit();
        else if (_shownModal)
            endModal(2);
        else
            hide(false);
        return 0;
    case pw::WM_COPYDATA: {
        const auto* data = reinterpret_cast<const pw::CopyData*>(msg.lParam);
        if (!data)
            return 0;
        if (!data->lpData) {
            ::oru::assertionFailed(ORU_ASSERT_TEXT(str != 0));
            return 0;
        }
        // Copies exactly cbData bytes, so the sender's data needs no terminating zero.
        onCopyData(std::string(static_cast<const char*>(data->lpData), data->cbData));
        return 0;
    }
    default:
        return 0;
    }
}

} // namespace oru::gui
