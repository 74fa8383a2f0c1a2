#pragma once
// Shared by the BaseApplication sources: the toolkit application while there is one, its resource
// folder, and the settings section of the internal switches.

#include "gui/Application.h"
#include "text/FastString.h"

namespace oru::plugin_common::application_access {

inline const text::FastString Intern("INTERN");

inline gui::Application* guiApplication()
{
    return gui::hasApplication() ? gui::application() : nullptr;
}

inline text::FastString resourceFolder()
{
    gui::Application* app = guiApplication();
    return app ? app->resourceFolder() : text::FastString();
}

} // namespace oru::plugin_common::application_access
