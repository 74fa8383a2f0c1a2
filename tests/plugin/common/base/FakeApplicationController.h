/*
 * Lets code that needs an application controller run without a GUI behind it. NullController
 * answers with null, empty or fixed results, and its factory() hands out the NullFactory it owns,
 * whose create functions give back nothing. Tests derive from either type to override what they
 * watch, or call setAsController to change members the controller publishes read-only. Code under
 * test therefore has to cope with null windows and widgets.
 */
#pragma once
// Stand-ins for the application controller and its factory: every abstract operation does nothing
// (or records its call), so a test overrides only what it looks at.

#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/gui/BaseFactory.h"

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace oru::test {

// Raw pointer results are null and shared ones empty, so a caller gets nothing to own or release.
struct NullFactory : plugin_common::BaseFactory
{
    plugin_common::SpecialTabControlWithPinTool*
    createLoupeTabControl(const util::SharedPtr<plugin_common::ApplicationController>&) override
    {
        return nullptr;
    }
    plugin_common::PluginTwirlerButton* createLoupeHistogramHeader() override { return nullptr; }
    util::SharedPtr<plugin_common::IHistoryComparisonList> createHistoryComparisonList() override
    {
        return {};
    }
    util::SharedPtr<plugin_common::PresetDataController>
    createPresetDataController(const util::SharedPtr<plugin_common::ApplicationController>&) override
    {
        return {};
    }
    plugin_common::LoupeHistogramWidget* createLoupeHistogramWidget(const util::SharedPtr<plugin_common::ApplicationController>&) override { return nullptr; }
    plugin_common::AppControlledLoupe* createLoupe(const util::SharedPtr<plugin_common::ApplicationController>&) override { return nullptr; }
    gui::Window* createWindow(int, gui::Window*) override { return nullptr; }
    gui::FileOpenDialog* createFileDialog(gui::Window*, const text::FastString& title) override
    {
        // The title is copied before null is returned, so a test can check afterwards which
        // dialogs were asked for and in what order. Nothing here clears the list.
        dialogTitles.push_back(title.toStdString());
        return nullptr;
    }
    util::SharedPtr<plugin_common::PresetWidget> createPresetWidget(plugin_common::PresetBrowser*, bool,
                                                                    bool) override
    {
        return {};
    }
    plugin_common::OnImageControlFactory* createOnImageControlFactory() override { return nullptr; }
    plugin_common::FilterNamePanel* createFilterNamePanel() override { return nullptr; }

    std::vector<std::string> dialogTitles;
};

struct NullController : plugin_common::ApplicationController
{
    void restoreUiState(const plugin_common::UiStateFlags&) override {}
    void saveUiState(plugin_common::UiStateFlags*) override {}
    void cancel() override {}
    void acceptAndQuit() override {}
    void ok() override {}
    void openImages() override {}
    void saveImageAs() override {}
    void saveFilterStateAsPreset() override {}
    void openWebHelp() override {}
    void applySelectively() override {}
    void showOptionsDialog() override {}
    void undo() override {}
    void redo() override {}
    void toggleSidePanels() override {}
    void cycleBackgroundColor() override {}
    void showError(const text::FastString&) override {}
    gui::Window* mainWindow() override { return nullptr; }
    bool isAboutMode() const override { return false; }
    void beginImageLoad() override {}
    void endImageLoad() override {}
    // Refers to a member, so the reference is valid just as long as this controller.
    plugin_common::BaseFactory& factory() override { return nullFactory; }
    // The size is made signed before the subtraction, so an empty list gives -1 and a list of
    // three gives 2.
    int32_t lastIndex(const ModuleList& list) const override { return static_cast<int32_t>(list.size()) - 1; }
    // Reports success without keeping the pointer, so nothing here depends on the element's
    // lifetime.
    bool registerStatefulUiElement(plugin_common::StatefulUiElement*) override { return true; }
    bool unregisterStatefulUiElement(plugin_common::StatefulUiElement*) override { return true; }
    plugin_common::UiStateFlags captureUiState() override { return {}; }
    void applyUiState(const plugin_common::UiStateFlags&) override {}

    // Tests stand in for the controller's own code when they change what only it may change.
    using plugin_common::ApplicationController::change;

    NullFactory nullFactory;
};

// The same for a member of any controller: the image list's length, the current image's handler,
// history and comparison list, the services the controller owns.
template <class T>
void setAsController(plugin_common::ApplicationController::ReadOnlyValue<T>& member,
                     const std::type_identity_t<T>& value)
{
    // Goes through NullController because its using-declaration makes change reachable from
    // outside. type_identity_t keeps value out of deduction, so T comes from the member alone and
    // a convertible argument is accepted.
    NullController::change(member, value);
}
template <class T>
void setAsController(plugin_common::ApplicationController::ReadOnlyPtr<T>& member,
                     std::type_identity_t<util::SharedPtr<T>> service)
{
    NullController::change(member, std::move(service));
}

} // namespace oru::test
