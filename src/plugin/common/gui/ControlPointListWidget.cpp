/*
 * Keeps a list of rows in step with a control point set, one row for a lone point or a group's
 * parent. The set's signals rebuild, extend or trim the rows, while each row follows its own point
 * for highlight, size and boxes. Clicks on a name or effect box are posted to the main thread and
 * end as selection changes or effect commands; the command buttons and keys just emit requests.
 * _items owns the rows and _rowLayout holds plain pointers, so a row must leave the layout before
 * it leaves _items.
 */
#include "plugin/common/gui/ControlPointListWidget.h"

#include "assert/Assert.h"
#include "eos/MainThreadCaller.h"
#include "gui/Button.h"
#include "gui/Canvas.h"
#include "gui/Checkbox.h"
#include "gui/GenericViewport.h"
#include "gui/Label.h"
#include "i18n/Translate.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/gui/ControlPointNamer.h"
#include "plugin/common/gui/SeparatorLine.h"
#include "plugin/common/gui/overlay/UndoControlPointOverlay.h"
#include "undo/CommandManager.h"

#include <cmath>

namespace oru::plugin_common {

using guiext::ControlPointPtr;
using guiext::ControlPointSelection;
using guiext::ControlPointSet;
using gui::GuiVec2;
using text::FastString;

namespace {

// Names of the point parameters, used to read and write them and to tell in onParamChanged() which
// one changed.
const FastString Diameter("diameter");
const FastString Activated("activated");
const FastString Inking("inking");
const gui::ColorRGBAf SizeColor(0.62f, 0.62f, 0.62f, 1.0f);
const gui::ColorRGBAf SelectedSizeColor(0.96f, 0.69f, 0.13f, 1.0f);

gui::Checkbox* makeRowCheckbox()
{
    return new gui::Checkbox(FastString(), FastString("CPListItemCheckbox"), FastString("Checkbox"), false);
}

gui::Pusher* makeIconButton(const char* part, const char* metrics)
{
    auto* b = new gui::Pusher(FastString(), FastString(part), FastString(metrics), true);
    return b;
}

// Picture and enabled state are set together, so the inactive picture cannot stay on an enabled
// button.
void setIcon(gui::Pusher* button, bool enabled, const char* active, const char* inactive)
{
    button->setImage(FastString(enabled ? active : inactive), 1, 0);
    button->setEnabled(enabled);
}

// Decent rounding of the size: -0.004 shows 0, 0.125 shows 13.
int sizePercent(float diameter)
{
    const float percent = diameter * 100.0f;
    const int n = int(std::floor(percent + 0.5f));
    return n == 0 ? 0 : n;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Row

ControlPointListWidget::ControlPointListItem::ControlPointListItem(const ControlPointPtr& point, const FastString& name)
    : gui::Widget(false, true), _controlPoint(point)
{
    _effectBox = makeRowCheckbox();
    _nameButton = new gui::Button(FastString(), FastString("CPListLabel"), true);
    _sizeLabel = new gui::Label(FastString("Default"), gui::ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 0);
    _selectionBox = makeRowCheckbox();
    // The height of 18 matches the stripes that AlternatingBoxLayout::paint() draws behind the
    // rows.
    setMinimumSize(GuiVec2(30.0, 18.0));
    setAutoSize(true);
    _effectBox->setAutoSize(false);
    _effectBox->resize(10.0, 10.0);
    _effectBox->setToolTip(i18n::translate(FastString("Show / hide effect of Control Point")));
    _selectionBox->setAutoSize(false);
    _selectionBox->resize(10.0, 10.0);
    _selectionBox->setToolTip(i18n::translate(FastString("Show / hide selection of Control Point")));
    _nameButton->setCaption(name);
    _nameButton->setAutoSize(true);
    addChild(_effectBox);
    addChild(_nameButton);
    // The box is 10 wide, so its centre lies at 20, in line with the effect icon above the list
    // (13 plus half of 14).
    _effectBox->setTransform(gui::GuiTransform::makeTranslation(GuiVec2(15.0, 4.0)));
    _nameButton->setTransform(gui::GuiTransform::makeTranslation(GuiVec2(35.0, 0.0)));
    addChild(_selectionBox);
    addChild(_sizeLabel);
    _connections.emplace_back(_selectionBox->OnCheckedChanged.connect([this](bool shown) { onSelectionBox(shown); }));
    // The signals report later changes, so the point's present state is also read once here.
    // Without a point the row keeps the defaults of its widgets.
    if (_controlPoint) {
        _connections.emplace_back(_controlPoint->selectionChanged.connect([this] {
            if (_controlPoint && !_controlPoint->isRemoved())
                setHighlighted(_controlPoint->isSelected() || _controlPoint->isActive());
        }));
        _connections.emplace_back(
            _controlPoint->paramChanged.connect([this](const FastString& name) { onParamChanged(name); }));
        setHighlighted(_controlPoint->isSelected() || _controlPoint->isActive());
        setSizePercent(sizePercent(_controlPoint->getParam(Diameter)));
        _effectBox->setChecked(_controlPoint->getParam(Activated) != 0.0f, true);
        _selectionBox->setChecked(_controlPoint->getParam(Inking) != 0.0f, true);
    }
    placeRightColumn();
}

ControlPointListWidget::ControlPointListItem::~ControlPointListItem()
{
    // The point can outlive the row. Its signals are cut first, because their slots use the child
    // widgets deleted next.
    _connections.clear();
    delete _selectionBox;
    delete _sizeLabel;
    delete _nameButton;
    delete _effectBox;
}

// Keeps the size text right-aligned whatever its length: its right edge stays 39 from the row's
// right side. In a row 200 wide, a label of 30 starts at 131 and ends at 161, and the selection
// box starts at 175.
void ControlPointListWidget::ControlPointListItem::placeRightColumn()
{
    const double labelWidth = _sizeLabel->sizeHint().x;
    _sizeLabel->setTransform(gui::GuiTransform::makeTranslation(GuiVec2(width() - labelWidth - 39.0, 2.0)));
    _selectionBox->setTransform(gui::GuiTransform::makeTranslation(GuiVec2(width() - 25.0, 4.0)));
}

void ControlPointListWidget::ControlPointListItem::onResized()
{
    placeRightColumn();
}

// A wider or narrower size text moves the label's left edge, so the column is placed again.
void ControlPointListWidget::ControlPointListItem::childResized(gui::Widget* child)
{
    if (child == _sizeLabel)
        placeRightColumn();
}

void ControlPointListWidget::ControlPointListItem::setHighlighted(bool highlighted)
{
    _highlighted = highlighted;
    _nameButton->applyStyleName(FastString(highlighted ? "CPListLabelSelected" : "CPListLabel"));
    const FastString box(highlighted ? "CPListItemCheckboxSelected" : "CPListItemCheckbox");
    _effectBox->applyStyleName(box);
    _selectionBox->applyStyleName(box);
    _sizeLabel->setTextColor(highlighted ? SelectedSizeColor : SizeColor);
    update();
}

// The label is fitted to the new caption before it is placed, so going from 9% to 100% extends it
// to the left and not towards the selection box.
void ControlPointListWidget::ControlPointListItem::setSizePercent(int percent)
{
    _sizeLabel->setCaption(FastString::fromInt(percent) + FastString("%"));
    _sizeLabel->resize(_sizeLabel->sizeHint());
    placeRightColumn();
    update();
}

// Brings the row up to date when its point changes, whoever changed it. Parameters other than the
// three named here have no display in the row and are ignored.
void ControlPointListWidget::ControlPointListItem::onParamChanged(const FastString& name)
{
    if (!_controlPoint || _controlPoint->isRemoved())
        return;
    if (name == Diameter) {
        setSizePercent(sizePercent(_controlPoint->getParam(Diameter)));
    } else if (name == Activated) {
        _effectBox->setChecked(_controlPoint->getParam(Activated) != 0.0f, true);
    } else if (name == Inking) {
        const bool on = _controlPoint->getParam(Inking) != 0.0f;
        // When the change came from this row's own box, the box already agrees and is left alone,
        // which keeps onSelectionBox() and this method from calling each other again.
        if (on != _selectionBox->isChecked())
            _selectionBox->setChecked(on, true);
    }
}

void ControlPointListWidget::ControlPointListItem::onSelectionBox(bool shown)
{
    // Showing a point's selection is no edit: no history entry.
    if (shown == _selectionShown)
        return;
    // Stored before setParam(), whose paramChanged signal runs onParamChanged() on this row.
    // Should that lead back here, the comparison above ends it.
    _selectionShown = shown;
    if (_controlPoint && !_controlPoint->isRemoved())
        _controlPoint->setParam(Inking, shown ? 1.0f : 0.0f);
}

void ControlPointListWidget::ControlPointListItem::setName(const FastString& name)
{
    _nameButton->setCaption(name);
}

FastString ControlPointListWidget::ControlPointListItem::name() const
{
    return _nameButton->caption();
}

void ControlPointListWidget::ControlPointListItem::setEffectChecked(bool on)
{
    _effectBox->setChecked(on, true);
}

bool ControlPointListWidget::ControlPointListItem::isEffectChecked() const
{
    return _effectBox->isChecked();
}

void ControlPointListWidget::ControlPointListItem::setSelectionChecked(bool on)
{
    _selectionBox->setChecked(on, true);
}

bool ControlPointListWidget::ControlPointListItem::isSelectionChecked() const
{
    return _selectionBox->isChecked();
}

FastString ControlPointListWidget::ControlPointListItem::sizeText() const
{
    return _sizeLabel->caption();
}

// Drops the button's argument, so the slot sees a plain click.
util::Connection ControlPointListWidget::ControlPointListItem::connectNameClicked(util::Function0<void> slot)
{
    return _nameButton->OnClick.connect([slot](const int&) { slot(); });
}

util::Connection ControlPointListWidget::ControlPointListItem::connectEffectUserChanged(util::Function0<void> slot)
{
    return _effectBox->OnUserChecked.connect([slot](const bool&) { slot(); });
}

// ---------------------------------------------------------------------------------------------
// Buttons and column icons

ControlPointListWidget::ButtonGroup::ButtonGroup() : gui::Widget(false, true)
{
    _groupButton = makeIconButton("IconicButton", "IconButton");
    _ungroupButton = makeIconButton("IconicButton", "IconButton");
    _deleteButton = makeIconButton("IconicButton", "IconButton");
    _duplicateButton = makeIconButton("IconicButton", "IconButton");
    _groupButton->setToolTip(i18n::translate(FastString("Click to group the selected Control Points")));
    _ungroupButton->setToolTip(i18n::translate(FastString("Click to ungroup Control Points")));
    _duplicateButton->setToolTip(i18n::translate(FastString("Click to duplicate Control Points")));
    _deleteButton->setToolTip(i18n::translate(FastString("Click to delete all selected Control Points")));
    for (gui::Pusher* b : {_groupButton, _ungroupButton, _duplicateButton, _deleteButton}) {
        b->setAutoSize(false);
        b->resize(35.0, 18.0);
        addChild(b);
    }
    // 184 is the narrowest width without overlap: the ungroup button ends at 57 + 35 = 92, and the
    // duplicate button starts at 184 - 92 = 92.
    setMinimumSize(GuiVec2(184.0, 18.0));
    setMaximumSize(GuiVec2(maximumSize().x, 18.0));
    _groupButton->setTransform(gui::GuiTransform::makeTranslation(GuiVec2(15.0, 0.0)));
    _ungroupButton->setTransform(gui::GuiTransform::makeTranslation(GuiVec2(57.0, 0.0)));
}

ControlPointListWidget::ButtonGroup::~ButtonGroup()
{
    delete _groupButton;
    delete _ungroupButton;
    delete _deleteButton;
    delete _duplicateButton;
}

// The right pair follows the right edge while the left pair stays put. Delete ends 15 before the
// edge, mirroring the group button's 15 on the left, and duplicate ends 7 before delete starts,
// the same gap as on the left.
void ControlPointListWidget::ButtonGroup::onResized()
{
    _deleteButton->setTransform(gui::GuiTransform::makeTranslation(GuiVec2(width() - 50.0, 0.0)));
    _duplicateButton->setTransform(gui::GuiTransform::makeTranslation(GuiVec2(width() - 92.0, 0.0)));
}

void ControlPointListWidget::ButtonGroup::setGroupEnabled(bool on)
{
    setIcon(_groupButton, on, "Icon-group", "Icon-groupInactive");
}

void ControlPointListWidget::ButtonGroup::setUngroupEnabled(bool on)
{
    setIcon(_ungroupButton, on, "Icon-ungroup", "Icon-ungroupInactive");
}

void ControlPointListWidget::ButtonGroup::setDeleteEnabled(bool on)
{
    setIcon(_deleteButton, on, "Icon-deleteActive", "Icon-deleteInactive");
}

void ControlPointListWidget::ButtonGroup::setDuplicateEnabled(bool on)
{
    setIcon(_duplicateButton, on, "Icon-duplicateActive", "Icon-duplicateInactive");
}

ControlPointListWidget::IconGroup::IconGroup() : gui::Widget(false, true)
{
    _sizeIcon = makeIconButton("CPRadiusIcon", "Button");
    _selectionIcon = makeIconButton("CPInkIcon", "Button");
    _effectIcon = makeIconButton("CPSwitchIcon", "Button");
    _effectIcon->setAutoSize(false);
    _effectIcon->resize(14.0, 14.0);
    // The icons start disabled; relayoutRows() enables the effect and selection icons once there
    // are rows.
    _effectIcon->disable();
    _effectIcon->setToolTip(i18n::translate(FastString("Switch on / off effect for all Control Points")));
    _selectionIcon->setAutoSize(false);
    _selectionIcon->resize(15.0, 15.0);
    _selectionIcon->disable();
    _selectionIcon->setToolTip(i18n::translate(FastString("Show / hide selection for all Control Points")));
    _sizeIcon->setImage(FastString("CP-ListCaptionSize"), 1, 0);
    _sizeIcon->setAutoSize(false);
    _sizeIcon->resize(15.0, 15.0);
    _sizeIcon->disable();
    addChild(_effectIcon);
    addChild(_selectionIcon);
    addChild(_sizeIcon);
    setMinimumSize(GuiVec2(65.0, 20.0));
    setMaximumSize(GuiVec2(maximumSize().x, 20.0));
    _effectIcon->setTransform(gui::GuiTransform::makeTranslation(GuiVec2(13.0, 2.0)));
}

ControlPointListWidget::IconGroup::~IconGroup()
{
    delete _effectIcon;
    delete _selectionIcon;
    delete _sizeIcon;
}

// Follows the right edge as the rows do, so the selection icon stays above the selection boxes and
// the size icon above the size texts. The offsets have to change together with those in
// placeRightColumn().
void ControlPointListWidget::IconGroup::onResized()
{
    _selectionIcon->setTransform(gui::GuiTransform::makeTranslation(GuiVec2(width() - 28.0, 2.0)));
    _sizeIcon->setTransform(gui::GuiTransform::makeTranslation(GuiVec2(width() - 59.0, 2.0)));
}

// The size icon is left out: it is a column caption without a click handler and stays disabled.
void ControlPointListWidget::IconGroup::setIconsEnabled(bool on)
{
    _selectionIcon->setEnabled(on);
    _effectIcon->setEnabled(on);
}

// Paints bands of 18 from the top, starting with the lighter grey. The colour depends on the
// position and not on the row, so the pattern stays regular when rows come and go. A height of 36
// gives one band of each colour.
void ControlPointListWidget::AlternatingBoxLayout::paint(gui::Canvas& canvas)
{
    const gui::ColorRGBAf even(0.22f, 0.22f, 0.22f, 1.0f);
    const gui::ColorRGBAf odd(0.16f, 0.16f, 0.16f, 1.0f);
    int n = 0;
    for (double top = 0.0; top < height(); top += 18.0, ++n)
        canvas.fillRect(gui::GuiRect(GuiVec2(0.0, top), GuiVec2(width(), top + 18.0)),
                        gui::CornerColors(n % 2 == 0 ? even : odd));
}

// ---------------------------------------------------------------------------------------------
// List

ControlPointListWidget::ControlPointListWidget(const util::SharedPtr<ControlPointSet>& set)
    : _controlPointSet(set), _buttonGroup(new ButtonGroup), _iconGroup(new IconGroup),
      _separator(new SeparatorLine(FastString("TwirlerSeparator"))), _rowLayout(new AlternatingBoxLayout)
{
    setAutoSize(true);
    addOwned(_iconGroup, Top, 0, 0, 0, 0);
    // Room for two rows of 18, so an empty list still shows a stripe of each colour.
    _rowLayout->setMinimumSize(GuiVec2(100.0, 36.0));
    addOwned(_rowLayout, Top, 0, 0, 0, 0);
    _separator->resize(1.0, 2.0);
    addOwned(_separator, Top, 0, 0, 0, 1);
    addOwned(_buttonGroup, Top, 0, 0, 5, 5);

    util::WeakPtr<int> alive(_lifetime);
    // These signals belong to the list's own child widgets, so the connections are not stored.
    // Those to the set further down are, as the set can outlive the list.
    _iconGroup->selectionIcon()->OnClick.connect([this](const int&) { toggleAllSelections(); });
    _iconGroup->effectIcon()->OnClick.connect([this](const int&) { switchAllEffects(); });
    _buttonGroup->groupButton()->OnClick.connect([this](const int&) { groupRequested.emit(); });
    _buttonGroup->ungroupButton()->OnClick.connect([this](const int&) { ungroupRequested.emit(); });
    _buttonGroup->duplicateButton()->OnClick.connect([this](const int&) { duplicateRequested.emit(); });
    _buttonGroup->deleteButton()->OnClick.connect([this](const int&) { deleteRequested.emit(); });

    // The set is held weakly and must still exist here. If it is gone, the list stays without rows
    // and follows nothing.
    util::SharedPtr<ControlPointSet> cps = _controlPointSet.lock();
    ORU_ASSERT(cps);
    if (!cps)
        return;
    _connections.emplace_back(cps->controlPointAdded.connect([this](const ControlPointPtr& p) { onPointAdded(p); }));
    _connections.emplace_back(
        cps->controlPointRemoved.connect([this](const ControlPointPtr& p) { onPointRemoved(p); }));
    _connections.emplace_back(cps->selectionChanged.connect([this](const ControlPointPtr&) { updateButtons(); }));
    _connections.emplace_back(cps->structureChanged.connect([this] { rebuild(); }));
    rebuild();
}

// Rows are taken out of the layout before _items lets go of them, as the layout would otherwise
// keep pointers to deleted widgets. The anchor is a second owner of its row and is dropped too.
ControlPointListWidget::~ControlPointListWidget()
{
    for (const auto& item : _items)
        _rowLayout->removeChild(item.get());
    _items.clear();
    _anchorItem = nullptr;
    _connections.clear();
}

// Null when the point has no row, which is the normal case for a group member that is not the
// parent.
ControlPointListWidget::ControlPointListItem* ControlPointListWidget::itemOf(const ControlPointPtr& point) const
{
    for (const auto& item : _items) {
        if (item->controlPoint() == point)
            return item.get();
    }
    return nullptr;
}

// A grouped point that has a row is the group's parent, so its row carries the group's name.
FastString ControlPointListWidget::rowName(const ControlPointPtr& point, ControlPointNamer& namer) const
{
    return point->isGrouped() ? namer.groupName(point) : namer.pointName(point);
}

// Appends a row to _items but not to the layout; the callers add it there once the rows are
// complete. Grouped points other than the parent get no row, so a group of three points shows as
// one line.
void ControlPointListWidget::addRow(const ControlPointPtr& point, ControlPointNamer& namer, bool selected)
{
    (void)selected;
    if (point->isGrouped() && !point->isGroupParent())
        return;
    util::SharedPtr<ControlPointListItem> item(new ControlPointListItem(point, rowName(point, namer)));
    // A posted call can run after the list is gone. The weak pointer expires with _lifetime and is
    // tested before this is used.
    util::WeakPtr<int> alive(_lifetime);
    // Clicks are handled after the click event, on the GUI thread's next round.
    item->connectNameClicked([this, alive, point] {
        // Handling the click at once could rebuild the list and delete the button while it is
        // still emitting.
        eos::MainThreadCaller::instance().postCall(util::Function0<void>([this, alive, point] {
            if (!alive.expired())
                nameClicked(point);
        }));
    });
    // A plain pointer is enough, because the slot hangs on the row's own box. An owning one would
    // make the row keep itself alive.
    ControlPointListItem* raw = item.get();
    item->connectEffectUserChanged([this, alive, point, raw] {
        // Read now and passed by value, since the row may no longer exist when the posted call
        // runs.
        const bool on = raw->isEffectChecked();
        eos::MainThreadCaller::instance().postCall(util::Function0<void>([this, alive, point, on] {
            if (!alive.expired())
                effectClicked(point, on);
        }));
    });
    _items.push_back(item);
}

// Common last step after the rows have changed. The inner layout takes its new size first, so the
// list's own size hint is asked for with the rows in place.
void ControlPointListWidget::relayoutRows()
{
    _rowLayout->resize(_rowLayout->sizeHint());
    resize(sizeHint());
    _iconGroup->setIconsEnabled(!_items.empty());
    updateButtons();
}

// Starts over from the set's order, used at construction and when the set's structure changes. The
// shared namer lets the rows be named against one state of the set.
void ControlPointListWidget::rebuild()
{
    for (const auto& item : _items)
        _rowLayout->removeChild(item.get());
    // The anchor refers to a row object, and the new rows are different objects. The next
    // Shift-click therefore starts a fresh selection.
    _anchorItem = nullptr;
    _items.clear();
    util::SharedPtr<ControlPointSet> set = _controlPointSet.lock();
    ORU_ASSERT_MSG(set, "cpset");
    if (set) {
        ControlPointNamer namer(set);
        for (int i = 0; i < set->numControlPoints(); ++i) {
            const ControlPointPtr p = set->controlPoint(i);
            addRow(p, namer, set->isSelected(p));
        }
    }
    for (const auto& item : _items)
        _rowLayout->addStretched(item.get());
    relayoutRows();
}

void ControlPointListWidget::onPointAdded(const ControlPointPtr& point)
{
    util::SharedPtr<ControlPointSet> set = _controlPointSet.lock();
    ORU_ASSERT_MSG(set, "cpset");
    if (!set)
        return;
    // Point and group numbers follow the set's order: every row is named again. The rows shown are
    // taken out before the new one joins them, as it is in no layout yet.
    for (const auto& item : _items)
        _rowLayout->removeChild(item.get());
    ControlPointNamer namer(set);
    // Adds nothing for a group member without a row; the loop below still renames the others and
    // puts them back.
    addRow(point, namer, set->isSelected(point));
    for (const auto& item : _items) {
        item->setName(rowName(item->controlPoint(), namer));
        _rowLayout->addStretched(item.get());
    }
    relayoutRows();
}

void ControlPointListWidget::onPointRemoved(const ControlPointPtr& point)
{
    for (auto it = _items.begin(); it != _items.end(); ++it) {
        if ((*it)->controlPoint() == point) {
            // A removed anchor would turn the next Shift-click into a range to the last row.
            if (_anchorItem == *it)
                _anchorItem = nullptr;
            _rowLayout->removeChild(it->get());
            _items.erase(it);
            break;
        }
    }
    util::SharedPtr<ControlPointSet> set = _controlPointSet.lock();
    ORU_ASSERT_MSG(set, "cpset");
    if (!set)
        return;
    // Renamed even when the removed point had no row: a group member's removal shifts the numbers
    // of the points after it.
    ControlPointNamer namer(set);
    // A second pass drops other rows whose points are marked removed, so rowName() is not asked
    // about a point that has left the set.
    for (auto it = _items.begin(); it != _items.end();) {
        if ((*it)->controlPoint()->isRemoved()) {
            if (_anchorItem == *it)
                _anchorItem = nullptr;
            _rowLayout->removeChild(it->get());
            it = _items.erase(it);
            continue;
        }
        (*it)->setName(rowName((*it)->controlPoint(), namer));
        ++it;
    }
    relayoutRows();
}

// Derives the button states from the set's selection. Grouping is left to the set's own canGroup()
// rule, one grouped point is enough for ungrouping, and duplicate and delete need a selection that
// is not empty.
void ControlPointListWidget::updateButtons()
{
    util::SharedPtr<ControlPointSet> set = _controlPointSet.lock();
    if (!set)
        return;
    const ControlPointSelection s = set->selection();
    bool anyGrouped = false;
    for (const ControlPointPtr& p : s)
        anyGrouped = anyGrouped || p->isGrouped();
    _buttonGroup->setGroupEnabled(set->canGroup(s));
    _buttonGroup->setUngroupEnabled(anyGrouped);
    _buttonGroup->setDuplicateEnabled(!s.empty());
    _buttonGroup->setDeleteEnabled(!s.empty());
}

// Sends the same requests as the buttons, but without looking at their enabled state, so a
// receiver must expect an empty selection. Returns true when the key was used.
bool ControlPointListWidget::keyDown(gui::KeyEvent& e)
{
    const std::uint32_t mods = e.modifiers;
    if (e.key == 8 || e.key == 46) {
        deleteRequested.emit();
        return true;
    }
    // The modifiers are compared exactly: with a further one held, the key is not taken. This also
    // separates group from ungroup, which share key 71 and differ by Shift.
    if (e.key == 68 && mods == gui::ModCtrl) {
        duplicateRequested.emit();
        return true;
    }
    if (e.key == 71 && mods == gui::ModCtrl) {
        groupRequested.emit();
        return true;
    }
    if (e.key == 71 && mods == (gui::ModCtrl | gui::ModShift)) {
        ungroupRequested.emit();
        return true;
    }
    return false;
}

// Applies a click to the set's selection: Ctrl or Meta toggles the point, Shift selects a range
// from the anchor row, and a plain click selects this point alone. The rows are not repainted
// here, as they follow their points' selectionChanged.
void ControlPointListWidget::nameClicked(const ControlPointPtr& point)
{
    util::SharedPtr<ControlPointSet> set = _controlPointSet.lock();
    ORU_ASSERT_MSG(set, "cpset");
    if (!set)
        return;
    util::SharedPtr<ControlPointListItem> clicked;
    for (const auto& item : _items) {
        if (item->controlPoint() == point)
            clicked = item;
    }
    if (!clicked) {
        ORU_ASSERT(false);
        return;
    }
    // Modifiers are read when the posted call runs; without a viewport the click counts as plain.
    const std::int32_t mods = viewport() ? viewport()->modifiers() : 0;
    if (mods & (gui::ModCtrl | gui::ModMeta)) {
        const bool wasSelected = set->isSelected(point);
        set->setSelected(point, !wasSelected);
        if (wasSelected)
            _anchorItem = clicked;
    } else if (mods & gui::ModShift) {
        // Without an anchor, Shift-click selects the one row and makes it the start of the next
        // range.
        if (!_anchorItem) {
            for (const auto& item : _items)
                set->setSelected(item->controlPoint(), false);
            set->setSelected(point, true);
            _anchorItem = clicked;
        } else {
            // Walks the rows once, turning inside on at the first end and off at the second, so
            // the anchor may lie above or below the click. With rows A to E, anchor B and a click
            // on D, rows B, C and D become selected while A and E are cleared. The anchor stays,
            // so another Shift-click measures from B again.
            bool inside = false;
            for (const auto& item : _items) {
                const bool edge = item == _anchorItem || item == clicked;
                if (edge) {
                    set->setSelected(item->controlPoint(), true);
                    // The same row at both ends flips once.
                    inside = !inside;
                    if (_anchorItem == clicked)
                        inside = false;
                } else {
                    set->setSelected(item->controlPoint(), inside);
                }
            }
        }
    } else {
        set->selectOnly(point);
        _anchorItem = clicked;
    }
    updateButtons();
}

// Switches one point's effect and wraps the change in a command with the set's state before and
// after it. The caller passes a set that is still alive and a point belonging to it.
void ControlPointListWidget::applyEffect(const util::SharedPtr<ControlPointSet>& set, const ControlPointPtr& point,
                                         bool on)
{
    ControlPointNamer namer(set);
    const FastString name = point->isGroupParent() ? namer.groupName(point) : namer.pointName(point);
    // For a section named Sky and a point named P the text is SKY, a tab and the translated
    // "Activate" followed by P.
    const FastString text = _sectionName.toUpper() + FastString("\t") +
                            i18n::translate(FastString(on ? "Activate" : "Deactivate")) + FastString(" ") + name;
    // The order matters: the first memento must be taken before setParam() and the second after
    // it, or both would hold the same state.
    auto before = set->createMemento();
    point->setParam(Activated, on ? 1.0f : 0.0f);
    auto after = set->createMemento();
    // The same selection is given for before and after, as switching an effect does not change
    // what is selected.
    const ControlPointSelection only{point};
    auto* command = new MementoCommand(set, before, after, only, only, text);
    auto controller = ApplicationController::instance();
    util::SharedPtr<undo::CommandManager> manager = controller ? controller->commandManager.get() : nullptr;
    // With a manager the command is handed over and not touched again here. Without one it is run
    // once and deleted, so the effect still changes but leaves nothing to undo.
    if (manager) {
        manager->execute(command);
    } else {
        command->execute();
        delete command;
    }
}

void ControlPointListWidget::effectClicked(const ControlPointPtr& point, bool on)
{
    util::SharedPtr<ControlPointSet> set = _controlPointSet.lock();
    ORU_ASSERT_MSG(set, "cpset");
    // The point may have been removed between the click and this posted call.
    if (!set || point->isRemoved())
        return;
    applyEffect(set, point, on);
}

// One off row is enough to switch everything on: on, off, on becomes three times on, and the next
// click turns all three off. Each row gets its own command, also when its state does not change.
void ControlPointListWidget::switchAllEffects()
{
    util::SharedPtr<ControlPointSet> set = _controlPointSet.lock();
    ORU_ASSERT_MSG(set, "cpset");
    if (!set)
        return;
    bool allOn = true;
    for (const auto& item : _items)
        allOn = allOn && item->isEffectChecked();
    const bool on = !allOn;
    auto controller = ApplicationController::instance();
    ORU_ASSERT_MSG(controller, "apctrl");
    if (!controller)
        return;
    util::SharedPtr<undo::CommandManager> manager = controller->commandManager.get();
    // The commands are bundled into one group so that they form a single history entry. No group
    // is opened while the manager is undoing or redoing.
    const bool grouping = manager && !manager->isUndoingOrRedoing();
    if (grouping)
        manager->beginCommandGroup();
    // Iterates over a copy, because a rebuild() set off by a command would clear _items during the
    // loop. The copy also keeps the rows alive until the end.
    const auto items = _items;
    for (const auto& item : items) {
        item->setEffectChecked(on);
        applyEffect(set, item->controlPoint(), on);
    }
    if (grouping) {
        manager->endCommandGroup(_sectionName.toUpper() + FastString("\t") +
                                 i18n::translate(FastString(on ? "Activated all Control Points"
                                                               : "Deactivated all Control Points")));
        manager->disableMerge();
    }
}

// One unchecked box is enough to check them all; they are cleared when all were checked.
void ControlPointListWidget::toggleAllSelections()
{
    bool anyUnchecked = false;
    for (const auto& item : _items)
        anyUnchecked = anyUnchecked || !item->isSelectionChecked();
    for (const auto& item : _items)
        item->setSelectionChecked(anyUnchecked);
}

// True clears the selection box of each row, false checks it.
void ControlPointListWidget::setAllSelectionsShown(bool hidden)
{
    for (const auto& item : _items)
        item->setSelectionChecked(!hidden);
}

// Removes the first point until the set is empty, as the indices shift with each removal. No
// command is created here, and onPointRemoved() runs for the removals the set reports.
void ControlPointListWidget::removeAllControlPoints()
{
    util::SharedPtr<ControlPointSet> set = _controlPointSet.lock();
    if (!set)
        return;
    while (set->numControlPoints() > 0)
        set->removeControlPoint(set->controlPoint(0));
}

} // namespace oru::plugin_common
