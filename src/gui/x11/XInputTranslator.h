#pragma once
// Turns the queue's messages made from X events into the messages a viewport window gets on
// Windows: key messages with the previous-state and release bits, double clicks (X has none),
// wheel positions on the screen. It also keeps the keyboard and button state that the window
// procedure reads its modifier mask from, for X input and injected messages alike.

#include "platform/x11/Messages.h"

#include <cstdint>
#include <set>
#include <vector>

namespace oru::gui {

class XInputTranslator
{
public:
    // A second press of a button within this time and inside the 10 by 10 box around the first
    // is a double click.
    static constexpr std::int64_t DoubleClickMilliseconds = 500;

    // The messages for one queue message that carries an X event, in order; others pass as they are.
    std::vector<platform::x11::Message> translate(const platform::x11::Message& msg);

    // Brings the state in line with a message about to be handled (after its own change).
    void track(const platform::x11::Message& msg);
    // The state an X event reports for the time before it (buttons and modifier keys).
    void syncFromXState(unsigned int state);

    bool isDown(std::int32_t virtualKey) const { return _down.count(virtualKey) != 0; }
    void setDown(std::int32_t virtualKey, bool down);
    // The toolkit's modifier mask (0x01 left, 0x02 right, 0x04 middle button, 0x08 Ctrl, 0x10 Alt,
    // 0x20 Shift, 0x40 Windows key) of the state.
    std::uint32_t modifiers() const;
    // Forgets pressed keys and the click memory (the window lost the keyboard).
    void reset();

    // The time of a message in milliseconds: the X event's own, else 0.
    static std::int64_t eventTime(const platform::x11::Message& msg);

private:
    bool isDoubleClick(std::int32_t button, std::int64_t time, int x, int y);

    std::set<std::int32_t> _down;
    std::set<unsigned> _pressedKeycodes;
    bool _haveLastPress = false;
    bool _lastWasDouble = false;
    std::int32_t _lastButton = 0;
    std::int64_t _lastTime = 0;
    int _lastX = 0, _lastY = 0;
};

} // namespace oru::gui
