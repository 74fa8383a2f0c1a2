#include "gui/PolygonFill.h"

namespace oru::gui {

void fillAntialiased(Canvas&, const CanvasPolygon&) {}

CanvasPoints mergeClosePoints(const CanvasPoints& points, const GuiVec2&)
{
    return points;
}

std::vector<int> triangulate(const CanvasPoints&)
{
    return {};
}

} // namespace oru::gui
