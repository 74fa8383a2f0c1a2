#pragma once
// The loupe and histogram tab control with the pin button in its top right corner: locking or
// unlocking the loupe always shows the loupe tab.

#include "plugin/common/gui/SpecialTabControl.h"
#include "util/SharedPtr.h"

namespace oru::plugin_common {

class ApplicationController;
class PinToolButton;

class SpecialTabControlWithPinTool : public SpecialTabControl
{
public:
    // The controller must exist; the pin tool follows it without keeping it alive.
    explicit SpecialTabControlWithPinTool(const util::SharedPtr<ApplicationController>& controller);
    ~SpecialTabControlWithPinTool() override;

    void showPage(gui::Widget* page) override;
    void onResized() override;
    void childResized(gui::Widget* child) override;
    void styleChanged() override;
    void hoverEntered() override;
    void hoverLeft() override;

    // Null when the pin tool could not be built.
    PinToolButton* pinButton() const { return _pinButton.get(); }

protected:
    void placePinButton();

    util::SharedPtr<PinToolButton> _pinButton;
};

} // namespace oru::plugin_common
