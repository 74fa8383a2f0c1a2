#pragma once
// The editor's right panel: a separator line over the sections of the one filter module.

#include "plugin/common/gui/base/BaseSidePanel.h"

#include <memory>
#include <vector>

namespace oru::plugin_common {
class SeparatorLine;
}

namespace oru::varnel {

class SidePanel : public plugin_common::BaseSidePanel
{
public:
    explicit SidePanel(const util::SharedPtr<plugin_common::ApplicationController>& controller);
    // Detaches and deletes the module's sections, then the separator.
    ~SidePanel() override;

    // Follows the controller's image-available flag like the base, and notes an image's arrival
    // first, so that the rebuild it causes can wait for the preview's first frame.
    void initialize() override;
    // The separator and a fresh section column of the module; the list must hold exactly one.
    // Right after an image arrived in a shown window the module's controls follow the preview's
    // first painted frame, whose tile requests then run while the controls are built.
    void rebuildFilterSections() override;
    void clearFilterSections() override;
    void fillSections() { rebuildFilterSections(); }
    void clearSections() { clearFilterSections(); }

    plugin_common::SeparatorLine* separatorLine() const { return _separatorLine.get(); }
    gui::Widget* moduleWidget() const { return _moduleWidget.get(); }
    // True while the module's controls wait for the first frame.
    bool controlsPending() const { return static_cast<bool>(_pending); }
    // Builds controls that wait for the first frame now; nothing otherwise.
    void finishPendingControls();

private:
    void createModuleControls();
    void cancelPendingControls();

    std::unique_ptr<plugin_common::SeparatorLine> _separatorLine;
    std::unique_ptr<gui::Widget> _moduleWidget;
    std::vector<util::ScopedConnection> _arrivalConnections;
    // Set by an image's arrival, taken by the rebuild it causes.
    bool _imageArrived = false;
    // Alive while the controls wait; the posted build checks it, so a rebuild, a clear or the
    // panel's end drops a build that has not run yet.
    std::shared_ptr<bool> _pending;
    util::ScopedConnection _paintConnection;
};

util::SharedPtr<SidePanel> createVarnelSidePanel(const util::SharedPtr<plugin_common::ApplicationController>& controller);

} // namespace oru::varnel
