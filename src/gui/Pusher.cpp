/*
 * Turns mouse, focus and style events into a state name, a look and signals. The handlers set the
 * pressed and hovered flags, then call updateState, which builds the state name from them and
 * repaints only if it changed; paint passes that name to the style. styleChanged caches margins
 * and font, which sizeHint and iconAndCaptionRects use for layout. Handlers update the flags
 * before they emit the matching signal, so listeners see the new state.
 */
#include "gui/Pusher.h"

#include "assert/Assert.h"
#include "gui/Canvas.h"
#include "gui/Font.h"
#include "gui/Style.h"

#include <algorithm>

namespace oru::gui {

namespace {

GuiRect rectAt(double x, double y, double w, double h)
{
    return GuiRect(GuiVec2(x, y), GuiVec2(x + w, y + h));
}

// Takes a point in the widget's own coordinates. The far edges are excluded: with a width of 100,
// x = 0 is inside and x = 100 is not.
bool inside(const Widget& w, GuiVec2 p)
{
    return p.x >= 0.0 && p.x < w.width() && p.y >= 0.0 && p.y < w.height();
}

} // namespace

Pusher::Pusher(const text::FastString& caption, const text::FastString& partName,
               const text::FastString& metricsName, bool acceptsFocus)
    : CaptionControl(acceptsFocus, true), _metricsName(metricsName)
{
    setStyleName(partName);
    setAutoSize(false);
    setCaption(caption);
    // Last, because the hint is measured from the caption.
    resizeToSizeHint();
}

Pusher::~Pusher() = default;

// Placement and spacing only matter once a caption part is set; without one the icon is centred.
// With a caption part, placement has to be one of the ImagePlacement values, as the default 0 ends
// in the assertion branch of iconAndCaptionRects.
void Pusher::setImage(const text::FastString& imageName, std::int32_t placement, std::int32_t spacing)
{
    _imageName = imageName;
    _imagePlacement = placement;
    _imageSpacing = spacing;
    updateAutoSize();
}

void Pusher::setCaptionPart(const text::FastString& part)
{
    _captionPart = part;
    update();
}

void Pusher::setMetricsName(const text::FastString& name)
{
    _metricsName = name;
    styleChanged();
}

// An empty name returns to the state computed from the flags.
void Pusher::setStateOverride(const text::FastString& state)
{
    _stateOverride = state;
    updateState();
}

// Works in the pusher's coordinates from its current size. The icon is anchored to the margin on
// its side and the caption follows it, both centred on the other axis. For ImageLeft with height
// 40, left margin 4, a 16 by 16 icon and spacing 6, the icon lands at (4, 12) and the caption
// starts at x = 26.
void Pusher::iconAndCaptionRects(GuiRect& icon, GuiRect& caption)
{
    GuiRect t(GuiVec2(0, 0), GuiVec2(0, 0));
    if (_font)
        t = _font->boundingBox(_caption);
    const double tw = t.width();
    const double th = t.height();
    math::Vec2i isz(0, 0);
    if (Style* s = style())
        isz = s->iconSize(_imageName);
    const double iw = isz.x;
    const double ih = isz.y;
    const double w = width();
    const double h = height();
    if (_captionPart.empty()) {
        icon = rectAt(w / 2 - iw / 2, h / 2 - ih / 2, iw, ih);
        caption = t;
        return;
    }
    switch (_imagePlacement) {
    case ImageLeft:
        icon = rectAt(_leftMargin, h / 2 - ih / 2, iw, ih);
        caption = rectAt(_leftMargin + iw + _imageSpacing, h / 2 - th / 2, tw, th);
        break;
    case ImageRight: {
        // Laid out from the right edge inwards: width 100, right margin 4 and icon 16 put the icon
        // at 80; a 30 wide text with spacing 6 then starts at 44.
        const double x = w - _rightMargin - iw;
        icon = rectAt(x, h / 2 - ih / 2, iw, ih);
        caption = rectAt(x - tw - _imageSpacing, h / 2 - th / 2, tw, th);
        break;
    }
    case ImageAbove:
        icon = rectAt(w / 2 - iw / 2, _topMargin, iw, ih);
        caption = rectAt(w / 2 - tw / 2, _topMargin + ih + _imageSpacing, tw, th);
        break;
    case ImageBelow: {
        const double y = h - _bottomMargin - ih;
        icon = rectAt(w / 2 - iw / 2, y, iw, ih);
        caption = rectAt(w / 2 - tw / 2, y - th - _imageSpacing, tw, th);
        break;
    }
    default:
        ::oru::assertionFailed(ORU_ASSERT_TEXT(0));
        icon = rectAt(0, 0, iw, ih);
        caption = t;
        break;
    }
}

GuiVec2 Pusher::sizeHint()
{
    // With no font there is nothing to measure, so the present size is kept.
    if (!_font)
        return size();
    GuiVec2 hint;
    if (!_imageName.empty() && style()) {
        GuiRect icon, caption;
        iconAndCaptionRects(icon, caption);
        const GuiRect u(GuiVec2(std::min(icon.mins.x, caption.mins.x), std::min(icon.mins.y, caption.mins.y)),
                        GuiVec2(std::max(icon.maxs.x, caption.maxs.x), std::max(icon.maxs.y, caption.maxs.y)));
        // The box around icon and caption plus margins. For ImageLeft, icon 16, spacing 6 and text
        // 30 make 52, and margins of 4 on both sides make 60.
        hint = GuiVec2(_leftMargin + _rightMargin + u.width(), _topMargin + _bottomMargin + u.height());
    } else {
        const GuiRect t = _font->boundingBox(_caption);
        hint = GuiVec2(_leftMargin + _rightMargin + t.width(), _topMargin + _bottomMargin + t.height());
    }
    const GuiVec2 lo = minimumSize();
    return GuiVec2(std::max(hint.x, lo.x), std::max(hint.y, lo.y));
}

void Pusher::paint(Canvas& canvas)
{
    Style* s = style();
    if (!s)
        return;
    const GuiRect all(GuiVec2(0, 0), size());
    // With an icon the caption is left out here, since it is drawn in its own rectangle below.
    if (!styleName().empty())
        s->drawPart(canvas, all, styleName(), stateName(), _imageName.empty() ? _caption : text::FastString());
    if (_imageName.empty())
        return;
    GuiRect icon, caption;
    iconAndCaptionRects(icon, caption);
    ColorRGBAf factor(1.0f, 1.0f, 1.0f, 1.0f);
    // Matches the order in which updateState appends its suffixes, so the icon darkens only while
    // the press would still count as a click. A state override containing this text darkens it
    // too.
    if (stateName().find(text::FastString("pressed.hover")) != text::FastString::npos)
        factor = ColorRGBAf(0.6f, 0.6f, 0.6f, 1.0f);
    else if (!isEnabled())
        factor = ColorRGBAf(1.0f, 1.0f, 1.0f, 0.5f);
    canvas.pushColorFactor(factor);
    s->drawIcon(canvas, icon.mins, _imageName);
    // Popped before the caption is drawn, so the factor touches the icon alone.
    canvas.popColorFactor();
    if (!_caption.empty()) {
        if (_captionPart.empty())
            ::oru::assertionFailed(ORU_ASSERT_TEXT(!_captionPart.empty()));
        s->drawPart(canvas, caption, _captionPart, stateName(), _caption);
    }
}

bool Pusher::mouseMove(MouseEvent&)
{
    _hovered = true;
    updateState();
    OnMouseMove.emit();
    return true;
}

void Pusher::mouseEnter(MouseEvent&)
{
    _hovered = true;
    updateState();
    OnMouseEnter.emit();
}

void Pusher::mouseLeave()
{
    _hovered = false;
    updateState();
    OnMouseLeave.emit();
}

bool Pusher::mouseDown(MouseButtonEvent& e)
{
    if (e.button != ButtonLeft)
        return false;
    if (isFocusable())
        setFocus();
    _pressed = true;
    updateState();
    OnPress.emit(e.clicks);
    return true;
}

// A click needs press and release both on the pusher; releasing outside emits OnRelease alone. The
// order is fixed: release, then the checked flag flips, then the two checked signals, then the
// click, so a click listener already sees the new checked state.
bool Pusher::mouseUp(MouseButtonEvent& e)
{
    if (e.button != ButtonLeft)
        return false;
    if (!_pressed) {
        ::oru::assertionFailed(ORU_ASSERT_TEXT(0));
        return false;
    }
    _pressed = false;
    updateState();
    OnRelease.emit();
    if (inside(*this, e.position)) {
        if (_checkable) {
            _checked = !_checked;
            updateState();
            emitUserChecked();
            emitCheckedChanged();
        }
        emitClicked(e.clicks);
    }
    return true;
}

bool Pusher::dragStart(MouseEvent& e)
{
    OnMouseDragStart.emit();
    OnDragStartEvent.emit(e);
    return true;
}

bool Pusher::dragMove(MouseEvent& e)
{
    OnMouseDrag.emit(MouseDragStep{e.position - e.secondPosition, e.secondPosition});
    OnDragEvent.emit(e);
    // Keeps hover true to the pointer during a drag, by the same test mouseUp uses to decide on a
    // click.
    _hovered = inside(*this, e.position);
    updateState();
    return true;
}

bool Pusher::dragEnd(MouseEvent& e)
{
    OnMouseDragFinish.emit();
    OnDragFinishEvent.emit(e);
    return true;
}

void Pusher::focusIn()
{
    updateState();
}

void Pusher::focusOut()
{
    updateState();
}

void Pusher::updateVisualState()
{
    updateState();
}

// Without a style the previous values stay. Missing margins read as 0, and a minimum taken from
// the style is at least 5 by 5.
void Pusher::styleChanged()
{
    Style* s = style();
    if (!s)
        return;
    _leftMargin = s->metric(_metricsName, "LeftMargin", 0.0);
    _topMargin = s->metric(_metricsName, "TopMargin", 0.0);
    _rightMargin = s->metric(_metricsName, "RightMargin", 0.0);
    _bottomMargin = s->metric(_metricsName, "BottomMargin", 0.0);
    // An explicitly set minimum stays; the key's spelling is the style sheet's.
    if (minimumSize() == GuiVec2(0, 0))
        setMinimumSize(GuiVec2(std::max(s->metric(_metricsName, "MinWidth", 0.0), 5.0),
                               std::max(s->metric(_metricsName, "MinHeigth", 0.0), 5.0)));
    _fontStyle = s->string(_metricsName, "FontStyle");
    if (_fontStyle.empty())
        _fontStyle = "Default";
    _font = s->font(_fontStyle);
    if (!_font)
        ::oru::assertionFailed(ORU_ASSERT_TEXT(_font));
    // Margins and font feed sizeHint, so both must be in place by now.
    updateAutoSize();
    update();
}

void Pusher::captionChanged()
{
    updateAutoSize();
    update();
}

void Pusher::emitUserChecked()
{
    OnUserChecked.emit(_checked);
}

void Pusher::emitCheckedChanged()
{
    OnCheckedChanged.emit(_checked);
}

void Pusher::emitClicked(int clicks)
{
    OnClick.emit(clicks);
}

// The name is a base plus suffixes: a checked, pressed and hovered pusher gives
// "activated.pressed.hover", a disabled unchecked one "normal.disabled". Pressed hides focused,
// and disabled hides all three. An override replaces the whole name, the disabled suffix included.
void Pusher::updateState()
{
    text::FastString name;
    if (!_stateOverride.empty()) {
        name = _stateOverride;
    } else {
        name = (_checkable && _checked) ? "activated" : "normal";
        if (isEnabled()) {
            if (_pressed)
                name += ".pressed";
            else if (hasFocus())
                name += ".focused";
            if (_hovered)
                name += ".hover";
        } else {
            name += ".disabled";
        }
    }
    // mouseMove comes through here on every event, so an unchanged name must not cause a repaint.
    if (name == stateName())
        return;
    setStateName(name);
    update();
}

} // namespace oru::gui
