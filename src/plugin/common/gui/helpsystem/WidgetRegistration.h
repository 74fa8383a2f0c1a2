#pragma once
// A widget's holder of the help ids it registered (usually a data member). It finds the registry
// through the application controller at every call and unregisters every id it holds when it is
// destroyed, so a widget never outlives its entries.

#include "text/FastString.h"
#include "util/SharedPtr.h"

#include <vector>

namespace oru::gui {
class Widget;
}

namespace oru::plugin_common {

class WidgetRegistryInterface;

class WidgetRegistration
{
public:
    WidgetRegistration() = default;
    WidgetRegistration(const WidgetRegistration&) = delete;
    WidgetRegistration& operator=(const WidgetRegistration&) = delete;
    ~WidgetRegistration();

    // The application controller's registry; empty (and logged) without controller or registry.
    static util::SharedPtr<WidgetRegistryInterface> registry();

    // False without a registry, for an id this holder already lists, or when the registry refuses.
    bool add(gui::Widget* widget, const text::FastString& id);
    // False without a registry, for an id this holder does not list, or when the registry refuses.
    bool remove(const text::FastString& id);
    // True at once when nothing is listed. Ids that could not be unregistered stay listed.
    bool removeAll();

    const std::vector<text::FastString>& ids() const { return _ids; }

private:
    std::vector<text::FastString> _ids;
};

} // namespace oru::plugin_common
