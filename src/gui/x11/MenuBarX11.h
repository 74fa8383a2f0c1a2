#pragma once
// A window's menu bar, drawn by the program: a strip at the top of the frame, above the viewport,
// with one title per top-level entry of the window's menu. A click on a title, or Alt or F10 and the
// arrow keys, opens that entry's menu as a drawn pop-up menu under the title; a chosen leaf is
// activated as a menu command is.

#include "gui/GuiGeometry.h"
#include "platform/x11/Messages.h"
#include "text/FastString.h"

#include <cstdint>
#include <vector>

namespace oru::gui {

class MenuWin32;
struct ViewportInput;
class WindowWin32;

class MenuBarX11 : private platform::x11::WindowProc
{
public:
    using Hwnd = platform::x11::Hwnd;

    static constexpr int Height = 24;

    MenuBarX11(WindowWin32* window, MenuWin32* menu);
    ~MenuBarX11() override;

    Hwnd handle() const { return _handle; }
    MenuWin32* menu() const { return _menu; }
    // Places the strip across the frame's width and draws it.
    void setWidth(int width);
    void redraw();

    // The titles as shown: captions without the mnemonic mark and the shortcut text.
    std::vector<text::FastString> titles() const;
    // Where each title lies in the strip (pixels).
    std::vector<GuiRect> titleRects() const;
    // The title shown as chosen (keyboard or open menu), -1 for none.
    int highlighted() const { return _highlighted; }
    bool isKeyboardActive() const { return _keyboardActive; }
    // Opens the title's menu under it and runs it until it closes; a chosen leaf is activated.
    void openMenu(int index);

    // Alt alone, F10, the arrow keys and Alt with a title's first letter; true when the key was taken.
    // Called for every key event (KeyDown, KeyUp) of a window before the accelerators see it.
    static bool filterKey(Hwnd target, const ViewportInput& in);
    // The bar of a frame, null when it has none.
    static MenuBarX11* barOf(Hwnd frame);

private:
    std::intptr_t windowProc(const platform::x11::Message& msg) override;
    bool key(const ViewportInput& in);
    void setHighlight(int index);
    int titleAt(int x) const;

    WindowWin32* _window;
    MenuWin32* _menu;
    Hwnd _handle = 0;
    int _width = 1;
    int _highlighted = -1;
    int _hovered = -1;
    bool _keyboardActive = false;
    bool _altArmed = false;
    bool _tracking = false;
    std::vector<std::uint32_t> _pixels;
};

} // namespace oru::gui
