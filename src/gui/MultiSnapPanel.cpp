/*
 * Runs the stack of panels: it listens to each panel's header drags and expansion and turns them
 * into a current index, a new order and a new layout. The list _panels gives the order, and a
 * panel's expansion handler captures its index by value, so after a change of order or a removal
 * the handlers are dropped and connected afresh. A header drag passes through start, move and
 * finish; the finish edits the list first and then re-adds the panels to the frame layout to match
 * it. The flags _guard, _readding and _destroying keep callbacks caused by the class's own edits
 * from being taken for outside changes.
 */
#include "gui/MultiSnapPanel.h"

#include "assert/Assert.h"
#include "gui/Canvas.h"
#include "gui/Style.h"
#include "gui/WidgetAnimation.h"

#include <algorithm>

namespace oru::gui {

DraggableSnapPanel::DraggableSnapPanel(const text::FastString&, const text::FastString& styleName,
                                       const text::FastString& headerStyleName,
                                       const text::FastString& metricsName)
    : SnapPanel(HeaderTop, styleName, headerStyleName, metricsName)
{
    // The button is a member, so these connections end with the panel.
    _button.OnDragStartEvent.connect([this](const MouseEvent& e) { headerDragStarted.emit(e); });
    _button.OnDragEvent.connect([this](const MouseEvent& e) { headerDragged.emit(e); });
    _button.OnDragFinishEvent.connect([this](const MouseEvent& e) { headerDragFinished.emit(e); });
}

DraggableSnapPanel::~DraggableSnapPanel() = default;

MultiSnapPanel::MultiSnapPanel(int mode, bool reorderable, const text::FastString& panelStyleName,
                               const text::FastString& headerStyleName, const text::FastString& metricsStyleName,
                               const text::FastString& dropLinePart)
    : _mode(mode),
      _reorderable(reorderable),
      _animation(new SmoothFadeAnimation(0.75)),
      _panelStyleName(panelStyleName),
      _headerStyleName(headerStyleName),
      _metricsStyleName(metricsStyleName),
      _dropLinePart(dropLinePart)
{
}

MultiSnapPanel::~MultiSnapPanel()
{
    // The handlers capture this, so they go before any panel is released.
    dropConnections();
    // The list must hold the last reference to each panel by now: a caller that still keeps a
    // pointer from addPanel() trips the assertion.
    for (size_t i = 0; i < _panels.size(); ++i)
        ORU_ASSERT(_panels[i].unique());
    // Releasing a panel detaches it from this layout; that must not edit the lists being released.
    _destroying = true;
    _panels.clear();
    _buttons.clear();
}

void MultiSnapPanel::connectPanel(const util::SharedPtr<DraggableSnapPanel>& panel, std::uint64_t index)
{
    // The drag handler captures the panel itself, whose place is looked up when a drag starts,
    // while the expansion handler captures the index. That index is right only as long as the list
    // does not shift, so whoever erases or moves a panel must call dropConnections() and connect
    // all panels again.
    DraggableSnapPanel* p = panel.get();
    _connections.push_back(p->headerDragStarted.connect([this, p](const MouseEvent&) { headerDragStarted(p); }));
    _connections.push_back(p->headerDragged.connect([this](const MouseEvent& e) { headerDragged(e); }));
    _connections.push_back(p->headerDragFinished.connect([this](const MouseEvent&) { headerDragFinished(); }));
    _connections.push_back(
        p->OnExpandedChanged.connect([this, index](const bool& expanded) { panelExpandedChanged(expanded, index); }));
}

void MultiSnapPanel::dropConnections()
{
    for (util::Connection& c : _connections)
        c.disconnect();
    _connections.clear();
}

util::SharedPtr<DraggableSnapPanel> MultiSnapPanel::addPanel()
{
    util::SharedPtr<DraggableSnapPanel> panel(
        new DraggableSnapPanel("Caption", _panelStyleName, _headerStyleName, _metricsStyleName));
    // The size before the push is the index the panel is about to get.
    connectPanel(panel, _panels.size());
    add(panel.get(), Top);
    if (_mode == Accordion)
        panel->setClientFillsPanel(true);
    panel->setAlignClientToEnd(_clientsAtFarEdge);
    panel->setCollapsed(true, false);
    panel->resizeToSizeHint();
    panel->setAnimation(_animation->clone());
    // Listed before layoutPanels(), which sizes only the panels in the list.
    _panels.push_back(panel);
    layoutPanels();
    return panel;
}

util::SharedPtr<DraggableSnapPanel> MultiSnapPanel::addPanel(Widget* client)
{
    util::SharedPtr<DraggableSnapPanel> panel = addPanel();
    panel->setClient(client);
    return panel;
}

util::SharedPtr<ToggleButton> MultiSnapPanel::addButton(const text::FastString& caption)
{
    // The style name is built from the header's: a header style "Side" makes the button use
    // "SideToggleButton".
    util::SharedPtr<ToggleButton> button(new ToggleButton(caption, _headerStyleName + "ToggleButton", "Button", true));
    // A reorder takes out and re-adds the panels only, not the buttons, so a stack with buttons
    // does not allow it.
    _reorderable = false;
    add(button.get(), Top);
    _buttons.push_back(button);
    layoutPanels();
    return button;
}

util::SharedPtr<DraggableSnapPanel> MultiSnapPanel::panel(std::uint64_t index) const
{
    return index < _panels.size() ? _panels[index] : util::SharedPtr<DraggableSnapPanel>();
}

void MultiSnapPanel::expandPanel(std::uint64_t index)
{
    if (_panels.empty())
        return;
    if (index >= _panels.size())
        index = 0;
    _panels[index]->setCollapsed(false, true);
    _currentIndex = std::int64_t(index);
}

void MultiSnapPanel::setClientsAtFarEdge(bool atFarEdge)
{
    _clientsAtFarEdge = atFarEdge;
    for (const auto& p : _panels)
        p->setAlignClientToEnd(atFarEdge);
}

void MultiSnapPanel::setAnimation(WidgetAnimation* animation)
{
    _animation.reset(animation);
    for (const auto& p : _panels)
        p->setAnimation(_animation ? _animation->clone() : nullptr);
}

void MultiSnapPanel::setPanelsAnimated(bool animated)
{
    for (const auto& p : _panels)
        p->setAnimated(animated);
}

void MultiSnapPanel::showDropIndicator(bool on, std::uint64_t index)
{
    // The index is the same field that a header drag writes, so a later drag move replaces the one
    // given here.
    _dropIndicator = on;
    _dropIndex = index;
    update();
}

// Outside accordion mode the panels just lay themselves out again. In accordion mode each panel
// but the current one sizes itself, and the current one gets what is left. With a height of 400,
// four panels and closed ones 24 high, it gets 400 - 3 * 24 = 328.
void MultiSnapPanel::layoutPanels()
{
    if (_mode != Accordion) {
        for (const auto& p : _panels)
            p->relayout();
        return;
    }
    const std::uint64_t n = _panels.size();
    // A current index past the end (its panel was removed) counts as no current panel.
    const bool hasCurrent = _currentIndex >= 0 && std::uint64_t(_currentIndex) < n;
    for (std::uint64_t i = 0; i < n; ++i)
        if (!hasCurrent || i != std::uint64_t(_currentIndex))
            _panels[i]->setAutoSize(true);
    if (!hasCurrent)
        return;
    const std::uint64_t current = std::uint64_t(_currentIndex);
    // The next panel, wrapping round at the end, stands for all closed ones. With a single panel
    // this is the open panel itself, but then the height is multiplied by n - 1 = 0 and has no
    // effect.
    const double closed = _panels[(current + 1) % n]->targetState().size.y;
    DraggableSnapPanel* open = _panels[current].get();
    open->setAutoSize(false);
    const GuiVec2 target(width(), height() - double(n - 1) * closed);
    // Without this comparison each further layout would start a new resize to the size already
    // being aimed for.
    if (!(open->targetState().size == target))
        open->resize(target, new LinearFadeAnimation(0.3));
}

void MultiSnapPanel::panelExpandedChanged(bool expanded, std::uint64_t index)
{
    // Collapses need no work here. The guard stops the setCollapsed() calls below from entering
    // this method again through OnExpandedChanged.
    if (!expanded || _guard)
        return;
    _guard = true;
    _currentIndex = std::int64_t(index);
    if (_mode == SingleOpen || _mode == Accordion) {
        for (std::uint64_t i = 0; i < _panels.size(); ++i)
            _panels[i]->setCollapsed(i != index, true);
    }
    layoutPanels();
    _guard = false;
    // Emitted after the guard is released, so a handler may expand another panel and have it
    // handled in full.
    currentChanged.emit(_currentIndex);
}

void MultiSnapPanel::headerDragStarted(DraggableSnapPanel* panel)
{
    if (!_reorderable)
        return;
    for (std::uint64_t i = 0; i < _panels.size(); ++i)
        if (_panels[i].get() == panel)
            _draggedIndex = i;
}

void MultiSnapPanel::headerDragged(const MouseEvent& e)
{
    if (!_reorderable)
        return;
    _readding = true;
    _dragging = true;
    // The event's position is relative to the widget that received it, so it is mapped into this
    // widget before it is compared with the panels' geometry.
    Widget* from = e.receiver ? e.receiver : e.hitWidget;
    const GuiVec2 p = from ? from->transformTo(this).map(e.position) : e.position;
    // The drop index names a gap, from 0 above the first panel to count() below the last, and is
    // the number of the gap after the last panel whose middle the pointer has passed. For three
    // panels of height 20 stacked from 0, the middles are 10, 30 and 50, so a pointer at 35 gives
    // 2.
    _dropIndex = 0;
    for (std::uint64_t k = 0; k < _panels.size(); ++k) {
        const GuiRect r = _panels[k]->geometry();
        if (p.y > (r.mins.y + r.maxs.y) / 2)
            _dropIndex = k + 1;
    }
    update();
}

void MultiSnapPanel::headerDragFinished()
{
    if (!_reorderable)
        return;
    _dragging = false;
    // The order matters to listeners: panelMoved and dragFinished are emitted when the list is
    // already in its new order but the frame layout still holds the old one. readdPanels() then
    // brings the layout in line.
    movePanel();
    dragFinished.emit();
    readdPanels();
}

void MultiSnapPanel::movePanel()
{
    // The gaps right above and right below the dragged panel both leave it where it is.
    if (_draggedIndex >= _panels.size() || _dropIndex == _draggedIndex || _dropIndex == _draggedIndex + 1)
        return;
    util::SharedPtr<DraggableSnapPanel> moved = _panels[_draggedIndex];
    _panels.erase(_panels.begin() + std::ptrdiff_t(_draggedIndex));
    // Erasing the panel shifts later gaps up by one. Moving A in A B C D to gap 3 leaves B C D,
    // the gap becomes 2, and the result is B C A D with panelMoved(0, 2).
    if (_dropIndex > _draggedIndex)
        --_dropIndex;
    _dropIndex = std::min<std::uint64_t>(_dropIndex, _panels.size());
    _panels.insert(_panels.begin() + std::ptrdiff_t(_dropIndex), moved);
    panelMoved.emit(Move(_draggedIndex, _dropIndex));
}

void MultiSnapPanel::readdPanels()
{
    _dragging = false;
    // Taking a panel out of the layout must not drop it from the list, also when the drag finished
    // without ever moving (the flag is otherwise set by the first move).
    _readding = true;
    dropConnections();
    for (std::uint64_t i = 0; i < _panels.size(); ++i) {
        const util::SharedPtr<DraggableSnapPanel>& p = _panels[i];
        // The panel is connected under its new index, then taken out and added again, so that the
        // layout receives the panels in list order.
        connectPanel(p, i);
        removeChild(p.get());
        add(p.get(), Top);
        if (!p->isCollapsed())
            _currentIndex = std::int64_t(i);
    }
    _readding = false;
    _dropIndex = 0;
    layoutPanels();
}

// Gives the top edge of the panel below the gap. For the gap after the last panel it is one unit
// above that panel's bottom, so the line of height 1 still lies within it.
double MultiSnapPanel::dropLineY(std::uint64_t index) const
{
    if (index < _panels.size())
        return _panels[index]->geometry().mins.y;
    if (_panels.empty())
        return 0.0;
    return _panels.back()->geometry().maxs.y - 1;
}

void MultiSnapPanel::drawDropLine(Canvas& canvas, double y)
{
    style()->drawPart(canvas, GuiRect(0, y, width(), 1), _dropLinePart, stateName(), text::FastString());
}

void MultiSnapPanel::paintOverlay(Canvas& canvas)
{
    FrameLayout::paintOverlay(canvas);
    const bool canDrawPart = style() && !_dropLinePart.empty();
    if (_dragging) {
        const double y = dropLineY(_dropIndex);
        if (canDrawPart) {
            drawDropLine(canvas, y);
            if (_draggedIndex < _panels.size()) {
                const GuiRect g = _panels[_draggedIndex]->geometry();
                // The half-unit inset runs the outline through the middle of the panel's outermost
                // rows and columns.
                const GuiRect r(GuiVec2(g.mins.x + 0.5, g.mins.y + 0.5), GuiVec2(g.maxs.x - 0.5, g.maxs.y - 0.5));
                canvas.drawRect(r, LineStyle(ColorRGBAf(0.87f, 0.6f, 0.03f, 1.0f), 1.0));
            }
        } else {
            canvas.drawLine(GuiVec2(0, y), GuiVec2(width(), y), LineStyle(ColorRGBAf(1, 0, 0, 1), 1.0));
        }
    }
    if (_dropIndicator && canDrawPart)
        drawDropLine(canvas, dropLineY(_dropIndex));
}

void MultiSnapPanel::onResized()
{
    FrameLayout::onResized();
    layoutPanels();
}

void MultiSnapPanel::childRemoved(Widget* child)
{
    if (_destroying) {
        FrameLayout::childRemoved(child);
        return;
    }
    // Held until the frame layout has seen the removal, which may release the last reference.
    util::SharedPtr<ToggleButton> button;
    util::SharedPtr<DraggableSnapPanel> panel;
    if (auto* b = dynamic_cast<ToggleButton*>(child)) {
        auto it = std::find_if(_buttons.begin(), _buttons.end(), [b](const auto& x) { return x.get() == b; });
        if (it != _buttons.end()) {
            button = *it;
            _buttons.erase(it);
        }
    } else if (!_readding) {
        if (auto* p = dynamic_cast<DraggableSnapPanel*>(child)) {
            auto it = std::find_if(_panels.begin(), _panels.end(), [p](const auto& x) { return x.get() == p; });
            if (it != _panels.end()) {
                panel = *it;
                _panels.erase(it);
            }
        }
        // The erase shifted the later panels down by one, so the indices in their handlers are out
        // of date.
        dropConnections();
        for (std::uint64_t i = 0; i < _panels.size(); ++i) {
            connectPanel(_panels[i], i);
            if (!_panels[i]->isCollapsed())
                _currentIndex = std::int64_t(i);
        }
    }
    FrameLayout::childRemoved(child);
    layoutPanels();
}

void MultiSnapPanel::styleChanged()
{
    FrameLayout::styleChanged();
    // The side comes from the first panel, so buttons are resized only when there is one.
    // Automatic sizing is turned off first because the square is set by hand.
    if (!_buttons.empty() && !_panels.empty()) {
        const double side = _panels.front()->buttonSize();
        for (const auto& b : _buttons) {
            b->setAutoSize(false);
            b->resize(side, side);
        }
    }
    // The closed panels' height comes from the sheet, and with it the open panel's share.
    layoutPanels();
}

} // namespace oru::gui
