#pragma once
// Value types of the GUI: points, sizes and rectangles of doubles, y growing downward.

#include "math/Color.h"
#include "math/Rect.h"
#include "math/Vec.h"

namespace oru::gui {

using GuiVec2 = math::GenVec<double, 2>;
using GuiRect = math::GenRect<double>;
using math::Recti;
using ColorRGBAf = math::GenColorRGBA<float>;

} // namespace oru::gui
