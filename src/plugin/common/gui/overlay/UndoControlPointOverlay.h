#pragma once
// The control-point overlay of the editor: every edit becomes a command in the application's undo
// history, named after the editor section. Deleting several points asks first.

#include "guiext/zonepin/ControlPointOverlay.h"
#include "util/Signal.h"
#include "undo/ICommand.h"

#include <vector>

namespace oru::plugin_common {

// A structural change (add, duplicate, group, ungroup, effect switch) kept as two snapshots.
class MementoCommand : public undo::ICommand
{
public:
    MementoCommand(const util::SharedPtr<guiext::ControlPointSet>& set,
                   const util::SharedPtr<guiext::ControlPointSet::Memento>& before,
                   const util::SharedPtr<guiext::ControlPointSet::Memento>& after,
                   const guiext::ControlPointSelection& selectionBefore,
                   const guiext::ControlPointSelection& selectionAfter, const text::FastString& description);
    ~MementoCommand() override;

    void execute() override;
    void undo() override;
    void redo() override;
    text::FastString description() const override;

private:
    util::SharedPtr<guiext::ControlPointSet::Memento> _before;
    util::SharedPtr<guiext::ControlPointSet::Memento> _after;
    guiext::ControlPointSelection _selectionBefore;
    guiext::ControlPointSelection _selectionAfter;
    util::SharedPtr<guiext::ControlPointSet> _set;
    text::FastString _description;
};

class UndoControlPointOverlay : public guiext::ControlPointOverlay
{
public:
    UndoControlPointOverlay();
    ~UndoControlPointOverlay() override;

    bool mouseDown(gui::MouseButtonEvent& e) override;
    // The widget's fade hooks as controls see them: they show or hide the point widgets.
    void fadeIn();
    void fadeOut();

    void setSelectedValue(const text::FastString& name, float value) override;
    void deleteControlPoints(const guiext::ControlPointSelection& points) override;
    void setValue(const guiext::ControlPointSelection& points, const text::FastString& name, float value) override;
    void setCenters(const std::vector<guiext::ControlPointPtr>& points,
                    const std::vector<gui::GuiVec2>& centers) override;
    void finishEdit() override;
    void beginStructuralChange(const guiext::ControlPointSelection& selection, guiext::ControlPointChange kind,
                               const guiext::ControlPointSelection& points) override;
    void endStructuralChange(const guiext::ControlPointSelection& selection, guiext::ControlPointChange kind,
                             const guiext::ControlPointSelection& points) override;

    void setSectionName(const text::FastString& name) { _sectionName = name; }
    const text::FastString& sectionName() const { return _sectionName; }
    void setFollowFade(bool follow) { _followFade = follow; }
    bool followsFade() const { return _followFade; }
    void deleteControlPointsAsking(const guiext::ControlPointSelection& points, bool askAlways);
    void addConnection(util::ScopedConnection connection);
    // The application's command manager takes the command; without one it runs once and is dropped.
    void executeCommand(undo::ICommand* command);
    bool confirmDeleteControlPoints();

    // The question before a deletion; tests replace it to answer without a dialog. Returns the
    // pressed button (1 is "Yes") and whether "Do not show again" was ticked.
    using Confirmation = util::Function1<int, bool&>;
    static void setConfirmationForTests(Confirmation confirmation);

    util::Signal<> deleteStarted;
    util::Signal<text::FastString> deleteFinished;

private:
    text::FastString section() const;
    text::FastString describe(const guiext::ControlPointSelection& points) const;
    void reportPosition(gui::GuiVec2 viewPoint);

    bool _deleting = false;
    bool _confirmAlways = false;
    guiext::ControlPointSelection _selectionBefore;
    guiext::ControlPointSelection _selectionAfter;
    util::SharedPtr<guiext::ControlPointSet::Memento> _mementoBefore;
    util::SharedPtr<guiext::ControlPointSet::Memento> _mementoAfter;
    text::FastString _changeDescription;
    text::FastString _defaultSectionName;
    text::FastString _sectionName;
    std::vector<util::ScopedConnection> _connections;
    bool _followFade = true;
};

} // namespace oru::plugin_common
