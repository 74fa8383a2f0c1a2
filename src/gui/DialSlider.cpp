/*
 * Draws a slider as a round dial whose ring or image fills from 12 o'clock in proportion to the
 * distance from the default value. Horizontal dragging changes the value, always reckoned from the
 * value at the drag's start. The sizes, images and colours come from the style's metrics when a
 * metrics name is set, and painting, hit testing and the size hint share the same two radii
 * figures. Value and range changes only request a repaint, as the fraction is computed anew in
 * each paint.
 */
#include "gui/DialSlider.h"

#include "assert/Assert.h"
#include "gui/Canvas.h"
#include "gui/Style.h"
#include "imaging/Image.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace oru::gui {

namespace {

constexpr double Pi = std::numbers::pi;

// These names are local to the dial. In gui/Cursor.h the ids 6 and 13 are CursorLinkHand and
// CursorLineVertical, while CursorHand there is 4.
enum CursorId : std::uint32_t
{
    CursorArrow = 0,
    CursorHand = 6,
    CursorSizeWE = 13,
};

// A quarter of the image's outline: from the middle of one edge through a corner to the middle of
// the next edge.
struct Quarter
{
    GuiVec2 start, corner, end;
};

GuiVec2 lerp(GuiVec2 a, GuiVec2 b, double t) { return GuiVec2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t); }

} // namespace

DialSlider::DialSlider(bool focusOnClick, const text::FastString& partName, const text::FastString& metricsName)
    : SliderBase(focusOnClick, true), _partName(partName), _metricsName(metricsName), _focusOnClick(focusOnClick)
{
}

DialSlider::~DialSlider() = default;

void DialSlider::setMetricsName(const text::FastString& name)
{
    _metricsName = name;
    // Reading the style replaces the images and colours, so values given through setImages or
    // setColors must be set after this, and again after a style change.
    readStyle();
}

void DialSlider::setText(const text::FastString& text)
{
    _text = text;
    update();
}

void DialSlider::setImages(const text::FastString& positive, const text::FastString& negative)
{
    _positiveImage = positive;
    _negativeImage = negative;
    update();
}

void DialSlider::setColors(const ColorRGBAf& positive, const ColorRGBAf& negative)
{
    _positiveColor = positive;
    _negativeColor = negative;
    update();
}

// Each side of the default is scaled by its own length, giving -1..1 for values within the range.
// With range 0..10 and default 2, value 6 gives 0.5 and value 1 gives -0.5. The second half of
// each condition prevents a division by zero when the default lies at that end.
double DialSlider::ringFraction() const
{
    const double v = _value;
    const double o = _defaultValue;
    if (v > o && o < _maximum)
        return (v - o) / (_maximum - o);
    if (v < o && o > _minimum)
        return (v - o) / (o - _minimum);
    return 0.0;
}

void DialSlider::updateCursor(GuiVec2 p)
{
    if (_dragging)
        setCursor(CursorSizeWE);
    else
        setCursor(hitTest(p) ? CursorHand : CursorArrow);
}

GuiVec2 DialSlider::sizeHint()
{
    // The outer diameter plus 4 units: radius 10 and width 3 give 30.
    const double side = std::ceil(2 * _innerRadius + 2 * _circleWidth + 4);
    return GuiVec2(side, side);
}

bool DialSlider::hitTest(GuiVec2 p) const
{
    const double dx = p.x - width() / 2;
    const double dy = p.y - height() / 2;
    // The whole disc counts, not just the ring.
    return std::sqrt(dx * dx + dy * dy) <= _innerRadius + _circleWidth;
}

void DialSlider::paint(Canvas& canvas)
{
    const double w = width();
    const double h = height();
    // Drawn the right way round even inside a mirrored parent.
    const GuiTransform& global = globalTransform();
    // The flip is made about the dial's centre: move the centre to the origin, mirror, move back.
    // The pushed transform must be popped at the end, so nothing in between may return early.
    GuiTransform unmirror = GuiTransform::makeTranslation(GuiVec2(-w / 2, -h / 2));
    unmirror.preScale(GuiVec2(global(0, 0) < 0 ? -1.0 : 1.0, global(1, 1) < 0 ? -1.0 : 1.0));
    unmirror.translate(GuiVec2(w / 2, h / 2));
    canvas.pushTransform(unmirror);

    Style* s = style();
    if (!_partName.empty() && s)
        s->drawPart(canvas, GuiRect(0, 0, w, h), _partName, stateName(), _text);
    const double d = ringFraction();
    // The image form needs both images, whichever sign is shown. At fraction 0 the other branch
    // runs and its ring draws nothing, but the outlines still appear when there is no style part.
    if (!_positiveImage.empty() && !_negativeImage.empty() && d != 0.0) {
        paintImageSector(canvas, d);
    } else {
        paintRing(canvas, d);
        if (_partName.empty()) {
            const LineStyle grey(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f), 1.0);
            canvas.drawCircle(GuiVec2(w / 2, h / 2), _innerRadius + _circleWidth, grey);
            canvas.drawCircle(GuiVec2(w / 2, h / 2), _innerRadius, grey);
        }
    }
    canvas.popTransform();
}

void DialSlider::paintRing(Canvas& canvas, double d)
{
    const ColorRGBAf color = _value > _defaultValue ? _positiveColor : _negativeColor;
    const double r = _innerRadius + _circleWidth / 2;
    // Twice the arc's length, which gives about two points per unit: r = 10 and d = 0.25 make
    // 31.4, so 32 points. Arcs of half a unit or less are left out.
    const double length = r * 4 * Pi * std::fabs(d);
    if (length <= 1)
        return;
    const GuiVec2 c(width() / 2, height() / 2);
    const LineStyle pen(color, _circleWidth);
    // Close to a full turn a real circle is drawn, so that no gap remains at the top.
    if (std::fabs(d) > 0.99) {
        canvas.drawCircle(c, r, pen);
        return;
    }
    const int t = std::clamp(int(std::ceil(length)), 4, 80);
    CanvasPoints points(static_cast<size_t>(t));
    for (int k = 0; k < t; ++k) {
        // From 12 o'clock; y grows downwards, so positive fractions run clockwise.
        const double angle = 3 * Pi / 2 + k * d * 2 * Pi / t;
        points[size_t(k)] = GuiVec2(c.x + r * std::cos(angle), c.y + r * std::sin(angle));
    }
    canvas.drawPolyline(points, pen);
}

void DialSlider::paintImageSector(Canvas& canvas, double d)
{
    Style* s = style();
    if (!s)
        return;
    const util::SharedPtr<imaging::Image> image = s->icon(d > 0 ? _positiveImage : _negativeImage);
    if (!image)
        return;
    const math::Vec2i size = image->size();
    const double iw = size.x, ih = size.y;
    // Rounded to a whole unit, so centring an image of odd size does not put it on a half unit.
    const double x0 = std::floor(width() / 2 - iw / 2 + 0.5);
    const double y0 = std::floor(height() / 2 - ih / 2 + 0.5);
    const double x1 = x0 + iw, y1 = y0 + ih;
    const GuiVec2 c(x0 + iw / 2, y0 + ih / 2);
    const GuiVec2 top(c.x, y0), right(x1, c.y), bottom(c.x, y1), left(x0, c.y);
    // In sweep order from 12 o'clock: clockwise for positive fractions, the other way for negative.
    const Quarter clockwise[4] = {{top, GuiVec2(x1, y0), right},
                                  {right, GuiVec2(x1, y1), bottom},
                                  {bottom, GuiVec2(x0, y1), left},
                                  {left, GuiVec2(x0, y0), top}};
    const Quarter counter[4] = {{top, GuiVec2(x0, y0), left},
                                {left, GuiVec2(x0, y1), bottom},
                                {bottom, GuiVec2(x1, y1), right},
                                {right, GuiVec2(x1, y0), top}};
    const Quarter* quarters = d > 0 ? clockwise : counter;
    const double ad = std::fabs(d);
    // Each quarter is a polygon from the centre. At d = 0.375 the first quarter is drawn whole and
    // the second is cut at 45 degrees, exactly at its corner.
    for (int k = 0; k < 4 && k <= 4 * ad; ++k) {
        const Quarter& q = quarters[k];
        CanvasPoints points;
        if (k + 1 < 4 * ad) {
            points = {c, q.start, q.corner, q.end};
        } else {
            const double a = (ad - k / 4.0) * 2 * Pi;
            // The sweep ended exactly on a quarter's boundary: at d = 0.25 the second pass has
            // angle 0 and nothing to draw.
            if (a <= 0.0)
                break;
            // Up to 45 degrees the cutting ray meets the edge before the corner, at tan(a) of the
            // way. Beyond it, the ray meets the next edge: 60 degrees lies about 0.42 of the way
            // from corner to end.
            if (a <= Pi / 4)
                points = {c, q.start, lerp(q.start, q.corner, std::tan(a))};
            else
                points = {c, q.start, q.corner, lerp(q.corner, q.end, 1.0 - 1.0 / std::tan(a))};
        }
        // Every pixel lands where a plain draw of the centred image would put it.
        GuiVec2 m = points[0];
        for (const GuiVec2& p : points)
            m = GuiVec2(std::min(m.x, p.x), std::min(m.y, p.y));
        // The offset is taken from the polygon's smallest x and y, not from the widget. The first
        // clockwise quarter starts at the image's centre line, so its offset is (-iw / 2, 0).
        const GuiTransform imageTransform(iw, 0, 0, ih, GuiVec2(x0 - m.x, y0 - m.y));
        canvas.drawPolygon(points, image, imageTransform, true, CanvasColors(), false);
    }
}

void DialSlider::onResized() { update(); }

bool DialSlider::mouseMove(MouseEvent& e)
{
    updateCursor(e.position);
    return true;
}

bool DialSlider::mouseDown(MouseButtonEvent& e)
{
    // A disabled dial still consumes the press, but changes nothing.
    if (!isEnabled())
        return true;
    setCursor(CursorSizeWE);
    setStateName("pressed");
    update();
    if (_focusOnClick)
        setFocus();
    // The reset comes before the signals, so their slots run after it.
    if (_resetOnDoubleClick && e.clicks > 1 && e.button == ButtonLeft)
        userSetValue(_defaultValue);
    OnClick.emit();
    OnPress.emit();
    return true;
}

bool DialSlider::mouseUp(MouseButtonEvent&)
{
    setStateName("normal");
    update();
    OnRelease.emit();
    return true;
}

bool DialSlider::dragStart(MouseEvent& e)
{
    // dragMove adds the total distance to this value instead of summing steps, so rounding does
    // not build up and moving the pointer back restores the value.
    _dragStartValue = _value;
    _dragging = true;
    updateCursor(e.position);
    OnMouseDragStart.emit();
    return true;
}

bool DialSlider::dragMove(MouseEvent& e)
{
    // Measured on screen, so that a mirrored dial turns the other way.
    const GuiTransform& global = globalTransform();
    // With a _dragRange of 200, 50 units to the right give a = 0.25, which adds 2.5 on a range of
    // 0..10.
    double a = (global.map(e.position).x - global.map(e.secondPosition).x) / _dragRange;
    if (_nonlinearDrag)
        a = (a < 0 ? -1.0 : 1.0) * std::pow(std::fabs(a), 1.5);
    const double s = global.linearPart().m00 < 0 ? -1.0 : 1.0;
    userSetValue((_maximum - _minimum) * s * a + _dragStartValue);
    return true;
}

bool DialSlider::dragEnd(MouseEvent& e)
{
    // Cleared before updateCursor, which would otherwise keep the dragging cursor.
    _dragging = false;
    updateCursor(e.position);
    OnMouseDragFinish.emit();
    return true;
}

void DialSlider::styleChanged() { readStyle(); }

void DialSlider::readStyle()
{
    Style* s = style();
    if (!s || _metricsName.empty())
        return;
    // The current radius is passed as the fallback.
    _innerRadius = s->metric(_metricsName, "InnerRadius", _innerRadius);
    {
        const double _circleInnerRadius = _innerRadius;
        ORU_ASSERT(_circleInnerRadius > 0.);
    }
    _circleWidth = s->metric(_metricsName, "CircleWidth", _circleWidth);
    ORU_ASSERT(_circleWidth > 0.);
    _positiveImage = s->string(_metricsName, "CircleImageGreen");
    _negativeImage = s->string(_metricsName, "CircleImageRed");
    _positiveColor = s->color(s->string(_metricsName, "CircleColorGreen"));
    _negativeColor = s->color(s->string(_metricsName, "CircleColorRed"));
    // The size hint depends on the radius and width just read, so the size is updated after them.
    updateAutoSize();
    update();
}

void DialSlider::onValueChanged(double) { update(); }

void DialSlider::onRangeChanged(double, double) { update(); }

} // namespace oru::gui
