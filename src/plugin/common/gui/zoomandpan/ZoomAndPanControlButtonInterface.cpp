/*
 * Keeps the destructor of the abstract zoom control out of line.
 */
#include "plugin/common/gui/zoomandpan/ZoomAndPanControlButtonInterface.h"

namespace oru::plugin_common {

ZoomAndPanControlButtonInterface::~ZoomAndPanControlButtonInterface() = default;

} // namespace oru::plugin_common
