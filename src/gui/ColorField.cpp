/*
 * Converts colours between RGB and HSV and lets the user pick one on a painted surface. The field
 * holds its colour as HSV, so the hue survives while value or saturation is zero, which RGB could
 * not express. Mouse input goes through pick and arrow keys change _hsv directly; both end in
 * changed(), which repaints and emits. setHsv only repaints, so a listener can write a colour back
 * without starting a loop.
 */
#include "gui/ColorField.h"

#include "gui/Canvas.h"

#include <algorithm>
#include <cmath>

namespace oru::gui {

namespace {

constexpr double kFieldInset = 1.0;
const ColorRGBAf kFieldBorder(0.34f, 0.34f, 0.34f, 1.0f);

} // namespace

// Components are clamped to 0..1 first. The largest one selects a 120 degree span of hue and the
// other two give the offset in it. (1, 0.5, 0) has d = 1 and gives hue 30, saturation 1, value 1.
// Greys get hue 0, and black gets saturation 0 instead of a division by zero.
Hsv rgbToHsv(const ColorRGBAf& c)
{
    const double r = std::clamp(double(c.r), 0.0, 1.0), g = std::clamp(double(c.g), 0.0, 1.0),
                 b = std::clamp(double(c.b), 0.0, 1.0);
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    Hsv out;
    out.v = mx;
    out.s = mx > 0.0 ? d / mx : 0.0;
    if (d <= 0.0)
        out.h = 0.0;
    else if (mx == r)
        out.h = 60.0 * std::fmod((g - b) / d + 6.0, 6.0);
    else if (mx == g)
        out.h = 60.0 * ((b - r) / d + 2.0);
    else
        out.h = 60.0 * ((r - g) / d + 4.0);
    return out;
}

ColorRGBAf hsvToRgb(const Hsv& in)
{
    // Wraps any finite hue into one turn, negative ones included: -30 becomes 330, and 360 becomes
    // 0.
    const double h = std::fmod(std::fmod(in.h, 360.0) + 360.0, 360.0) / 60.0;
    const double s = std::clamp(in.s, 0.0, 1.0), v = std::clamp(in.v, 0.0, 1.0);
    // The limit keeps the sector valid should the division round up to 6.
    const int sector = std::min(int(h), 5);
    const double f = h - sector;
    // p is the lowest component, q falls and t rises across the sector. Hue 30 at full saturation
    // and value has f = 0.5 and t = 0.5, giving (1, 0.5, 0).
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    double r = v, g = t, b = p;
    switch (sector) {
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    case 5: r = v; g = p; b = q; break;
    default: break;
    }
    return ColorRGBAf(float(r), float(g), float(b), 1.0f);
}

ColorField::ColorField(int kind) : Widget(true, true), _kind(kind) {}

void ColorField::setHsv(const Hsv& hsv)
{
    _hsv = hsv;
    update();
}

void ColorField::paint(Canvas& canvas)
{
    const double w = width(), h = height();
    const GuiRect inner(kFieldInset, kFieldInset, std::max(0.0, w - 2 * kFieldInset), std::max(0.0, h - 2 * kFieldInset));
    if (_kind == HueSaturation) {
        // Small cells, each blended from its corners where the canvas can: the software canvas
        // fills a cell with one colour, so the cells stay small enough to read as a smooth field.
        const double v = _hsv.v;
        // The count is rounded down and the cells stretched to fill the rest: an inner width of
        // 198 gives 49 columns of about 4.04.
        const int columns = std::max(1, int(inner.width() / 4.0)), rows = std::max(1, int(inner.height() / 4.0));
        const double cw = inner.width() / columns, ch = inner.height() / rows;
        for (int j = 0; j < rows; ++j) {
            const double s0 = 1.0 - double(j) / rows, s1 = 1.0 - double(j + 1) / rows;
            for (int i = 0; i < columns; ++i) {
                const double h0 = 360.0 * i / columns, h1 = 360.0 * (i + 1) / columns;
                // The extra half unit overlaps the next cell, so that no seam shows at fractional
                // edges.
                const GuiRect r(inner.mins.x + i * cw, inner.mins.y + j * ch, cw + 0.5, ch + 0.5);
                canvas.fillRect(r, CornerColors(hsvToRgb({h0, s0, v}), hsvToRgb({h1, s0, v}), hsvToRgb({h0, s1, v}),
                                                hsvToRgb({h1, s1, v})));
            }
        }
        const GuiVec2 at(inner.mins.x + _hsv.h / 360.0 * inner.width(), inner.mins.y + (1.0 - _hsv.s) * inner.height());
        // Dark on a bright field and light on a dark one, so the ring stays visible at each value.
        const ColorRGBAf ring = v > 0.55 ? ColorRGBAf(0.1f, 0.1f, 0.1f, 1.0f) : ColorRGBAf(0.95f, 0.95f, 0.95f, 1.0f);
        canvas.drawCircle(at, 5.0, LineStyle(ring, 1.5));
    } else {
        const int rows = std::max(1, int(inner.height() / 2.0));
        const double ch = inner.height() / rows;
        for (int j = 0; j < rows; ++j) {
            const ColorRGBAf top = hsvToRgb({_hsv.h, _hsv.s, 1.0 - double(j) / rows});
            const ColorRGBAf bottom = hsvToRgb({_hsv.h, _hsv.s, 1.0 - double(j + 1) / rows});
            canvas.fillRect(GuiRect(inner.mins.x, inner.mins.y + j * ch, inner.width(), ch + 0.5),
                            CornerColors(top, top, bottom, bottom));
        }
        const double y = inner.mins.y + (1.0 - _hsv.v) * inner.height();
        const ColorRGBAf mark = _hsv.v > 0.55 ? ColorRGBAf(0.1f, 0.1f, 0.1f, 1.0f) : ColorRGBAf(0.95f, 0.95f, 0.95f, 1.0f);
        canvas.drawRect(GuiRect(inner.mins.x + 1, y - 2, inner.width() - 2, 4), LineStyle(mark, 1.5));
    }
    canvas.drawRect(GuiRect(0.5, 0.5, std::max(0.0, w - 1), std::max(0.0, h - 1)),
                    LineStyle(hasFocus() ? ColorRGBAf(0.85f, 0.64f, 0.26f, 1.0f) : kFieldBorder, 1.0));
}

void ColorField::pick(GuiVec2 p)
{
    // At least 1, so a tiny widget causes no division by zero. The clamping below lets a drag
    // beyond the edge hold the end value.
    const double w = std::max(1.0, width() - 2 * kFieldInset), h = std::max(1.0, height() - 2 * kFieldInset);
    const double x = std::clamp((p.x - kFieldInset) / w, 0.0, 1.0), y = std::clamp((p.y - kFieldInset) / h, 0.0, 1.0);
    if (_kind == HueSaturation) {
        _hsv.h = x * 360.0;
        _hsv.s = 1.0 - y;
    } else {
        _hsv.v = 1.0 - y;
    }
    changed();
}

void ColorField::changed()
{
    update();
    OnUserChanged.emit(_hsv);
}

bool ColorField::mouseDown(MouseButtonEvent& e)
{
    if (e.button != ButtonLeft)
        return false;
    setFocus();
    _tracking = true;
    pick(e.position);
    return true;
}

bool ColorField::mouseMove(MouseEvent& e)
{
    // Moves count only between a left press and its release; otherwise they are left for others.
    if (!_tracking)
        return false;
    pick(e.position);
    return true;
}

bool ColorField::mouseUp(MouseButtonEvent& e)
{
    if (e.button != ButtonLeft || !_tracking)
        return false;
    _tracking = false;
    return true;
}

bool ColorField::keyDown(KeyEvent& e)
{
    // Left, up, right, down.
    const double step = (e.modifiers & 0x20) ? 10.0 : 1.0;
    switch (e.key) {
    case 37:
        // The value bar has no horizontal axis, so it reports left and right as unhandled.
        if (_kind != HueSaturation)
            return false;
        _hsv.h = std::max(0.0, _hsv.h - step);
        break;
    case 39:
        if (_kind != HueSaturation)
            return false;
        _hsv.h = std::min(360.0, _hsv.h + step);
        break;
    case 38:
        if (_kind == HueSaturation)
            _hsv.s = std::min(1.0, _hsv.s + step / 100.0);
        else
            _hsv.v = std::min(1.0, _hsv.v + step / 100.0);
        break;
    case 40:
        if (_kind == HueSaturation)
            _hsv.s = std::max(0.0, _hsv.s - step / 100.0);
        else
            _hsv.v = std::max(0.0, _hsv.v - step / 100.0);
        break;
    default:
        return false;
    }
    // Reached for each accepted key, even when the limit kept the colour unchanged.
    changed();
    return true;
}

} // namespace oru::gui
