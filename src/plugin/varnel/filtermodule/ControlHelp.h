#pragma once
// The instant help of the side panel's controls. While a module builds its controls, a scope names
// the registration that holds them; each control built then is registered under its help id, and
// its text goes to the application's info provider the first time the id is seen.

#include "gui/FrameLayout.h"
#include "plugin/common/gui/helpsystem/WidgetRegistration.h"
#include "text/FastString.h"

namespace oru::gui {
class Widget;
}

namespace oru::varnel {

class ControlHelpScope
{
public:
    explicit ControlHelpScope(plugin_common::WidgetRegistration& registration);
    ~ControlHelpScope();
    ControlHelpScope(const ControlHelpScope&) = delete;
    ControlHelpScope& operator=(const ControlHelpScope&) = delete;

private:
    plugin_common::WidgetRegistration* _previous;
};

// The side panel's column of controls. It holds the help ids of the controls built inside it and
// unregisters them when it goes, before its controls do: the registry never keeps a control that
// is gone, and the ids leave while the application controller is still there.
class ControlHelpColumn : public gui::FrameLayout
{
public:
    plugin_common::WidgetRegistration& helpRegistration() { return _helpRegistration; }

private:
    plugin_common::WidgetRegistration _helpRegistration;
};

// The help id of a parameter's control.
text::FastString parameterHelpId(const text::FastString& parameterName);

// Registers the widget under the id when a scope is open and the id has a text; the caption is the
// one shown above the text (translated here). False when nothing was registered.
bool registerControlHelp(gui::Widget* widget, const text::FastString& id, const text::FastString& caption);

// True when the id has a help text of its own.
bool hasControlHelp(const text::FastString& id);

} // namespace oru::varnel
