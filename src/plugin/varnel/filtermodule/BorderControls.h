#pragma once
// The image-border controls that the border type switches on and off together.

#include <array>

namespace oru::gui {
class Widget;
}

namespace oru::varnel {

// Size, spread and grunge sliders, then the seed field and the vary button; null entries are
// skipped.
using BorderControls = std::array<gui::Widget*, 5>;

// Type 0 ("Off") disables all five; types 13 and 14 enable only the sliders; every other type
// enables all five.
void enableBorderControls(int borderType, const BorderControls& controls);

} // namespace oru::varnel
