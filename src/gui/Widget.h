#pragma once
// Base of every control of the GUI toolkit. Controls are handed over as Widget pointers and deleted
// by their owner through this base. The GUI core widens this class with its real interface.

namespace oru::gui {

class Widget
{
public:
    Widget() = default;
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;
    virtual ~Widget() = default;
};

} // namespace oru::gui
