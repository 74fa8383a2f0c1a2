#pragma once
// The conversion editor's application: carries old favourites over before anything reads a
// setting, makes the product's controller and window form, and lets the working colour space
// follow each image. The host integration derives from it.

#include "plugin/common/base/BaseApplication.h"

namespace oru::varnel {

class VarnelApplication : public plugin_common::BaseApplication
{
public:
    VarnelApplication(const util::SharedPtr<plugin_common::PluginConstantsStore>& store, int startMode,
                      const util::SharedPtr<eos::SystemInformation>& systemInformation);
    ~VarnelApplication() override;

    void init() override;
    // The common name of the controller's creation step.
    void createController() override { createApplicationController(); }
    virtual void createApplicationController();
    void setUpWorkingColorSpace() override;
    void createMainWindowForm() override;
    // Reads the built-in, custom and imported presets on the library's own thread.
    void startPresetLoading() override;
};

// Creates the system information, the application over it, and runs init.
util::SharedPtr<VarnelApplication>
createVarnelApplication(const util::SharedPtr<plugin_common::PluginConstantsStore>& store, int startMode);

} // namespace oru::varnel
