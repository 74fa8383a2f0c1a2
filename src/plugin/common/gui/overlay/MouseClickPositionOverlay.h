#pragma once
// The pin-tool on-image control, as far as the application controller uses it: it is activated
// when the user picks a new loupe position and tells when a position was clicked or the pick was
// cancelled. The on-image controls module implements it.

#include "plugin/common/gui/overlay/OICInterface.h"
#include "util/Signal.h"

namespace oru::plugin_common {

class MouseClickPositionOverlay : public OICInterface
{
public:
    virtual void activate() = 0;

    util::Signal<> positionClicked;
    util::Signal<> pickCancelled;
};

} // namespace oru::plugin_common
