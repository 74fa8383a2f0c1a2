#pragma once
// Creators of the common objects whose class a product may replace. The controller owns one and
// hands it out; callers ask for it when they need an object. "create" results without a SharedPtr
// belong to the caller. The editor shell's loupe area, header and name plate are made here; creators
// of classes that the overlays and the preset library provide answer empty, and those modules'
// products replace them.

#include "text/FastString.h"
#include "util/SharedPtr.h"

#include <vector>

namespace oru::filtermodule {
class IFilterModule;
}

namespace oru::gui {
class FileOpenDialog;
class Widget;
class Window;
} // namespace oru::gui

namespace oru::plugin_common {

class AppControlledLoupe;
class ApplicationController;
class FilterItemSorter;
class FilterNamePanel;
class IHistoryComparisonList;
class LoupeHistogramWidget;
class OnImageControlFactory;
class PluginTwirlerButton;
class PresetBrowser;
class PresetDataController;
class PresetWidget;
class SpecialTabControlWithPinTool;

class BaseFactory
{
public:
    BaseFactory() = default;
    BaseFactory(const BaseFactory&) = delete;
    BaseFactory& operator=(const BaseFactory&) = delete;
    virtual ~BaseFactory();

    // The tab control's pin tool and zones follow the controller without keeping it alive.
    virtual SpecialTabControlWithPinTool*
    createLoupeTabControl(const util::SharedPtr<ApplicationController>& controller);
    virtual PluginTwirlerButton* createLoupeHistogramHeader();
    virtual util::SharedPtr<IHistoryComparisonList> createHistoryComparisonList();
    // Through the controller's module manager; empty for an unknown id or without a manager.
    virtual util::SharedPtr<filtermodule::IFilterModule> createFilterModule(const text::FastString& id);
    virtual util::SharedPtr<PresetDataController>
    createPresetDataController(const util::SharedPtr<ApplicationController>& controller);
    // Both follow the controller without keeping it alive.
    virtual LoupeHistogramWidget* createLoupeHistogramWidget(const util::SharedPtr<ApplicationController>& controller);
    virtual AppControlledLoupe* createLoupe(const util::SharedPtr<ApplicationController>& controller);
    // Through the GUI application; null without one.
    virtual gui::Window* createWindow(int flags, gui::Window* parent);
    virtual gui::FileOpenDialog* createFileDialog(gui::Window* parent, const text::FastString& title);
    // createFileDialog titled "Open".
    virtual gui::FileOpenDialog* createOpenFileDialog(gui::Window* parent);
    virtual util::SharedPtr<PresetWidget> createPresetWidget(PresetBrowser* browser, bool recipeWording,
                                                             bool entryOption);
    virtual OnImageControlFactory* createOnImageControlFactory();
    virtual FilterNamePanel* createFilterNamePanel();
    // Products that use it replace it; this one reports that and gives a plain widget.
    virtual gui::Widget* createPluginWidget();
    virtual FilterItemSorter* createFilterItemSorter();

    // The tooltips of a preset entry, in the order the entry takes them: apply (with "%*" for the
    // name), favourite, rename, update, delete and, for recipes, export.
    static std::vector<text::FastString> presetWidgetToolTips(bool recipeWording);
};

} // namespace oru::plugin_common
