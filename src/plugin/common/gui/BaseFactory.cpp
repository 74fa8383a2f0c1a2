/*
 * Supplies the default widgets, dialogs and helpers from which a plugin's interface is put
 * together. Parts without a default come back as empty pointers, so callers must test for them.
 * Widgets are made anew on each call and returned as plain pointers that the factory does not
 * keep. Filter modules come from the application controller, and windows and file dialogs from the
 * running application, so these need the controller or the application to exist first.
 */
#include "plugin/common/gui/BaseFactory.h"

#include "assert/Assert.h"
#include "filtermodule/FilterModuleManager.h"
#include "gui/Application.h"
#include "gui/Widget.h"
#include "i18n/Translate.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/gui/AppControlledLoupe.h"
#include "plugin/common/gui/FilterItemSorter.h"
#include "plugin/common/gui/FilterNamePanel.h"
#include "plugin/common/gui/LoupeHistogramWidget.h"
#include "plugin/common/gui/PluginTwirlerButton.h"
#include "plugin/common/gui/overlay/OnImageControlFactoryImplementation.h"
#include "plugin/common/gui/overlay/SpecialTabControlWithPinTool.h"

namespace oru::plugin_common {

using text::FastString;

BaseFactory::~BaseFactory() = default;

// Uses the registered controller instead of taking one as a parameter. Called before the
// controller or its module manager exists, it gives an empty pointer instead of failing.
util::SharedPtr<filtermodule::IFilterModule> BaseFactory::createFilterModule(const FastString& id)
{
    auto controller = ApplicationController::instance();
    if (!controller || !controller->filterModuleManager)
        return util::SharedPtr<filtermodule::IFilterModule>();
    return controller->filterModuleManager->createFilterModule(id);
}

SpecialTabControlWithPinTool*
BaseFactory::createLoupeTabControl(const util::SharedPtr<ApplicationController>& controller)
{
    return new SpecialTabControlWithPinTool(controller);
}

PluginTwirlerButton* BaseFactory::createLoupeHistogramHeader()
{
    // The two line flags are combined with a bitwise or, so the header asks for both a top and a
    // bottom line.
    return new PluginTwirlerButton(FastString(i18n::translatable("LOUPE & HISTOGRAM")), false, false, false,
                                   FastString("TwirlerButtonBackground"), FastString(), FastString(),
                                   FastString(), FastString(), true,
                                   PluginTwirlerButton::TopLine | PluginTwirlerButton::BottomLine);
}

util::SharedPtr<IHistoryComparisonList> BaseFactory::createHistoryComparisonList()
{
    // There is no default comparison list, so the caller has to manage with an empty pointer.
    return {};
}

util::SharedPtr<PresetDataController> BaseFactory::createPresetDataController(
    const util::SharedPtr<ApplicationController>&)
{
    // The controller is ignored and no preset data controller is made.
    return {};
}

LoupeHistogramWidget* BaseFactory::createLoupeHistogramWidget(const util::SharedPtr<ApplicationController>& controller)
{
    return new LoupeHistogramWidget(controller);
}

AppControlledLoupe* BaseFactory::createLoupe(const util::SharedPtr<ApplicationController>& controller)
{
    // The loupe holds the controller weakly, so the caller must keep the controller alive for the
    // loupe to go on following it.
    return new AppControlledLoupe(controller);
}

gui::Window* BaseFactory::createWindow(int flags, gui::Window* parent)
{
    // Null when no application is running, so the result must be tested before use.
    return gui::hasApplication() ? gui::application()->createWindow(flags, parent) : nullptr;
}

gui::FileOpenDialog* BaseFactory::createFileDialog(gui::Window* parent, const FastString& title)
{
    // Has the same null result without an application, which createOpenFileDialog() passes on to
    // its caller.
    return gui::hasApplication() ? gui::application()->fileDialog(parent, title) : nullptr;
}

util::SharedPtr<PresetWidget> BaseFactory::createPresetWidget(PresetBrowser*, bool, bool)
{
    // All three arguments are ignored; by default there is no preset widget.
    return {};
}

OnImageControlFactory* BaseFactory::createOnImageControlFactory()
{
    return new OnImageControlFactoryImplementation;
}

FilterNamePanel* BaseFactory::createFilterNamePanel()
{
    return new FilterNamePanel();
}

gui::FileOpenDialog* BaseFactory::createOpenFileDialog(gui::Window* parent)
{
    return createFileDialog(parent, FastString("Open"));
}

gui::Widget* BaseFactory::createPluginWidget()
{
    // Reaching this default counts as an error. If the assertion lets execution go on, the caller
    // still gets a real, empty widget instead of null.
    ORU_ASSERT_MSG(false, "This has to be implemented in the plugin if used!");
    return new gui::Widget(false, false); // no size, no flags
}

FilterItemSorter* BaseFactory::createFilterItemSorter()
{
    return new DummyFilterItemSorter();
}

// The texts are told apart by position, so the order must stay the same in both lists. The first
// entry still contains its %* placeholder, which is not filled in here.
std::vector<FastString> BaseFactory::presetWidgetToolTips(bool recipeWording)
{
    if (!recipeWording)
        return {FastString("Apply Preset %*"), FastString("Add to Favorites"),
                FastString("Rename this preset."),
                FastString("Click to update this preset with the current settings"),
                FastString("Click to delete this preset")};
    // This list has a sixth entry, for export, that the preset list lacks. Index 5 is therefore
    // valid only with the recipe wording.
    return {FastString("Apply Recipe %*"),
            FastString("Add to Favorites"),
            FastString("Rename this recipe."),
            FastString("Click to update this recipe with the current settings"),
            FastString("Click to delete this recipe"),
            FastString("Click to export this recipe")};
}

} // namespace oru::plugin_common
