#pragma once
// The left panel's history: one row per static comparison state, a header above the initial state,
// the initial state, then for every command of the undo history a group header when its group
// changes and the command's row. A click on a state row undoes or redoes step by step to it; the
// slider beside the rows picks the before state of the preview.

#include "gui/SnapPanel.h"
#include "plugin/common/gui/helpsystem/WidgetRegistration.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <memory>
#include <vector>

namespace oru::gui {
class FrameLayout;
class ScrollArea;
} // namespace oru::gui

namespace oru::undo {
class CommandManager;
}

namespace oru::plugin_common {

class AlternatingFrameLayout;
class ApplicationController;
class HistoryItem;
class HistorySlider;

class HistoryBrowser : public gui::SnapPanel
{
public:
    // Shows the history of the controller's current image without keeping the controller alive.
    explicit HistoryBrowser(const util::SharedPtr<ApplicationController>& controller);
    ~HistoryBrowser() override;

    // Collapses the slider panel first and opens it again when the preview compares.
    void setCollapsed(bool collapsed, bool animate) override;
    void childResized(gui::Widget* child) override;
    // The list fills the height the section gives the browser.
    void onResized() override;

    util::SharedPtr<undo::CommandManager> commandManager() const;
    void setSliderRow(int row);
    int lastSliderRow() const { return _lastSliderRow; }
    int rowCount() const { return int(_descriptionLabels.size() + _headerLabels.size()); }
    int selectedIndex() const { return _selectedIndex; }

    const std::vector<util::SharedPtr<HistoryItem>>& stateRows() const { return _descriptionLabels; }
    const std::vector<util::SharedPtr<HistoryItem>>& headerRows() const { return _headerLabels; }
    HistorySlider* slider() const { return _slider.get(); }
    gui::SnapPanel* sliderPanel() const { return _sliderPanel.get(); }

    void rebuild();
    void goToState(int target);

    util::Signal<int> beforeStateChanged;

private:
    // Empty (and reported) once the controller is gone.
    util::SharedPtr<ApplicationController> controller() const;
    void onPreviewModeChanged();
    void showSlider();
    void onCommandManagerChanged();
    void addCommandRows(int k);
    bool isNewGroup(const text::FastString& group) const;
    util::SharedPtr<HistoryItem> makeRow(const text::FastString& caption, bool isState);
    void addRow(const util::SharedPtr<HistoryItem>& row, int leftMargin);
    void removeRow(const util::SharedPtr<HistoryItem>& row);
    void onCommandExecuted();
    void onUndoRedo();
    void updateSliderLimit();
    void updateHighlight();
    void onSliderRowChanged(int row);
    void applyBeforeState(int index);
    void relayoutRows();

    util::WeakPtr<ApplicationController> _appController;
    std::vector<util::ScopedConnection> _managerConnections;
    std::vector<util::ScopedConnection> _controllerConnections;
    std::vector<util::SharedPtr<HistoryItem>> _descriptionLabels;
    std::vector<util::SharedPtr<HistoryItem>> _headerLabels;
    std::unique_ptr<gui::ScrollArea> _scrollArea;
    std::unique_ptr<HistorySlider> _slider;
    std::unique_ptr<gui::FrameLayout> _rowArea;
    std::unique_ptr<gui::SnapPanel> _sliderPanel;
    std::unique_ptr<AlternatingFrameLayout> _contentFrame;
    std::unique_ptr<AlternatingFrameLayout> _rowList;
    int _selectedIndex = 0;
    int _lastSliderRow = 0;
    // The before-state row waiting for the slider to be tall enough to show it.
    int _pendingKnobRow = -1;
    WidgetRegistration _registrations;
};

} // namespace oru::plugin_common
