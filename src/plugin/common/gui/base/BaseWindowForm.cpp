/*
 * Builds the window's regions one by one and takes them apart again at the end. create runs
 * initialize on a fresh form; initialize asks a virtual creator for each region and gives the
 * layout a raw pointer, while the shared pointer in the member keeps the region alive. A creator
 * may return null, which leaves that place empty.
 */
#include "plugin/common/gui/base/BaseWindowForm.h"

#include "plugin/common/gui/base/BaseBottomBar.h"
#include "plugin/common/gui/base/BaseImageWidget.h"
#include "plugin/common/gui/base/BaseSidePanel.h"
#include "plugin/common/gui/base/BaseTopBar.h"

namespace oru::plugin_common {

BaseWindowForm::BaseWindowForm() : gui::FrameLayout(false, true) {}

BaseWindowForm::~BaseWindowForm()
{
    // Regions that someone else still holds survive the form; detach them first.
    while (itemCount() > 0)
        removeChild(itemWidget(itemCount() - 1));
    // The client was placed through setClient and is detached separately from the added items.
    if (client())
        removeChild(client());
    _leftPanel.reset();
    _sidePanel.reset();
    _imageWidget.reset();
    _bottomBar.reset();
    _topBar.reset();
}

util::SharedPtr<BaseWindowForm> BaseWindowForm::create(const util::SharedPtr<ApplicationController>& controller)
{
    util::SharedPtr<BaseWindowForm> form(new BaseWindowForm());
    // Not done in the constructor, where virtual calls would not reach the creators of a derived
    // form.
    form->initialize(controller);
    return form;
}

void BaseWindowForm::initialize(const util::SharedPtr<ApplicationController>& controller)
{
    // Stored before the first creator runs, because the default creators pass on appController(),
    // which reads this member.
    _appController = controller;
    _imageWidget = createImageWidget();
    if (_imageWidget)
        setClient(_imageWidget.get(), 0, 0, 0, 0, 0);
    _bottomBar = createBottomBar();
    if (_bottomBar)
        add(_bottomBar.get(), Bottom, 0, 0, 0, 0, 0);
    _sidePanel = createSidePanel();
    if (_sidePanel)
        add(_sidePanel.get(), Right, 0, 0, 0, 0, 0);
    _leftPanel = createLeftPanel();
    if (_leftPanel)
        add(_leftPanel.get(), Left, 0, 0, 0, 0, 0);
    _topBar = createTopBar();
    if (_topBar)
        add(_topBar.get(), Top, 0, 0, 0, 0, 0);
}

util::SharedPtr<BaseImageWidget> BaseWindowForm::createImageWidget()
{
    return util::SharedPtr<BaseImageWidget>(new BaseImageWidget(appController()));
}

util::SharedPtr<BaseTopBar> BaseWindowForm::createTopBar()
{
    return util::SharedPtr<BaseTopBar>(new BaseTopBar(appController()));
}

util::SharedPtr<BaseBottomBar> BaseWindowForm::createBottomBar()
{
    return BaseBottomBar::create(true, false, appController());
}

util::SharedPtr<BaseSidePanel> BaseWindowForm::createSidePanel()
{
    return BaseSidePanel::create(appController());
}

util::SharedPtr<gui::Widget> BaseWindowForm::createLeftPanel()
{
    return util::SharedPtr<gui::Widget>(new gui::Widget(false, true));
}

} // namespace oru::plugin_common
