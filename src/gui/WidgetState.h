#pragma once
// A widget's placement in its parent, tint, visibility and size. Widgets keep three of them (start,
// target, current); animations read and produce them.

#include "gui/GuiGeometry.h"
#include "gui/GuiTransform.h"

namespace oru::gui {

struct WidgetState
{
    GuiTransform transform;
    // Multiplied into everything the widget draws; alpha is its opacity.
    ColorRGBAf colorFactor{1.0f, 1.0f, 1.0f, 1.0f};
    bool visible = true;
    GuiVec2 size;
};

} // namespace oru::gui
