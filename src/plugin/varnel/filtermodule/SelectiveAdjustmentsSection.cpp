// The Selective Adjustments section: the Add button that arms placing a control point and the
// collapsible list of the control points, tied to the control-point overlay through the module's
// action signals and add-point mode.

#include "filtermodule/FilterModel.h"
#include "filtermodule/Parameter.h"
#include "filtermodule/ParameterModel.h"
#include "gui/Label.h"
#include "gui/SnapPanel.h"
#include "i18n/Translate.h"
#include "plugin/common/gui/ControlPointListWidget.h"
#include "plugin/common/gui/DeactivateOnNextClickToggleButton.h"
#include "plugin/common/gui/SpecialLayouts.h"
#include "plugin/common/gui/overlay/UndoControlPointOverlay.h"
#include "plugin/varnel/filtermodule/ControlHelp.h"
#include "plugin/varnel/filtermodule/FilterUIStickyness.h"
#include "plugin/varnel/filtermodule/SectionPanels.h"
#include "plugin/varnel/filtermodule/UndoGroup.h"
#include "plugin/varnel/filtermodule/VarnelFilterModule.h"
#include "undo/CommandManager.h"

#include <memory>

namespace oru::varnel {

namespace {

using gui::FrameLayout;

} // namespace

// Builds the section without needing the overlay to exist. The Add button writes only to
// _addControlPointMode, and the list only emits on the shared ControlPointActions;
// createControlPointOverlay subscribes to both whenever it runs. The widgets therefore hold no
// pointer to the overlay, and the panel may be made before or after it.
gui::SnapPanel* VarnelFilterModule::createSelectiveAdjustmentsSection()
{
    auto* addButton = new plugin_common::DeactivateOnNextClickToggleButton();
    addButton->setMinimumSize(gui::GuiVec2(32, 27));
    addButton->setAutoSize(false);
    addButton->setStyleName(text::FastString("AddControlPointBtnBG"));
    addButton->setImage(text::FastString("CP-AddCPSmall"), 1, 0);
    addButton->setToolTip(i18n::translate(text::FastString("Add a Control Point")));
    // Captures the module itself, so the button must not change state once the module is gone.
    addButton->OnCheckedChanged.connect([this](bool checked) { _addControlPointMode.set(checked); });
    registerControlHelp(addButton, text::FastString("Varnel_AddControlPoint"),
                        i18n::translate(text::FastString("Add a Control Point")));

    auto* caption = new gui::Label();
    caption->setFontStyle(text::FastString("ZuSliderLabelFont"));
    caption->setStyleName(text::FastString("ZuSliderLabel"));
    caption->setCaption(i18n::translate(text::FastString("Control Points")));

    auto* topRow = new FrameLayout();
    topRow->setAutoSize(true);
    topRow->addOwned(addButton, FrameLayout::Left);
    topRow->addOwned(caption, FrameLayout::Left, 6);

    SubSectionHeader header = createSubSectionHeader(text::FastString("Control Points"));
    placeSubSectionHeader(header, 6, 2, 2, 2, 2);

    // The same model object that createControlPointOverlay hands to the overlay, so list and
    // overlay work on one set of points and one selection.
    util::SharedPtr<guiext::ControlPointSet> set = filterModel();
    auto* list = new plugin_common::ControlPointListWidget(set);
    list->setSectionName(i18n::translate(text::FastString("Selective Adjustments")).toUpper());
    registerControlHelp(list, text::FastString("Varnel_ControlPointList"),
                        i18n::translate(text::FastString("Control Points")));
    // The handlers hold their own share of the actions instead of the module pointer. The signals
    // thus stay alive as long as the list can emit, even after the module's destructor has given
    // up its share; by then the overlay connections are cleared and an emit no longer reaches the
    // overlay.
    const util::SharedPtr<ControlPointActions> actions = _controlPointActions;
    list->deleteRequested.connect([actions] { actions->deleteSelected.emit(); });
    list->duplicateRequested.connect([actions] { actions->duplicate.emit(); });
    list->groupRequested.connect([actions] { actions->group.emit(); });
    list->ungroupRequested.connect([actions] { actions->ungroup.emit(); });

    gui::SnapPanel* listPanel = createSubSectionPanel(*this);
    listPanel->setClientLayout(list);
    bindSubSection(*this, listPanel, header, FilterUIStickyness::CollapseControlPointListDetails);

    auto* content = new plugin_common::ShadowsFrameLayout(plugin_common::ShadowTop | plugin_common::ShadowBottom,
                                                          text::FastString("SidePanelShadow"),
                                                          text::FastString("SidePanelShadowBottom"),
                                                          text::FastString(), text::FastString());
    content->setAutoSize(true);
    content->addOwned(topRow, FrameLayout::Top, 0, 0, 15, 0, 15);
    content->addOwned(header.strip, FrameLayout::Top, 0, 0, 5, 0);
    content->addOwned(listPanel, FrameLayout::Top, 0, 0, 0, 4);

    filtermodule::ParameterBase* enable =
        filtermodule::parameterCast<int>(parameterModel()->findParameter(text::FastString("controlPointListEnabled")));
    // The reset callback keeps a plain module pointer, so the panel must not run it after the
    // module has been destroyed.
    gui::SnapPanel* panel =
        createControlPointSectionPanel(i18n::translate(text::FastString("Selective Adjustments")).toUpper(), enable,
                                       util::Function0<void>([this] { resetSelectiveAdjustments(); }));
    panel->setClientLayout(content);
    return panel;
}

// Removes the points first and records the finished change afterwards, as one command holding the
// set's state and selection from both sides of the removal.
void VarnelFilterModule::resetSelectiveAdjustments()
{
    util::SharedPtr<guiext::ControlPointSet> set = filterModel();
    if (!set)
        return;
    // Both must be captured before the loop below empties the set, since undo restores from them.
    // Taking them ahead of the question costs nothing lasting: a refusal simply drops them.
    const auto mementoBefore = set->createMemento();
    const guiext::ControlPointSelection selectionBefore = set->selection();
    // A single point is removed without asking; from two on the user has to agree.
    if (set->numControlPoints() >= 2) {
        // The overlay asks (or answers yes when the user switched the question off).
        std::unique_ptr<plugin_common::UndoControlPointOverlay> asker;
        // Null until the overlay's factory has run. A temporary overlay then only asks the
        // question; asker is declared outside the inner block so that it lives until the answer is
        // in.
        plugin_common::UndoControlPointOverlay* overlay = _controlPointOverlay;
        if (!overlay) {
            asker = std::make_unique<plugin_common::UndoControlPointOverlay>();
            overlay = asker.get();
        }
        // On a refusal the set is untouched and no command has been created.
        if (!overlay->confirmDeleteControlPoints())
            return;
    }
    // Runs from the last index down so that a removal does not shift the points still to come:
    // three points go as 2, 1, 0. Counting up, the former point 1 would slide to index 0 after the
    // first removal and be skipped.
    for (int i = set->numControlPoints() - 1; i >= 0; --i)
        set->removeControlPoint(set->controlPoint(i));
    // The second memento and selection are read here, after the loop, so they describe the emptied
    // set. The command goes to the manager when there is one and is deleted below otherwise.
    auto* command = new plugin_common::MementoCommand(
        set, mementoBefore, set->createMemento(), selectionBefore, set->selection(),
        sectionDescription("Selective Adjustments", "Reset"));
    // Without a manager the removal stands unrecorded.
    if (auto manager = currentCommandManager())
        manager->execute(command);
    else
        delete command;
}

} // namespace oru::varnel
