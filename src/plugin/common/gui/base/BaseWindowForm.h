#pragma once
// The root widget of the editor window: a frame layout that places the five regions around each
// other. The regions come from virtual creators so that a product's form can replace single ones
// and keep the arrangement; the order in which initialize adds them fixes the geometry (bottom bar
// across the whole width, side panels above it, top bar between the panels, image in the rest).

#include "gui/FrameLayout.h"
#include "util/SharedPtr.h"

namespace oru::plugin_common {

class ApplicationController;
class BaseBottomBar;
class BaseImageWidget;
class BaseSidePanel;
class BaseTopBar;

class BaseWindowForm : public gui::FrameLayout
{
public:
    // An empty form; initialize builds the regions.
    BaseWindowForm();
    ~BaseWindowForm() override;

    // Constructs a base form, shares it and initializes it.
    static util::SharedPtr<BaseWindowForm> create(const util::SharedPtr<ApplicationController>& controller);

    // Builds the regions through the creators and places them; call once, right after construction.
    // The regions follow the controller; the form does not keep it alive.
    void initialize(const util::SharedPtr<ApplicationController>& controller);

    virtual util::SharedPtr<BaseImageWidget> createImageWidget();
    virtual util::SharedPtr<BaseTopBar> createTopBar();
    virtual util::SharedPtr<BaseBottomBar> createBottomBar();
    virtual util::SharedPtr<BaseSidePanel> createSidePanel();
    virtual util::SharedPtr<gui::Widget> createLeftPanel();

    const util::SharedPtr<BaseTopBar>& topBar() const { return _topBar; }
    const util::SharedPtr<BaseBottomBar>& bottomBar() const { return _bottomBar; }
    const util::SharedPtr<BaseImageWidget>& imageWidget() const { return _imageWidget; }
    const util::SharedPtr<BaseSidePanel>& sidePanel() const { return _sidePanel; }
    const util::SharedPtr<gui::Widget>& leftPanel() const { return _leftPanel; }

protected:
    // The controller initialize was given; empty once it is gone.
    util::SharedPtr<ApplicationController> appController() const { return _appController.lock(); }

    util::WeakPtr<ApplicationController> _appController;
    util::SharedPtr<BaseTopBar> _topBar;
    util::SharedPtr<BaseBottomBar> _bottomBar;
    util::SharedPtr<BaseImageWidget> _imageWidget;
    util::SharedPtr<BaseSidePanel> _sidePanel;
    util::SharedPtr<gui::Widget> _leftPanel;
};

} // namespace oru::plugin_common
