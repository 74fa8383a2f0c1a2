/*
 * Keeps the button's state name in step with two inputs, the controller's background colour and
 * the hover flag. A new colour or style ends in updateState(), which combines both through
 * stateNameFor() and repaints only when the name differs.
 */
#include "plugin/common/gui/HorizontalToVerticalButton.h"

#include "plugin/common/core/ApplicationController.h"

namespace oru::plugin_common {

HorizontalToVerticalButton::HorizontalToVerticalButton(const util::SharedPtr<ApplicationController>& controller)
    : gui::Button(text::FastString(), "PushButton", true)
{
    _colorMode = 1;
    setAutoSize(false);
    if (controller) {
        _connections.emplace_back(controller->backgroundColor.OnValueChange.connect(
            [this](const ApplicationController::BackgroundColor& c) { setColorMode(int(c)); }));
        // The connection reports later changes, so the present colour is read once here; without
        // this the button would stay at mode 1 until the next change.
        _colorMode = int(controller->backgroundColor.get());
    }
    updateState();
}

HorizontalToVerticalButton::~HorizontalToVerticalButton()
{
    _connections.clear();
}

void HorizontalToVerticalButton::setColorMode(int mode)
{
    _colorMode = mode;
    updateState();
}

text::FastString HorizontalToVerticalButton::stateNameFor(int colorMode, bool hovered)
{
    // Modes other than 0 and 2 take the default look: mode 1 while hovered becomes
    // "defaultColor.hover".
    const char* base = colorMode == 0 ? "lightColor" : colorMode == 2 ? "darkColor" : "defaultColor";
    text::FastString name(base);
    if (hovered)
        name = name + ".hover";
    return name;
}

void HorizontalToVerticalButton::styleChanged()
{
    gui::Button::styleChanged();
    updateState();
}

void HorizontalToVerticalButton::updateState()
{
    // The preview mode may dress the button in a part of its own, which has the pusher's states.
    if (!(styleName() == "PushButton")) {
        gui::Button::updateState();
        return;
    }
    const text::FastString name = stateNameFor(_colorMode, isHovered());
    if (name == stateName())
        return;
    setStateName(name);
    update();
}

} // namespace oru::plugin_common
