/*
 * Keeps a thumb child at the pixel position of the current value and turns mouse positions back
 * into values. Track clicks and thumb drags only compute a value and pass it to userSetValue; when
 * the stored value changes, onValueChanged moves the thumb, so the mouse code never moves it
 * directly. Resizes, range changes and new style metrics end in placeThumb too. Painting uses the
 * same positionForValue mapping, which keeps the fill and the marks in line with the thumb.
 */
#include "gui/Slider.h"

#include "gui/Canvas.h"
#include "gui/Pusher.h"
#include "gui/Style.h"
#include "gui/WidgetAnimation.h"

#include <algorithm>
#include <cmath>

namespace oru::gui {

namespace {

// Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2, where std::round would give
// -3.
double roundHalfUp(double x)
{
    return std::floor(x + 0.5);
}

GuiRect rectFrom(double x0, double y0, double x1, double y1)
{
    return GuiRect(GuiVec2(x0, y0), GuiVec2(x1, y1));
}

} // namespace

Slider::Slider(const text::FastString& partName, const text::FastString& thumbPartName,
               const text::FastString& metricsName, int flags)
    : SliderBase(true, true), _partName(partName), _metricsName(metricsName),
      _thumb(new Pusher(text::FastString(), thumbPartName, "Button", true)), _flags(flags)
{
    // The thumb reads the "Button" metrics, whose minimum size is meant for push buttons; its size
    // is the slider's to set.
    _thumb->setMinimumSize(GuiVec2(1.0, 1.0));
    addChild(_thumb);
    _connections.push_back(_thumb->OnMouseDragStart.connect([this] { thumbDragStart(); }));
    _connections.push_back(_thumb->OnMouseDragFinish.connect([this] { thumbDragFinish(); }));
    _connections.push_back(_thumb->OnRelease.connect([this] { OnRelease.emit(); }));
    _connections.push_back(
        _thumb->OnMouseDrag.connect([this](const MouseDragStep& d) { thumbDrag(d.offset); }));
    _connections.push_back(_thumb->OnPress.connect([this](const int& clicks) { thumbPress(clicks); }));
    _connections.push_back(_thumb->OnMouseEnter.connect([this] { OnMouseEnter.emit(); }));
    _connections.push_back(_thumb->OnMouseLeave.connect([this] { OnMouseLeave.emit(); }));
    // These calls can reach placeThumb through onResized and onRangeChanged, so the thumb has to
    // exist before them.
    _thumb->resize(12.0, 12.0);
    resize(142.0, 12.0);
    setRange(0.0, 100.0);
    setValue(0.0, true);
    _keyboardEnabled = false;
    if (_metricsName.empty())
        _metricsName = _partName;
}

Slider::~Slider()
{
    // Disconnecting first keeps signals sent while the thumb is deleted from reaching the lambdas;
    // the null _thumb then makes placeThumb return early.
    for (util::Connection& c : _connections)
        c.disconnect();
    _connections.clear();
    Pusher* thumb = _thumb;
    _thumb = nullptr;
    delete thumb;
}

double Slider::trackLength() const
{
    return width() - _thumbSize.x - _leftMargin - _rightMargin;
}

double Slider::positionForValue(double v) const
{
    // Width 142, thumb 12, no margins, range 0 to 100: value 25 gives 130 * 0.25 + 6 = 38.5. An
    // empty or reversed range puts every value at the left end instead of dividing by zero. v is
    // not clamped.
    const double span = _maximum > _minimum ? (v - _minimum) * trackLength() / (_maximum - _minimum) : 0.0;
    return _leftMargin + span + _thumbSize.x / 2.0;
}

void Slider::setHighlighted(const text::FastString& stateName)
{
    _highlighted = true;
    setStateName(stateName);
    update();
}

void Slider::clearHighlight()
{
    _highlighted = false;
    setStateName("normal");
    update();
}

void Slider::setFill(const text::FastString& part)
{
    setFill(part, part);
}

void Slider::setFill(const text::FastString& fillPart, const text::FastString& fillFromOriginPart,
                     const text::FastString& originMarkPart)
{
    _showFill = true;
    _fillPart = fillPart;
    _fillFromOriginPart = fillFromOriginPart;
    _originMarkPart = originMarkPart;
    update();
}

void Slider::placeThumb()
{
    if (!_thumb)
        return;
    _thumb->resize(_thumbSize);
    const double p = positionForValue(_value);
    // Converts the centre to a left edge on a whole pixel: centre 38.5 with a 12 wide thumb gives
    // floor(38.5 - 6 + 0.5) = 33.
    const double x = std::floor(p - roundHalfUp(_thumbSize.x / 2.0) + 0.5);
    const double y =
        std::floor(_topMargin + _backgroundHeight / 2.0 - _thumbSize.y / 2.0 + _thumbOffset + 0.5);
    // Starts from the transform the thumb is heading for, so only the translation is replaced,
    // even in the middle of an animation.
    GuiTransform t = _thumb->targetState().transform;
    t.setTranslation(GuiVec2(x, y));
    _thumb->setTransform(t, _animateThumb ? new SmoothFadeAnimation(0.3) : nullptr);
}

GuiVec2 Slider::sizeHint()
{
    // The height comes from the background and margins alone; a taller thumb does not enlarge the
    // slider.
    return GuiVec2(width(), _topMargin + _bottomMargin + _backgroundHeight);
}

void Slider::paint(Canvas& canvas)
{
    Style* style = this->style();
    if (!style)
        return;
    const double w = width();
    const double h = height();
    double x0 = _leftMargin;
    double x1 = w - _rightMargin;
    if (_trackSpansRange) {
        x0 = roundHalfUp(positionForValue(_minimum));
        x1 = roundHalfUp(positionForValue(_maximum));
    }
    const double top = _topMargin;
    const double bottom = h - _bottomMargin;
    style->drawPart(canvas, rectFrom(x0, top, x1, bottom), _partName, stateName(), text::FastString());
    if (!_showFill)
        return;

    const double c = _useFillOrigin ? _fillOrigin : _defaultValue;
    const double d = roundHalfUp(positionForValue(c));
    const double f = roundHalfUp(positionForValue(_value));
    if (c > _minimum || (_flags & 1)) {
        const GuiRect mark = rectFrom(d, top - 1.0, d + 1.0, bottom);
        if (!_originMarkPart.empty())
            style->drawPart(canvas, mark, _originMarkPart, stateName(), text::FastString());
        else
            canvas.fillRect(mark, CornerColors(_originMarkColor));
    }
    // The fill leaves the mark's one pixel column free. With the mark at 71, a value at 104 fills
    // 72 to 104, and a value at 39 fills 39 to 71.
    double from;
    double to;
    if (c >= _value) {
        from = f;
        to = d;
    } else {
        from = d + 1.0;
        to = f;
    }
    const text::FastString* part = &_fillFromOriginPart;
    if (!(c > _minimum)) {
        part = &_fillPart;
        // A fill from the minimum starts at the track's left end, under the thumb's half.
        if (!_trackSpansRange)
            from = x0;
    }
    style->drawPart(canvas, rectFrom(from, top, to, bottom), *part, stateName(), text::FastString());
}

void Slider::onResized()
{
    placeThumb();
}

bool Slider::mouseDown(MouseButtonEvent& e)
{
    if (!isEnabled())
        return true;
    if (isFocusable())
        setFocus();
    const double lt = trackLength();
    // Inverse of positionForValue: the thumb's centre goes to the pointer. With no track left, 0 /
    // 0 gives NaN, which roundAndClamp turns into the minimum; std::max keeps the clamp limits in
    // order when the length is negative.
    const double t = std::clamp(e.position.x - _thumbSize.x / 2.0 - _leftMargin, 0.0, std::max(lt, 0.0)) / lt;
    userSetValue(_minimum + (_maximum - _minimum) * t);
    OnClick.emit();
    return true;
}

void Slider::styleChanged()
{
    Style* s = style();
    if (!s)
        return;
    // A missing metric reads 0, the thumb size included.
    _thumbSize.x = s->metric(_metricsName, "ThumbWidth", 0.0);
    _thumbSize.y = s->metric(_metricsName, "ThumbHeight", 0.0);
    _leftMargin = s->metric(_metricsName, "LeftMargin", 0.0);
    _rightMargin = s->metric(_metricsName, "RightMargin", 0.0);
    _topMargin = s->metric(_metricsName, "TopMargin", 0.0);
    _bottomMargin = s->metric(_metricsName, "BottomMargin", 0.0);
    _backgroundHeight = s->metric(_metricsName, "BackgroundHeight", 0.0);
    _thumbOffset = s->metric(_metricsName, "ThumbOffset", 0.0);
    placeThumb();
    updateAutoSize();
}

void Slider::onValueChanged(double)
{
    // The thumb is a child that moves by itself; the slider's own picture depends on the value
    // only through the fill.
    placeThumb();
    if (_showFill)
        update();
}

void Slider::onRangeChanged(double, double)
{
    // setRange calls this before it clamps the value, so the thumb may be placed for an outside
    // value first and again from onValueChanged.
    placeThumb();
}

void Slider::thumbDragStart()
{
    _dragStartPos = _thumb->position();
    // Set before the start signal and cleared after the finish signal, so isDragging() is true for
    // listeners of both.
    _dragging = true;
    OnMouseDragStart.emit();
}

void Slider::thumbDrag(GuiVec2 offset)
{
    const double lt = trackLength();
    // _dragStartPos stays fixed during the drag, so offset counts from its start and rounding
    // cannot add up. It is the thumb's left edge, hence no half thumb width as in mouseDown.
    const double f = _dragStartPos.x + offset.x - _leftMargin;
    userSetValue(_minimum + (_maximum - _minimum) * std::clamp(f, 0.0, std::max(lt, 0.0)) / lt);
}

void Slider::thumbDragFinish()
{
    OnMouseDragFinish.emit();
    _dragging = false;
}

void Slider::thumbPress(int clicks)
{
    // The reset comes before OnPress, so its listeners already read the default value.
    if (_resetOnDoubleClick && clicks == 2)
        userSetValue(_defaultValue);
    OnPress.emit();
}

DiscreteSlider::DiscreteSlider(const text::FastString& partName, const text::FastString& thumbPartName,
                               const text::FastString& metricsName)
    : Slider(partName, thumbPartName, metricsName, 0)
{
    _trackSpansRange = true;
    _thumbSize = GuiVec2(16.0, 16.0);
    // Placed before animation is switched on, so the first placement jumps. A style applied later
    // replaces the 16 by 16 size with its metrics.
    placeThumb();
    _animateThumb = true;
}

void DiscreteSlider::paint(Canvas& canvas)
{
    Slider::paint(canvas);
    Style* style = this->style();
    if (!style)
        return;
    const double y = roundHalfUp(height() / 2.0) - 6.0;
    // The cap keeps a huge or unbounded range from hanging the paint.
    int marks = 0;
    // Marks count up from the minimum: a range of 0.5 to 3 gets them at 0.5, 1.5 and 2.5.
    for (double a = _minimum; a <= _maximum && marks < 10000; a += 1.0, ++marks) {
        const double x = roundHalfUp(positionForValue(a)) - 6.0;
        style->drawPart(canvas, rectFrom(x, y, x + 11.0, y + 11.0), "SliderHousing", stateName(),
                        text::FastString());
    }
}

} // namespace oru::gui
