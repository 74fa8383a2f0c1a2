/*
 * Chooses a knob's cursor from the hit and drag state, and reads scale factors off the stored
 * transforms.
 */
#include "plugin/common/gui/overlay/OverlayView.h"

#include "gui/Widget.h"
#include "plugin/common/gui/overlay/OnImageOverlayView.h"

namespace oru::plugin_common {

// A drag of this view keeps the grab cursor off the knob too; a drag begun elsewhere gets false
// even on a hit.
bool BaseOverlayView::showKnobCursor(gui::Widget* widget, const ViewMouseEvent& e, bool hit, bool dragging)
{
    if ((e.dragging && dragging) || (hit && (e.buttons & 1) && !e.dragging)) {
        widget->setCursor(CursorGrab);
        return true;
    }
    if (hit && !e.dragging) {
        widget->setCursor(CursorHand);
        return true;
    }
    return false;
}

double BaseOverlayView::controlToImageScale() const
{
    return controlToImage_.scale().x;
}

double BaseOverlayView::imageToControlScale() const
{
    return imageToControl_.scale().x;
}

} // namespace oru::plugin_common
