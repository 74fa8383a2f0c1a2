#pragma once
// Polygon machinery shared by every canvas: anti-aliasing built from geometry (the polygon drawn half a
// unit smaller, each edge with a one-unit fringe fading to alpha 0) and non-convex fills cut into
// triangles by ear clipping over a grid of the points.

#include "gui/Canvas.h"

#include <vector>

namespace oru::gui {

// Draws a filled polygon anti-aliased through the canvas's convex primitives.
void fillAntialiased(Canvas& canvas, const CanvasPolygon& polygon);
// Replaces runs of points closer than half a device pixel (scale: device pixels per unit) by their mean.
CanvasPoints mergeClosePoints(const CanvasPoints& points, const GuiVec2& scale);
// Three indices per triangle; expects clockwise screen order (y down) and falls back to taking
// triangles as they come when no ear is found.
std::vector<int> triangulate(const CanvasPoints& points);

} // namespace oru::gui
