#pragma once
// Help ids to widgets. Help tours look up the widget a bubble points at, the instant help looks up
// the id of the widget under the mouse. The registry does not own or watch the widgets: they
// unregister themselves through a WidgetRegistration member. GUI thread only.

#include "text/FastString.h"

#include <cstdint>
#include <map>

namespace oru::gui {
class Widget;
}

namespace oru::plugin_common {

class WidgetRegistryInterface
{
public:
    virtual ~WidgetRegistryInterface() = default;
    // False (and logged) when the id is taken; a widget registered under another id moves.
    virtual bool registerWidget(gui::Widget* widget, const text::FastString& id) = 0;
    // False (and logged) for an id that is not registered.
    virtual bool unregisterWidget(const text::FastString& id) = 0;
    // Null (and logged) for an id that is not registered.
    virtual gui::Widget* getWidget(const text::FastString& id) = 0;
    // Empty when the widget is not registered.
    virtual text::FastString getWidgetId(const gui::Widget* widget) = 0;
};

class WidgetRegistry : public WidgetRegistryInterface
{
public:
    WidgetRegistry() = default;
    WidgetRegistry(const WidgetRegistry&) = delete;
    WidgetRegistry& operator=(const WidgetRegistry&) = delete;
    // Logs the ids still registered: each one is a widget that forgot to unregister.
    ~WidgetRegistry() override;

    bool registerWidget(gui::Widget* widget, const text::FastString& id) override;
    bool unregisterWidget(const text::FastString& id) override;
    gui::Widget* getWidget(const text::FastString& id) override;
    text::FastString getWidgetId(const gui::Widget* widget) override;

    std::size_t size() const { return _widgets.size(); }

private:
    std::map<text::FastString, gui::Widget*> _widgets;
};

// base id + "_subwidget_" + n; the base id must not be empty.
text::FastString subWidgetId(const text::FastString& baseId, std::uint64_t n);
// base id + "_FilterSection".
text::FastString filterSectionId(const text::FastString& baseId);

} // namespace oru::plugin_common
