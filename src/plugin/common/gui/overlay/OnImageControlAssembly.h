#pragma once
// Builds the controls of the overlay library by id: their parameters, views and overlay, with the
// views added in a fixed order. The factory answers these ids through here (and logs); the caller
// owns what it gets.

#include "text/FastString.h"

#include <vector>

namespace oru::plugin_common {

class OICInterface;

namespace on_image_control {
class CombinedControl;
}

// Null for an id this library does not assemble (the click-position and empty controls are the
// factory's own).
OICInterface* createAssembledControl(const text::FastString& id);
// Only "MoveRotateScaleCombinedControl"; null otherwise.
on_image_control::CombinedControl* createAssembledCombinedControl(const text::FastString& id);
// The ids createAssembledControl answers, in lookup order.
std::vector<text::FastString> assembledControlIds();

} // namespace oru::plugin_common
