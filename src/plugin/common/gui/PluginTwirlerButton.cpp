#include "plugin/common/gui/PluginTwirlerButton.h"

#include "filtermodule/Parameter.h"
#include "filtermodule/ParameterControlInfo.h"
#include "filtermodule/gui/ParameterSlider.h"
#include "filtermodule/gui/PropertyControls.h"
#include "gui/Checkbox.h"
#include "gui/Event.h"
#include "i18n/Translate.h"
#include "plugin/common/gui/SeparatorLine.h"

namespace oru::plugin_common {

using text::FastString;

namespace {

// The check box that the parameter controls show for the parameter, or none.
gui::Checkbox* createCheckBox(filtermodule::ParameterBase* parameter)
{
    if (!parameter)
        return nullptr;
    const int kind = parameter->description().controlType;
    auto* intParameter = filtermodule::parameterCast<int>(parameter);
    const auto* info = dynamic_cast<const filtermodule::CheckboxControlInfo*>(parameter->controlInfo());
    // The parameter's own box writes its on or off text into the value text, which names the
    // history's step; the plain property box leaves it empty.
    if (intParameter && info)
        return new filtermodule::detail::Checkbox(*info, intParameter);
    const bool boolParameter = filtermodule::parameterCast<bool>(parameter) != nullptr;
    if (kind == 5 || (kind == 0 && boolParameter))
        return new filtermodule::PropertyCheckBox(parameter);
    return nullptr;
}

} // namespace

PluginTwirlerButton::PluginTwirlerButton(const FastString& caption, bool collapsed, bool withCheckbox,
                                         bool resetShown, const FastString& headerStyle,
                                         const FastString& captionStyle, const FastString& twirlerStyle,
                                         const FastString& checkboxStyle, const FastString& resetStyle,
                                         bool twirlerShown, int lineFlags)
    : _twirler(FastString("|>"), FastString("TwirlerButtonLeft"), FastString("Button"), true),
      _captionButton(i18n::translate(caption), FastString("TwirlerButtonCenter"), FastString("Button"), true),
      _resetButton(FastString(), FastString("TwirlerButtonReset"), true), _resetShown(resetShown),
      _twirlerShown(twirlerShown), _collapsed(collapsed)
{
    if (withCheckbox)
        _checkbox = std::make_unique<gui::Checkbox>(FastString(), FastString("ZuCheckboxFlat"),
                                                    FastString("Checkbox"), true);
    setUp(headerStyle, captionStyle, twirlerStyle, checkboxStyle, resetStyle, lineFlags);
}

PluginTwirlerButton::PluginTwirlerButton(filtermodule::ParameterBase* parameter, const FastString& caption,
                                         bool collapsed, bool resetShown, const FastString& headerStyle,
                                         const FastString& captionStyle, const FastString& twirlerStyle,
                                         const FastString& checkboxStyle, const FastString& resetStyle,
                                         bool twirlerShown, int lineFlags)
    : _twirler(FastString("|>"), FastString("TwirlerButtonLeft"), FastString("Button"), true),
      _checkbox(createCheckBox(parameter)),
      _captionButton(i18n::translate(caption), FastString("TwirlerButtonCenter"), FastString("Button"), true),
      _resetButton(FastString(), FastString("TwirlerButtonReset"), true), _resetShown(resetShown),
      _twirlerShown(twirlerShown), _collapsed(collapsed), _boxFollowsParameter(true)
{
    setUp(headerStyle, captionStyle, twirlerStyle, checkboxStyle, resetStyle, lineFlags);
}

void PluginTwirlerButton::setUp(const FastString& headerStyle, const FastString& captionStyle,
                                const FastString& twirlerStyle, const FastString& checkboxStyle,
                                const FastString& resetStyle, int lineFlags)
{
    if (!headerStyle.empty())
        setStyleName(headerStyle);
    setAutoSize(true);

    if (lineFlags & TopLine) {
        _lines.emplace_back(new SeparatorLine(gui::ColorRGBAf(0.28f, 0.28f, 0.28f, 1.0f)));
        add(_lines.back().get(), Top, 0, 0, 0, 0, 0);
    }
    if (lineFlags & BottomLine) {
        _lines.emplace_back(new SeparatorLine(gui::ColorRGBAf(0.11f, 0.11f, 0.11f, 1.0f)));
        add(_lines.back().get(), Bottom, 0, 0, 0, 0, 0);
    }

    if (_checkbox)
        _checkbox->setToolTip(i18n::translate(FastString("Toggle the effect of the section.")));
    _resetButton.setToolTip(
        i18n::translate(FastString("Reset all settings in this section to their defaults")));

    _twirler.setAutoSize(false);
    _twirler.setMinimumSize(gui::GuiVec2(10, 10));
    _twirler.setMaximumSize(gui::GuiVec2(10, 10));
    if (_checkbox) {
        _checkbox->setMinimumSize(gui::GuiVec2(14, 14));
        _checkbox->setMaximumSize(gui::GuiVec2(14, 14));
        // A box bound to a parameter shows the parameter; forcing it on would show a section as
        // active whose effect is off.
        if (!_boxFollowsParameter)
            _checkbox->setChecked(true, true);
        _checkbox->setAutoSize(false);
    }
    _captionButton.resize(50, 21);
    if (_resetShown) {
        _resetButton.setAutoSize(false);
        _resetButton.setMinimumSize(gui::GuiVec2(14, 14));
        _resetButton.setMaximumSize(gui::GuiVec2(14, 14));
    }
    setHeaderHeight(30);

    constexpr std::int32_t VCentre = 4 | 8;
    if (_twirlerShown)
        add(&_twirler, Left, 9, 0, 6, 6, VCentre);
    if (_checkbox)
        add(_checkbox.get(), Left, 4, 0, 4, 4, VCentre);
    setClient(&_captionButton, 1, 0, 0, 0, 0);
    if (_resetShown)
        add(&_resetButton, Right, 0, 9, 4, 4, VCentre);

    auto sync = [this](const bool& checked) { toggled(checked); };
    if (_twirlerShown)
        _connections.emplace_back(_twirler.OnCheckedChanged.connect(sync));
    _connections.emplace_back(_captionButton.OnCheckedChanged.connect(sync));
    if (_checkbox) {
        _connections.emplace_back(_checkbox->OnCheckedChanged.connect(
            [this](const bool& on) { OnCheckedChanged.emit(on ? 1 : 0); }));
        _connections.emplace_back(
            _checkbox->OnUserChecked.connect([this](const bool& on) { OnUserChecked.emit(on ? 1 : 0); }));
    }
    if (_resetShown)
        _connections.emplace_back(_resetButton.OnClick.connect([this](const int&) { OnReset.emit(); }));

    _twirler.setChecked(_collapsed);
    _captionButton.setChecked(_collapsed);

    if (!twirlerStyle.empty())
        _twirler.changeStyleName(twirlerStyle);
    if (!captionStyle.empty())
        _captionButton.changeStyleName(captionStyle);
    if (!checkboxStyle.empty() && _checkbox)
        _checkbox->applyStyleName(checkboxStyle);
    if (!resetStyle.empty())
        _resetButton.applyStyleName(resetStyle);
    if (resetStyle == FastString("TwirlerButtonDelete"))
        _resetButton.setToolTip(i18n::translate(FastString("Remove this filter from the filter stack")));

    auto forwardDrags = [this](gui::Pusher& p) {
        _connections.emplace_back(
            p.OnDragStartEvent.connect([this](const gui::MouseEvent& e) { OnDragStart.emit(e); }));
        _connections.emplace_back(
            p.OnDragEvent.connect([this](const gui::MouseEvent& e) { OnDrag.emit(e); }));
        _connections.emplace_back(
            p.OnDragFinishEvent.connect([this](const gui::MouseEvent& e) { OnDragFinish.emit(e); }));
    };
    if (_twirlerShown)
        forwardDrags(_twirler);
    forwardDrags(_captionButton);
}

PluginTwirlerButton::~PluginTwirlerButton()
{
    _helpRegistration.removeAll();
    _connections.clear();
    // The members go before the frame layout's destructor would look at them.
    while (itemCount() > 0)
        removeChild(itemWidget(itemCount() - 1));
}

void PluginTwirlerButton::setCollapsed(bool collapsed)
{
    _collapsed = collapsed;
    _inUpdate = true;
    _twirler.setChecked(collapsed);
    _captionButton.setChecked(collapsed);
    _inUpdate = false;
}

bool PluginTwirlerButton::isChecked() const
{
    return _checkbox && _checkbox->isChecked();
}

void PluginTwirlerButton::setChecked(bool checked, bool notify)
{
    if (_checkbox)
        _checkbox->setChecked(checked, notify);
}

void PluginTwirlerButton::setTwirlEnabled(bool enabled)
{
    _twirlEnabled = enabled;
    _twirler.setEnabled(enabled);
    _captionButton.setEnabled(enabled);
}

void PluginTwirlerButton::setResetButtonVisible(bool visible)
{
    if (visible)
        _resetButton.show();
    else
        _resetButton.hide();
}

void PluginTwirlerButton::setLineColors(const gui::ColorRGBAf& top, const gui::ColorRGBAf& bottom)
{
    // A header with one line colours that one with the first colour.
    if (_lines.size() > 0)
        _lines[0]->setColor(top);
    if (_lines.size() > 1)
        _lines[1]->setColor(bottom);
}

void PluginTwirlerButton::registerCheckboxHelp(const FastString& helpId)
{
    if (_checkbox)
        registerHelp(_checkbox.get(), helpId);
}

void PluginTwirlerButton::registerResetHelp(const FastString& helpId)
{
    registerHelp(&_resetButton, helpId);
}

void PluginTwirlerButton::registerHelp(gui::Widget* widget, const FastString& helpId)
{
    if (widget)
        _helpRegistration.add(widget, helpId);
}

FastString PluginTwirlerButton::caption() const
{
    return _captionButton.caption();
}

void PluginTwirlerButton::setHeaderHeight(double height)
{
    _headerHeight = height;
    setAutoSize(true);
}

gui::GuiVec2 PluginTwirlerButton::sizeHint()
{
    gui::GuiVec2 hint = FrameLayout::sizeHint();
    if (_headerHeight > 0)
        hint.y = _headerHeight;
    return hint;
}

void PluginTwirlerButton::toggled(bool collapsed)
{
    if (!_twirlEnabled || collapsed == _collapsed || _inUpdate)
        return;
    _inUpdate = true;
    _collapsed = collapsed;
    _twirler.setChecked(collapsed);
    _captionButton.setChecked(collapsed);
    OnCollapsedChanged.emit(collapsed ? 1 : 0);
    _inUpdate = false;
}

} // namespace oru::plugin_common
