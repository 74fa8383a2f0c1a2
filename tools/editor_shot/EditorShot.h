#pragma once
// The editor as the application builds it, with stand-ins for what is not built yet: filter
// sections made of plain sliders, the left panel without preset browsers, and (unless the edit pane
// is asked for) a plain fitted view of the photograph over the image view.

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
    // editPaneView: the image view shows the photograph through its own edit pane.
    ShotApplication(const util::SharedPtr<plugin_common::PluginConstantsStore>& store,
                    const util::SharedPtr<eos::SystemInformation>& systemInformation, bool editPaneView);
    void createController() override;
    void createMainWindowForm() override;
    // The start-up questions (licence, usage statistics) are not part of the picture.
    int handleLicenseAgreement() override { return 0; }
    void showInstrumentationScreen() override {}

private:
    bool _editPaneView;
};

// The first photograph of the shared folder, empty when there is none.
std::string defaultPhotograph();

} // namespace oru::editor_shot
