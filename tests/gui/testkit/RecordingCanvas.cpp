#include "gui/testkit/RecordingCanvas.h"

#include <cstdio>

namespace oru::gui::testkit {

namespace {
std::string num(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}
} // namespace

RecordingCanvas::RecordingCanvas(GuiVec2 size) : _size(size)
{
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
    _stack.push_back(_transform);
    _transform = _transform * t;
    ops.push_back("pushTransform " + num(t.translation().x) + "," + num(t.translation().y));
}

void RecordingCanvas::popTransform()
{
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
    if (depth > _knownClipDepth)
        ops.push_back("pushClip " + rectText(r));
    else if (depth < _knownClipDepth)
        ops.push_back("popClip " + rectText(r));
    else
        ops.push_back("setClip " + rectText(r));
    _knownClipDepth = depth;
    Canvas::setClipRect(r);
}

void RecordingCanvas::fillRect(const GuiRect& r, const ColorRGBAf& color)
{
    const ColorRGBAf c = color * _colorFactor;
    ops.push_back("fillRect " + rectText(_transform.mapRect(r)) + " " + num(c.r) + "," + num(c.g) + "," +
                  num(c.b) + "," + num(c.a));
}

std::vector<std::string> RecordingCanvas::opsStartingWith(const std::string& prefix) const
{
    std::vector<std::string> out;
    for (const std::string& op : ops)
        if (op.compare(0, prefix.size(), prefix) == 0)
            out.push_back(op);
    return out;
}

} // namespace oru::gui::testkit
