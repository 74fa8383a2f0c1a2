#pragma once
// A stack of collapsible panels (and optional square toggle buttons) from the top of a frame layout.
// Mode 0 opens panels independently, mode 1 keeps one open, mode 2 also lets the open one fill the
// height the closed headers leave free. With reordering on, a panel is dragged by its header to
// another place in the stack while a line shows where it will land.

#include "gui/Button.h"
#include "gui/FrameLayout.h"
#include "gui/SnapPanel.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace oru::gui {

class WidgetAnimation;

// A snap panel with its header on top that passes on its header button's drags.
class DraggableSnapPanel : public SnapPanel
{
public:
    // The caption is not used; the three names go to the snap panel unchanged.
    DraggableSnapPanel(const text::FastString& caption, const text::FastString& styleName,
                       const text::FastString& headerStyleName, const text::FastString& metricsName);
    ~DraggableSnapPanel() override;

    util::Signal<MouseEvent> headerDragStarted;
    util::Signal<MouseEvent> headerDragged;
    util::Signal<MouseEvent> headerDragFinished;
};

class MultiSnapPanel : public FrameLayout
{
public:
    enum Mode : int
    {
        Independent = 0,
        SingleOpen = 1,
        Accordion = 2,
    };
    // (from index, to index) of a panel moved by a header drag.
    using Move = std::pair<std::uint64_t, std::uint64_t>;

    MultiSnapPanel(int mode, bool reorderable, const text::FastString& panelStyleName,
                   const text::FastString& headerStyleName, const text::FastString& metricsStyleName,
                   const text::FastString& dropLinePart);
    ~MultiSnapPanel() override;

    util::SharedPtr<DraggableSnapPanel> addPanel();
    // As addPanel, with the widget as the panel's client.
    util::SharedPtr<DraggableSnapPanel> addPanel(Widget* client);
    // Switches reordering off for good.
    util::SharedPtr<ToggleButton> addButton(const text::FastString& caption);
    // Null beyond the end.
    util::SharedPtr<DraggableSnapPanel> panel(std::uint64_t index) const;
    // An index beyond the end means the first panel.
    void expandPanel(std::uint64_t index);
    std::int64_t currentIndex() const { return _currentIndex; }
    std::uint64_t count() const { return _panels.size(); }
    int mode() const { return _mode; }
    bool isReorderable() const { return _reorderable; }
    bool isDragging() const { return _dragging; }
    std::uint64_t dropIndex() const { return _dropIndex; }
    void setClientsAtFarEdge(bool atFarEdge);
    // Takes ownership; every panel gets its own copy.
    void setAnimation(WidgetAnimation* animation);
    void setPanelsAnimated(bool animated);
    void showDropIndicator(bool on, std::uint64_t index);

    void paintOverlay(Canvas& canvas) override;
    void onResized() override;
    void childRemoved(Widget* child) override;
    void styleChanged() override;

    util::Signal<> dragFinished;
    util::Signal<std::int64_t> currentChanged;
    util::Signal<Move> panelMoved;

private:
    void connectPanel(const util::SharedPtr<DraggableSnapPanel>& panel, std::uint64_t index);
    void dropConnections();
    void layoutPanels();
    void panelExpandedChanged(bool expanded, std::uint64_t index);
    void headerDragStarted(DraggableSnapPanel* panel);
    void headerDragged(const MouseEvent& e);
    void headerDragFinished();
    void movePanel();
    void readdPanels();
    double dropLineY(std::uint64_t index) const;
    void drawDropLine(Canvas& canvas, double y);

    int _mode;
    bool _reorderable;
    bool _clientsAtFarEdge = false;
    bool _dragging = false;
    bool _dropIndicator = false;
    bool _readding = false;
    bool _guard = false;
    bool _destroying = false;
    std::int64_t _currentIndex = -1;
    std::uint64_t _dropIndex = 0;
    std::uint64_t _draggedIndex = 0;
    std::vector<util::SharedPtr<DraggableSnapPanel>> _panels;
    std::vector<util::SharedPtr<ToggleButton>> _buttons;
    std::vector<util::Connection> _connections;
    std::unique_ptr<WidgetAnimation> _animation;
    text::FastString _panelStyleName;
    text::FastString _headerStyleName;
    text::FastString _metricsStyleName;
    text::FastString _dropLinePart;
};

} // namespace oru::gui
