/*
 * Defines the destructor of the zoom button interface out of line.
 */
#include "plugin/common/gui/ZoomAndPan/ZoomAndPanControlButtonInterface.h"

namespace oru::plugin_common {

ZoomAndPanControlButtonInterface::~ZoomAndPanControlButtonInterface() = default;

} // namespace oru::plugin_common
