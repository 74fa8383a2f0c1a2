/*
 * Supplies the maths, hit tests and painting behind controls that are drawn over an image. Lines,
 * arcs and shape borders are painted as two thin dark strokes with a wider light stroke between
 * them, the light one last, which leaves an edge against both bright and dark pictures. An arrow
 * is a shadowed line that stops at the base of a separately drawn head. The knob functions end in
 * one helper that passes a square, a part name and a state name to the style. No mutable state is
 * shared, so the functions can be called in any order; a null canvas asserts and nothing is drawn.
 */
#include "plugin/common/gui/overlay/OnImageOverlayView.h"
#include "plugin/common/gui/overlay/OverlayConstants.h"

#include "assert/Assert.h"
#include "gui/Canvas.h"
#include "gui/Style.h"

#include <algorithm>
#include <cmath>

namespace oru::plugin_common {

using gui::GuiVec2;

// A const object at namespace scope is file-local unless declared extern first, so these
// definitions depend on the extern declarations in the header.
const text::FastString kLargeKnobPart("OnImageControlLargeKnob");
const text::FastString kLargeArrowKnobPart("OnImageControlLargeArrowKnob");
const text::FastString kCenterBlurKnobPart("OnImageControlCenterBlurKnob");
const text::FastString kSmallKnobPart("OnImageControlSmallKnob");
const text::FastString kSmallSquarePart("OnImageControlSmallSquare");

namespace {


// Highlighting changes only the opacity; the hue stays white here and black in darkColor.
gui::ColorRGBAf lightColor(bool highlighted)
{
    return highlighted ? gui::ColorRGBAf(1.0f, 1.0f, 1.0f, 0.7f) : gui::ColorRGBAf(1.0f, 1.0f, 1.0f, 0.5f);
}

gui::ColorRGBAf darkColor(bool highlighted)
{
    return highlighted ? gui::ColorRGBAf(0.0f, 0.0f, 0.0f, 0.7f) : gui::ColorRGBAf(0.0f, 0.0f, 0.0f, 0.4f);
}

gui::LineStyle pen(const gui::ColorRGBAf& color, double width, std::uint16_t pattern)
{
    return gui::LineStyle(color, width, pattern, 1);
}

} // namespace

// The result runs from 0 up to a full turn. Because y grows downward, (0, 1) gives pi/2 and (0,
// -1) gives -pi/2 from atan2, which becomes 3 pi/2.
double angleOf(const GuiVec2& v)
{
    double a = std::atan2(v.y, v.x);
    if (a < 0.0)
        a += kTwoPi;
    return a;
}

// Both ends of the range are kept: -pi/2 becomes 3 pi/2, while 4 pi stops at 2 pi and is not
// reduced to 0. Callers that compare results must allow for the two forms of the same direction,
// as sameAngle does.
double wrapAngle(double a)
{
    if (!std::isfinite(a))
        return a;
    // Far-off angles are first brought near the range, so the loops stay short.
    if (std::fabs(a) > 64.0 * kTwoPi)
        a = std::fmod(a, kTwoPi);
    while (a < 0.0)
        a += kTwoPi;
    while (a > kTwoPi)
        a -= kTwoPi;
    return a;
}

// The bounds count whole turns, so (-1, 1) means -2 pi to 2 pi. The span must be at least one turn
// for the result to lie inside it. An angle already in range is left alone: -pi/2 stays negative
// with (-1, 1).
double wrapAngleInto(double a, int lo, int hi)
{
    if (!std::isfinite(a))
        return a;
    if (std::fabs(a) > 64.0 * kTwoPi)
        a = std::fmod(a, kTwoPi);
    while (a < lo * kTwoPi)
        a += kTwoPi;
    while (a > hi * kTwoPi)
        a -= kTwoPi;
    return a;
}

bool sameAngle(double a, double b)
{
    a = wrapAngle(a);
    b = wrapAngle(b);
    if (std::fabs(a - b) <= 1e-5)
        return true;
    // 0 and a full turn both survive wrapAngle, so they differ by 6.28 here although they point
    // the same way.
    return (a == 0.0 && b == kTwoPi) || (a == kTwoPi && b == 0.0);
}

// Expects an angle already wrapped to 0..2 pi; a negative one counts as right. Each of the four
// flags covers 135 degrees and neighbours overlap by 45, and those overlaps are the diagonals. At
// 45 degrees both right and bottom hold, giving DirBottomRight; at 90 only bottom holds.
OverlayDirection directionForAngle(double a)
{
    const bool right = a < 3 * kPi / 8 || a > 13 * kPi / 8;
    const bool bottom = kPi / 8 <= a && a <= 7 * kPi / 8;
    const bool left = 5 * kPi / 8 < a && a < 11 * kPi / 8;
    const bool top = 9 * kPi / 8 <= a && a <= 15 * kPi / 8;
    // The diagonals must be tested first, since a diagonal angle also satisfies both of its single
    // flags.
    if (top && left)
        return DirTopLeft;
    if (bottom && right)
        return DirBottomRight;
    if (top && right)
        return DirTopRight;
    if (bottom && left)
        return DirBottomLeft;
    if (top)
        return DirTop;
    if (bottom)
        return DirBottom;
    if (left)
        return DirLeft;
    return DirRight;
}

// Opposite directions share a cursor because resizing runs along one axis both ways. The rotate
// cursors below differ for each of the eight directions.
std::uint32_t resizeCursorForDirection(int direction)
{
    switch (direction) {
    case DirTop:
    case DirBottom:
        return 16;
    case DirLeft:
    case DirRight:
        return 17;
    case DirTopLeft:
    case DirBottomRight:
        return 14;
    case DirTopRight:
    case DirBottomLeft:
        return 15;
    // An unknown direction asserts; where execution goes on after that, the result is 0, the value
    // of CursorArrow.
    default:
        ORU_ASSERT_MSG(false, "Unreachable switch statement reached!");
        return 0;
    }
}

std::uint32_t rotateCursorForDirection(int direction)
{
    switch (direction) {
    case DirTop:
        return 28;
    case DirBottom:
        return 27;
    case DirLeft:
        return 25;
    case DirRight:
        return 26;
    case DirTopLeft:
        return 29;
    case DirTopRight:
        return 31;
    case DirBottomLeft:
        return 30;
    case DirBottomRight:
        return 32;
    default:
        ORU_ASSERT_MSG(false, "Unreachable switch statement reached!");
        return 0;
    }
}

// Shape percentage and roundness run in opposite directions: 0.25 gives 0.75. The clamp keeps the
// result in 0..1 if execution continues past the assert, so 1.2 gives 0.
double roundnessFromShapePercent(double p)
{
    ORU_ASSERT(p >= 0.0 && p <= 1.0);
    return std::clamp(1.0 - p, 0.0, 1.0);
}

// Turns centre and half extents into corners. Scaling the smaller half extent keeps the corner
// arcs from overlapping while roundness is at most 1: rx 50, ry 30 and roundness 0.5 give a radius
// of 15.
RoundedRect roundedRectOf(const BoundaryShape& s)
{
    RoundedRect r;
    r.min = GuiVec2(s.cx - s.rx, s.cy - s.ry);
    r.max = GuiVec2(s.cx + s.rx, s.cy + s.ry);
    r.radius = std::min(s.rx, s.ry) * s.roundness;
    return r;
}

// Scales the point so that the border lies at d = 1, then accepts a band around 1. The band
// applies to the squared distance: with rx 100, ry 50 and t 5 it is 0.05 wide on each side, so a
// point 102 right of the centre gives 1.0404 and hits, while 103 gives 1.0609 and misses. The 1e-4
// floor leaves a thin band when t is 0.
bool isOnEllipseBorder(const GuiVec2& p, double t, const BoundaryShape& s)
{
    const double dx = std::fabs(p.x - s.cx) / s.rx;
    const double dy = std::fabs(p.y - s.cy) / s.ry;
    const double d = dx * dx + dy * dy;
    const double a = std::max(t / std::max(s.rx, s.ry), 1e-4);
    return 1.0 - a <= d && d <= 1.0 + a;
}

// Works in three stages: reject points beyond the rectangle grown by t, settle the straight sides,
// then test the corner arcs. For a 100 by 100 rectangle at the origin with radius 20 and t 3, (1,
// 50) hits a side, (50, 50) is interior, (6, 6) hits an arc with h = 0.98, and (0, 0) misses with
// h = 2.
bool isOnRoundedRectBorder(const GuiVec2& p, double t, const RoundedRect& rect)
{
    const double x0 = rect.min.x, y0 = rect.min.y, x1 = rect.max.x, y1 = rect.max.y, r = rect.radius;
    const double x = p.x, y = p.y;
    if (x < x0 - t || x >= x1 + t || y < y0 - t || y >= y1 + t)
        return false;
    // The cross formed by the two strips between the corner squares. Inside it only the distance
    // to a straight side matters.
    const bool band = (x0 - t <= x && x < x1 + t && y0 + r <= y && y < y1 - r) ||
                      (x0 + r <= x && x < x1 - r && y0 - t <= y && y < y1 + t);
    // At least one pixel of depth, so a zero tolerance still leaves the sides hittable from
    // inside.
    const double m = std::max(t, 1.0);
    const bool inShrunk = x0 + m <= x && x < x1 - m && y0 + m <= y && y < y1 - m;
    if (!inShrunk && band)
        return true;
    if (band)
        return false;
    // Sharp corners have no arc to test, and the code below divides by r.
    if (!(r > 0.0))
        return false;
    const GuiVec2 centres[4] = {{x0 + r, y0 + r}, {x1 - r, y0 + r}, {x0 + r, y1 - r}, {x1 - r, y1 - r}};
    const gui::GuiRect boxes[4] = {gui::GuiRect(GuiVec2(x0, y0), GuiVec2(x0 + r, y0 + r)),
                                   gui::GuiRect(GuiVec2(x1 - r, y0), GuiVec2(x1, y0 + r)),
                                   gui::GuiRect(GuiVec2(x0, y1 - r), GuiVec2(x0 + r, y1)),
                                   gui::GuiRect(GuiVec2(x1 - r, y1 - r), GuiVec2(x1, y1))};
    const double j = std::max(t / r, 1e-4);
    for (int i = 0; i < 4; ++i) {
        const GuiVec2 d = p - centres[i];
        const double h = (d.x * d.x + d.y * d.y) / (r * r);
        const gui::GuiRect& b = boxes[i];
        // Only the quarter of the circle facing its corner is border; the rest of that circle runs
        // through the interior.
        const bool inBox = b.mins.x <= x && x < b.maxs.x && b.mins.y <= y && y < b.maxs.y;
        if (1.0 - j <= h && h <= 1.0 + j && inBox)
            return true;
    }
    return false;
}

void drawBoundaryShape(gui::Canvas* canvas, const BoundaryShape& s, bool highlighted)
{
    if (!canvas) {
        ORU_ASSERT(canvas);
        return;
    }
    const gui::GuiRect middle(GuiVec2(s.cx - s.rx, s.cy - s.ry), GuiVec2(s.cx + s.rx, s.cy + s.ry));
    const gui::GuiRect inner(middle.mins + GuiVec2(1, 1), middle.maxs - GuiVec2(1, 1));
    const gui::GuiRect outer(middle.mins - GuiVec2(1, 1), middle.maxs + GuiVec2(1, 1));
    // Only a fully round shape with unequal radii needs a true ellipse. With equal radii, a
    // rounded rectangle whose radius is half its side is already a circle.
    const bool ellipse = s.rx != s.ry && s.roundness == 1.0;
    const double radius = s.roundness * std::min(s.rx, s.ry);
    auto outline = [&](const gui::GuiRect& r) {
        return ellipse ? gui::Canvas::ellipsePolygon(r, 1.0) : gui::Canvas::roundedRectPolygon(r, radius, 1.0);
    };
    auto draw = [&](const gui::GuiRect& r, const gui::ColorRGBAf& color, double width) {
        gui::CanvasPolygon polygon;
        polygon.points = outline(r);
        polygon.filled = false;
        polygon.lineStyle = gui::LineStyle(color, width);
        canvas->drawPolygon(polygon);
    };
    draw(inner, darkColor(highlighted), 1.0);
    draw(outer, darkColor(highlighted), 1.0);
    // Drawn last so that the light stroke lies over the inner edges of both dark ones.
    draw(middle, lightColor(highlighted), 2.0);
}

void drawShadowedLine(gui::Canvas* canvas, const GuiVec2& from, const GuiVec2& to, std::uint16_t pattern,
                      bool highlighted)
{
    if (!canvas) {
        ORU_ASSERT(canvas);
        return;
    }
    // The line direction turned by 90 degrees and scaled to one pixel. From (0, 0) to (10, 0) it
    // is (0, 1), which puts the dark lines at y = 1 and y = -1. For a zero-length line it stays
    // (0, 0), avoiding a division by zero.
    GuiVec2 n(from.y - to.y, to.x - from.x);
    const double length = std::sqrt(n.x * n.x + n.y * n.y);
    if (length > 0.0)
        n = GuiVec2(n.x / length, n.y / length);
    canvas->drawLine(from + n, to + n, pen(darkColor(highlighted), 1.0, pattern));
    canvas->drawLine(from - n, to - n, pen(darkColor(highlighted), 1.0, pattern));
    canvas->drawLine(from, to, pen(lightColor(highlighted), 2.0, pattern));
}

void drawArrowWithHead(gui::Canvas* canvas, const GuiVec2& from, const GuiVec2& to, double headLength,
                       double headWidth, std::uint16_t pattern)
{
    const GuiVec2 d = to - from;
    const double length = std::sqrt(d.x * d.x + d.y * d.y);
    // The shaft ends where the head begins, so the tip lands on the target: from (0, 0) to (100,
    // 0) with a head of 15, the shaft stops at 85. With equal end points the base is the target
    // itself and the head points right.
    const GuiVec2 base = length > 0.0 ? to - GuiVec2(d.x / length, d.y / length) * headLength : to;
    drawShadowedLine(canvas, from, base, pattern, false);
    // Width comes before length here, the reverse of this function's own parameter order.
    drawArrowHead(canvas, base, headWidth, headLength, angleOf(d));
}

void drawArrow(gui::Canvas* canvas, const GuiVec2& from, const GuiVec2& to, std::uint16_t pattern)
{
    drawArrowWithHead(canvas, from, to, 15.0, 20.0, pattern);
}

void drawSmallArrow(gui::Canvas* canvas, const GuiVec2& from, const GuiVec2& to, std::uint16_t pattern)
{
    drawArrowWithHead(canvas, from, to, 12.0, 12.0, pattern);
}

// The point p is the middle of the base, not the tip. The head is laid out pointing along +x and
// the canvas is turned about p.
void drawArrowHead(gui::Canvas* canvas, const GuiVec2& p, double w, double l, double angle)
{
    if (!canvas) {
        ORU_ASSERT(canvas);
        return;
    }
    gui::GuiTransform t;
    t.translate(GuiVec2(-p.x, -p.y)).rotate(angle).translate(p);
    canvas->pushTransform(t);
    const GuiVec2 tip = p + GuiVec2(l, 0.0);
    // Floor and ceil give whole-pixel offsets that still add up to w: a width of 15 goes 7 up and
    // 8 down.
    const GuiVec2 c1 = p + GuiVec2(0.0, -std::floor(w / 2));
    const GuiVec2 c2 = p + GuiVec2(0.0, std::ceil(w / 2));
    const gui::LineStyle dark = pen(gui::ColorRGBAf(0.0f, 0.0f, 0.0f, 0.4f), 1.0, kSolidPattern);
    canvas->drawLine(c1, c2, dark);
    canvas->drawLine(c1, tip, dark);
    canvas->drawLine(c2, tip, dark);
    gui::CanvasPolygon triangle;
    // Moved one pixel inward so the translucent fill does not cover the outline.
    triangle.points = {c1 + GuiVec2(1, 1), c2 + GuiVec2(1, -1), tip + GuiVec2(-1, 0)};
    triangle.color = gui::ColorRGBAf(1.0f, 1.0f, 1.0f, 0.5f);
    canvas->drawPolygon(triangle);
    canvas->popTransform();
}

// Takes about one point per 5 pixels of arc length or radius growth, held between a floor for each
// started turn and a cap. At detail 1, a quarter turn at radius 100 is 157 pixels long and gets 32
// points; radius 50 would get 16 and is raised to 20; radius 1000 would get 315 and is cut to 200.
int arcPointCount(double a0, double a1, const ArcEllipse& e0, const ArcEllipse& e1, double detail)
{
    const double span = std::fabs(a1 - a0);
    if (!std::isfinite(span))
        return 1;
    const double turns = std::max(1.0, std::ceil(span / kTwoPi));
    const double minimum = std::ceil(turns * 20.0 * detail);
    const double maximum = std::ceil(200.0 * detail);
    const double estimate =
        std::ceil(0.2 * std::max(std::max(e1.rx - e0.rx, e1.ry - e0.ry), std::max(e1.rx, e1.ry) * span));
    const double n = estimate < minimum ? minimum : std::min(estimate, maximum);
    // A detail of 0 would give no segments, and arcPoints returns an empty list below 1.
    return std::max(1, int(n));
}

// Returns n + 1 points, moving the angle and both radii linearly from start to end, so unequal
// ellipses give a spiral. Only the centre of e0 is used.
std::vector<GuiVec2> arcPoints(const ArcEllipse& e0, const ArcEllipse& e1, double a0, double a1, double offset,
                               int n)
{
    std::vector<GuiVec2> points;
    if (n < 1)
        return points;
    points.reserve(size_t(n) + 1);
    // The first point has no predecessor, so the opposite side of the second ellipse stands in for
    // one.
    GuiVec2 previous = e0.center - GuiVec2(std::cos(a0) * e1.rx, std::sin(a0) * e1.ry);
    for (int i = 0; i <= n; ++i) {
        const double angle = a0 + (a1 - a0) * i / n;
        const double rx = e0.rx + i * (e1.rx - e0.rx) / n;
        const double ry = e0.ry + i * (e1.ry - e0.ry) / n;
        const GuiVec2 point = e0.center + GuiVec2(rx * std::cos(angle), ry * std::sin(angle));
        const double dx = previous.x - point.x, dy = previous.y - point.y;
        GuiVec2 normal;
        // Steps under a pixel in x or y take an axis-aligned normal. This also keeps the division
        // below away from coinciding points, since both differences are then at least 1.
        if (std::fabs(dx) < 1.0)
            normal = dy >= 0.0 ? GuiVec2(-1, 0) : GuiVec2(1, 0);
        else if (std::fabs(dy) < 1.0)
            normal = dx >= 0.0 ? GuiVec2(0, 1) : GuiVec2(0, -1);
        else {
            const double len = std::sqrt(dx * dx + dy * dy);
            normal = GuiVec2(-dy / len, dx / len);
        }
        const GuiVec2 moved = point + normal * offset;
        points.push_back(moved);
        previous = moved;
    }
    return points;
}

void drawArc(gui::Canvas* canvas, double a0, double a1, const ArcEllipse& e0, const ArcEllipse& e1, double detail,
             bool highlighted)
{
    if (!canvas) {
        ORU_ASSERT(canvas);
        return;
    }
    // One count serves the three strokes, so their vertices are spaced alike.
    const int n = arcPointCount(a0, a1, e0, e1, detail);
    canvas->drawPolyline(arcPoints(e0, e1, a0, a1, 1.0, n), pen(darkColor(highlighted), 1.0, kSolidPattern));
    canvas->drawPolyline(arcPoints(e0, e1, a0, a1, -1.0, n), pen(darkColor(highlighted), 1.0, kSolidPattern));
    canvas->drawPolyline(arcPoints(e0, e1, a0, a1, 0.0, n), pen(lightColor(highlighted), 2.0, kSolidPattern));
}

text::FastString knobStateName(bool hovered, bool activated)
{
    const char* name = activated ? (hovered ? "activated.hover" : "activated") : (hovered ? "normal.hover" : "normal");
    return text::FastString(name);
}

namespace {

void drawKnobSized(gui::Style* style, gui::Canvas* canvas, const text::FastString& part, const GuiVec2& c,
                   double size, bool hovered, bool activated)
{
    if (!style) {
        ORU_ASSERT_MSG(style, "Style is NULL!");
        return;
    }
    if (!canvas) {
        ORU_ASSERT_MSG(canvas, "Canvas is NULL");
        return;
    }
    const double h = size / 2;
    style->drawPart(*canvas, gui::GuiRect(GuiVec2(c.x - h, c.y - h), GuiVec2(c.x + h, c.y + h)), part,
                    knobStateName(hovered, activated), text::FastString());
}

} // namespace

void drawKnob(gui::Style* style, gui::Canvas* canvas, const text::FastString& part, const GuiVec2& center,
              bool hovered, bool activated)
{
    // These sizes must agree with the ones fixed in the named knob functions below. A part name
    // not tested here gets 28.
    const double size = part == kSmallKnobPart ? 14.0 : part == kSmallSquarePart ? 12.0 : 28.0;
    drawKnobSized(style, canvas, part, center, size, hovered, activated);
}

void drawLargeKnob(gui::Style* style, gui::Canvas* canvas, const GuiVec2& center, bool hovered, bool activated)
{
    drawKnobSized(style, canvas, kLargeKnobPart, center, 28.0, hovered, activated);
}

void drawLargeArrowKnob(gui::Style* style, gui::Canvas* canvas, const GuiVec2& center, bool hovered, bool activated)
{
    drawKnobSized(style, canvas, kLargeArrowKnobPart, center, 28.0, hovered, activated);
}

void drawCenterBlurKnob(gui::Style* style, gui::Canvas* canvas, const GuiVec2& center, bool hovered, bool activated)
{
    drawKnobSized(style, canvas, kCenterBlurKnobPart, center, 28.0, hovered, activated);
}

void drawSmallKnob(gui::Style* style, gui::Canvas* canvas, const GuiVec2& center, bool hovered, bool activated)
{
    drawKnobSized(style, canvas, kSmallKnobPart, center, 14.0, hovered, activated);
}

void drawSquareHandle(gui::Style* style, gui::Canvas* canvas, const GuiVec2& center, bool hovered, bool activated)
{
    drawKnobSized(style, canvas, kSmallSquarePart, center, 12.0, hovered, activated);
}

// 0 and 2 pi are both listed so that an angle just below a full turn snaps up to 2 pi and does not
// jump to 0.
std::vector<double> preferredAngles()
{
    return {0.0, kPi / 2, kPi, 3 * kPi / 2, kTwoPi};
}

// Snaps only if the angle lies within tolerance of an entry and the point v would move less than
// maxDistance. With angle 1.5, tolerance 0.1 and maxDistance 10, a point at radius 100 moves about
// 7.1 and snaps to 1.5708; at radius 200 it moves about 14.2 and the angle stays 1.5. A snapped
// result is the list entry itself, while an unsnapped angle comes back unchanged.
double snapAngle(double angle, const GuiVec2& v, double maxDistance, double tolerance,
                 const std::vector<double>& preferred)
{
    if (preferred.empty() || !std::isfinite(angle))
        return angle;
    const double r = std::sqrt(v.x * v.x + v.y * v.y);
    const double f = wrapAngleInto(angle, -1, 1);
    double best = kTwoPi;
    double result = angle;
    for (double q : preferred) {
        const double lo = wrapAngleInto(q - tolerance, -1, 1);
        const double hi = wrapAngleInto(q + tolerance, -1, 1);
        // Near a full turn the window splits in two: for q = 2 pi and tolerance 0.1, hi wraps
        // round to 0.1, so f must be above 6.18 or below 0.1.
        const bool wraps = lo + 2 * tolerance > kTwoPi || hi - 2 * tolerance < -kTwoPi;
        const bool inWindow = wraps ? (f > lo || f < hi) : (lo < f && f < hi);
        const GuiVec2 candidate(r * std::cos(q), r * std::sin(q));
        const GuiVec2 d = candidate - v;
        const bool near = std::sqrt(d.x * d.x + d.y * d.y) < maxDistance;
        if (inWindow && near) {
            const double q2 = wrapAngleInto(q, -1, 1);
            // The strict comparison lets the earlier entry win a tie.
            if (std::fabs(q2 - f) < best) {
                best = std::fabs(q2 - f);
                result = q;
            }
        }
    }
    return result;
}

} // namespace oru::plugin_common
