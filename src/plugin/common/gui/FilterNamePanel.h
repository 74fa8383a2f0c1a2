#pragma once
// The fixed-size name plate at the top of the side panel; it shows its style part.

#include "gui/Widget.h"

namespace oru::plugin_common {

class FilterNamePanel : public gui::Widget
{
public:
    FilterNamePanel();
    ~FilterNamePanel() override;

    // Always 255 x 71.
    gui::GuiVec2 sizeHint() override;
};

} // namespace oru::plugin_common
