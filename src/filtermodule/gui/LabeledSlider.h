#pragma once
// The side panel's number control: a slider under a header row of an optional icon, a caption, a
// value field that shows the value and takes a typed number, and a unit. Field and slider follow
// each other both ways; two optional conversions let the field show another number than the
// slider holds (a percentage of a 0..1 value). Knows nothing of parameters: subclasses bind it.

#include "gui/FrameLayout.h"
#include "text/FastString.h"
#include "util/Function.h"
#include "util/Signal.h"

#include <cstdint>
#include <vector>

namespace oru::gui {
class Button;
class EditableLabel;
class Icon;
class Label;
class LineEdit;
class Slider;
} // namespace oru::gui

namespace oru::filtermodule {

class LabeledSlider : public gui::FrameLayout
{
public:
    using Conversion = util::Function1<double, double>;

    LabeledSlider(const text::FastString& sliderPart, const text::FastString& thumbPart,
                  const text::FastString& iconName, float minimum, float maximum, float initialValue,
                  std::int32_t precision, const text::FastString& unit, const text::FastString& stylePrefix);
    // Takes the slider over; null makes one as the other constructor does.
    LabeledSlider(gui::Slider* slider, const text::FastString& sliderPart, const text::FastString& thumbPart,
                  const text::FastString& iconName, float minimum, float maximum, float initialValue,
                  std::int32_t precision, const text::FastString& unit, const text::FastString& stylePrefix);
    ~LabeledSlider() override;

    void setCaption(const text::FastString& text);
    text::FastString caption() const;
    // The tool tip shows over the slider, not over the header.
    void setToolTip(const text::FastString& text) override;
    void setSliderPart(const text::FastString& part);
    void setRange(double minimum, double maximum);
    double minimum() const;
    double maximum() const;
    double value() const;
    // Shows the given value in the field, not the slider's rounded and clamped one.
    void setValue(double value, bool notify = true);
    void setPrecision(std::int32_t decimals);
    std::int32_t precision() const { return _precision; }
    void setDefaultValue(double value);
    void setSteps(float single, float page);
    void enableKeyboardSteps();
    bool isDragging() const;
    // Both are moved in.
    void setConversions(Conversion& toDisplay, Conversion& fromDisplay);
    void setUnit(const text::FastString& text);
    void showTextInsteadOfValue(const text::FastString& text);
    void setValueFont(const text::FastString& fontStyle);
    void setFill(bool on, const text::FastString& part);
    void setFill(bool on, const text::FastString& partFromMinimum, const text::FastString& partFromOrigin);
    void setFill(bool on, const text::FastString& partFromMinimum, const text::FastString& partFromOrigin,
                 const text::FastString& markerPart);
    void setFillOrigin(double origin, bool useOrigin);
    bool isInRange(float value) const;
    void focusSlider();
    void hideValueUntilHover();
    void hideValue();
    // Commas become points and an out-of-range number the nearest bound.
    void clampTypedText();

    gui::Slider* slider() const { return _slider; }
    gui::EditableLabel* valueField() const { return _valueField; }
    gui::LineEdit* valueEdit() const { return _valueEdit; }
    gui::Button* captionButton() const { return _caption; }
    gui::Label* unitLabel() const { return _unitLabel; }
    gui::Icon* icon() const { return _icon; }
    gui::Widget* header() const { return _header; }
    bool isEditing() const { return _editing; }
    // The text the field shows.
    text::FastString valueText() const;

    void hoverEntered() override;
    void hoverLeft() override;
    void focusIn() override;
    void styleChanged() override;

    util::Signal<double> _valueChanged;
    util::Signal<float> _floatValueChanged;
    util::Signal<double> _userValueChanged;
    util::Signal<double> _valueTyped;
    util::Signal<> _dragStarted;
    util::Signal<> _dragFinished;
    util::Signal<> _thumbPressed;
    util::Signal<> _thumbReleased;
    util::Signal<> _thumbEntered;
    util::Signal<> _thumbLeft;
    util::Signal<> _trackPressed;
    util::Signal<> _focusGained;
    util::Signal<> _captionClicked;

protected:
    // The field text for a value; nothing while the field is edited.
    void refresh(double value, bool notify);
    void applyTypedText();
    void editFinished();
    void endEditingOnTrackPress();
    bool validateText(const text::FastString& candidate) const;
    void updateValueFieldSize();

private:
    void construct(gui::Slider* slider, const text::FastString& sliderPart, const text::FastString& thumbPart,
                   const text::FastString& iconName, float minimum, float maximum, float initialValue,
                   const text::FastString& unit, const text::FastString& stylePrefix);

    Conversion _toDisplay;
    Conversion _fromDisplay;
    bool _updating = false;
    std::int32_t _precision = 0;
    bool _editing = false;
    gui::FrameLayout* _header = nullptr;
    gui::Button* _caption = nullptr;
    gui::EditableLabel* _valueField = nullptr;
    gui::LineEdit* _valueEdit = nullptr;
    gui::Label* _unitLabel = nullptr;
    gui::Slider* _slider = nullptr;
    gui::Icon* _icon = nullptr;
    gui::Widget* _spacer = nullptr;
    double _maxEditSize[2] = {0.0, 0.0};
    bool _valueOnHover = false;
    bool _valueHidden = false;
    std::vector<util::ScopedConnection> _connections;
};

} // namespace oru::filtermodule
