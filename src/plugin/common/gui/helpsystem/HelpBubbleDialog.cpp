#include "plugin/common/gui/helpsystem/HelpBubbleDialog.h"

#include "gui/Button.h"
#include "gui/FrameLayout.h"
#include "gui/ScrollArea.h"
#include "plugin/common/gui/helpsystem/HelpTourManager.h"

namespace oru::plugin_common {

using text::FastString;

HelpBubbleDialog::HelpBubbleDialog(const FastString& styleName)
    : gui::PopupDialog(FastString(), true, styleName, true), _styleName(styleName)
{
}

HelpBubbleDialog::~HelpBubbleDialog() = default;

bool HelpBubbleDialog::showBubble(const HelpTourBubble&, std::uint64_t, std::uint64_t)
{
    return false;
}

void HelpBubbleDialog::hide()
{
    close();
}

void HelpBubbleDialog::setWindowSize(std::int32_t, std::int32_t) {}

void HelpBubbleDialog::setParentWidget(gui::Widget* widget)
{
    if (widget)
        widget->addChild(this);
}

void HelpBubbleDialog::onAnimationEvent(const gui::WidgetAnimationEvent& e)
{
    gui::PopupDialog::onAnimationEvent(e);
}

bool HelpBubbleDialog::keyDown(gui::KeyEvent&)
{
    return false;
}

bool HelpBubbleDialog::keyUp(gui::KeyEvent&)
{
    return false;
}

void HelpBubbleDialog::styleChanged()
{
    gui::PopupDialog::styleChanged();
}

gui::GuiVec2 HelpBubbleDialog::positionForSide(std::int32_t, gui::Widget*)
{
    return {};
}

bool HelpBubbleDialog::fitsOnSide(std::int32_t, gui::Widget*)
{
    return false;
}

gui::GuiVec2 HelpBubbleDialog::computePosition(const HelpTourBubble&)
{
    return {};
}

void HelpBubbleDialog::updatePosition(const HelpTourBubble&) {}

void HelpBubbleDialog::onWidgetGeometryChanged(const HelpTourBubble*, gui::Widget*) {}

} // namespace oru::plugin_common
