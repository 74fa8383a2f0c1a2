/*
 * Builds both side panels from the form's own controller, and makes forms that are initialized
 * before the caller gets them.
 */
#include "plugin/varnel/app/WindowForm.h"

#include "plugin/varnel/app/LeftSidePanel.h"
#include "plugin/varnel/app/SidePanel.h"

namespace oru::varnel {

WindowForm::WindowForm() = default;

WindowForm::~WindowForm() = default;

util::SharedPtr<plugin_common::BaseSidePanel> WindowForm::createSidePanel()
{
    return createVarnelSidePanel(appController());
}

util::SharedPtr<gui::Widget> WindowForm::createLeftPanel()
{
    return createLeftSidePanel(appController());
}

util::SharedPtr<WindowForm> createWindowForm(const util::SharedPtr<plugin_common::ApplicationController>& controller)
{
    util::SharedPtr<WindowForm> form(new WindowForm());
    // Called after construction, so virtual calls from it reach the overrides above; from a base
    // constructor they would not.
    form->initialize(controller);
    return form;
}

} // namespace oru::varnel
