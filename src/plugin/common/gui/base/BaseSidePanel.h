#pragma once
// The right-hand panel of the editor window: the filter name plate at the top, a scrolled column of
// one section per filter module, and the collapsible loupe and histogram area at the bottom. The
// whole panel follows the controller's right-panel flag; the loupe area's collapse state is sticky
// and part of the UI state record.

#include "gui/FrameLayout.h"
#include "gui/ScrollArea.h"
#include "gui/SnapPanel.h"
#include "plugin/common/core/StatefulUiElement.h"
#include "plugin/common/io/IStickyness.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <vector>

namespace oru::plugin_common {

class ApplicationController;
class FilterNamePanel;
class PluginTwirlerButton;
class SeparatorLine;

class BaseSidePanel : public gui::SnapPanel, public IStickyness, public StatefulUiElement
{
public:
    // The controller must exist; the panel follows it without keeping it alive. initialize must
    // follow (create does so).
    explicit BaseSidePanel(const util::SharedPtr<ApplicationController>& controller);
    // Leaves the controller's registry of stateful elements.
    ~BaseSidePanel() override;

    // Constructs a base panel, shares it and initializes it.
    static util::SharedPtr<BaseSidePanel> create(const util::SharedPtr<ApplicationController>& controller);

    // Follows the controller's image-available flag; call once right after construction.
    virtual void initialize();
    // Replaces the column by the sections of the controller's filter-module list.
    virtual void rebuildFilterSections();
    // Detaches every section of the column.
    virtual void clearFilterSections();

    void addToScrolledLayout(gui::Widget* widget, std::int32_t side);

    // IStickyness: "collapseLoupe" of "Sticky UI States".
    void loadStickyState() override;
    void saveStickyState() override;
    // StatefulUiElement: the loupe area's collapse state.
    void restoreUiState(const UiStateFlags& flags) override;
    void saveUiState(UiStateFlags* flags) override;

    gui::ScrollArea& scrollArea() { return _scrollArea; }
    gui::SnapPanel& loupePanel() { return _loupePanel; }
    gui::FrameLayout& scrolledMainLayout() { return _scrolledMainLayout; }
    gui::FrameLayout& panelLayout() { return _panelLayout; }
    FilterNamePanel* filterNamePanel() const { return _filterNamePanel; }
    // The factory's loupe header and loupe widget; null when it made none.
    PluginTwirlerButton* loupeHeader() const { return _loupeHeader; }
    gui::Widget* loupeWidget() const { return _loupeWidget; }
    bool isLoupeCollapsed() const;

protected:
    // Empty once the controller is gone.
    util::SharedPtr<ApplicationController> appController() const { return _appController.lock(); }
    void onImageAvailableChanged(bool available);
    void setLoupeCollapsed(bool collapsed);

    util::WeakPtr<ApplicationController> _appController;
    std::vector<util::SharedPtr<SeparatorLine>> _separators;
    gui::ScrollArea _scrollArea;
    gui::SnapPanel _loupePanel;
    PluginTwirlerButton* _loupeHeader = nullptr;
    gui::Widget* _loupeWidget = nullptr;
    FilterNamePanel* _filterNamePanel = nullptr;
    gui::FrameLayout _panelLayout;
    gui::FrameLayout _scrolledMainLayout;
    std::vector<util::ScopedConnection> _moduleListConnections;
    std::vector<util::ScopedConnection> _imageAvailableConnections;
    std::vector<util::ScopedConnection> _controllerConnections;
    bool _registeredAsStateful = false;
};

} // namespace oru::plugin_common
