/*
 * Turns edits of control points into commands that can be undone. Value, position and delete edits
 * each build their own command, while adding, duplicating, grouping and ungrouping are recorded as
 * snapshots taken before and after the change. All of them go through executeCommand, which hands
 * them to the controller's command manager, or runs them directly when there is none. The overlay
 * also links the controller's placement modes, cross-hair and pointer position to its own signals,
 * and asks before certain deletions.
 */
#include "plugin/common/gui/overlay/UndoControlPointOverlay.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "guiext/zonepin/FilterLocker.h"
#include "i18n/Translate.h"
#include "math/Vec.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/gui/BaseFactory.h"
#include "plugin/common/gui/ControlPointNamer.h"
#include "plugin/common/gui/MessageDialog.h"
#include "text/Format.h"
#include "undo/CommandManager.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace oru::plugin_common {

using guiext::ControlPointPtr;
using guiext::ControlPointSelection;
using guiext::ControlPointSet;
using guiext::FilterLocker;
using text::FastString;

namespace {

// Separates the columns of a command description.
const FastString Tab("\t");
const FastString Diameter("diameter");
const FastString StickyGroup("Sticky UI States");
// The check before asking and the stored answer must share this key, or the user's choice would
// not be found again.
const FastString ShowAgainKey("ShowAgainDeleteControlPoints");

UndoControlPointOverlay::Confirmation& confirmationHook()
{
    // One hook serves all overlays. While it is empty, the real dialog is used.
    static UndoControlPointOverlay::Confirmation hook;
    return hook;
}

FastString formatted(const char* format, const FastString& argument)
{
    // The stream reads the format text in place: keep it alive.
    const FastString translated = i18n::translate(FastString(format));
    text::FormatStream stream(translated.c_str());
    stream = stream % argument;
    return stream.str();
}

FastString describePoints(const util::SharedPtr<ControlPointSet>& set, const ControlPointSelection& points,
                          bool wholeGroups)
{
    // Without a set there is nothing to name the points by, and the text stays empty.
    FastString names;
    if (set) {
        ControlPointNamer namer(set);
        namer.describe(points, wholeGroups, names);
    }
    return names;
}

FastString upper(const FastString& s)
{
    return s.toUpper();
}

// A per-point value; merges while one slider drag lasts.
class SetCPValueCommand : public undo::ICommand
{
public:
    SetCPValueCommand(const util::SharedPtr<ControlPointSet>& set, const ControlPointSelection& points,
                      const FastString& name, float value)
        : _set(set), _points(points), _value(value), _name(name)
    {
        // Changes to the diameter are described with wholeGroups off, all other parameters with it
        // on. The names are fixed here, so later changes to the points do not alter the entry.
        _names = describePoints(set, points, name != Diameter);
        _namesUpper = upper(_names);
        // Supplies the label and the formatter for the description; without a set, the parameter
        // keeps its default state.
        if (set)
            set->findParameter(name, _parameter);
        // Three columns: names in upper case, parameter label, value. With a section set, the
        // columns are instead the section, the names followed by the label, and the value.
        _description = _namesUpper + Tab + _parameter.info.label + Tab + formattedValue();
    }

    void setSection(const FastString& section)
    {
        _section = section;
        _sectionDescription = sectionText();
    }

    // True when all points already hold the target value. undo() also relies on it, to check that
    // nothing has changed the points since the command ran.
    bool isNoOp() const override
    {
        for (const ControlPointPtr& cp : _points) {
            if (cp->getParam(_name) != _value)
                return false;
        }
        return true;
    }

    void execute() override
    {
        FilterLocker::WriteLock lock(_set->filterLocker());
        for (const ControlPointPtr& cp : _points) {
            // The old value has to be read before the write, since undo() has no other source for
            // it. Points may start from different values, so one is kept for each.
            _oldValue[cp.get()] = cp->getParam(_name);
            cp->setParam(_name, _value);
        }
    }

    void undo() override
    {
        ORU_ASSERT(isNoOp());
        {
            // The lock covers only the writes; the inner scope releases it before the selection is
            // set.
            FilterLocker::WriteLock lock(_set->filterLocker());
            for (const ControlPointPtr& cp : _points)
                cp->setParam(_name, _oldValue[cp.get()]);
        }
        _set->setSelection(_points);
    }

    void redo() override
    {
        // Redo expects the points exactly as undo() left them; execute() then records the old
        // values again and applies the new one.
        for (const ControlPointPtr& cp : _points)
            ORU_ASSERT(cp->getParam(_name) == _oldValue[cp.get()]);
        execute();
    }

    // Merging needs the same set, points and parameter. The newer command must already have
    // executed, because its recorded old values are compared with this command's value to confirm
    // that it started where this one ended.
    bool canMerge(const undo::ICommand& other) const override
    {
        const auto* newCmd = dynamic_cast<const SetCPValueCommand*>(&other);
        if (!newCmd || newCmd->_set != _set || newCmd->_points != _points || newCmd->_name != _name)
            return false;
        for (const ControlPointPtr& cp : _points) {
            auto it = newCmd->_oldValue.find(cp.get());
            ORU_ASSERT(it != newCmd->_oldValue.end() && _value == it->second);
        }
        return true;
    }

    void mergeWith(const undo::ICommand& other) override
    {
        // Takes over only the new value and keeps the first old values. A drag from 0.2 to 0.5 and
        // on to 0.8 becomes one command that sets 0.8 and undoes to 0.2.
        _value = static_cast<const SetCPValueCommand&>(other)._value;
    }

    FastString description() const override
    {
        // A merged command shows its last value.
        return _sectionDescription.empty() ? _description : sectionText();
    }

private:
    FastString formattedValue() const
    {
        // A parameter without a formatter gives an empty value column.
        return _parameter.info.formatter ? _parameter.info.formatter(_value) : FastString();
    }
    FastString sectionText() const
    {
        return _section + Tab + _names + FastString(" ") + _parameter.info.label + Tab + formattedValue();
    }

    FastString _description;
    FastString _sectionDescription;
    FastString _section;
    util::SharedPtr<ControlPointSet> _set;
    ControlPointSelection _points;
    // Keyed by the address of each point in _points and filled by execute(), so undo() is valid
    // only after that.
    std::map<const guiext::ControlPoint*, float> _oldValue;
    float _value;
    FastString _name;
    FastString _namesUpper;
    FastString _names;
    guiext::ControlPointParameter _parameter;
};

// New centres of points; merges while one knob drag lasts.
class SetCPCenterCommand : public undo::ICommand
{
public:
    SetCPCenterCommand(const util::SharedPtr<ControlPointSet>& set, const std::vector<ControlPointPtr>& points,
                       const std::vector<gui::GuiVec2>& centers)
        : _set(set), _selection(points), _pos(centers)
    {
        // Makes the two lists equally long, so that the loops below can use one index for both.
        // Missing centres become (0, 0), surplus ones are dropped.
        _pos.resize(_selection.size(), gui::GuiVec2(0.0, 0.0));
        _names = describePoints(set, ControlPointSelection(points.begin(), points.end()), false);
        _namesUpper = upper(_names);
        _description = _namesUpper + Tab + i18n::translate(FastString("Move"));
    }

    void setSection(const FastString& section)
    {
        _sectionDescription = section + Tab + formatted("%* Move", _names);
    }

    bool isNoOp() const override
    {
        for (std::size_t i = 0; i < _selection.size(); ++i) {
            const gui::GuiVec2 p = _selection[i]->getPosition();
            // Positions are compared per axis with a tolerance, so rounding does not count as a
            // move: a difference of 1e-8 is ignored, one of 1e-6 is not.
            if (std::max(std::fabs(p.x - _pos[i].x), std::fabs(p.y - _pos[i].y)) > 1e-7)
                return false;
        }
        return true;
    }

    void execute() override
    {
        FilterLocker::WriteLock lock(_set->filterLocker());
        for (std::size_t i = 0; i < _selection.size(); ++i) {
            // Record first, then move; the order of _selection pairs each point with its centre in
            // _pos.
            _oldPosition[_selection[i].get()] = _selection[i]->getPosition();
            _selection[i]->setPosition(_pos[i]);
        }
    }

    void undo() override
    {
        // The points must still be where this command put them, otherwise going back would discard
        // a move that the history does not know.
        ORU_ASSERT(isNoOp());
        {
            FilterLocker::WriteLock lock(_set->filterLocker());
            for (const ControlPointPtr& cp : _selection)
                cp->setPosition(_oldPosition[cp.get()]);
        }
        _set->setSelection(ControlPointSelection(_selection.begin(), _selection.end()));
    }

    void redo() override
    {
        for (const ControlPointPtr& cp : _selection) {
            const gui::GuiVec2 d = cp->getPosition() - _oldPosition[cp.get()];
            ORU_ASSERT(std::max(std::fabs(d.x), std::fabs(d.y)) < 1e-7);
        }
        execute();
    }

    bool canMerge(const undo::ICommand& other) const override
    {
        const auto* newCmd = dynamic_cast<const SetCPCenterCommand*>(&other);
        // The selections are vectors here, so the same points in another order do not merge.
        // Centres are matched by index, and mergeWith() copies them without reordering.
        if (!newCmd || newCmd->_set != _set || newCmd->_selection != _selection)
            return false;
        for (std::size_t i = 0; i < _selection.size(); ++i) {
            auto it = newCmd->_oldPosition.find(_selection[i].get());
            if (it == newCmd->_oldPosition.end()) {
                ORU_ASSERT(false);
                continue;
            }
            const gui::GuiVec2 d = _pos[i] - it->second;
            ORU_ASSERT(std::max(std::fabs(d.x), std::fabs(d.y)) < 1e-7);
        }
        return true;
    }

    // The old positions stay those of the first command, so undoing a merged drag returns to where
    // it began. The description holds no coordinates and needs no update.
    void mergeWith(const undo::ICommand& other) override { _pos = static_cast<const SetCPCenterCommand&>(other)._pos; }

    FastString description() const override { return _sectionDescription.empty() ? _description : _sectionDescription; }

private:
    FastString _description;
    FastString _sectionDescription;
    util::SharedPtr<ControlPointSet> _set;
    std::vector<ControlPointPtr> _selection;
    std::map<const guiext::ControlPoint*, gui::GuiVec2> _oldPosition;
    std::vector<gui::GuiVec2> _pos;
    FastString _namesUpper;
    FastString _names;
};

// Removes a selection and brings it back from a snapshot of the whole set, instead of recreating
// the points one by one.
class DeleteControlPointCommand : public undo::ICommand
{
public:
    DeleteControlPointCommand(const util::SharedPtr<ControlPointSet>& set, const ControlPointSelection& points)
        : _set(set), _points(points)
    {
        // The names are built while the points are still in the set, since the description is also
        // needed after they are gone.
        _names = describePoints(set, points, false);
    }

    void setSection(const FastString& section) { _section = section; }

    void execute() override
    {
        ORU_LOG(debug::LogInfo, "DeleteControlPointCommand::execute::BEGIN %* ") % description();
        // The snapshot has to precede the removal, as undo() restores it. Redo runs through here
        // as well and takes a new one.
        _memento = _set->createMemento();
        FilterLocker::WriteLock lock(_set->filterLocker());
        // The points are collected in the order of the set and removed in a second pass. Removing
        // them inside the first loop would shift the indices: after taking out point 1, the old
        // point 2 would sit at index 1 and be skipped.
        std::vector<ControlPointPtr> ordered;
        for (int i = 0; i < _set->numControlPoints(); ++i) {
            if (_points.count(_set->controlPoint(i)))
                ordered.push_back(_set->controlPoint(i));
        }
        for (const ControlPointPtr& cp : ordered)
            _set->removeControlPoint(cp);
    }

    void undo() override
    {
        ORU_LOG(debug::LogInfo, "DeleteControlPointCommand::undo: %* ") % description();
        _set->restoreMemento(_memento);
        _set->setSelection(_points);
    }

    void redo() override
    {
        ORU_LOG(debug::LogInfo, "DeleteControlPointCommand::redo: %* ") % description();
        execute();
    }

    FastString description() const override
    {
        const FastString section = _section.empty() ? i18n::translate(FastString("SELECTIVE ADJUSTMENTS")) : _section;
        return section + Tab + formatted("Delete %*", _names);
    }

private:
    FastString _section;
    util::SharedPtr<ControlPointSet::Memento> _memento;
    util::SharedPtr<ControlPointSet> _set;
    ControlPointSelection _points;
    FastString _names;
};

} // namespace

// ---------------------------------------------------------------------------------------------

MementoCommand::MementoCommand(const util::SharedPtr<ControlPointSet>& set,
                               const util::SharedPtr<ControlPointSet::Memento>& before,
                               const util::SharedPtr<ControlPointSet::Memento>& after,
                               const ControlPointSelection& selectionBefore, const ControlPointSelection& selectionAfter,
                               const FastString& description)
    : _before(before), _after(after), _selectionBefore(selectionBefore), _selectionAfter(selectionAfter), _set(set),
      _description(description)
{
}

MementoCommand::~MementoCommand() = default;

// Restores the state after the change. When endStructuralChange() issues the command, the set is
// already in that state; unlike redo(), this leaves the selection alone.
void MementoCommand::execute()
{
    ORU_LOG(debug::LogInfo, "MementoCommand::execute: %* ") % _description;
    _set->restoreMemento(_after);
}

void MementoCommand::undo()
{
    ORU_LOG(debug::LogInfo, "MementoCommand::undo: %* ") % _description;
    _set->restoreMemento(_before);
    // The selection follows the restore, so that it applies to the points of the restored state.
    _set->setSelection(_selectionBefore);
}

void MementoCommand::redo()
{
    ORU_LOG(debug::LogInfo, "MementoCommand::redo: %* ") % _description;
    _set->restoreMemento(_after);
    _set->setSelection(_selectionAfter);
}

FastString MementoCommand::description() const
{
    return _description;
}

// ---------------------------------------------------------------------------------------------

UndoControlPointOverlay::UndoControlPointOverlay()
    : _defaultSectionName(i18n::translate(FastString("SELECTIVE ADJUSTMENTS")))
{
    // Without a controller the overlay is left unconnected: placement modes, cross-hair and
    // pointer position are then not linked to it.
    auto controller = ApplicationController::instance();
    ORU_ASSERT_MSG(controller, "apctrl");
    if (!controller)
        return;
    ApplicationController* c = controller.get();
    // Both placement modes drive the same add mode, so switching either one off also ends it.
    _connections.emplace_back(c->placeControlPointMode.OnValueChange.connect([this](bool on) { setAddMode(on); }));
    _connections.emplace_back(c->placeControlPointModeAlt.OnValueChange.connect([this](bool on) { setAddMode(on); }));
    // The controller outlives the overlay's connections only as long as it is registered.
    auto withController = [](auto f) {
        if (auto ctrl = ApplicationController::instance())
            f(*ctrl);
    };
    // The loupe shows its cross-hair while a point is being placed or dragged.
    _connections.emplace_back(addModeChanged.connect([withController](bool on) {
        withController([on](ApplicationController& ctrl) { ctrl.crossHairVisible = on; });
    }));
    _connections.emplace_back(dragStarted.connect([withController] {
        withController([](ApplicationController& ctrl) { ctrl.crossHairVisible = true; });
    }));
    _connections.emplace_back(dragFinished.connect([withController] {
        withController([](ApplicationController& ctrl) { ctrl.crossHairVisible = false; });
    }));
    // A moved point reports its position to the controller, just as the cross-hair follows the
    // drag.
    _connections.emplace_back(pointMoved.connect([this](const gui::GuiVec2& p) { reportPosition(p); }));
}

UndoControlPointOverlay::~UndoControlPointOverlay()
{
    // The handlers capture this, so they are disconnected before any member is destroyed.
    _connections.clear();
}

void UndoControlPointOverlay::setConfirmationForTests(Confirmation confirmation)
{
    // An empty function brings the real dialog back.
    confirmationHook() = std::move(confirmation);
}

void UndoControlPointOverlay::addConnection(util::ScopedConnection connection)
{
    _connections.push_back(std::move(connection));
}

void UndoControlPointOverlay::reportPosition(gui::GuiVec2 viewPoint)
{
    ORU_ASSERT_MSG(container(), "oic_container Must have a valid OnImageControl container.");
    if (!container())
        return;
    // Inverts the image-to-control transform to get image coordinates. At a zoom of 0.5 with no
    // offset, the view point (100, 50) becomes the image point (200, 100).
    const gui::GuiVec2 p = container()->imageToControlTransform(this).inverted().map(viewPoint);
    if (auto controller = ApplicationController::instance()) {
        const math::GenVec<double, 2> old = controller->pointerImagePosition.get();
        // An unchanged position is not assigned again, which spares the property a needless write.
        if (old.x != p.x || old.y != p.y)
            controller->pointerImagePosition = math::GenVec<double, 2>(p.x, p.y);
    }
}

bool UndoControlPointOverlay::mouseDown(gui::MouseButtonEvent& e)
{
    // The base class decides whether the click is used. If it is not, the placement modes stay on
    // for the next one.
    if (!guiext::ControlPointOverlay::mouseDown(e))
        return false;
    auto controller = ApplicationController::instance();
    ORU_ASSERT_MSG(controller, "apctrl");
    if (controller) {
        // A used click ends placement, so the mode has to be chosen again for another point.
        // Clearing a mode comes back through the connection made in the constructor as
        // setAddMode(false), which is why this follows the base call.
        if (controller->placeControlPointMode.get())
            controller->placeControlPointMode = false;
        if (controller->placeControlPointModeAlt.get())
            controller->placeControlPointModeAlt = false;
    }
    return true;
}

void UndoControlPointOverlay::fadeIn()
{
    // With _followFade off, the overlay keeps its current visibility while the surrounding
    // controls fade.
    if (_followFade)
        setShown(true);
}

void UndoControlPointOverlay::fadeOut()
{
    if (_followFade)
        setShown(false);
}

void UndoControlPointOverlay::setSelectedValue(const FastString& name, float value)
{
    guiext::ControlPointOverlay::setSelectedValue(name, value);
}

// Takes ownership of the command in every case. The manager receives it through release(); without
// a manager the command runs once and is destroyed on return, so the edit takes effect but cannot
// be undone.
void UndoControlPointOverlay::executeCommand(undo::ICommand* command)
{
    std::unique_ptr<undo::ICommand> owned(command);
    auto controller = ApplicationController::instance();
    ORU_ASSERT_MSG(controller, "apctrl");
    util::SharedPtr<undo::CommandManager> manager = controller ? controller->commandManager.get() : nullptr;
    if (manager) {
        manager->execute(owned.release());
        return;
    }
    owned->execute();
}

// Ends a run of merged commands, so that the next drag of the same points becomes an undo step of
// its own.
void UndoControlPointOverlay::finishEdit()
{
    auto controller = ApplicationController::instance();
    ORU_ASSERT_MSG(controller, "apctrl");
    if (controller && controller->commandManager.get())
        controller->commandManager.get()->disableMerge();
}

FastString UndoControlPointOverlay::section() const
{
    return _sectionName.empty() ? _defaultSectionName : _sectionName;
}

FastString UndoControlPointOverlay::describe(const ControlPointSelection& points) const
{
    return describePoints(_controlPointSet, points, false);
}

void UndoControlPointOverlay::setValue(const ControlPointSelection& points, const FastString& name, float value)
{
    if (!_controlPointSet)
        return;
    auto* command = new SetCPValueCommand(_controlPointSet, points, name, value);
    // Only an explicit section name is passed on. Without one, the command keeps its own
    // description, which starts with the names, and the default section is not used.
    if (!_sectionName.empty())
        command->setSection(_sectionName);
    executeCommand(command);
}

void UndoControlPointOverlay::setCenters(const std::vector<ControlPointPtr>& points,
                                         const std::vector<gui::GuiVec2>& centers)
{
    if (!_controlPointSet)
        return;
    auto* command = new SetCPCenterCommand(_controlPointSet, points, centers);
    if (!_sectionName.empty())
        command->setSection(_sectionName);
    executeCommand(command);
}

void UndoControlPointOverlay::deleteControlPointsAsking(const ControlPointSelection& points, bool askAlways)
{
    // Handlers of the delete signals, or events handled while the dialog is open, can lead back
    // here; a nested request is dropped so that the same points are not deleted twice.
    if (_deleting)
        return;
    _deleting = true;
    // deleteControlPoints() has no parameter for this, so the wish to ask travels through the
    // member and is reset afterwards.
    _confirmAlways = askAlways;
    deleteControlPoints(points);
    _deleting = false;
    _confirmAlways = false;
}

void UndoControlPointOverlay::deleteControlPoints(const ControlPointSelection& points)
{
    // Each path below ends with one deleteFinished, so listeners can pair the two signals. An
    // empty description means that no delete command was issued.
    deleteStarted.emit();
    if (!_controlPointSet) {
        deleteFinished.emit(FastString());
        return;
    }
    // The count comes from the set's current selection, not from the points passed in. A single
    // selected point is deleted without asking unless _confirmAlways is set.
    const bool ask = _controlPointSet->selection().size() > 1 || _confirmAlways;
    if (!ask || confirmDeleteControlPoints()) {
        auto* command = new DeleteControlPointCommand(_controlPointSet, points);
        if (!_sectionName.empty())
            command->setSection(_sectionName);
        // Read before the command is handed over, because executeCommand() may already have
        // destroyed it when it returns.
        const FastString description = command->description();
        executeCommand(command);
        deleteFinished.emit(description);
        return;
    }
    deleteFinished.emit(FastString());
}

bool UndoControlPointOverlay::confirmDeleteControlPoints()
{
    util::SharedPtr<GlobalConfiguration> config = GlobalConfiguration::Instance().lock();
    // Asking is the default when the configuration is gone or has no entry. A stored refusal
    // returns true at once, even when _confirmAlways is set.
    const bool showAgain = config ? config->getBool(StickyGroup, ShowAgainKey, true) : true;
    if (!showAgain)
        return true;
    if (confirmationHook()) {
        bool doNotShowAgain = false;
        const int button = confirmationHook()(doNotShowAgain);
        if (button != MessageDialog::Accepted)
            return false;
        // The choice is kept only together with an accepted deletion; cancelling with the box
        // ticked stores nothing.
        if (doNotShowAgain && config)
            config->setBool(StickyGroup, ShowAgainKey, false, true);
        return true;
    }
    auto windowFactory = MessageDialog::WindowFactory([](unsigned flags) -> gui::Window* {
        auto app = ApplicationController::instance();
        return app ? app->factory().createWindow(static_cast<int>(flags), app->mainWindow()) : nullptr;
    });
    std::unique_ptr<MessageDialog> dialog(MessageDialog::create(
        windowFactory, i18n::translate(FastString("Warning")),
        i18n::translate(FastString("Do you really want to delete all selected control points?")), 5));
    // If the dialog cannot be created, the answer counts as no and the points stay.
    if (!dialog)
        return false;
    if (dialog->exec() != MessageDialog::Accepted)
        return false;
    dialog->storeDoNotShowAgain(ShowAgainKey);
    return true;
}

// Captures the state that undo will return to, so it has to run before the set is touched. The
// overlay holds only one pending change: a second call before endStructuralChange() would
// overwrite the first snapshot.
void UndoControlPointOverlay::beginStructuralChange(const ControlPointSelection& selection,
                                                    guiext::ControlPointChange kind,
                                                    const ControlPointSelection& points)
{
    const FastString names = describe(points);
    // Grouping and ungrouping are described by the points as they were before the change. The
    // other kinds get their text in endStructuralChange(), when added or duplicated points can be
    // named.
    if (kind == guiext::Group)
        _changeDescription = section() + Tab + formatted("Group %*", names);
    else if (kind == guiext::Ungroup)
        _changeDescription = section() + Tab + formatted("Ungroup %*", names);
    else
        _changeDescription = FastString();
    _selectionBefore = selection;
    _mementoBefore = _controlPointSet ? _controlPointSet->createMemento() : nullptr;
    guiext::ControlPointOverlay::beginStructuralChange(selection, kind, points);
}

void UndoControlPointOverlay::endStructuralChange(const ControlPointSelection& selection,
                                                  guiext::ControlPointChange kind,
                                                  const ControlPointSelection& points)
{
    const FastString names = describe(points);
    if (kind == guiext::Add || kind == guiext::AddFromTemplate)
        _changeDescription = section() + Tab + formatted("Add %*", names);
    else if (kind == guiext::Duplicate || kind == guiext::DragCopy)
        _changeDescription = section() + Tab + formatted("Duplicate %*", names);
    _selectionAfter = selection;
    if (!_controlPointSet)
        return;
    // Pairs the state after the change with the one captured at the start and issues both as a
    // single undo step. The base class is told afterwards, when the command has already been
    // executed.
    _mementoAfter = _controlPointSet->createMemento();
    executeCommand(new MementoCommand(_controlPointSet, _mementoBefore, _mementoAfter, _selectionBefore,
                                      _selectionAfter, _changeDescription));
    guiext::ControlPointOverlay::endStructuralChange(selection, kind, points);
}

} // namespace oru::plugin_common
