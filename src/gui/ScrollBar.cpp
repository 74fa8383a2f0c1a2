/*
 * Turns a position within a range into the place and length of a thumb between two arrow buttons,
 * and back. Arrow, track and drag input goes through setValue(), which clamps the position and
 * moves the thumb; childMoved() then reads the stored value back from the thumb, lays out the
 * parts and emits OnValueChanged. A change of range, page or style passes the stored value through
 * setValue() again, because the thumb's place depends on them. setValue() itself does not emit
 * OnUserScrolled; the step, track and drag paths do so after calling it.
 */
#include "gui/ScrollBar.h"

#include "assert/Assert.h"
#include "gui/Pusher.h"
#include "gui/ScrollBarBackground.h"
#include "gui/ScrollButton.h"
#include "gui/Style.h"
#include "gui/WidgetAnimation.h"

#include <algorithm>
#include <cmath>

namespace oru::gui {

ScrollBar::ScrollBarBackground::ScrollBarBackground(const text::FastString& part)
    : Pusher(text::FastString(), part, "Button", false)
{
}

bool ScrollBar::ScrollBarBackground::mouseDown(MouseButtonEvent& e)
{
    const bool handled = Pusher::mouseDown(e);
    if (handled)
        OnButtonDown.emit(e);
    return handled;
}

ScrollBar::ScrollBar(int orientation)
    : ScrollBar(orientation, "ScrollBar", "VScrollBarButtonDown", "VScrollBarButtonUp", "VScrollBarBack",
                "VScrollBarThumb", "VScrollBarBackground", "HScrollBarButtonRight", "HScrollBarButtonLeft",
                "HScrollBarBack", "HScrollBarThumb", "HScrollBarBackground")
{
}

ScrollBar::ScrollBar(int orientation, const text::FastString& metricsName,
                     const text::FastString& vDownButton, const text::FastString& vUpButton,
                     const text::FastString& vTrack, const text::FastString& vThumb,
                     const text::FastString& vBackground, const text::FastString& hRightButton,
                     const text::FastString& hLeftButton, const text::FastString& hTrack,
                     const text::FastString& hThumb, const text::FastString& hBackground)
    : Control(false, true), _orientation(orientation), _metricsName(metricsName)
{
    const bool vertical = isVertical();
    _endButton = new ScrollButton(vertical ? vDownButton : hRightButton, 1);
    addChild(_endButton);
    _trackAfter = new ScrollBarBackground(vertical ? vTrack : hTrack);
    addChild(_trackAfter);
    _trackBefore = new ScrollBarBackground(vertical ? vTrack : hTrack);
    addChild(_trackBefore);
    _thumb = new Pusher(text::FastString(), vertical ? vThumb : hThumb, "Button", false);
    addChild(_thumb);
    _startButton = new ScrollButton(vertical ? vUpButton : hLeftButton, -1);
    addChild(_startButton);
    // The parts read the "Button" metrics, whose minimum size is meant for push buttons; their
    // sizes are the bar's to set.
    for (Widget* w : {static_cast<Widget*>(_endButton), static_cast<Widget*>(_trackAfter),
                      static_cast<Widget*>(_trackBefore), static_cast<Widget*>(_thumb),
                      static_cast<Widget*>(_startButton)})
        w->setMinimumSize(GuiVec2(1.0, 1.0));
    setStyleName(vertical ? vBackground : hBackground);
    _endButton->setAccelerationDivisor(3.0);
    _startButton->setAccelerationDivisor(3.0);

    // The amount the button reports is ignored: both arrows move by arrowStep(), and the button
    // that repeats decides the direction.
    _connections.push_back(_endButton->repeat.connect([this](const auto&) { stepForward(arrowStep()); }));
    _connections.push_back(_startButton->repeat.connect([this](const auto&) { stepBack(arrowStep()); }));
    _connections.push_back(
        _trackAfter->OnButtonDown.connect([this](const MouseButtonEvent& e) { trackPressed(e, true); }));
    _connections.push_back(_thumb->OnMouseDragStart.connect([this] { _dragStartPos = _thumb->position(); }));
    // The offset is added to the place saved when the drag began, not to the thumb's current
    // place, so clamping and rounding along the way do not add up.
    _connections.push_back(_thumb->OnMouseDrag.connect([this](const MouseDragStep& d) {
        setValue(valueAt(along(_dragStartPos + d.offset)));
        OnUserScrolled.emit(targetValue());
    }));
    _connections.push_back(
        _trackBefore->OnButtonDown.connect([this](const MouseButtonEvent& e) { trackPressed(e, false); }));
}

ScrollBar::~ScrollBar()
{
    // The handlers capture this bar, so they are cut off before the parts are deleted.
    for (util::Connection& c : _connections)
        c.disconnect();
    _connections.clear();
    // Cleared first so that the children's removal does not run the layout.
    Widget* children[] = {_startButton, _trackBefore, _thumb, _trackAfter, _endButton};
    _startButton = nullptr;
    _trackBefore = nullptr;
    _thumb = nullptr;
    _trackAfter = nullptr;
    _endButton = nullptr;
    for (Widget* w : children)
        delete w;
}

double ScrollBar::value() const
{
    return _integerMode ? std::floor(_value + 0.5) : _value;
}

double ScrollBar::effectivePage() const
{
    return _page > 0.0 ? _page : length();
}

double ScrollBar::trackLength() const
{
    return length() - 2.0 * _buttonSize;
}

double ScrollBar::thumbLength() const
{
    const double track = length() - 2.0 * _buttonSize;
    // A page of 100 in a range of 200 takes 50 of a track of 100. A page above the range is capped
    // at the track, and a tiny page still leaves a thumb of the minimum size.
    return std::max(std::min(_page / _range * track, track), _minThumbSize);
}

double ScrollBar::thumbPosition(double v) const
{
    // With length 120, buttons of 10, range 200, page 100 and a minimum thumb below 50, the thumb
    // can travel 50, so value 50 lands at 50 * 50 / 100 + 10 = 35. The 1e-10 keeps the division
    // defined when the page equals the range.
    return (length() - 2.0 * _buttonSize - thumbLength()) * v / std::max(_range - _page, 1e-10) + _buttonSize;
}

// The inverse of thumbPosition(): in the same setup 35 gives 100 * 25 / 50 = 50. Places before the
// track give 0, but the far end is not capped here; callers that store or apply the result do
// that.
double ScrollBar::valueAt(double q) const
{
    if (q - _buttonSize < 1e-10)
        return 0.0;
    return (_range - _page) * (q - _buttonSize) /
           std::max(length() - 2.0 * _buttonSize - thumbLength(), 1e-10);
}

double ScrollBar::arrowStep() const
{
    const double p = effectivePage();
    if (p <= 0.0)
        return 0.1 * _range;
    return std::min(p, 0.1 * _range);
}

double ScrollBar::targetValue() const
{
    if (!_thumb)
        return _value;
    // Reads the end of a running animation, so two animated steps of 20 from 0 end at 40 even when
    // the second starts midway.
    return valueAt(along(_thumb->targetState().transform.translation()));
}

void ScrollBar::setRange(double range)
{
    ORU_ASSERT(!std::isnan(range));
    // A NaN range is dropped rather than stored.
    if (range == _range || std::isnan(range))
        return;
    // layout() divides by the range, so it is kept at 1 or more.
    _range = std::max(range, 1.0);
    setValue(_value, false);
    // The thumb may stay where it was, yet its length and the track parts still depend on the
    // range.
    layout();
    OnValueChanged.emit(_value);
}

void ScrollBar::setPage(double page)
{
    ORU_ASSERT(!std::isnan(page));
    if (page == _page)
        return;
    _page = page;
    setValue(_value, false);
    layout();
}

void ScrollBar::setValue(double v, bool animate)
{
    ORU_ASSERT(!std::isnan(v));
    if (_integerMode)
        v = std::floor(v + 0.5);
    if (v < 0.0 || std::isnan(v))
        v = 0.0;
    else
        v = std::min(std::max(_range - _page, 0.0), v);
    ORU_ASSERT(!std::isnan(v));
    if (!_thumb)
        return;
    GuiTransform t = _thumb->targetState().transform;
    const double pos = thumbPosition(v);
    const GuiVec2 vec = isVertical() ? GuiVec2(_thumbCrossOffset, pos) : GuiVec2(pos, _thumbCrossOffset);
    ORU_ASSERT(!std::isnan(vec.x) && !std::isnan(vec.y));
    t.setTranslation(vec);
    _thumb->setTransform(t, animate ? new LinearAccelerationAnimation(0.6, *_thumb) : nullptr);
}

void ScrollBar::jumpTo(GuiVec2 point)
{
    setValue(valueAt(along(mapFromGlobal(point))), true);
}

void ScrollBar::stepForward(double amount, bool animate)
{
    setValue(targetValue() + amount, animate);
    OnUserScrolled.emit(targetValue());
}

void ScrollBar::stepBack(double amount, bool animate)
{
    setValue(targetValue() - amount, animate);
    OnUserScrolled.emit(targetValue());
}

void ScrollBar::trackPressed(const MouseButtonEvent& e, bool after)
{
    if (e.button != ButtonLeft)
        return;
    if (e.clicks == 2) {
        // The press is in the track part's coordinates.
        ScrollBarBackground* track = after ? _trackAfter : _trackBefore;
        const GuiVec2 p = track->currentState().transform.map(e.position);
        // The pressed point becomes the thumb's leading edge, not its centre, as far as the clamp
        // allows.
        setValue(valueAt(along(p)), true);
    } else {
        // Paging starts from the current value, not from the target of a running animation as the
        // arrow steps do.
        setValue(after ? _value + effectivePage() : _value - effectivePage(), false);
    }
    OnUserScrolled.emit(targetValue());
}

GuiVec2 ScrollBar::sizeHint()
{
    return isVertical() ? GuiVec2(_size, height()) : GuiVec2(width(), _size);
}

void ScrollBar::onResized()
{
    layout();
}

void ScrollBar::childMoved(Widget* child)
{
    if (!_thumb || child != _thumb)
        return;
    _value = valueAt(along(_thumb->position()));
    ORU_ASSERT(!std::isnan(_value));
    if (_integerMode)
        _value = std::floor(_value + 0.5);
    // With a page above the range valueAt() can go negative, which ends as 0 here. The upper bound
    // is only the range; layout() narrows it to range - page.
    if (_value < 0.0 || std::isnan(_value))
        _value = 0.0;
    else if (_value > _range)
        _value = _range;
    ORU_ASSERT(!std::isnan(_value));
    layout();
    OnValueChanged.emit(_value);
}

void ScrollBar::layout()
{
    if (_inLayout || !_thumb)
        return;
    _inLayout = true;
    const double a = length();
    const double c = isVertical() ? width() : height();
    const double bs = _buttonSize;
    const double r = _range;
    const double vis = std::min(_page, r);
    _value = std::clamp(_value, 0.0, std::max(r - vis, 0.0));
    const double g = a - bs;
    // The edges are the value and the value plus the page, scaled to the track and cut to whole
    // units. Length 120, buttons of 10, range 200, page 100 and value 50 give o = 35 and e = 85.
    double o = std::floor(_value * (g - bs) / r) + bs;
    const double e = std::floor((_value + vis) * (g - bs) / r) + bs;
    // A thumb held at its minimum size must not run into the end button. With range 2000, value
    // 1900 and a minimum of 20 in the same bar, o is 105 and is pulled back to 90.
    if (g < _minThumbSize + o)
        o = g - _minThumbSize;
    double v = o + _minThumbSize;
    if (e >= v)
        v = std::min(e, g);

    auto place = [this, c](Widget* w, double from, double to) {
        const GuiRect r = isVertical() ? GuiRect(GuiVec2(0.0, from), GuiVec2(c, to))
                                       : GuiRect(GuiVec2(from, 0.0), GuiVec2(to, c));
        w->setGeometry(r);
    };
    place(_startButton, 0.0, bs);
    place(_trackBefore, bs, o);
    place(_trackAfter, v, g);
    place(_endButton, g, a);
    // Only the size is set: the value is read from the thumb's place, so moving it here would feed
    // back into the value.
    _thumb->resize(isVertical() ? GuiVec2(_thumbCrossSize, v - o) : GuiVec2(v - o, _thumbCrossSize));
    _inLayout = false;
    update();
}

void ScrollBar::styleChanged()
{
    Style* s = style();
    if (!s)
        return;
    _size = std::trunc(s->metric(_metricsName, "Size", 0.0));
    _minThumbSize = std::trunc(s->metric(_metricsName, "MinThumbSize", 0.0));
    _buttonSize = std::trunc(s->metric(_metricsName, "ButtonSize", 0.0));
    _thumbCrossOffset = std::trunc(s->metric(_metricsName, "thumbPosX", 0.0));
    _thumbCrossSize = std::trunc(s->metric(_metricsName, "thumbWidth", 0.0));
    resize(_size, _size);
    // The button size and the cross offset enter the thumb's place, so it is set again once both
    // are read.
    setValue(_value, false);
}

} // namespace oru::gui
