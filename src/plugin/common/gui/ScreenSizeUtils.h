#pragma once
// How large a screen preview should be: the primary monitor's working area without the editor's top
// and bottom bars, in the scale of the window's widgets.

#include "math/Vec.h"

namespace oru::gui {
class Window;
}

namespace oru::plugin_common {

math::Vec2i computePreferredSize(gui::Window* window);
// The same for a given working area (pixels) and horizontal scale.
math::Vec2i computePreferredSize(const math::Vec2i& workArea, double scale);
// The scale of the global transform of the window's root widget; (1, 1) without one.
math::GenVec<double, 2> computeScreenScale(gui::Window* window);

} // namespace oru::plugin_common
