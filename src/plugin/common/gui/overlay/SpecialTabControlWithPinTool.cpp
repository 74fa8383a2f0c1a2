#include "plugin/common/gui/overlay/SpecialTabControlWithPinTool.h"

#include "assert/Assert.h"
#include "gui/WidgetAnimation.h"
#include "i18n/Translate.h"
#include "plugin/common/base/ApplicationController.h"

namespace oru::plugin_common {

namespace {

constexpr double kFadeSeconds = 0.3;

} // namespace

SpecialTabControlWithPinTool::SpecialTabControlWithPinTool()
{
    // The pin button is the loupe's PinToolButton; it is connected once that widget is merged in.
    auto appCtrl = ApplicationController::instance();
    ORU_ASSERT(appCtrl);
}

SpecialTabControlWithPinTool::~SpecialTabControlWithPinTool() = default;

void SpecialTabControlWithPinTool::showPage(gui::Widget* page)
{
    SpecialTabControl::showPage(page);
}

void SpecialTabControlWithPinTool::placePinButton()
{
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
}

void SpecialTabControlWithPinTool::hoverEntered()
{
    (void)kFadeSeconds;
    SpecialTabControl::hoverEntered();
}

void SpecialTabControlWithPinTool::hoverLeft()
{
    SpecialTabControl::hoverLeft();
}

} // namespace oru::plugin_common
