#pragma once
// The editor's right panel: a separator line over the sections of the one filter module.

#include "plugin/common/gui/base/BaseSidePanel.h"

#include <memory>

namespace oru::plugin_common {
class SeparatorLine;
}

namespace oru::varnel {

class SidePanel : public plugin_common::BaseSidePanel
{
public:
    SidePanel();
    // Detaches and deletes the module's sections, then the separator.
    ~SidePanel() override;

    // The separator and a fresh section column of the module; the list must hold exactly one.
    void rebuildFilterSections() override;
    void clearFilterSections() override;
    void fillSections() { rebuildFilterSections(); }
    void clearSections() { clearFilterSections(); }

    plugin_common::SeparatorLine* separatorLine() const { return _separatorLine.get(); }
    gui::Widget* moduleWidget() const { return _moduleWidget.get(); }

private:
    std::unique_ptr<plugin_common::SeparatorLine> _separatorLine;
    std::unique_ptr<gui::Widget> _moduleWidget;
};

util::SharedPtr<SidePanel> createVarnelSidePanel();

} // namespace oru::varnel
