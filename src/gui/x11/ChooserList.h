#pragma once
// The chooser's lists: the wheel moves three rows a notch (a notch arrives as three lines, and a
// list's line is a row), the arrows move the current row, and typed letters make current the first
// name that begins with them.

#include "gui/ListCtrl.h"

#include <chrono>
#include <string>

namespace oru::gui {

class ChooserList : public ListCtrl
{
public:
    ChooserList();

    bool mouseWheel(MouseWheelEvent& e) override;
    bool keyDown(KeyEvent& e) override;
    bool charInput(std::uint32_t code) override;

private:
    std::string _typed;
    std::chrono::steady_clock::time_point _lastTyped;
};

} // namespace oru::gui
