/*
 * Couples a slider with an editable number field so that a change in either reaches the other
 * without coming back as an echo. Slider changes go to refresh(), which converts and formats the
 * value for the field; typed text is checked by validateText(), then applyTypedText() converts it
 * back and moves the slider. Two flags keep the directions apart: _updating marks text written by
 * the code, which applyTypedText() ignores, and _editing marks an open edit, during which
 * refresh() leaves the user's text alone. The slider's signals are passed on as the control's own.
 */
#include "filtermodule/gui/LabeledSlider.h"

#include "gui/Button.h"
#include "gui/EditableLabel.h"
#include "gui/Font.h"
#include "gui/Icon.h"
#include "gui/Label.h"
#include "gui/LineEdit.h"
#include "gui/Pusher.h"
#include "gui/Slider.h"
#include "gui/StaticWidget.h"
#include "gui/Style.h"
#include "text/Format.h"
#include "text/Parse.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace oru::filtermodule {

using text::FastString;

namespace {

// An empty conversion yields 0 instead of being called. The constructor installs identity
// functions, so this happens only once setConversions() was given an empty one or the destructor
// has run.
double apply(const LabeledSlider::Conversion& f, double x) { return f.empty() ? 0.0 : f(x); }

// Digits of the integer part of |x|, at least one.
int integerDigits(double x)
{
    // Counting stays in double, so a large value meets no integer limit. 1234.5 goes 1234, 123,
    // 12, 1 and gives 4; 0.7 truncates to 0 and still gives 1.
    double a = std::trunc(std::fabs(x));
    int n = 1;
    while (a >= 10.0) {
        a = std::trunc(a / 10.0);
        ++n;
    }
    return n;
}

std::string replaceCommas(std::string s)
{
    std::replace(s.begin(), s.end(), ',', '.');
    return s;
}

} // namespace

LabeledSlider::LabeledSlider(const FastString& sliderPart, const FastString& thumbPart, const FastString& iconName,
                             float minimum, float maximum, float initialValue, std::int32_t precision,
                             const FastString& unit, const FastString& stylePrefix)
    : LabeledSlider(nullptr, sliderPart, thumbPart, iconName, minimum, maximum, initialValue, precision, unit,
                    stylePrefix)
{
}

// Conversions and precision are set in the initializer list because construct() already formats
// the initial value with them.
LabeledSlider::LabeledSlider(gui::Slider* slider, const FastString& sliderPart, const FastString& thumbPart,
                             const FastString& iconName, float minimum, float maximum, float initialValue,
                             std::int32_t precision, const FastString& unit, const FastString& stylePrefix)
    : gui::FrameLayout(true, true), _toDisplay([](const double& x) { return x; }),
      _fromDisplay([](const double& x) { return x; }), _precision(precision)
{
    construct(slider, sliderPart, thumbPart, iconName, minimum, maximum, initialValue, unit, stylePrefix);
}

void LabeledSlider::construct(gui::Slider* slider, const FastString& sliderPart, const FastString& thumbPart,
                              const FastString& iconName, float minimum, float maximum, float initialValue,
                              const FastString& unit, const FastString& stylePrefix)
{
    // Style names are the prefix plus a suffix: with the prefix "Main" the caption uses
    // "MainLabel" and the unit's font "MainLabelFont".
    const FastString prefix = stylePrefix.empty() ? sliderPart : stylePrefix;
    auto named = [&prefix](const char* suffix) { return FastString(std::string(prefix.c_str()) + suffix); };

    _header = new gui::FrameLayout(false, true);
    _caption = new gui::Button(FastString("Your caption here..."), named("Label"));
    _caption->setMetricsName(FastString("LabelButton"));
    _caption->setAutoSize(true);

    _unitLabel = new gui::Label();
    _unitLabel->setCaption(unit);
    _unitLabel->setFontStyle(named("LabelFont"));
    _unitLabel->setAutoSize(true);
    _unitLabel->setStyleName(named("Label"));

    _spacer = new gui::Widget(false, false);

    _valueEdit = new gui::LineEdit(named("LineEdit"), FastString(), FastString("DialogText"));
    _valueEdit->setFontStyle(FastString("DialogTextColor"));
    _valueEdit->setTextAlignment(gui::LineEdit::AlignRight);
    _valueEdit->setValidator([this](const FastString& candidate) { return validateText(candidate); });
    // The result tells whether the text was changed: "1,5" becomes "1.5" and gives true, "1.5"
    // gives false. validateText() accepts the comma too, so it is not refused before it is
    // replaced.
    _valueEdit->setTextTransform([](FastString& candidate) {
        const std::string fixed = replaceCommas(candidate.c_str());
        if (fixed == candidate.c_str())
            return false;
        candidate = FastString(fixed);
        return true;
    });
    // The pane lets Tab through, and the handler below answers key 9 by moving the focus to the
    // slider's thumb.
    _valueEdit->pane()->setTabPassesThrough(true);
    _connections.emplace_back(_valueEdit->keyPressed.connect([this](const gui::KeyEvent& e) {
        if (e.key == 9)
            focusSlider();
    }));

    _valueField = new gui::EditableLabel(new gui::StaticWidget(named("EditableLabelText"), false, true), _valueEdit);
    _valueField->setAutoSize(false);
    _valueField->setEditable(true);

    _slider = slider ? slider : new gui::Slider(sliderPart, thumbPart, prefix);
    _slider->setRange(minimum, maximum);
    // Measuring reads the slider's range and the editor's margins and sizes the field and the
    // spacer, so all four must exist by now.
    updateValueFieldSize();
    // The slider's signals are joined to this control only further down. The initial value is
    // therefore not passed on as a change, and the field has to be filled by calling refresh()
    // directly.
    _updating = true;
    _slider->setValue(initialValue, true);
    refresh(initialValue, true);
    _updating = false;
    _slider->setPrecision(_precision);
    _slider->setDefaultValue(initialValue);
    _slider->setResetOnDoubleClick(true);
    _slider->setKeyboardEnabled(true);
    _slider->setKeySteps(1.0f, 10.0f);
    _slider->setAutoSize(true);
    _header->setAutoSize(true);
    setAutoSize(true);

    if (!iconName.empty()) {
        _icon = new gui::Icon(iconName);
        _icon->setMinimumSize(gui::GuiVec2(14.0, 11.0));
        _icon->setAutoSize(true);
        _header->addOwned(_icon, Left, 0, 5, 0, 0, 12);
    }
    _header->addOwned(_caption, Left);
    _header->addOwned(_unitLabel, Right);
    _header->addOwned(_spacer, Right, 0, 0, 3, 0);
    _header->addOwned(_valueField, Right, 5, 0, 3, 0);
    addOwned(_header, Top);
    addOwned(_slider, Top);

    // The handlers capture this, so each connection is kept here for the destructor to drop. Note
    // that the slider's OnClick is passed on as _trackPressed, while OnPress becomes
    // _thumbPressed.
    auto& c = _connections;
    c.emplace_back(_slider->OnValueChangedFloat.connect([this](const float& v) { _floatValueChanged.emit(v); }));
    c.emplace_back(_slider->OnValueChanged.connect([this](const double& v) { _valueChanged.emit(v); }));
    c.emplace_back(_slider->OnUserValueChanged.connect([this](const double& v) { _userValueChanged.emit(v); }));
    c.emplace_back(_slider->OnPress.connect([this] { _thumbPressed.emit(); }));
    c.emplace_back(_slider->OnMouseDragStart.connect([this] { _dragStarted.emit(); }));
    c.emplace_back(_slider->OnMouseDragFinish.connect([this] { _dragFinished.emit(); }));
    c.emplace_back(_slider->OnRelease.connect([this] { _thumbReleased.emit(); }));
    c.emplace_back(_slider->OnClick.connect([this] { _trackPressed.emit(); }));
    c.emplace_back(_slider->OnMouseEnter.connect([this] { _thumbEntered.emit(); }));
    c.emplace_back(_slider->OnMouseLeave.connect([this] { _thumbLeft.emit(); }));
    c.emplace_back(_slider->OnValueChanged.connect([this](const double& v) { refresh(v, true); }));
    c.emplace_back(_slider->OnClick.connect([this] { endEditingOnTrackPress(); }));
    // This signal also comes for text the code writes with notification, which is why
    // applyTypedText() tests _updating first.
    c.emplace_back(_valueField->textChanged.connect([this] { applyTypedText(); }));
    c.emplace_back(_valueField->editingFinished.connect([this](const bool&) { editFinished(); }));
    c.emplace_back(_valueField->editingStarted.connect([this] { _editing = true; }));
    c.emplace_back(_caption->OnClick.connect([this](const int&) { _captionClicked.emit(); }));
}

LabeledSlider::~LabeledSlider()
{
    // The connections go before the widgets they join.
    _connections.clear();
    // Emptying the conversions releases whatever their functions captured before the other members
    // go.
    _toDisplay = Conversion();
    _fromDisplay = Conversion();
}

void LabeledSlider::setCaption(const FastString& text) { _caption->setCaption(text); }

FastString LabeledSlider::caption() const { return _caption->caption(); }

void LabeledSlider::setToolTip(const FastString& text) { _slider->setToolTip(text); }

void LabeledSlider::setSliderPart(const FastString& part)
{
    _slider->setPartName(part);
}

// The widest text depends on the bounds, so the field is measured again. Its text is rewritten
// only if the slider reports a changed value.
void LabeledSlider::setRange(double minimum, double maximum)
{
    _slider->setRange(minimum, maximum);
    updateValueFieldSize();
}

double LabeledSlider::minimum() const { return _slider->minimum(); }
double LabeledSlider::maximum() const { return _slider->maximum(); }
double LabeledSlider::value() const { return _slider->value(); }

// The direct refresh() comes last so that its text replaces the one written through the slider's
// change signal. That nested call clears _updating on its way out, but the direct one raises it
// again around its own text. During an edit the slider moves and the typed text stays.
void LabeledSlider::setValue(double value, bool notify)
{
    _updating = true;
    _slider->setValue(value, notify);
    refresh(value, notify);
    _updating = false;
}

// A precision below 1 makes refresh() show whole numbers. The new setting reaches the text with
// the next refresh().
void LabeledSlider::setPrecision(std::int32_t decimals)
{
    _precision = decimals;
    _slider->setPrecision(decimals);
    updateValueFieldSize();
}

void LabeledSlider::setDefaultValue(double value) { _slider->setDefaultValue(value); }

void LabeledSlider::setSteps(float single, float page) { _slider->setKeySteps(single, page); }

// Restores the steps set at construction, replacing those from an earlier setSteps().
void LabeledSlider::enableKeyboardSteps()
{
    _slider->setKeyboardEnabled(true);
    _slider->setKeySteps(1.0f, 10.0f);
}

bool LabeledSlider::isDragging() const { return _slider->isDragging(); }

// The two should undo each other: with x * 100 and x / 100 a slider value of 0.25 is shown as 25,
// and typing 50 sets 0.5. The arguments are emptied explicitly, since a move alone need not leave
// them empty. The field keeps its text until the next refresh().
void LabeledSlider::setConversions(Conversion& toDisplay, Conversion& fromDisplay)
{
    _toDisplay = std::move(toDisplay);
    _fromDisplay = std::move(fromDisplay);
    toDisplay = Conversion();
    fromDisplay = Conversion();
}

void LabeledSlider::setUnit(const FastString& text)
{
    _unitLabel->setCaption(text);
    resizeToSizeHint();
}

// The unit label carries the text, so a later setUnit() overwrites it.
void LabeledSlider::showTextInsteadOfValue(const FastString& text)
{
    _valueField->hide();
    _unitLabel->setCaption(text);
    resizeToSizeHint();
}

void LabeledSlider::setValueFont(const FastString& fontStyle) { _valueEdit->setFontStyle(fontStyle); }

void LabeledSlider::setFill(bool on, const FastString& part)
{
    _slider->setShowFill(on);
    _slider->setFill(part, part);
    _slider->setOriginMarkColor(gui::ColorRGBAf(0.04f, 0.04f, 0.04f, 1.0f));
    _slider->update();
}

void LabeledSlider::setFill(bool on, const FastString& partFromMinimum, const FastString& partFromOrigin)
{
    _slider->setShowFill(on);
    _slider->setFill(partFromMinimum, partFromOrigin);
    _slider->setOriginMarkColor(gui::ColorRGBAf(0.04f, 0.04f, 0.04f, 1.0f));
    _slider->update();
}

void LabeledSlider::setFill(bool on, const FastString& partFromMinimum, const FastString& partFromOrigin,
                            const FastString& markerPart)
{
    _slider->setShowFill(on);
    _slider->setFill(partFromMinimum, partFromOrigin, markerPart);
    _slider->update();
}

void LabeledSlider::setFillOrigin(double origin, bool useOrigin)
{
    _slider->setFillOrigin(origin, useOrigin);
    _slider->update();
}

// Both bounds count as inside. The value is in slider units, not in the converted ones the field
// shows.
bool LabeledSlider::isInRange(float value) const
{
    const double v = value;
    return minimum() <= v && v <= maximum();
}

void LabeledSlider::focusSlider()
{
    // A disabled thumb, or a slider without one, leaves the focus where it is.
    if (_slider->thumb() && _slider->thumb()->isEnabled())
        _slider->thumb()->setFocus();
}

void LabeledSlider::hideValueUntilHover()
{
    _valueOnHover = true;
    _valueField->hide();
    _unitLabel->hide();
}

void LabeledSlider::hideValue()
{
    // This outranks hideValueUntilHover(): both hover handlers do nothing once the flag is set,
    // and no method here clears it.
    _valueHidden = true;
    _valueField->hide();
    _unitLabel->hide();
}

void LabeledSlider::clampTypedText()
{
    const std::string original = _valueField->text().c_str();
    // An empty field or a lone minus is a number still being typed.
    if (original.empty() || original == "-")
        return;
    std::string fixed = replaceCommas(original);
    // The field shows display numbers, so the bounds are the range as shown.
    const double low = apply(_toDisplay, minimum());
    const double high = apply(_toDisplay, maximum());
    const double typed = text::toDouble(FastString(fixed), 0);
    // A conversion may reverse the order: with 100 - x a range of 0 to 80 is shown as 100 to 20,
    // hence the min and max of the two bounds.
    if (typed < std::min(low, high))
        fixed = text::toString(std::min(low, high), 0).c_str();
    else if (typed > std::max(low, high))
        fixed = text::toString(std::max(low, high), 0).c_str();
    if (fixed == original)
        return;
    // The cursor is read before the text is replaced and then limited to the new length: position
    // 4 in "1234" becomes 3 in "100".
    const size_t cursor = _valueEdit->cursorPosition();
    _updating = true;
    _valueField->setText(FastString(fixed), true);
    _updating = false;
    _valueEdit->setCursorPosition(std::min(cursor, fixed.size()));
    _userValueChanged.emit(value());
}

FastString LabeledSlider::valueText() const { return _valueField->text(); }

void LabeledSlider::hoverEntered()
{
    if (_valueOnHover && !_valueHidden) {
        _valueField->show();
        _unitLabel->show();
    }
}

void LabeledSlider::hoverLeft()
{
    if (_valueOnHover && !_valueHidden) {
        _valueField->hide();
        _unitLabel->hide();
    }
}

void LabeledSlider::focusIn() { _focusGained.emit(); }

void LabeledSlider::styleChanged()
{
    gui::Style* s = style();
    if (!s)
        return;
    _maxEditSize[0] = s->metric(FastString("LabeledSlider"), FastString("MaxEditWidth"), 0.0);
    _maxEditSize[1] = s->metric(FastString("LabeledSlider"), FastString("MaxEditHeight"), 0.0);
    // A missing metric reads 0; as a maximum it would hide the field, so 0 leaves the side open.
    const gui::GuiVec2 cap(_maxEditSize[0] > 0.0 ? _maxEditSize[0] : 4294967295.0,
                           _maxEditSize[1] > 0.0 ? _maxEditSize[1] : 4294967295.0);
    _valueEdit->setMaximumSize(cap);
    _valueField->setMaximumSize(cap);
    updateValueFieldSize();
}

void LabeledSlider::refresh(double value, bool notify)
{
    // Rewriting the text now would destroy what the user is typing; the end of the edit calls
    // refresh() again.
    if (_editing)
        return;
    _updating = true;
    const double d = apply(_toDisplay, value);
    FastString text;
    if (_precision < 1) {
        char buffer[64];
        // Rounding first sends halves away from zero, so 2.5 shows as 3, where the format alone
        // would typically print 2. A value such as -0.4 rounds to negative zero and prints "-0",
        // which is turned into "0".
        std::snprintf(buffer, sizeof buffer, "%.0f", std::round(d));
        text = FastString(std::string(buffer) == "-0" ? std::string("0") : std::string(buffer));
    } else {
        // Rounds to a multiple of the smallest shown step. With precision 2 the step is 0.01, so
        // 1.236 becomes 123.6, then 124, then 1.24.
        const double a = std::pow(10.0, -double(_precision));
        text = text::toString(std::floor(d / a + 0.5) * a, 0);
    }
    _valueField->setText(text, notify);
    _updating = false;
}

void LabeledSlider::applyTypedText()
{
    if (_updating)
        return;
    const std::string typed = replaceCommas(_valueField->text().c_str());
    if (typed.empty() || typed == "-")
        return;
    const double t = text::toDouble(FastString(typed), 0);
    const double v = apply(_fromDisplay, t);
    // Text that changes without changing the number, such as "5" growing to "5.", sends no
    // signals.
    if (v == _slider->value())
        return;
    // The slider is set before the signals go out, so a listener that asks for value() meets the
    // new state. The signals carry the converted typed number, not the slider's rounded or clamped
    // one.
    _slider->setValue(v, true);
    _valueTyped.emit(v);
    _userValueChanged.emit(v);
}

void LabeledSlider::editFinished()
{
    // The flag must fall first, or refresh() would return at once and leave the raw typed text
    // instead of the slider's value.
    _editing = false;
    refresh(_slider->value(), true);
    setFocus();
}

void LabeledSlider::endEditingOnTrackPress()
{
    if (_editing) {
        _editing = false;
        _valueField->finishEditing(true);
        refresh(_slider->value(), true);
    }
    // Comes last because editFinished(), if the finished edit triggers it, gives the focus to the
    // whole control.
    focusSlider();
}

bool LabeledSlider::validateText(const FastString& candidate) const
{
    // Only the form is checked, in display units. A shown range of 0 to 100 allows three integer
    // digits, so "999" passes and "1000" does not. Unfinished input such as "", "-" or "." passes,
    // as typing goes through it.
    const double m = apply(_toDisplay, minimum());
    const double M = apply(_toDisplay, maximum());
    int limit = 1;
    if (M != 0.0)
        limit = integerDigits(M);
    if (m != 0.0 && integerDigits(m) > limit)
        limit = integerDigits(m);

    const std::string s = candidate.c_str();
    size_t i = 0;
    if (!s.empty() && s[0] == '-') {
        if (m >= 0.0)
            return false;
        i = 1;
    }
    bool separator = false;
    int before = 0;
    int after = 0;
    for (; i < s.size(); ++i) {
        const char ch = s[i];
        if (ch == '.' || ch == ',') {
            if (separator || _precision == 0)
                return false;
            separator = true;
        } else if (ch >= '0' && ch <= '9') {
            if (separator) {
                // With precision 2 the third decimal is refused; a negative precision sets no
                // limit on decimals.
                if (_precision >= 0 && ++after > _precision)
                    return false;
            } else if (++before > limit) {
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

void LabeledSlider::updateValueFieldSize()
{
    if (!_slider || !_valueField || !_valueEdit)
        return;
    gui::Style* s = style();
    // Nothing can be measured without a style; styleChanged() calls this again.
    if (!s)
        return;
    const double larger = std::max(std::fabs(std::trunc(minimum())), std::fabs(std::trunc(maximum())));
    // Only the extent of the sample counts, not its order: -50 to 1000 with precision 2 gives
    // "0000-.00".
    std::string sample(size_t(integerDigits(larger)), '0');
    if (minimum() < 0.0)
        sample += '-';
    if (_precision != 0)
        sample += '.' + std::string(size_t(std::max(_precision, 0)), '0');
    gui::GuiVec2 box(0.0, 0.0);
    // The sheet's default font; a sheet without a font of the empty name calls it "Default".
    util::SharedPtr<gui::Font> font = s->font(FastString());
    if (!font)
        font = s->font(FastString("Default"));
    if (font) {
        const gui::GuiRect r = font->boundingBox(FastString(sample));
        box = gui::GuiVec2(r.width(), r.height());
    }
    const gui::Margins m = _valueEdit->margins();
    double w = std::max(box.x + 2.0 * (m.left + m.right), 14.0);
    double h = box.y + 2.0 * (m.top + m.bottom);
    // The minimum is held to the same caps that styleChanged() sets as the maximum, so the two
    // cannot contradict each other.
    if (_maxEditSize[0] > 0.0)
        w = std::min(w, _maxEditSize[0]);
    if (_maxEditSize[1] > 0.0)
        h = std::min(h, _maxEditSize[1]);
    _valueField->setMinimumSize(gui::GuiVec2(w, h));
    _spacer->resize(_spacer->width(), _valueField->height());
}

} // namespace oru::filtermodule
