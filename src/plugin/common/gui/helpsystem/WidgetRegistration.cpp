#include "plugin/common/gui/helpsystem/WidgetRegistration.h"

#include "debug/Log.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/gui/helpsystem/WidgetRegistry.h"

#include <algorithm>

namespace oru::plugin_common {

using text::FastString;

WidgetRegistration::~WidgetRegistration()
{
    removeAll();
}

util::SharedPtr<WidgetRegistryInterface> WidgetRegistration::registry()
{
    util::SharedPtr<ApplicationController> controller = ApplicationController::instance();
    if (!controller) {
        ORU_LOG(debug::LogError,
                "Application controller is nullptr, can not perform registration action in widget id container.");
        return {};
    }
    if (!controller->widgetRegistry) {
        ORU_LOG(debug::LogError,
                "Widget Registry is nullptr, can not perform registration action in widget id container.");
        return {};
    }
    return controller->widgetRegistry;
}

bool WidgetRegistration::add(gui::Widget* widget, const FastString& id)
{
    util::SharedPtr<WidgetRegistryInterface> reg = registry();
    if (!reg)
        return false;
    if (std::find(_ids.begin(), _ids.end(), id) != _ids.end())
        return false;
    if (!reg->registerWidget(widget, id))
        return false;
    _ids.push_back(id);
    return true;
}

bool WidgetRegistration::remove(const FastString& id)
{
    util::SharedPtr<WidgetRegistryInterface> reg = registry();
    if (!reg)
        return false;
    auto it = std::find(_ids.begin(), _ids.end(), id);
    if (it == _ids.end())
        return false;
    if (!reg->unregisterWidget(id))
        return false;
    _ids.erase(it);
    return true;
}

bool WidgetRegistration::removeAll()
{
    if (_ids.empty())
        return true;
    util::SharedPtr<WidgetRegistryInterface> reg = registry();
    if (!reg)
        return false;
    std::vector<FastString> failed;
    for (const FastString& id : _ids)
        if (!reg->unregisterWidget(id))
            failed.push_back(id);
    _ids.swap(failed);
    return _ids.empty();
}

} // namespace oru::plugin_common
