#pragma once
// The one place where X input (keys, buttons, the wheel, motion, the pointer leaving) becomes the
// toolkit's events, with positions at full width (a drag beyond the window's left or top edge is
// negative, a window far right on a wide screen keeps its true coordinates). It counts clicks (X has
// no double clicks), keeps the keyboard and button state that the modifier mask is read from, and
// looks up the text a key press types.

#include "gui/Event.h"
#include "text/FastString.h"

#include <cstdint>
#include <set>

union _XEvent;

namespace oru::gui {

class InputMethod;

// One toolkit event made from one X event; kind NoInput for X events that make none.
struct ViewportInput
{
    enum Kind
    {
        NoInput,
        KeyDown,
        KeyUp,
        // Text without a key: what an input method commits.
        Text,
        ButtonDown,
        ButtonUp,
        MouseMove,
        Wheel,
        MouseLeave,
    };
    Kind kind = NoInput;
    KeyEvent key;
    // The key's virtual-key code as the keyboard reports it (key.key has plus and minus as the
    // keypad's): what shortcuts are matched with.
    std::int32_t virtualKey = 0;
    // What a key press types (KeyDown, Text).
    text::FastString32 text;
    // A press counts 1, 2 (double click) or 3 (a left press right after a left double click).
    MouseButtonEvent button;
    MouseEvent move;
    MouseWheelEvent wheel;
};

class XInputTranslator
{
public:
    // A second press of a button within this time and inside the 10 by 10 box around the first
    // is a double click.
    static constexpr std::int64_t DoubleClickMilliseconds = 500;
    static constexpr int WheelLinesPerNotch = 3;

    // The toolkit's event of an X key, button, motion or leave event (the state after it). A key
    // press's text comes from the input method when one is given.
    ViewportInput translate(const _XEvent& ev, InputMethod* method = nullptr);
    // A button of a pointer that X does not report (touch emulating the left button): changes the
    // state and answers the event, a single click.
    MouseButtonEvent emulatedButton(bool press, std::int32_t button, std::int32_t x, std::int32_t y);

    // The state an X event reports for the time before it (buttons and modifier keys).
    void syncFromXState(unsigned int state);

    bool isDown(std::int32_t virtualKey) const { return _down.count(virtualKey) != 0; }
    void setDown(std::int32_t virtualKey, bool down);
    // The toolkit's modifier mask (0x01 left, 0x02 right, 0x04 middle button, 0x08 Ctrl, 0x10 Alt,
    // 0x20 Shift, 0x40 Windows key) of the state.
    std::uint32_t modifiers() const;
    // Forgets pressed keys and the click memory (the window lost the keyboard).
    void reset();

private:
    std::int32_t clickCount(std::int32_t button, std::int64_t time, int x, int y);

    std::set<std::int32_t> _down;
    std::set<unsigned> _pressedKeycodes;
    bool _haveLastPress = false;
    bool _lastWasDouble = false;
    std::int32_t _lastButton = 0;
    std::int64_t _lastTime = 0;
    int _lastX = 0, _lastY = 0;
    // Triple clicks: the time and place of the last left double click.
    bool _haveDoubleClick = false;
    std::int64_t _doubleClickTime = 0;
    int _doubleClickX = 0, _doubleClickY = 0;
};

} // namespace oru::gui
