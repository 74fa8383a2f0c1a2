#include "plugin/common/gui/PinToolButton.h"

namespace oru::plugin_common {

PinToolButton::PinToolButton(const text::FastString& caption, const text::FastString& partName,
                             const text::FastString& metricsName, bool acceptsFocus)
    : gui::Pusher(caption, partName, metricsName, acceptsFocus)
{
}
PinToolButton::~PinToolButton() = default;
void PinToolButton::viewportChanged(gui::GenericViewport* viewport) { gui::Pusher::viewportChanged(viewport); }
void PinToolButton::emitCheckedChanged() {}
void PinToolButton::onPinToolStateChanged() {}
void PinToolButton::cyclePinToolState() {}
void PinToolButton::onViewportMouseRelease() {}

} // namespace oru::plugin_common
