#include "plugin/common/gui/helpsystem/WidgetRegistry.h"

#include "assert/Assert.h"
#include "debug/Log.h"

namespace oru::plugin_common {

using text::FastString;

WidgetRegistry::~WidgetRegistry()
{
    if (_widgets.empty())
        return;
    FastString ids;
    for (const auto& entry : _widgets)
        ids += FastString(" '") + entry.first + FastString("'");
    ORU_LOG(debug::LogError,
            "Some widgets have not been unregistered from the widget registry. Widgets should always be "
            "unregistered as soon as they get destroyed. The following widgets are still registered:%*") %
        ids;
}

bool WidgetRegistry::registerWidget(gui::Widget* widget, const FastString& id)
{
    if (_widgets.count(id)) {
        ORU_LOG(debug::LogError, "Can not register a widget under the id '%*': Id is already in use.") % id;
        return false;
    }
    // A widget has one id: registering it again moves it.
    for (auto it = _widgets.begin(); it != _widgets.end(); ++it) {
        if (it->second == widget) {
            _widgets.erase(it);
            break;
        }
    }
    _widgets.emplace(id, widget);
    return true;
}

bool WidgetRegistry::unregisterWidget(const FastString& id)
{
    auto it = _widgets.find(id);
    if (it == _widgets.end()) {
        ORU_LOG(debug::LogWarning, "Can not unregister a widget with id '%*': the id does not exist") % id;
        return false;
    }
    _widgets.erase(it);
    return true;
}

gui::Widget* WidgetRegistry::getWidget(const FastString& id)
{
    auto it = _widgets.find(id);
    if (it == _widgets.end()) {
        ORU_LOG(debug::LogError, "No widget is registered under the id '%*'.") % id;
        return nullptr;
    }
    return it->second;
}

FastString WidgetRegistry::getWidgetId(const gui::Widget* widget)
{
    for (const auto& entry : _widgets)
        if (entry.second == widget)
            return entry.first;
    return FastString();
}

FastString subWidgetId(const FastString& baseId, std::uint64_t n)
{
    ORU_ASSERT(!baseId.empty());
    return baseId + FastString("_subwidget_") + FastString(std::to_string(n).c_str());
}

FastString filterSectionId(const FastString& baseId)
{
    return baseId + FastString("_FilterSection");
}

} // namespace oru::plugin_common
