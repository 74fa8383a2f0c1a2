#pragma once
// The pattern behind transparent images: the style image "testpattern" tiled in squares of 500
// device pixels over a quad.

#include "gui/GuiGeometry.h"

#include <vector>

namespace oru::gui {
class Canvas;
class Window;
} // namespace oru::gui

namespace oru::plugin_common {

// inPoly holds the quad's four corners, the first and the third opposite.
void drawCheckerBoard(gui::Canvas* canvas, gui::Window* window, const std::vector<gui::GuiVec2>& inPoly);

} // namespace oru::plugin_common
