#pragma once
// The editor as the application builds it, with stand-ins for what is not built yet: filter
// sections made of plain sliders, the left panel without preset browsers, and a plain fitted view
// of the photograph while the image view has no edit pane of its own. Each stand-in gives way as
// soon as the real part is there, so the picture always shows as much of the real editor as exists.

#include "plugin/common/base/BaseApplication.h"
#include "plugin/common/base/BaseApplicationController.h"

#include <string>
#include <vector>

namespace oru::editor_shot {

class ShotController : public plugin_common::BaseApplicationController
{
public:
    explicit ShotController(plugin_common::BaseApplication* application);
    void createDefaultFilterModules() override;
};

class ShotApplication : public plugin_common::BaseApplication
{
public:
    ShotApplication(const util::SharedPtr<plugin_common::PluginConstantsStore>& store,
                    const util::SharedPtr<eos::SystemInformation>& systemInformation);
    void createController() override;
    void createMainWindowForm() override;
};

// The product's names and folders for the picture; stand-alone, so OK saves and the menu bar shows.
util::SharedPtr<plugin_common::PluginConstantsStore> makeConstants(bool standalone);

// The first photograph of the shared folder, empty when there is none.
std::string defaultPhotograph();

} // namespace oru::editor_shot
