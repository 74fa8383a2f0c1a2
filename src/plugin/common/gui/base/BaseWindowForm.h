#pragma once
// The root widget of the editor window, as far as the application base uses it: a frame layout
// that the application adds to the main window's root widget and removes at shut-down. The editor
// shell widens it with the regions (image view, bars, panels) and their creators.

#include "gui/FrameLayout.h"

namespace oru::plugin_common {

class BaseWindowForm : public gui::FrameLayout
{
public:
    BaseWindowForm() : gui::FrameLayout(false, true) {}
};

} // namespace oru::plugin_common
