#pragma once
// What a state of a style part draws through: an ordered list of drawers, each one layer. Drawers
// are built while the style loads and never change afterwards, so states may share them.

#include "gui/GuiGeometry.h"
#include "gui/StyleException.h"
#include "text/FastString.h"

#include <map>

namespace oru::gui {

class Canvas;

struct DrawParams
{
    ColorRGBAf tint{1.0f, 1.0f, 1.0f, 1.0f};
    GuiRect rect;
    text::FastString text;
};

class Drawer
{
public:
    Drawer() = default;
    Drawer(const Drawer&) = delete;
    Drawer& operator=(const Drawer&) = delete;
    virtual ~Drawer();

    virtual void draw(Canvas& canvas, const DrawParams& params) const = 0;
    // The available size unless the drawer knows better.
    virtual GuiVec2 sizeHint(const GuiVec2& available, const text::FastString& text) const;
};

// Resources made for several densities, keyed by the scale they were made for.
template <class T> using ResourceMap = std::map<double, T>;

template <class T> struct ScaleChoice
{
    const T* resource;
    // True when the resource was made for this very scale: it is drawn pixel for pixel.
    bool exact;
};

// The resource of exactly this scale, else the one of scale 1; throws StyleException otherwise.
template <class T> ScaleChoice<T> selectForScale(const ResourceMap<T>& map, double scale)
{
    auto it = map.find(scale);
    if (it != map.end())
        return {&it->second, true};
    it = map.find(1.0);
    if (it != map.end())
        return {&it->second, false};
    throw StyleException("Resource not found in map");
}

// While alive, the canvas draws in device pixels: the current transform's scale is undone, so an
// exact resource lands pixel for pixel. Inactive when constructed with active = false.
class DevicePixelFrame
{
public:
    DevicePixelFrame(Canvas& canvas, bool active);
    ~DevicePixelFrame();
    DevicePixelFrame(const DevicePixelFrame&) = delete;
    DevicePixelFrame& operator=(const DevicePixelFrame&) = delete;

    bool active() const { return _active; }
    // The canvas scale undone by the frame: (sx, sy), or (1, 1) when inactive.
    GuiVec2 scale() const { return _scale; }
    // A point of the canvas's coordinates in the frame's.
    GuiVec2 map(const GuiVec2& p) const { return GuiVec2(p.x * _scale.x, p.y * _scale.y); }

private:
    Canvas& _canvas;
    bool _active;
    GuiVec2 _scale{1.0, 1.0};
};

// While alive and active, resources lacking a double-density variant draw pink (debug switch).
class RetinaErrorHighlight
{
public:
    RetinaErrorHighlight(Canvas& canvas, bool missingDoubleDensity);
    ~RetinaErrorHighlight();
    RetinaErrorHighlight(const RetinaErrorHighlight&) = delete;
    RetinaErrorHighlight& operator=(const RetinaErrorHighlight&) = delete;

private:
    Canvas& _canvas;
    bool _active;
};

} // namespace oru::gui
