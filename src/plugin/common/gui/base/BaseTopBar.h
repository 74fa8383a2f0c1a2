#pragma once
// The tool bar across the top of the editor window: left-panel toggle, the three preview families,
// Compare, and at the right the zoom buttons, the background colour step and the right-panel
// toggle. It holds no state: every button mirrors a value of the application controller, so that
// shortcuts, scripts and restored state move the buttons too.

#include "gui/Button.h"
#include "gui/FrameLayout.h"
#include "gui/ToggleButtonGroup.h"
#include "plugin/common/gui/helpsystem/WidgetRegistration.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <memory>
#include <vector>

namespace oru::plugin_common {

class ApplicationController;
class SeparatorLine;
class ZoomAndPanControlButtonInterface;

class BaseTopBar : public gui::FrameLayout
{
public:
    // Ends by calling connectToController. The buttons follow this controller, which the bar does
    // not keep alive.
    explicit BaseTopBar(const util::SharedPtr<ApplicationController>& controller);
    ~BaseTopBar() override;

    virtual void connectToController();
    // index: 0 single image, 1 split, 2 side by side.
    virtual void selectPreviewFamily(int index);
    virtual void nextBackgroundColor();

    // Checks the group button of the current preview mode's family.
    void updatePreviewModeButtons();

    gui::ToggleButton& leftPanelToggle() { return _leftPanelToggle; }
    gui::MultiToggleButtonGroup& previewModeGroup() { return _previewModeGroup; }
    gui::Button& compareButton() { return _compareButton; }
    gui::ToggleButton& rightPanelToggle() { return _rightPanelToggle; }
    gui::Button& backgroundColorButton() { return _backgroundColorButton; }
    // Empty when no zoom and pan control existed when the bar was built.
    const util::SharedPtr<ZoomAndPanControlButtonInterface>& zoomButtons() const { return _zoomButtons; }

protected:
    // Empty once the controller is gone.
    util::SharedPtr<ApplicationController> appController() const { return _appController.lock(); }
    void addZoomButtons();
    void registerHelp(gui::Widget* widget, const text::FastString& helpId);

    util::WeakPtr<ApplicationController> _appController;
    gui::ToggleButton _leftPanelToggle;
    gui::MultiToggleButtonGroup _previewModeGroup;
    gui::Button _compareButton;
    util::SharedPtr<ZoomAndPanControlButtonInterface> _zoomButtons;
    gui::ToggleButton _rightPanelToggle;
    gui::Button _backgroundColorButton;
    std::vector<util::SharedPtr<SeparatorLine>> _separators;
    std::vector<util::ScopedConnection> _connections;
    WidgetRegistration _helpRegistration;
};

} // namespace oru::plugin_common
