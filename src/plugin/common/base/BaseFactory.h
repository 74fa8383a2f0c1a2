#pragma once
// The application's factory, as far as the filter modules use it. The application base widens it.

#include "filtermodule/FilterModuleManager.h"
#include "plugin/common/base/ApplicationController.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"

namespace oru::plugin_common {

class OnImageControlFactory;

class BaseFactory
{
public:
    virtual ~BaseFactory() = default;

    // A new factory on every call; the caller deletes it.
    virtual OnImageControlFactory* createOnImageControlFactory() = 0;
    // Through the application's module manager; empty when it cannot be created.
    virtual util::SharedPtr<filtermodule::IFilterModule> createFilterModule(const text::FastString& id)
    {
        auto controller = ApplicationController::instance();
        if (!controller || !controller->filterModuleManager)
            return util::SharedPtr<filtermodule::IFilterModule>();
        return controller->filterModuleManager->createFilterModule(id);
    }
};

} // namespace oru::plugin_common
