/*
 * Defines drawCheckerBoard() with an empty body, so a call draws nothing.
 */
#include "plugin/common/gui/CheckerBoard.h"

namespace oru::plugin_common {

void drawCheckerBoard(gui::Canvas*, gui::Window*, const std::vector<gui::GuiVec2>&) {}

} // namespace oru::plugin_common
