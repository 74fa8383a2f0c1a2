#pragma once
// Drawing and geometry shared by the overlay views: knobs drawn through style parts, shadowed
// lines, arrows, arcs, the border hit test of ellipses and rounded rectangles, octant cursors and
// angle snapping. Angles are radians and grow clockwise on screen (y down).

#include "plugin/common/gui/overlay/OverlayView.h"
#include "text/FastString.h"

#include <cstdint>
#include <vector>

namespace oru::gui {
class Canvas;
class Style;
} // namespace oru::gui

namespace oru::plugin_common {

// Knob style parts: the look of every knob comes from the style sheet.
extern const text::FastString kLargeKnobPart;      // "OnImageControlLargeKnob"
extern const text::FastString kLargeArrowKnobPart; // "OnImageControlLargeArrowKnob"
extern const text::FastString kCenterBlurKnobPart; // "OnImageControlCenterBlurKnob"
extern const text::FastString kSmallKnobPart;      // "OnImageControlSmallKnob"
extern const text::FastString kSmallSquarePart;    // "OnImageControlSmallSquare"

// Line patterns of the canvas line style.
inline constexpr std::uint16_t kSolidPattern = 0xFFFF;
inline constexpr std::uint16_t kDashedPattern = 0x3FFC;

// Cursor ids of the views.
enum OverlayCursor : std::uint32_t
{
    CursorArrow = 0,
    CursorHand = 4,
    CursorGrab = 5,
    CursorMove = 7,
    CursorPipette = 20,
    CursorPin = 22,
    CursorCrosshair = 23,
};

// Angles. Non-finite input comes back unchanged, so the wrapping loops always end.
double angleOf(const gui::GuiVec2& v);
double wrapAngle(double a);
double wrapAngleInto(double a, int lo, int hi);
bool sameAngle(double a, double b);

OverlayDirection directionForAngle(double a);
std::uint32_t resizeCursorForDirection(int direction);
std::uint32_t rotateCursorForDirection(int direction);

// Shape percentage 0 is fully round, 1 a sharp rectangle.
double roundnessFromShapePercent(double shapePercent);
RoundedRect roundedRectOf(const BoundaryShape& shape);
bool isOnEllipseBorder(const gui::GuiVec2& p, double tolerance, const BoundaryShape& shape);
bool isOnRoundedRectBorder(const gui::GuiVec2& p, double tolerance, const RoundedRect& rect);
void drawBoundaryShape(gui::Canvas* canvas, const BoundaryShape& shape, bool highlighted);

void drawShadowedLine(gui::Canvas* canvas, const gui::GuiVec2& from, const gui::GuiVec2& to, std::uint16_t pattern,
                      bool highlighted);
void drawArrow(gui::Canvas* canvas, const gui::GuiVec2& from, const gui::GuiVec2& to, std::uint16_t pattern);
void drawSmallArrow(gui::Canvas* canvas, const gui::GuiVec2& from, const gui::GuiVec2& to, std::uint16_t pattern);
void drawArrowWithHead(gui::Canvas* canvas, const gui::GuiVec2& from, const gui::GuiVec2& to, double headLength,
                       double headWidth, std::uint16_t pattern);
void drawArrowHead(gui::Canvas* canvas, const gui::GuiVec2& base, double headWidth, double headLength, double angle);

// An ellipse given by centre and radii in control coordinates.
struct ArcEllipse
{
    gui::GuiVec2 center;
    double rx = 0.0;
    double ry = 0.0;
};
void drawArc(gui::Canvas* canvas, double fromAngle, double toAngle, const ArcEllipse& fromEllipse,
             const ArcEllipse& toEllipse, double detail, bool highlighted);
std::vector<gui::GuiVec2> arcPoints(const ArcEllipse& fromEllipse, const ArcEllipse& toEllipse, double fromAngle,
                                    double toAngle, double offset, int count);
// The number of points drawArc uses.
int arcPointCount(double fromAngle, double toAngle, const ArcEllipse& fromEllipse, const ArcEllipse& toEllipse,
                  double detail);

// "normal" or "activated", with ".hover" appended when hovered.
text::FastString knobStateName(bool hovered, bool activated);
void drawKnob(gui::Style* style, gui::Canvas* canvas, const text::FastString& part, const gui::GuiVec2& center,
              bool hovered, bool activated);
void drawLargeKnob(gui::Style* style, gui::Canvas* canvas, const gui::GuiVec2& center, bool hovered, bool activated);
void drawLargeArrowKnob(gui::Style* style, gui::Canvas* canvas, const gui::GuiVec2& center, bool hovered,
                        bool activated);
void drawCenterBlurKnob(gui::Style* style, gui::Canvas* canvas, const gui::GuiVec2& center, bool hovered,
                        bool activated);
void drawSmallKnob(gui::Style* style, gui::Canvas* canvas, const gui::GuiVec2& center, bool hovered, bool activated);
void drawSquareHandle(gui::Style* style, gui::Canvas* canvas, const gui::GuiVec2& center, bool hovered,
                      bool activated);

std::vector<double> preferredAngles();
double snapAngle(double angle, const gui::GuiVec2& offset, double maxDistance, double tolerance,
                 const std::vector<double>& preferred);

} // namespace oru::plugin_common
