/*
 * Turns X11 key, modifier, button and wheel codes into the program's own values, and counts
 * repeated clicks. The translations are plain lookups without state, and an unknown input gives 0
 * or false. ClickCounter alone remembers something: the last press and its place in the click
 * sequence.
 */
#include "platform/x11/InputTranslation.h"

#include <X11/X.h>
#include <X11/keysym.h>

#include <cstdlib>

namespace oru::platform::x11 {

namespace {

struct KeyEntry
{
    unsigned long keysym;
    std::int32_t vk;
};

// Searched only after the letter, digit and function-key ranges. Several keysyms may share a code,
// such as both Shift keys or XK_plus and XK_KP_Add, so the mapping cannot be reversed.
constexpr KeyEntry kKeys[] = {
    {XK_BackSpace, 8},
    {XK_Tab, 9},
    {XK_ISO_Left_Tab, 9},
    {XK_Return, 13},
    {XK_KP_Enter, 13},
    {XK_Shift_L, 16},
    {XK_Shift_R, 16},
    {XK_Control_L, 17},
    {XK_Control_R, 17},
    {XK_Alt_L, 18},
    {XK_Alt_R, 18},
    {XK_Meta_L, 18},
    {XK_Meta_R, 18},
    {XK_Pause, 19},
    {XK_Caps_Lock, 20},
    {XK_Escape, 27},
    {XK_space, 32},
    {XK_Prior, 33},
    {XK_Next, 34},
    {XK_End, 35},
    {XK_Home, 36},
    {XK_Left, 37},
    {XK_Up, 38},
    {XK_Right, 39},
    {XK_Down, 40},
    {XK_Print, 44},
    {XK_Insert, 45},
    {XK_Delete, 46},
    {XK_Super_L, 91},
    {XK_Super_R, 92},
    {XK_Menu, 93},
    {XK_KP_Multiply, 106},
    {XK_KP_Add, 107},
    {XK_plus, 107},
    {XK_KP_Subtract, 109},
    {XK_minus, 109},
    {XK_KP_Decimal, 110},
    {XK_KP_Divide, 111},
    {XK_Num_Lock, 144},
    {XK_Scroll_Lock, 145},
    {XK_KP_Home, 36},
    {XK_KP_End, 35},
    {XK_KP_Prior, 33},
    {XK_KP_Next, 34},
    {XK_KP_Left, 37},
    {XK_KP_Up, 38},
    {XK_KP_Right, 39},
    {XK_KP_Down, 40},
    {XK_KP_Insert, 45},
    {XK_KP_Delete, 46},
    {XK_semicolon, 0xBA},
    {XK_equal, 0xBB},
    {XK_comma, 0xBC},
    {XK_period, 0xBE},
    {XK_slash, 0xBF},
    {XK_grave, 0xC0},
    {XK_bracketleft, 0xDB},
    {XK_backslash, 0xDC},
    {XK_bracketright, 0xDD},
    {XK_apostrophe, 0xDE},
};

} // namespace

std::int32_t virtualKeyFromKeysym(unsigned long keysym)
{
    // Both letter cases give one code: XK_c and XK_C are 0x41 + 2 = 0x43. The ranges below count
    // up in the same way, XK_KP_5 to 101 and XK_F5 to 116.
    if (keysym >= XK_a && keysym <= XK_z)
        return std::int32_t(0x41 + (keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z)
        return std::int32_t(0x41 + (keysym - XK_A));
    if (keysym >= XK_0 && keysym <= XK_9)
        return std::int32_t(0x30 + (keysym - XK_0));
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
        return std::int32_t(96 + (keysym - XK_KP_0));
    if (keysym >= XK_F1 && keysym <= XK_F24)
        return std::int32_t(112 + (keysym - XK_F1));
    for (const KeyEntry& e : kKeys)
        if (e.keysym == keysym)
            return e.vk;
    return 0;
}

std::uint32_t modifiersFromState(unsigned int state)
{
    std::uint32_t m = 0;
    if (state & Button1Mask)
        m |= 1;
    // The bits do not follow X's numbering: Button3 gives 2 and Button2 gives 4, as in
    // buttonFromX(). Button1, Control and Shift together give 1 + 8 + 32 = 41.
    if (state & Button3Mask)
        m |= 2;
    if (state & Button2Mask)
        m |= 4;
    if (state & ControlMask)
        m |= 8;
    if (state & Mod1Mask)
        m |= 16;
    if (state & ShiftMask)
        m |= 32;
    if (state & Mod4Mask)
        m |= 64;
    return m;
}

std::int32_t buttonFromX(unsigned int xbutton)
{
    switch (xbutton) {
    case Button1:
        return 1;
    case Button2:
        return 4;
    case Button3:
        return 2;
    // Wheel buttons 4 to 7 end here too; wheelLinesFromX() takes them.
    default:
        return 0;
    }
}

bool wheelLinesFromX(unsigned int xbutton, double& dx, double& dy, int linesPerNotch)
{
    // Cleared first, so both are zero even when the answer is false.
    dx = dy = 0.0;
    switch (xbutton) {
    case 4:
        dy = linesPerNotch;
        return true;
    case 5:
        dy = -linesPerNotch;
        return true;
    case 6:
        dx = -linesPerNotch;
        return true;
    case 7:
        dx = linesPerNotch;
        return true;
    default:
        return false;
    }
}

std::int32_t ClickCounter::press(std::int64_t milliseconds, int x, int y, std::int32_t button)
{
    const bool near = _count > 0 && button == _button && milliseconds - _time < DoubleClickMilliseconds &&
                      milliseconds >= _time && insideBox(x, y, _x, _y);
    // Near presses of button 1 count 1, 2, 3, 1; other buttons go 1, 2, 1. A clock that runs
    // backwards starts again at 1.
    if (!near)
        _count = 1;
    else if (_count == 1)
        _count = 2;
    else if (_count == 2 && button == 1)
        _count = 3;
    else
        _count = 1;
    // Each press moves the reference, so time and distance are measured from the previous press,
    // not the first.
    _time = milliseconds;
    _x = x;
    _y = y;
    _button = button;
    return _count;
}

} // namespace oru::platform::x11
