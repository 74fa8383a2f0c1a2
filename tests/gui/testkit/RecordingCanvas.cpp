/*
 * Turns canvas calls into text lines in ops and, for primitives made of points, into geometry in
 * shapes, without drawing anything. The transform kept here maps points and target rectangles to
 * device coordinates at the moment of the call, so later pushes and pops don't alter what is
 * already recorded. Fill, line and tile colours are multiplied by the colour factor inherited from
 * the base. Clip changes are told apart by comparing the base's clip stack depth with the depth at
 * the previous change.
 */
#include "gui/testkit/RecordingCanvas.h"

#include <cstdio>

namespace oru::gui::testkit {

namespace {
std::string num(double v)
{
    char buf[64];
    // %g keeps six significant digits and drops trailing zeros, so 10.0 reads "10" and 1234567
    // reads "1.23457e+06"; expected lines in tests have to use this form.
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}
} // namespace

RecordingCanvas::RecordingCanvas(GuiVec2 size) : _size(size)
{
    // The conversion cuts fractions off, so a width of 100.7 clips at 100. The field is set
    // directly, which keeps the starting clip out of ops.
    _clipRect = Recti(math::Vec2i(0, 0), math::Vec2i(int(size.x), int(size.y)));
}

std::string RecordingCanvas::rectText(const GuiRect& r)
{
    return num(r.mins.x) + "," + num(r.mins.y) + "," + num(r.maxs.x) + "," + num(r.maxs.y);
}

std::string RecordingCanvas::rectText(const Recti& r)
{
    return std::to_string(r.mins.x) + "," + std::to_string(r.mins.y) + "," + std::to_string(r.maxs.x) + "," +
           std::to_string(r.maxs.y);
}

void RecordingCanvas::pushTransform(const GuiTransform& t)
{
    // The old transform is saved whole, so the pop restores it exactly instead of undoing t by an
    // inverse with rounding.
    _stack.push_back(_transform);
    _transform = _transform * t;
    // Only the translation goes into the line; a scale in t shows up later, in the mapped
    // coordinates of the drawing calls.
    ops.push_back("pushTransform " + num(t.translation().x) + "," + num(t.translation().y));
}

void RecordingCanvas::popTransform()
{
    // A surplus pop leaves the transform alone and becomes a line that a test can look for;
    // calling back() on an empty vector would be undefined.
    if (_stack.empty()) {
        ops.push_back("popTransform UNDERFLOW");
        return;
    }
    _transform = _stack.back();
    _stack.pop_back();
    ops.push_back("popTransform");
}

void RecordingCanvas::clear(const ColorRGBAf& c)
{
    ops.push_back("clear " + num(c.r) + "," + num(c.g) + "," + num(c.b) + "," + num(c.a));
}

void RecordingCanvas::setClipRect(const Recti& r)
{
    // The base pushes or pops its stack before it applies the new rectangle.
    const size_t depth = _clipStack.size();
    // With a known depth of 1, a base depth of 2 reads as a push, 0 as a pop and 1 as a plain
    // change of the rectangle.
    if (depth > _knownClipDepth)
        ops.push_back("pushClip " + rectText(r));
    else if (depth < _knownClipDepth)
        ops.push_back("popClip " + rectText(r));
    else
        ops.push_back("setClip " + rectText(r));
    // Has to come after the comparison, or each change would read as setClip.
    _knownClipDepth = depth;
    Canvas::setClipRect(r);
}

std::string RecordingCanvas::colorText(const ColorRGBAf& c)
{
    return num(c.r) + "," + num(c.g) + "," + num(c.b) + "," + num(c.a);
}

std::string RecordingCanvas::pointsText(const CanvasPoints& points) const
{
    std::string out;
    for (const GuiVec2& p : points) {
        const GuiVec2 m = _transform.map(p);
        // Testing the text works as a "not the first point" check because a point adds at least
        // three characters, as in "0,0".
        if (!out.empty())
            out += " ";
        out += num(m.x) + "," + num(m.y);
    }
    return out;
}

void RecordingCanvas::fillRect(const GuiRect& r, const CornerColors& colors)
{
    std::string text = "fillRect " + rectText(_transform.mapRect(r));
    if (colors.uniform())
        text += " " + colorText(colors.topLeft * _colorFactor);
    else
        for (const ColorRGBAf& c : {colors.topLeft, colors.topRight, colors.bottomLeft, colors.bottomRight})
            text += " " + colorText(c * _colorFactor);
    ops.push_back(text);
}

namespace {
CanvasPoints mapped(const GuiTransform& t, const CanvasPoints& points)
{
    CanvasPoints out;
    out.reserve(points.size());
    for (const GuiVec2& p : points)
        out.push_back(t.map(p));
    return out;
}
} // namespace

void RecordingCanvas::drawTriangles(const std::vector<int>& indices, const CanvasPoints& points,
                                    const ColorRGBAf& color)
{
    // Three indices make a triangle, so 6 indices are recorded as 2. They are stored unchanged,
    // since mapped() keeps the number and order of the points they refer to.
    ops.push_back("drawTriangles " + std::to_string(indices.size() / 3) + " " + colorText(color * _colorFactor));
    shapes.push_back({"triangles", mapped(_transform, points), {color * _colorFactor}, indices, nullptr, {}});
}

void RecordingCanvas::drawTile(const util::SharedPtr<imaging::ImageTile>&, const GuiRect& source,
                               const GuiRect& target, const CornerColors& colors, int filter)
{
    // Only the target goes through the transform; the source rectangle is recorded as given. The
    // four corner colours are written even when they are equal, unlike in fillRect.
    std::string text = "drawTile " + rectText(source) + " -> " + rectText(_transform.mapRect(target));
    for (const ColorRGBAf& c : {colors.topLeft, colors.topRight, colors.bottomLeft, colors.bottomRight})
        text += " " + colorText(c * _colorFactor);
    ops.push_back(text + " filter " + std::to_string(filter));
}

void RecordingCanvas::drawPolygonOutline(const CanvasPoints& points, const LineStyle& style)
{
    ops.push_back("drawPolygonOutline " + std::to_string(points.size()) + " " +
                  colorText(style.color * _colorFactor) + " width " + num(style.width));
    shapes.push_back({"outline", mapped(_transform, points), {style.color * _colorFactor}, {}, nullptr, {}});
}

void RecordingCanvas::drawLine(const GuiVec2& from, const GuiVec2& to, const LineStyle& style)
{
    ops.push_back("drawLine " + pointsText({from, to}) + " " + colorText(style.color * _colorFactor) + " width " +
                  num(style.width));
    shapes.push_back({"line", mapped(_transform, {from, to}), {style.color * _colorFactor}, {}, nullptr, {}});
}

void RecordingCanvas::drawTexturedPolygon(const CanvasPoints& points, const util::SharedPtr<imaging::Image>& image,
                                          const GuiTransform& imageTransform, bool,
                                          const CanvasColors& pointColors)
{
    ops.push_back("drawTexturedPolygon " + std::to_string(points.size()) + (image ? " image" : ""));
    CanvasColors colors = pointColors;
    // Without point colours the colour factor itself is stored, so the shape still has one colour
    // to check.
    if (colors.empty())
        colors.push_back(_colorFactor);
    shapes.push_back({"texturedPolygon", mapped(_transform, points), colors, {}, image, imageTransform});
}

void RecordingCanvas::doFillConvexPolygon(const CanvasPoints& points, const ColorRGBAf& color)
{
    ops.push_back("fillConvexPolygon " + std::to_string(points.size()) + " " + colorText(color * _colorFactor));
    shapes.push_back({"convexPolygon", mapped(_transform, points), {color * _colorFactor}, {}, nullptr, {}});
}

// A line shorter than the prefix compares unequal and is left out; an empty prefix returns the
// lines in full.
std::vector<std::string> RecordingCanvas::opsStartingWith(const std::string& prefix) const
{
    std::vector<std::string> out;
    for (const std::string& op : ops)
        if (op.compare(0, prefix.size(), prefix) == 0)
            out.push_back(op);
    return out;
}

} // namespace oru::gui::testkit
