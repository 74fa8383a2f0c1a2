#pragma once
// The editor window's form with the product's two side panels.

#include "plugin/common/gui/base/BaseWindowForm.h"

namespace oru::varnel {

class WindowForm : public plugin_common::BaseWindowForm
{
public:
    WindowForm();
    ~WindowForm() override;

    util::SharedPtr<plugin_common::BaseSidePanel> createSidePanel() override;
    // The product's left panel (preset library with the product's tags).
    util::SharedPtr<gui::Widget> createLeftPanel() override;
};

// Constructs the form, shares it and builds its regions, which follow the controller.
util::SharedPtr<WindowForm> createWindowForm(const util::SharedPtr<plugin_common::ApplicationController>& controller);

} // namespace oru::varnel
