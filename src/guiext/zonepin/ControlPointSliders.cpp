/*
 * Paints the controls of a point widget and works out where their text goes. In the line slider
 * the label box, the value box and the connector anchor are fixed offsets from the track positions
 * of the minimum or maximum, so painting and measuring agree. ControlPointWidget calls setActive
 * on its sliders when one comes into use and leaveActive on release; in between, _activeMode and
 * _shown decide what the line slider draws. The dial keeps a separate label widget that fades in
 * and out with the mouse. Label text is turned upright with unmirrorAbout, since the point widget
 * can flip itself.
 */
#include "guiext/zonepin/ControlPointSliders.h"

#include "assert/Assert.h"
#include "gui/Canvas.h"
#include "gui/Font.h"
#include "gui/IGenericViewport.h"
#include "gui/GenericViewport.h"
#include "gui/Pusher.h"
#include "gui/Style.h"
#include "gui/WidgetAnimation.h"

#include <cmath>

namespace oru::guiext {

using gui::ColorRGBAf;
using gui::GuiRect;
using gui::GuiVec2;
using text::FastString;

namespace {

const FastString Diameter("diameter");
const ColorRGBAf LightPen{1.0f, 1.0f, 1.0f, 0.5f};
const ColorRGBAf DarkPen{0.0f, 0.0f, 0.0f, 0.75f};
const ColorRGBAf Transparent{0.0f, 0.0f, 0.0f, 0.0f};
const ColorRGBAf Opaque{1.0f, 1.0f, 1.0f, 1.0f};

// Every coordinate moves by half a unit so that one-unit lines fall on pixel centres.
void line(gui::Canvas& canvas, double x1, double y1, double x2, double y2, const ColorRGBAf& color)
{
    canvas.drawLine(GuiVec2(x1 + 0.5, y1 + 0.5), GuiVec2(x2 + 0.5, y2 + 0.5), gui::LineStyle(color, 1.0));
}

// Null without a style. textExtent then measures zero and drawTextOnBackground draws nothing, so
// callers need no check of their own.
util::SharedPtr<gui::Font> smallFont(const gui::Widget& w)
{
    gui::Style* style = w.style();
    return style ? style->font(FastString("Small")) : util::SharedPtr<gui::Font>();
}

// Digits measured as "0", so the box keeps its width while the number changes.
FastString widthReference(const FastString& text)
{
    // "12" and "87" are both measured as "00", while "100" still gets a wider box.
    std::string s = text.toStdString();
    for (char& c : s) {
        if (c >= '0' && c <= '9')
            c = '0';
    }
    return FastString(s.c_str());
}

// Width of the text and height of a line of it: the font's extent gives the pen's travel, which
// has no height on a single line.
GuiVec2 textExtent(const gui::Widget& w, const FastString& text)
{
    auto font = smallFont(w);
    if (!font)
        return GuiVec2(0.0, 0.0);
    return GuiVec2(font->textExtent(text).x, std::ceil(font->ascent() + font->descent()));
}

// The plate behind a text that starts at x: two units around it (the plate is drawn one unit
// short on the right), the text's top at 2.
GuiRect plateBox(double x, const GuiVec2& extent)
{
    // With x = 10 and a text of 40 by 12, the box runs from (8, 1) to (53, 15). The text ends at
    // 50 and the drawn plate at 52, so the margin is two units on both sides.
    return GuiRect(GuiVec2(x - 2.0, 1.0), GuiVec2(x + extent.x + 3.0, extent.y + 3.0));
}

// Light letters on the dark plate, unless the style sheet says otherwise.
ColorRGBAf plateTextColor(const gui::Style& style)
{
    // A colour with zero alpha counts as not set.
    const ColorRGBAf c = style.color(FastString("ControlPointText"));
    return c.a > 0.0f ? c : ColorRGBAf(0.92f, 0.92f, 0.92f, 1.0f);
}

} // namespace

// Built as move to c, flip, move back, so c stays fixed and only the content around it turns. With
// c.x = 50 and a mirrored x axis, x = 40 goes to 60, and the flip already in the global transform
// cancels this one. It has to be pushed on a canvas that already carries that global transform. An
// axis that is not mirrored keeps the factor 1.
gui::GuiTransform unmirrorAbout(const gui::GuiTransform& global, GuiVec2 c)
{
    // The point widget mirrors by flipping the diagonal of its transform; it never rotates.
    gui::GuiTransform t = gui::GuiTransform::makeTranslation(c);
    t.postScale(GuiVec2(global[0] < 0.0 ? -1.0 : 1.0, global[4] < 0.0 ? -1.0 : 1.0));
    t.postTranslate(GuiVec2(-c.x, -c.y));
    return t;
}

// The dial does not override the anchors, and ControlPointWidget::paint returns before asking for
// them in the dial look. Reaching these bodies means that a slider is given a connector without
// saying where it attaches.
double IControlPointSlider::connectorAnchorX()
{
    ORU_ASSERT(0);
    return 0.0;
}

double IControlPointSlider::connectorAnchorY()
{
    ORU_ASSERT(0);
    return 0.0;
}

ControlPointSlider::ControlPointSlider(const ControlPointParameter& parameter)
    : gui::Slider(FastString("ControlPointSlider"), FastString("ControlPointHandle"), FastString(), 0),
      _parameter(parameter)
{
    setAutoSize(true);
    setResetOnDoubleClick(true);
    setKeyboardEnabled(true);
    setKeySteps(_parameter.info.smallStep, _parameter.info.mediumStep);
    setDefaultValue(_parameter.declaration.defaultValue[0]);
}

ControlPointSlider::~ControlPointSlider() = default;

void ControlPointSlider::setFocus()
{
    // The focus lands on the thumb, not on the slider itself, which is why focusInside asks for
    // focus anywhere within.
    if (thumb())
        thumb()->setFocus();
}

GuiVec2 ControlPointSlider::sizeHint()
{
    return GuiVec2(320.0, 16.0);
}

double ControlPointSlider::trackPosition(double value) const
{
    return positionForValue(value);
}

double ControlPointSlider::connectorAnchorX()
{
    // Lies between the label plate and the start of the track.
    return trackPosition(minimum()) - 15.5;
}

double ControlPointSlider::connectorAnchorY()
{
    // Rounded down to a whole unit because line adds the half: a height of 16 gives 7, drawn at
    // 7.5.
    return std::floor(height() * 0.5 - 1.0);
}

bool ControlPointSlider::hitTest(GuiVec2 p) const
{
    // Only the stretch from the start of the track to the thumb's position takes a press. Beyond
    // it paint draws no line either, except in active mode.
    const double thumbX = thumb() ? thumb()->position().x : 0.0;
    return trackPosition(minimum()) <= p.x && p.x <= thumbX;
}

bool ControlPointSlider::mouseDown(gui::MouseButtonEvent& e)
{
    // Kept until mouseUp, so that a press and its release get the same answer.
    _pressAccepted = hitTest(e.position);
    if (!_pressAccepted)
        return false;
    gui::Slider::mouseDown(e);
    return true;
}

bool ControlPointSlider::mouseUp(gui::MouseButtonEvent& e)
{
    gui::Slider::mouseUp(e);
    return _pressAccepted;
}

void ControlPointSlider::focusEnteredSubtree()
{
    // With flag 0x02 the label and the value text depend on the focus, so a change of focus needs
    // a repaint.
    update();
}

void ControlPointSlider::focusLeftSubtree()
{
    update();
}

void ControlPointSlider::viewportChanged(gui::GenericViewport* viewport)
{
    gui::Slider::viewportChanged(viewport);
    // The hand over the thumb.
    if (viewport && thumb())
        thumb()->setCursor(6);
}

void ControlPointSlider::setFlags(int flags)
{
    _flags = flags;
    // Once off, the keys stay off: the flag only ever removes them.
    if (flags & 0x80)
        setKeyboardEnabled(false);
}

void ControlPointSlider::setActive(bool isActive)
{
    // Each slider of the point gets this call, so all enter active mode but just one stays shown.
    // The thumb is hidden separately, since the _shown test in paint covers only what this slider
    // paints itself. leaveActive brings it back.
    _activeMode = true;
    _shown = isActive;
    if (!isActive && thumb())
        thumb()->hide();
    update();
}

void ControlPointSlider::leaveActive()
{
    _shown = true;
    _activeMode = false;
    if (thumb())
        thumb()->show();
    update();
}

bool ControlPointSlider::focusInside() const
{
    return hasFocusWithin();
}

bool ControlPointSlider::hovered() const
{
    gui::GenericViewport* vp = viewport();
    if (!vp)
        return false;
    gui::Widget* h = vp->hoverWidget();
    // The pointer may be over the thumb, so descendants count as well.
    return h && (h == this || isAncestorOf(h));
}

FastString ControlPointSlider::labelText()
{
    const bool wantFull = hovered() || ((_flags & 0x02) && focusInside());
    if (!wantFull)
        return _parameter.info.shortLabel;
    // The full label stays only while its box lies inside the area of the point widget's parent.
    const GuiVec2 extent = textExtent(*this, _parameter.info.label);
    // With the track starting at 40 and a text 30 wide, the text starts at -9.5 and the box ends
    // at 23.5, one unit short of the connector at 24.5. labelBox uses the same formula; the two
    // must stay equal, or the fit is tested for a different place from the one drawn.
    const GuiRect box = plateBox(trackPosition(minimum()) - extent.x - 19.5, extent);
    gui::Widget* pointWidget = parent();
    gui::Widget* area = pointWidget ? pointWidget->parent() : nullptr;
    if (area) {
        // The transform includes any mirroring by the point widget, so the box is tested where it
        // really appears. unmirrorAbout turns the text about the centre of the box and leaves that
        // place unchanged.
        const gui::GuiTransform t = transformTo(area);
        const GuiRect r = t.mapRect(box);
        const GuiRect bounds(GuiVec2(0.0, 0.0), area->size());
        if (r.mins.x < bounds.mins.x || r.mins.y < bounds.mins.y || r.maxs.x > bounds.maxs.x || r.maxs.y > bounds.maxs.y)
            return _parameter.info.shortLabel;
    }
    return _parameter.info.label;
}

GuiRect ControlPointSlider::labelBox()
{
    const GuiVec2 extent = textExtent(*this, labelText());
    return plateBox(trackPosition(minimum()) - extent.x - 19.5, extent);
}

FastString ControlPointSlider::valueText() const
{
    return _parameter.info.formatter ? _parameter.info.formatter(value()) : FastString();
}

GuiRect ControlPointSlider::valueBox() const
{
    const GuiVec2 extent = textExtent(*this, widthReference(valueText()));
    return plateBox(trackPosition(maximum()) + 8.5, extent);
}

bool ControlPointSlider::showsValueText()
{
    if (_parameter.declaration.name == Diameter)
        return false;
    // In active mode this is true even for sliders that are not shown, but paint has already
    // returned for those, so at most one value appears.
    return _activeMode || ((_flags & 0x02) && focusInside());
}

void ControlPointSlider::drawTextOnBackground(gui::Canvas& canvas, const FastString& text, const GuiRect& box)
{
    gui::Style* style = this->style();
    auto font = smallFont(*this);
    if (!style || !font)
        return;
    // Text is never shown mirrored, whichever way the point widget opens.
    canvas.pushTransform(unmirrorAbout(globalTransform(), (box.mins + box.maxs) * 0.5));
    style->drawPart(canvas, GuiRect(box.mins, GuiVec2(box.maxs.x - 1.0, box.maxs.y)), FastString("ControlPointTextBackground"),
                    FastString("normal"), FastString());
    // The y given is the baseline: one unit below the top of the box, then the ascent.
    canvas.drawText(GuiVec2(box.mins.x + 2.0, box.mins.y + 1.0 + font->ascent()), text,
                    gui::TextStyle(font, plateTextColor(*style), 1));
    canvas.popTransform();
}

void ControlPointSlider::paint(gui::Canvas& canvas)
{
    if (!_shown)
        return;
    const bool isSize = _parameter.declaration.name == Diameter;
    if (!isSize) {
        const FastString label = labelText();
        drawTextOnBackground(canvas, label, labelBox());
    }
    const double ax = connectorAnchorX();
    const double ay = connectorAnchorY();
    const double thumbX = thumb() ? thumb()->position().x : 0.0;
    // At rest the line stops at the thumb; in active mode it spans the whole track, under all the
    // ticks.
    const double end = _activeMode ? trackPosition(maximum()) : thumbX;
    line(canvas, ax + 1.0, ay - 1.0, end, ay - 1.0, LightPen);
    line(canvas, ax, ay, end, ay, DarkPen);
    line(canvas, ax + 1.0, ay + 1.0, end, ay + 1.0, LightPen);
    const double step = _parameter.info.largeStep;
    // The test for a positive step also protects the division and the loop below, which would not
    // end with a zero step.
    if (_activeMode && step > 0.0) {
        const double eps = step * 0.00001;
        // The first tick is the first multiple of the step at or above the minimum: for -100 to
        // 100 in steps of 25 that is -100. Repeated adding gathers rounding error, so eps, here
        // 0.00025, keeps the tick at the maximum from being lost. In this range -100, 0 and 100
        // get long ticks and the others short ones.
        for (double v = std::ceil(minimum() / step) * step; v <= maximum() + eps; v += step) {
            const bool longTick =
                std::fabs(v) < eps || std::fabs(v - minimum()) < eps || std::fabs(v - maximum()) < eps;
            const double l = longTick ? 5.5 : 3.5;
            const double x = trackPosition(v) + 0.5;
            line(canvas, x, ay + 0.5, x, ay - l, DarkPen);
        }
    }
    if (!isSize && showsValueText()) {
        const GuiRect box = valueBox();
        drawTextOnBackground(canvas, valueText(), box);
    }
}

SliderLabel::SliderLabel() = default;

void SliderLabel::paint(gui::Canvas& canvas)
{
    canvas.pushTransform(unmirrorAbout(globalTransform(), size() * 0.5));
    gui::Label::paint(canvas);
    canvas.popTransform();
}

// The dial owns its label through _label although ControlPointWidget adds it to a layout, so
// clearSliders takes it out of there before deleting the dial.
ControlPointDialSlider::ControlPointDialSlider(const ControlPointParameter& parameter)
    : gui::DialSlider(false, FastString(parameter.declaration.name == Diameter ? "CPSizeSlider" : "CPSliderBase"),
                      FastString(parameter.declaration.name == Diameter ? "CPSizeSlider" : "CPSliderBase")),
      _parameter(parameter), _label(new SliderLabel)
{
    const bool isSize = _parameter.declaration.name == Diameter;
    setAutoSize(true);
    setKeyboardEnabled(true);
    setKeySteps(_parameter.info.smallStep, _parameter.info.mediumStep);
    setResetOnDoubleClick(!isSize);
    setDefaultValue(_parameter.declaration.defaultValue[0]);
    // The dial itself carries one character; the full label goes to the separate widget.
    if (!_parameter.info.shortLabel.empty())
        setText(_parameter.info.shortLabel.substr(0, 1));
    _label->setFontStyle(FastString("CPSliderFont"));
    _label->setAutoSize(true);
    // Starts invisible. mouseMove compares with exactly this colour before it fades the label in.
    _label->setColorFactor(Transparent);
    _label->setStyleName(_labelStyle);
    _label->setCaption(_parameter.info.label);
    _label->setMinimumSize(_labelMinimumSize);
    _label->setTextStyle(13);
}

ControlPointDialSlider::~ControlPointDialSlider() = default;

GuiVec2 ControlPointDialSlider::sizeHint()
{
    return GuiVec2(28.0, 28.0);
}

// Puts the label's right edge at the dial's width and centres it vertically, in whole units: a
// label 80 wide for a dial 28 wide goes to x = -52.
void ControlPointDialSlider::placeLabel()
{
    const GuiVec2 ls = _label->size();
    _label->setTransform(gui::GuiTransform::makeTranslation(
        GuiVec2(std::floor(width() - ls.x + 0.5), std::floor((height() - ls.y) * 0.5 + 0.5))));
}

void ControlPointDialSlider::onResized()
{
    placeLabel();
    gui::DialSlider::onResized();
}

void ControlPointDialSlider::styleChanged()
{
    gui::DialSlider::styleChanged();
    if (_parameter.declaration.name == Diameter)
        onResized();
}

bool ControlPointDialSlider::mouseMove(gui::MouseEvent& e)
{
    if (hitTest(e.position)) {
        // Fades in only from full transparency, so further moves during the fade do not start it
        // again.
        if (_label->currentState().colorFactor == Transparent)
            _label->setColorFactor(Opaque, new gui::LinearFadeAnimation(0.3));
    } else if (_label->visible()) {
        _label->setColorFactor(Transparent, new gui::LinearFadeAnimation(0.3));
    }
    updateCursor(e.position);
    return true;
}

void ControlPointDialSlider::fadeOutLabel()
{
    if (_label->visible())
        _label->setColorFactor(Transparent, new gui::LinearFadeAnimation(0.3));
}

void ControlPointDialSlider::focusOut()
{
    gui::DialSlider::focusOut();
    // ControlPointWidget answers this by sending an inking value of 0.
    focusLost.emit();
}

void ControlPointDialSlider::setFlags(int flags)
{
    _flags = flags;
    // As with the line slider, nothing here turns the keys on again; a newly built dial starts
    // with them on.
    if (flags & 0x80)
        setKeyboardEnabled(false);
}

void ControlPointDialSlider::setActive(bool isActive)
{
    _activeMode = true;
    _shown = isActive;
}

void ControlPointDialSlider::leaveActive()
{
    _shown = true;
    _activeMode = false;
}

} // namespace oru::guiext
