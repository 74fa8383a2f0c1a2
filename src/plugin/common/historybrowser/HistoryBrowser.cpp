/*
 * Shows the edit history as a list of rows, with a slider beside it that picks the state for the
 * "before" image. A click on a row runs undo or redo on the command manager, and the manager's
 * signals then update the rows, so the display follows the manager and not the click. A slider
 * move is turned into an index of the comparison list and sent out through beforeStateChanged,
 * which the browser itself also handles. _descriptionLabels holds the initial row and one row per
 * command, so its index equals the number of commands done; _headerLabels holds the static rows,
 * the initial header and the group headers in display order.
 */
#include "plugin/common/historybrowser/HistoryBrowser.h"

#include "assert/Assert.h"
#include "gui/FrameLayout.h"
#include "gui/ScrollArea.h"
#include "i18n/Translate.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/core/IHistoryComparisonList.h"
#include "plugin/common/gui/HistoryItem.h"
#include "plugin/common/gui/HistorySlider.h"
#include "plugin/common/gui/PreviewMode.h"
#include "plugin/common/gui/SpecialLayouts.h"
#include "text/Format.h"
#include "undo/CommandManager.h"
#include "undo/ICommand.h"

#include <algorithm>
#include <cmath>

namespace oru::plugin_common {

using text::FastString;

namespace {

// Turns a row number into a knob position: row 3 is at 54.
constexpr double RowHeight = 18.0;
constexpr double ContentWidth = 252.0;
const gui::ColorRGBAf RowColour{0.62f, 0.62f, 0.62f, 1.0f};

} // namespace

// Nests the widgets from the inside out: slider panel and row list in the row area, that in the
// scroll area, that in the content frame. The slider panel starts collapsed and is opened by the
// preview mode.
HistoryBrowser::HistoryBrowser(const util::SharedPtr<ApplicationController>& owner)
    : gui::SnapPanel(gui::SnapPanel::HeaderTop, "StyleBrowserBackgroundLight", "EditSnapPanelHeader",
                     "SnapPanelWithoutButton"),
      _appController(owner),
      _scrollArea(new gui::ScrollArea(false, false, "ScrollBarHDR", "VScrollBarBTDown", "VScrollBarBTUp",
                                      "VScrollBarBTBack", "VScrollBarThumbDrawPart", "VScrollBarBackgroundPart",
                                      "HScrollBarButtonRight", "HScrollBarButtonLeft", "HScrollBarBack",
                                      "HScrollBarThumb", "HScrollBarBackground")),
      _slider(new HistorySlider), _rowArea(new gui::FrameLayout),
      _sliderPanel(new gui::SnapPanel(gui::SnapPanel::HeaderTop, "StyleBrowserBackgroundLight", "EditSnapPanelHeader",
                                      "SnapPanelWithoutButton")),
      _contentFrame(new AlternatingFrameLayout(18)), _rowList(new AlternatingFrameLayout(18))
{
    _rowList->setAutoSize(true);
    _rowArea->setAutoSize(true);
    _sliderPanel->setAutoSize(true);
    _sliderPanel->setClient(_slider.get());
    _sliderPanel->setCollapsed(true, true);
    _registrations.add(_slider.get(), FastString("CommonHistoryCompareSlider"));
    _rowArea->add(_sliderPanel.get(), gui::FrameLayout::Left);
    _rowArea->setClient(_rowList.get());
    // The list takes the height the left panel gives it and scrolls within it: sized by its rows it
    // ran out of the panel after a few dozen steps.
    _scrollArea->setAutoSize(false);
    _scrollArea->setStretchClient(true, false);
    _scrollArea->setClient(_rowArea.get());
    _contentFrame->setClient(_scrollArea.get());
    _contentFrame->resize(ContentWidth, 200.0);
    setClient(_contentFrame.get());
    // Sized by the section that holds it, never by its rows.
    _contentFrame->setAutoSize(false);
    setAutoSize(false);

    _controllerConnections.emplace_back(_slider->rowChanged.connect([this](int row) { onSliderRowChanged(row); }));
    // The browser listens to its own signal, so anything that emits beforeStateChanged gets the
    // comparison state applied.
    _controllerConnections.emplace_back(beforeStateChanged.connect([this](int index) { applyBeforeState(index); }));
    if (auto c = controller()) {
        _controllerConnections.emplace_back(c->initialStateTitle.OnChange.connect([this] { rebuild(); }));
        _controllerConnections.emplace_back(c->initialStateName.OnChange.connect([this] { rebuild(); }));
        _controllerConnections.emplace_back(c->previewMode.OnChange.connect([this] { onPreviewModeChanged(); }));
        _controllerConnections.emplace_back(c->showOriginal.OnValueChange.connect([this](const bool&) { showSlider(); }));
        _controllerConnections.emplace_back(c->commandManager.OnChange.connect([this] { onCommandManagerChanged(); }));
    }
    // The connections report later changes only, so the present preview mode and command manager
    // are taken over by hand.
    onPreviewModeChanged();
    onCommandManagerChanged();
}

// Connections go first so that no signal reaches a browser that is half taken apart. The parents
// were given raw pointers, so rows and clients are detached before their owners let go of them.
HistoryBrowser::~HistoryBrowser()
{
    _managerConnections.clear();
    _controllerConnections.clear();
    for (const auto& row : _descriptionLabels)
        _rowList->removeChild(row.get());
    for (const auto& row : _headerLabels)
        _rowList->removeChild(row.get());
    _descriptionLabels.clear();
    _headerLabels.clear();
    _registrations.removeAll();
    _sliderPanel->setClient(nullptr);
    _scrollArea->setClient(nullptr);
    setClient(nullptr);
}

// For callers that expect a controller: a controller that is gone is asserted, and the null result
// still has to be checked. Code that can run without one locks _appController itself.
util::SharedPtr<ApplicationController> HistoryBrowser::controller() const
{
    auto c = _appController.lock();
    ORU_ASSERT_MSG(c, "apctrl");
    return c;
}

util::SharedPtr<undo::CommandManager> HistoryBrowser::commandManager() const
{
    auto c = controller();
    return c ? c->commandManager.get() : util::SharedPtr<undo::CommandManager>();
}

// The slider panel is closed before the browser folds or unfolds and opens again only if the
// preview mode shows two images.
void HistoryBrowser::setCollapsed(bool collapsed, bool animate)
{
    _sliderPanel->setCollapsed(true, true);
    gui::SnapPanel::setCollapsed(collapsed, animate);
    auto c = _appController.lock();
    if (c && c->previewMode.get() && c->previewMode.get()->showsTwoImages())
        _sliderPanel->setCollapsed(false, true);
}

// Keeps the slider as high as the content frame. A knob row that rebuild could not place waits in
// _pendingKnobRow until the slider reaches its lower edge: row 2 needs a height of 54.
void HistoryBrowser::childResized(gui::Widget* child)
{
    gui::SnapPanel::childResized(child);
    if (child == _contentFrame.get()) {
        _slider->resize(35.0, _contentFrame->height());
        // Before the first layout the slider has no rows to put the knob on.
        if (_pendingKnobRow >= 0 && _slider->height() >= (_pendingKnobRow + 1) * RowHeight) {
            _slider->setKnobPosition(_pendingKnobRow * RowHeight);
            _pendingKnobRow = -1;
        }
    }
}

void HistoryBrowser::onResized()
{
    gui::SnapPanel::onResized();
    // A collapsed panel has no room for the list, so the content keeps its height until the panel
    // opens.
    if (isCollapsed())
        return;
    const double top = _contentFrame->geometry().mins.y;
    const double h = std::max(0.0, height() - top);
    // Leaves out resizes of less than half a unit, which also skips the scrolling below when the
    // height has not really changed.
    if (std::abs(_contentFrame->height() - h) < 0.5)
        return;
    _contentFrame->resize(ContentWidth, h);
    // The current step stays in view when the list opens or changes height.
    if (_selectedIndex >= 0 && _selectedIndex < int(_descriptionLabels.size()))
        _scrollArea->ensureVisible(_descriptionLabels[size_t(_selectedIndex)]->geometry());
}

void HistoryBrowser::setSliderRow(int row)
{
    _slider->setKnobPosition(row * RowHeight);
}

void HistoryBrowser::onPreviewModeChanged()
{
    auto c = controller();
    const util::SharedPtr<PreviewMode> mode = c ? c->previewMode.get() : util::SharedPtr<PreviewMode>();
    if (!mode)
        return;
    _slider->setKnobStyle(mode->knobStyleName());
    _slider->update();
    _sliderPanel->setCollapsed(!mode->showsTwoImages(), true);
}

void HistoryBrowser::showSlider()
{
    _sliderPanel->setCollapsed(false, true);
}

// Without a manager the old rows and connections stay. Otherwise the old connections go before the
// new ones are made, so the rows follow one manager at a time.
void HistoryBrowser::onCommandManagerChanged()
{
    auto manager = commandManager();
    if (!manager)
        return;
    _managerConnections.clear();
    // Tracked: a manager that went with its image takes its slots along.
    _managerConnections.emplace_back(manager->commandExecuted.connect([this] { onCommandExecuted(); }), manager);
    _managerConnections.emplace_back(manager->commandUndone.connect([this] { onUndoRedo(); }), manager);
    _managerConnections.emplace_back(manager->commandRedone.connect([this] { onUndoRedo(); }), manager);
    // The rows of commands that are gone would undo and redo nothing.
    _managerConnections.emplace_back(manager->commandsCleared.connect([this] { rebuild(); }), manager);
    // rebuild adds the header rows of the new history, so those of the previous manager have to go
    // first.
    _slider->clearHeaderRows();
    rebuild();
}

// The row gets its number from rowCount() as it is made, so rows have to be made in display order
// and stale ones removed beforehand.
util::SharedPtr<HistoryItem> HistoryBrowser::makeRow(const FastString& caption, bool isState)
{
    return util::SharedPtr<HistoryItem>(new HistoryItem(caption, rowCount(), isState, FastString("Bold"), RowColour));
}

void HistoryBrowser::addRow(const util::SharedPtr<HistoryItem>& row, int leftMargin)
{
    _rowList->add(row.get(), gui::FrameLayout::Top, leftMargin, 5);
}

void HistoryBrowser::removeRow(const util::SharedPtr<HistoryItem>& row)
{
    _rowList->removeChild(row.get());
}

// Makes all rows anew from the comparison list, the controller's captions and the commands. With 1
// static entry, row 0 is that entry, row 1 the initial header and row 2 the initial state; a first
// command with a new group adds its header as row 3 and itself as row 4.
void HistoryBrowser::rebuild()
{
    _selectedIndex = 0;
    for (const auto& row : _descriptionLabels)
        removeRow(row);
    for (const auto& row : _headerLabels)
        removeRow(row);
    _descriptionLabels.clear();
    _headerLabels.clear();
    auto c = controller();
    if (!c)
        return;

    if (const auto list = c->historyComparisonList.get()) {
        // Static rows share _headerLabels with the headers but are not given to the slider as
        // header rows, since each stands for an entry that can be compared.
        for (std::uint64_t i = 0; i < list->numberOfStaticEntries(); ++i) {
            const FastString name = list->stateName(i);
            const FastString caption =
                name.empty() ? (text::makeStringBufferFormat("Static Entry %*") % static_cast<unsigned long long>(i)).str() : i18n::translate(name);
            auto row = makeRow(caption, false);
            _headerLabels.push_back(row);
            addRow(row, 20);
        }
    }
    const FastString title = c->initialStateTitle.get();
    auto header = makeRow(title.empty() ? i18n::translate(FastString("INITIAL STATE")) : title, false);
    _headerLabels.push_back(header);
    _slider->addHeaderRow(header->_row);
    addRow(header, 5);

    auto initial = makeRow(c->initialStateName.get(), true);
    initial->setCurrent(true);
    _descriptionLabels.push_back(initial);
    addRow(initial, 20);
    // The row owns its signal and goes before the browser: the connection needs no keeping.
    initial->clicked.connect([this] { goToState(0); });

    auto manager = commandManager();
    if (manager) {
        for (size_t k = 0; k < manager->count(); ++k)
            addCommandRows(int(k));
        _selectedIndex = int(manager->doneCount());
        // The initial row is the one row without a command.
        ORU_ASSERT(_descriptionLabels.size() - 1 == manager->count());
    }
    updateHighlight();
    updateSliderLimit();
    _slider->setKnobPosition(c->initialBeforeStateRow * RowHeight);
    // Remembers the row for childResized when the slider is still too low to show it; -1 means
    // nothing is waiting.
    _pendingKnobRow = _slider->height() >= (c->initialBeforeStateRow + 1) * RowHeight ? -1 : c->initialBeforeStateRow;
    relayoutRows();
}

void HistoryBrowser::relayoutRows()
{
    _rowList->resizeToSizeHint();
    _rowArea->resizeToSizeHint();
}

// Compares with the last header only, so the groups A, B, A get three headers.
bool HistoryBrowser::isNewGroup(const FastString& group) const
{
    return _headerLabels.empty() || !(group == _headerLabels.back()->_text);
}

// Adds the row of command k, with a header before it if its group differs from the last one. The
// row is marked as current; rebuild corrects that afterwards through updateHighlight.
void HistoryBrowser::addCommandRows(int k)
{
    auto manager = commandManager();
    undo::ICommand* command = manager ? manager->commandAt(size_t(k)) : nullptr;
    ORU_ASSERT(command);
    const FastString description = command ? command->description() : FastString();
    // A description such as "Group", tab, "Detail" is split at the first tab. Without a tab the
    // whole text serves as both group and row caption.
    const uint64_t tab = description.find(FastString("\t"));
    FastString group = description, detail = description;
    if (tab != FastString::npos) {
        group = description.substr(0, tab);
        detail = description.substr(tab + 1);
    }
    const bool newGroup = isNewGroup(group);
    if (newGroup) {
        auto header = makeRow(group, false);
        _headerLabels.push_back(header);
        _slider->addHeaderRow(header->_row);
        addRow(header, 5);
    }
    auto row = makeRow(detail, true);
    row->setCurrent(true);
    // Lets onCommandExecuted drop the header together with this row and updateHighlight pair the
    // two.
    row->_hasHeader = newGroup;
    _descriptionLabels.push_back(row);
    addRow(row, 20);
    // Command k is done when k + 1 commands are done, so a click on the first command's row goes
    // to state 1.
    const int target = k + 1;
    row->clicked.connect([this, target] { goToState(target); });
}

// Replaces the rows that the new command made stale. With five commands, two of them undone, a new
// one gives p = 4: rows 0 to 3 stay, rows 4 and 5 go, and command 3 gets the new row 4. After a
// merge p is unchanged, so the last row is removed and made again.
void HistoryBrowser::onCommandExecuted()
{
    auto manager = commandManager();
    if (!manager)
        return;
    if (_selectedIndex >= 0 && _selectedIndex < int(_descriptionLabels.size()))
        _descriptionLabels[size_t(_selectedIndex)]->setCurrent(false);
    const int p = int(manager->doneCount());
    _selectedIndex = p;
    for (size_t i = size_t(std::max(p, 0)); i < _descriptionLabels.size(); ++i) {
        const auto& row = _descriptionLabels[i];
        // The headers of the removed rows are the last ones in _headerLabels. Popping one from the
        // back for each such row therefore removes the right set, although the rows are walked
        // forwards.
        if (row->_hasHeader && !_headerLabels.empty()) {
            _slider->removeHeaderRow(_headerLabels.back()->_row);
            removeRow(_headerLabels.back());
            _headerLabels.pop_back();
        }
        removeRow(row);
    }
    // The check keeps resize from lengthening the list with null rows.
    if (size_t(std::max(p, 0)) < _descriptionLabels.size())
        _descriptionLabels.resize(size_t(std::max(p, 0)));
    addCommandRows(p - 1);
    updateSliderLimit();
    // The new row needs its place in the layout before its geometry is used for scrolling.
    relayoutRows();
    const auto& newest = _descriptionLabels.back();
    _scrollArea->ensureVisible(newest->geometry());
    ORU_ASSERT(_descriptionLabels.size() - 1 == manager->count());
}

void HistoryBrowser::onUndoRedo()
{
    // Has to come first: it reads the manager's done count into _selectedIndex, which the
    // scrolling and the slider limit use.
    updateHighlight();
    ORU_ASSERT(_selectedIndex < int(_descriptionLabels.size()));
    if (_selectedIndex >= 0 && _selectedIndex < int(_descriptionLabels.size()))
        _scrollArea->ensureVisible(_descriptionLabels[size_t(_selectedIndex)]->geometry());
    updateSliderLimit();
}

// The slider ends at the current state's row. With 1 static row, the initial header, one group
// header and one command done, that is 3 + 1 = 4. Greyed headers belong to undone commands and lie
// below that row.
void HistoryBrowser::updateSliderLimit()
{
    int visibleHeaders = 0;
    for (const auto& header : _headerLabels)
        if (!header->isGreyed())
            ++visibleHeaders;
    _slider->setMaxRow(visibleHeaders + _selectedIndex);
}

// Takes the current state from the manager, marks its row and greys the rows after it, which are
// the undone commands.
void HistoryBrowser::updateHighlight()
{
    ORU_ASSERT(_selectedIndex < int(_descriptionLabels.size()));
    for (const auto& row : _descriptionLabels)
        row->setCurrent(false);
    auto manager = commandManager();
    if (manager)
        _selectedIndex = int(manager->doneCount());
    if (_selectedIndex < 0 || _selectedIndex >= int(_descriptionLabels.size()))
        return;
    _descriptionLabels[size_t(_selectedIndex)]->setCurrent(true);
    // Group headers follow the static rows and the initial header.
    auto c = _appController.lock();
    const auto list = c ? c->historyComparisonList.get() : util::SharedPtr<IHistoryComparisonList>();
    // Index of the first group header: with 1 static entry it is 2. It moves on by one at each row
    // that has a header, so a header is greyed together with the first command of its group.
    size_t cursor = size_t(list ? list->numberOfStaticEntries() : 0) + 1;
    for (size_t i = 0; i < _descriptionLabels.size(); ++i) {
        const auto& row = _descriptionLabels[i];
        const bool greyed = int(i) > _selectedIndex;
        if (int(i) != _selectedIndex)
            row->setGreyed(greyed);
        if (row->_hasHeader) {
            if (cursor < _headerLabels.size())
                _headerLabels[cursor]->setGreyed(greyed);
            ++cursor;
        }
    }
}

void HistoryBrowser::goToState(int target)
{
    auto manager = commandManager();
    if (!manager)
        return;
    // A copy is needed because each undo or redo changes _selectedIndex through the manager's
    // signals. At most one loop runs: from 5 to 2 there are three undos, and at the target already
    // there are none.
    const int p = _selectedIndex;
    for (int i = p; i < target; ++i)
        manager->redo();
    for (int i = p; i > target; --i)
        manager->undo();
}

// Maps a slider row to an index of the comparison list and ignores a row that was already
// reported.
void HistoryBrowser::onSliderRowChanged(int row)
{
    if (row == _lastSliderRow)
        return;
    auto c = _appController.lock();
    const auto list = c ? c->historyComparisonList.get() : util::SharedPtr<IHistoryComparisonList>();
    if (!list)
        return;
    const int n = int(list->numberOfStaticEntries());
    int index = row;
    // Rows below n are static entries and map to themselves. Further down, the initial header and
    // the group headers up to the row are taken off: with n = 1 and headers at rows 1 and 3, row 4
    // gives 4 - 2 = 2, the state after the first command.
    if (row >= n) {
        for (const auto& header : _headerLabels)
            if (header->_row >= n && header->_row <= row)
                --index;
    }
    beforeStateChanged.emit(index);
    _lastSliderRow = row;
}

// Without a controller or a comparison list the request is dropped; the range of the index is
// checked by the list.
void HistoryBrowser::applyBeforeState(int index)
{
    auto c = _appController.lock();
    if (c && c->historyComparisonList.get())
        c->historyComparisonList.get()->applyComparisonState(index);
}

} // namespace oru::plugin_common
