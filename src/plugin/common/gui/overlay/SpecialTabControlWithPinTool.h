#pragma once
// The loupe and histogram tab control with the pin button in its top right corner: locking or
// unlocking the loupe always shows the loupe tab.

#include "plugin/common/gui/SpecialTabControl.h"

namespace oru::plugin_common {

class PinToolButton;

class SpecialTabControlWithPinTool : public SpecialTabControl
{
public:
    // The application controller must exist.
    SpecialTabControlWithPinTool();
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
