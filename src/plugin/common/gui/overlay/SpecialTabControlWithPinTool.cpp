/*
 * Wraps a tab control with a pin button that stays hidden until the pointer enters and fades out
 * when it leaves. Toggling the button swaps its tooltip and switches back to tab 0. The button's
 * place depends on the control's width and its own size, so resizes, child resizes and style
 * changes all run the base handler first and then place it again.
 */
#include "plugin/common/gui/overlay/SpecialTabControlWithPinTool.h"

#include "assert/Assert.h"
#include "gui/WidgetAnimation.h"
#include "i18n/Translate.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/gui/PinToolButton.h"

namespace oru::plugin_common {

namespace {

using text::FastString;

constexpr double kFadeSeconds = 0.3;

} // namespace

SpecialTabControlWithPinTool::SpecialTabControlWithPinTool(const util::SharedPtr<ApplicationController>& controller)
    : _pinButton(new PinToolButton(FastString(), FastString("ToggleButton"), FastString("Button"), false, controller))
{
    _pinButton->setToolTip(i18n::translate(FastString("Lock the position of the Loupe")));
    _pinButton->setAutoSize(false);
    _pinButton->changeStyleName(FastString("PinTool"));
    _connections.emplace_back(_pinButton->OnCheckedChanged.connect([this](const bool& checked) {
        _pinButton->setToolTip(i18n::translate(
            FastString(checked ? "Unlock the position of the Loupe" : "Lock the position of the Loupe")));
        // Locking or unlocking always shows what is locked.
        selectTab(0);
    }));
    ORU_ASSERT(controller);
    _pinButton->hide();
    addChild(_pinButton.get());
}

SpecialTabControlWithPinTool::~SpecialTabControlWithPinTool()
{
    // The toggle handler captures this, and the button is held by a shared pointer that others may
    // also hold, so the connection has to go before the control does.
    _connections.clear();
    removeChild(_pinButton.get());
}

void SpecialTabControlWithPinTool::showPage(gui::Widget* page)
{
    SpecialTabControl::showPage(page);
}

void SpecialTabControlWithPinTool::placePinButton()
{
    // Right-aligns the button: a 24 wide button in a 200 wide control lands at x = 176, y = 0.
    _pinButton->setTransform(
        gui::GuiTransform::makeTranslation(gui::GuiVec2(width() - _pinButton->width(), 0)));
}

void SpecialTabControlWithPinTool::onResized()
{
    SpecialTabControl::onResized();
    placePinButton();
}

void SpecialTabControlWithPinTool::childResized(gui::Widget* child)
{
    SpecialTabControl::childResized(child);
    placePinButton();
}

void SpecialTabControlWithPinTool::styleChanged()
{
    SpecialTabControl::styleChanged();
    // The button is a square as high as the overlay background, read after the base has handled
    // the new style. It must be resized before it is placed, because the placement uses its width.
    const double side = _overlayBackground.height();
    _pinButton->resize(side, side);
    placePinButton();
}

void SpecialTabControlWithPinTool::hoverEntered()
{
    _pinButton->show(new gui::LinearFadeAnimation(kFadeSeconds));
    SpecialTabControl::hoverEntered();
}

void SpecialTabControlWithPinTool::hoverLeft()
{
    _pinButton->hide(new gui::LinearFadeAnimation(kFadeSeconds));
    SpecialTabControl::hoverLeft();
}

} // namespace oru::plugin_common
