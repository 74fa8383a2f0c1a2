#pragma once
// The empty control a filter module shows when it has nothing else to show, so that no other
// module's controls stay on display. It has no views: it never draws and the mouse passes through.

#include "plugin/common/gui/overlay/OnImageControl.h"

namespace oru::plugin_common {

class DummyOverlay : public OnImageControl
{
public:
    void updateParameterRanges() override {}
};

} // namespace oru::plugin_common
