/*
 * Paints separator lines downwards in list order.
 */
#include "gui/BottomPanel.h"

namespace oru::gui {

BottomPanel::BottomPanel() : FrameLayout(false, true)
{
    setAutoSize(true);
    setMargins(15, 15, 5, 5);
    setSpacing(10, 0);
}

BottomPanel::~BottomPanel() = default;

void BottomPanel::paint(Canvas& canvas)
{
    double y = 0.0;
    for (const LineStyle& pen : _lines) {
        // Half the pen is added, so pens of 2 and 4 run at 1 and 4.
        const double mid = y + pen.width / 2.0;
        canvas.drawLine(GuiVec2(0.0, mid), GuiVec2(width(), mid), pen);
        y += pen.width;
    }
}

} // namespace oru::gui
