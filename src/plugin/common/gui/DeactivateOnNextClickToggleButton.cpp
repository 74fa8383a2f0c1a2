#include "plugin/common/gui/DeactivateOnNextClickToggleButton.h"

#include "gui/Event.h"
#include "gui/GenericViewport.h"

namespace oru::plugin_common {

DeactivateOnNextClickToggleButton::DeactivateOnNextClickToggleButton()
    : gui::ToggleButton(text::FastString(), text::FastString("ToggleButton"), text::FastString("Button"), true)
{
}

DeactivateOnNextClickToggleButton::~DeactivateOnNextClickToggleButton() = default;

bool DeactivateOnNextClickToggleButton::keyDown(gui::KeyEvent& e)
{
    constexpr std::int32_t Escape = 27;
    if (e.key == Escape && e.modifiers == 0) {
        uncheck();
        return true;
    }
    return false;
}

void DeactivateOnNextClickToggleButton::viewportChanged(gui::GenericViewport* newViewport)
{
    gui::ToggleButton::viewportChanged(newViewport);
    if (!newViewport) {
        _releaseConnection = util::ScopedConnection();
        return;
    }
    // A release over the button itself is the button's own toggling.
    _releaseConnection = util::ScopedConnection(newViewport->mouseReleased.connect([this](const gui::MouseEvent&) {
        gui::GenericViewport* vp = viewport();
        if (vp && vp->widgetUnderCursor() != this && isChecked())
            uncheck();
    }));
}

} // namespace oru::plugin_common
