#pragma once
// What the window layer turns X input into: the virtual-key codes, modifier bits, button numbers,
// wheel lines and click counts the widgets expect.

#include <cstdint>

namespace oru::platform::x11 {

// The virtual-key code of an X keysym; 0 for keys without one. The main keyboard's plus and minus
// arrive as the keypad's add (107) and subtract (109).
std::int32_t virtualKeyFromKeysym(unsigned long keysym);

// Modifier bits (1 left, 2 right, 4 middle button, 8 Ctrl, 16 Alt, 32 Shift, 64 Windows key) of an
// X key or button state mask.
std::uint32_t modifiersFromState(unsigned int state);

// The button bit (1 left, 2 right, 4 middle) of an X button number; 0 for wheel and other buttons.
std::int32_t buttonFromX(unsigned int xbutton);

// Wheel movement in lines of an X wheel button (4 up, 5 down, 6 left, 7 right): one notch times the
// lines per notch, y positive away from the user. False for other buttons.
bool wheelLinesFromX(unsigned int xbutton, double& dx, double& dy, int linesPerNotch = 3);

// Counts clicks as the widgets see them: 2 for a second press of the same button within the
// double-click time and inside the 10 by 10 box around the first, 3 for a left press that follows a
// left double click likewise. The box reaches 5 pixels left and up of the press (inclusive) and 5
// right and down (exclusive), so (105, 100) is outside the box of a press at (100, 100).
class ClickCounter
{
public:
    static constexpr std::int64_t DoubleClickMilliseconds = 500;
    static constexpr int DoubleClickPixels = 5;

    // A press at the time (milliseconds) and position; answers its click count.
    static bool insideBox(int x, int y, int boxX, int boxY)
    {
        return x >= boxX - DoubleClickPixels && x < boxX + DoubleClickPixels && y >= boxY - DoubleClickPixels &&
               y < boxY + DoubleClickPixels;
    }
    std::int32_t press(std::int64_t milliseconds, int x, int y, std::int32_t button);
    void reset() { _count = 0; }

private:
    std::int64_t _time = 0;
    int _x = 0, _y = 0;
    std::int32_t _button = 0;
    std::int32_t _count = 0;
};

} // namespace oru::platform::x11
