#pragma once
// The editor's observable state and global operations, reached through the singleton. Declared
// here as far as the filter-module layer needs it; the application base implements and widens it.

#include "util/SharedPtr.h"
#include "util/Value.h"

#include <cstdint>
#include <vector>

namespace oru::filtermodule {
class FilterModuleManager;
class IFilterModule;
} // namespace oru::filtermodule

namespace oru::util {
class CommandManager;
}

namespace oru::plugin_common {

class BaseFactory;
class BaseFilterModuleSerializer;
class BaseImageHandler;
class FilterModuleListControllerBase;
class IHistoryComparisonList;
class OverlayManager;
class PresetDataController;

class ApplicationController
{
public:
    ApplicationController() = default;
    ApplicationController(const ApplicationController&) = delete;
    ApplicationController& operator=(const ApplicationController&) = delete;
    virtual ~ApplicationController() = default;

    // Empty when none is registered or it is gone.
    static util::SharedPtr<ApplicationController> instance() { return slot().lock(); }
    static void setInstance(const util::SharedPtr<ApplicationController>& newInstance)
    {
        slot() = newInstance;
    }

    virtual BaseFactory& factory() = 0;
    // The module that becomes active when a list is set: the last one, -1 for none.
    virtual int32_t
    lastIndex(const std::vector<util::SharedPtr<filtermodule::IFilterModule>>& list) const = 0;
    // Called around every replacement of the editor's whole filter state.
    virtual void beginImageLoad() = 0;
    virtual void endImageLoad() = 0;

    // False while an image is being loaded.
    util::Value<bool> imageAvailable;
    util::Value<int32_t> activeFilterModuleIndex;
    util::Value<std::vector<util::SharedPtr<filtermodule::IFilterModule>>> filterModules;
    util::Value<util::SharedPtr<util::CommandManager>> commandManager;
    util::Value<util::SharedPtr<BaseImageHandler>> imageHandler;
    util::Value<util::SharedPtr<IHistoryComparisonList>> historyComparisonList;

    util::SharedPtr<filtermodule::FilterModuleManager> filterModuleManager;
    util::SharedPtr<BaseFilterModuleSerializer> filterModuleSerializer;
    util::SharedPtr<OverlayManager> overlayManager;
    util::SharedPtr<PresetDataController> presetDataController;
    util::SharedPtr<FilterModuleListControllerBase> filterModuleListController;

private:
    static util::WeakPtr<ApplicationController>& slot()
    {
        static util::WeakPtr<ApplicationController> instance;
        return instance;
    }
};

} // namespace oru::plugin_common
