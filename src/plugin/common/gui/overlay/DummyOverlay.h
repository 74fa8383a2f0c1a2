#pragma once
// The control that a filter module without standard on-image controls shows, so that no other
// module's controls stay on display.

#include "plugin/common/gui/overlay/OICInterface.h"

namespace oru::plugin_common {

class DummyOverlay : public OICInterface
{
};

} // namespace oru::plugin_common
