// The overlay's editing commands: values and centres, structural changes, the clipboard,
// duplicate, group, reset, the drag copy and the context menu that offers them.

#include "guiext/zonepin/ControlPointOverlay.h"

#include "assert/Assert.h"
#include "exception/Exception.h"
#include "gui/GenericViewport.h"
#include "gui/MenuItem.h"
#include "i18n/Translate.h"

#include <memory>

namespace oru::guiext {

using gui::GuiRect;
using gui::GuiVec2;
using text::FastString;

void ControlPointOverlay::setSelectedValue(const FastString& name, float value)
{
    if (_controlPointSet)
        setValue(_controlPointSet->selection(), name, value);
}

void ControlPointOverlay::setValue(const ControlPointSelection& points, const FastString& name, float value)
{
    // The virtual setSelectedValue and resetSelection both end up here, so this guard also covers
    // a call made directly without a bound set.
    if (!_controlPointSet)
        return;
    // The set's order, not the address order of the selection.
    for (int i = 0; i < _controlPointSet->numControlPoints(); ++i) {
        ControlPointPtr p = _controlPointSet->controlPoint(i);
        if (points.count(p))
            p->setParam(name, value);
    }
}

void ControlPointOverlay::setCenters(const std::vector<ControlPointPtr>& points, const std::vector<GuiVec2>& centers)
{
    // Pairs points and centres by index and stops at the shorter list: three points with two
    // centres move the first two. The centres go to setPosition unconverted, so they must already
    // be in the set's own coordinates.
    for (std::size_t i = 0; i < points.size() && i < centers.size(); ++i)
        points[i]->setPosition(centers[i]);
}

void ControlPointOverlay::onBeginStructuralChange(const ControlPointSelection&, ControlPointChange,
                                                  const ControlPointSelection&)
{
}

void ControlPointOverlay::beginStructuralChange(const ControlPointSelection& selection, ControlPointChange kind,
                                                const ControlPointSelection& points)
{
    onBeginStructuralChange(selection, kind, points);
}

void ControlPointOverlay::onEndStructuralChange(const ControlPointSelection&, ControlPointChange,
                                                const ControlPointSelection&)
{
}

void ControlPointOverlay::endStructuralChange(const ControlPointSelection& selection, ControlPointChange kind,
                                              const ControlPointSelection& points)
{
    onEndStructuralChange(selection, kind, points);
}

bool ControlPointOverlay::canCopy()
{
    // Copying works on the active point alone, so a selection without an active point is not
    // enough.
    return _controlPointSet && _controlPointSet->activeControlPoint() && !fixedCpCount();
}

void ControlPointOverlay::copy()
{
    if (!canCopy())
        return;
    _clipboard = _controlPointSet->activeControlPoint()->toXmlText();
}

bool ControlPointOverlay::canPaste()
{
    // A full set is not tested here; paste checks for room itself and answers with a beep.
    return !_clipboard.empty() && !fixedCpCount();
}

void ControlPointOverlay::paste()
{
    if (!canPaste() || !_controlPointSet)
        return;
    // Starts add mode with the copied text as template; no point is inserted yet. With a maximum
    // of 8, a set of 7 enters add mode and a set of 8 beeps.
    if (_controlPointSet->numControlPoints() < _controlPointSet->maxControlPoints())
        setAddMode(true, _clipboard);
    else
        beep();
}

bool ControlPointOverlay::canDelete()
{
    if (!_controlPointSet || _controlPointSet->selection().empty() || fixedCpCount())
        return false;
    // Any one of three conditions is enough: the flag, this overlay being shown, or the partner
    // being shown. The points deleted are still those of this overlay's own set.
    return (_flags & DeleteWhenHidden) || _active || (_partner && _partner->_active);
}

void ControlPointOverlay::deleteSelection()
{
    if (canDelete())
        deleteControlPoints(_controlPointSet->selection());
}

void ControlPointOverlay::deleteControlPoints(const ControlPointSelection& points)
{
    if (!_controlPointSet)
        return;
    // Held to the end of the method, so finishEdit and its overrides also run under the write
    // lock.
    FilterLocker::WriteLock lock(_controlPointSet->filterLocker());
    // The points are gathered before the first removal, because removing while walking by index
    // would shift the later points and skip some. The walk also gives the removals the set's
    // order.
    std::vector<ControlPointPtr> ordered;
    for (int i = 0; i < _controlPointSet->numControlPoints(); ++i) {
        ControlPointPtr p = _controlPointSet->controlPoint(i);
        if (points.count(p))
            ordered.push_back(p);
    }
    for (const ControlPointPtr& p : ordered)
        _controlPointSet->removeControlPoint(p);
    finishEdit();
}

void ControlPointOverlay::selectAll()
{
    if (!_controlPointSet)
        return;
    for (int i = 0; i < _controlPointSet->numControlPoints(); ++i)
        _controlPointSet->setSelected(_controlPointSet->controlPoint(i), true);
}

bool ControlPointOverlay::canSelectAll()
{
    return _controlPointSet && _controlPointSet->numControlPoints() > 0;
}

void ControlPointOverlay::selectNone()
{
    if (_controlPointSet)
        _controlPointSet->setSelection(ControlPointSelection());
}

bool ControlPointOverlay::hasSelection()
{
    return _controlPointSet && !_controlPointSet->selection().empty();
}

bool ControlPointOverlay::canDuplicate()
{
    if (!_controlPointSet || fixedCpCount())
        return false;
    // Each selected point needs a free place. With a maximum of 8 and 6 points, two selected
    // points fit exactly (8 <= 8) and three do not.
    return _controlPointSet->numControlPoints() + int(_controlPointSet->selection().size()) <=
           _controlPointSet->maxControlPoints();
}

void ControlPointOverlay::duplicateSelection()
{
    if (!canDuplicate())
        return;
    ControlPointSelection sel;
    {
        FilterLocker::WriteLock lock(_controlPointSet->filterLocker());
        // A copy, because the loop below moves the selection from the originals to their
        // duplicates while sel must keep naming the originals. An empty selection returns before
        // the change is announced, so no begin is left without its end.
        sel = _controlPointSet->selection();
        if (sel.empty())
            return;
        beginStructuralChange(sel, Duplicate, sel);
        std::vector<ControlPointPtr> ordered;
        for (int i = 0; i < _controlPointSet->numControlPoints(); ++i) {
            ControlPointPtr p = _controlPointSet->controlPoint(i);
            if (sel.count(p))
                ordered.push_back(p);
        }
        // Turns a global distance into local units, which keeps the offset the same size under
        // zoom: at a global scale of 2, k is 0.5 and the 10 unit shift becomes 5 local units.
        const GuiVec2 k = absScale(inverseGlobalTransform());
        GuiVec2 limit(width() - 1.0, height() - 1.0);
        if (container()) {
            // With a container, the visible part of the image replaces the widget's size as the
            // bound for the duplicates.
            const GuiRect r = container()->visibleImageRect();
            limit = GuiVec2(r.maxs.x - 1.0, r.maxs.y - 1.0);
        }
        for (const ControlPointPtr& p : ordered) {
            try {
                ControlPointPtr copy = _controlPointSet->pasteControlPoint(p->toXmlText(), true);
                // A null result ends the loop, whereas an exception below skips just that one
                // point. Either way the code goes on to endStructuralChange.
                if (!copy)
                    break;
                GuiVec2 pos = imageToView(p->getPosition()) + GuiVec2(10.0 * k.x, 10.0 * k.y);
                // Only the right and bottom sides need a bound, since the shift goes that way.
                // With k at 1 and a limit of 799, a point at x 795 would land on 805 and is held
                // at 799.
                pos = GuiVec2(std::min(pos.x, limit.x), std::min(pos.y, limit.y));
                copy->setPosition(viewToImage(pos));
                _controlPointSet->setSelected(p, false);
                _controlPointSet->setSelected(copy, true);
            } catch (const oru::Exception&) {
                continue;
            }
        }
    }
    // Reported after the inner block has released the write lock. The first argument is now the
    // selection of duplicates, the last one still the originals.
    endStructuralChange(_controlPointSet->selection(), Duplicate, sel);
    focusWidgetOf(_controlPointSet->activeControlPoint());
}

void ControlPointOverlay::groupSelection()
{
    if ((_flags & NoGrouping) || !_controlPointSet)
        return;
    const ControlPointSelection sel = _controlPointSet->selection();
    if (!_controlPointSet->canGroup(sel))
        return;
    beginStructuralChange(sel, Group, sel);
    _controlPointSet->group(_controlPointSet->activeControlPoint(), sel);
    // Passes the selection as it stands after grouping, not the earlier sel. Narrowing it to the
    // active point comes later, so the receiver still sees the whole selection.
    endStructuralChange(_controlPointSet->selection(), Group, _controlPointSet->selection());
    if (_controlPointSet->activeControlPoint())
        _controlPointSet->selectOnly(_controlPointSet->activeControlPoint());
}

void ControlPointOverlay::ungroupSelection()
{
    if ((_flags & NoGrouping) || !_controlPointSet)
        return;
    // Widens the selection to whole groups: if one selected point reports the members A, B and C,
    // all three are ungrouped. Two selected points of the same group add the same members, which
    // the set type merges.
    ControlPointSelection members;
    for (const ControlPointPtr& p : _controlPointSet->selection()) {
        if (p->isGrouped()) {
            const ControlPointSelection m = p->groupMembers();
            members.insert(m.begin(), m.end());
        }
    }
    if (members.empty())
        return;
    beginStructuralChange(members, Ungroup, members);
    _controlPointSet->ungroup(members);
    endStructuralChange(members, Ungroup, members);
    _controlPointSet->setSelection(members);
}

void ControlPointOverlay::resetSelection()
{
    if (!_controlPointSet)
        return;
    // Copied once, so that every parameter is reset on the same points even if an override of
    // setValue changes the selection.
    const ControlPointSelection sel = _controlPointSet->selection();
    for (const ControlPointParameter& p : _controlPointSet->displayedParameters()) {
        if (p.info.displayIndex < 0)
            continue;
        // setValue carries a single float, so a displayed parameter must have exactly one
        // component for its default to fit.
        ORU_ASSERT_MSG(p.declaration.components == 1, "paramInfo[i].filter.components == 1");
        setValue(sel, p.declaration.name, p.declaration.defaultValue[0]);
    }
}

// ---------------------------------------------------------------------------------------------
// Drag copy

void ControlPointOverlay::dragCopyStart(ControlPointWidget* widget)
{
    if (!canDuplicate() || !widget)
        return;
    _dragCopySource = widget->controlPoint();
    beginStructuralChange(ControlPointSelection(), DragCopy, ControlPointSelection{_dragCopySource});
    // Raised before the paste, so that code run by the paste already sees a drag copy in progress.
    _dragCopying = true;
    ControlPointPtr copy;
    try {
        copy = _controlPointSet->pasteControlPoint(_dragCopySource->toXmlText(), true);
    } catch (const oru::Exception&) {
        _dragCopying = false;
        return;
    }
    if (copy) {
        // The widget being dragged takes over the copy and a new widget is created for the source.
        // The drag thus carries the copy along, while the original point stays where it was.
        widget->replaceControlPoint(copy);
        createWidget(_dragCopySource);
        _controlPointSet->selectOnly(copy);
    } else {
        _dragCopying = false;
    }
}

void ControlPointOverlay::dragCopyEnd(ControlPointWidget*)
{
    // Ends quietly when no drag copy was begun, so it can also be called after an ordinary drag.
    if (!_dragCopySource)
        return;
    const ControlPointSelection points{_dragCopySource};
    // Both fields are cleared before the end is reported, so a receiver finds no drag copy still
    // running; points keeps the source for the report.
    _dragCopying = false;
    _dragCopySource = ControlPointPtr();
    endStructuralChange(_controlPointSet->selection(), DragCopy, points);
}

// ---------------------------------------------------------------------------------------------
// Context menu

void ControlPointOverlay::showContextMenu()
{
    gui::GenericViewport* vp = viewport();
    if (!vp)
        return;
    std::unique_ptr<gui::Menu> menu(vp->createPopupMenu());
    if (!menu)
        return;
    // Declared after the menu and therefore destroyed before it, so the handlers are disconnected
    // while the items still exist. They capture this and stay connected until the method returns.
    std::vector<util::ScopedConnection> connections;
    gui::MenuItem* del = menu->addItem(i18n::translate(FastString("Delete")), gui::Shortcut());
    connections.emplace_back(del->OnActivated.connect([this](const gui::MenuEvent&) { deleteSelection(); }));
    del->setEnabled(canDelete());
    gui::MenuItem* dup = menu->addItem(i18n::translate(FastString("Duplicate")), gui::Shortcut());
    connections.emplace_back(dup->OnActivated.connect([this](const gui::MenuEvent&) { duplicateSelection(); }));
    dup->setEnabled(canDuplicate());
    gui::MenuItem* reset = menu->addItem(i18n::translate(FastString("Reset")), gui::Shortcut());
    connections.emplace_back(reset->OnActivated.connect([this](const gui::MenuEvent&) { resetSelection(); }));
    // Needs only a selection, so Reset stays available with FixedCount set, when Delete and
    // Duplicate are disabled.
    reset->setEnabled(hasSelection());
    menu->popup(this, gui::Menu::mousePosition());
}

} // namespace oru::guiext
