#pragma once
// The product's controller inside the host: OK writes the result into the active layer or ends with
// the separate-layer code as the after-OK setting says, BRUSH ends with the brush code, a loaded
// image brings the smart-object warning, and an image is saved through the host behind the
// blocking performer's progress dialog.

#include "plugin/varnel/app/VarnelApplicationController.h"

namespace oru::photoshop {
class PhotoshopFilterInterface;
}

namespace oru::varnel {

class ApplicationPhotoshop;

class ApplicationControllerPhotoshop : public VarnelApplicationController
{
public:
    // What OK does, from "AfterOKClick Settings"/"action_after_ok".
    enum AfterOkAction : int
    {
        FilterToCurrentLayer = 0,
        FilterToSeparateLayer = 1,
    };

    ApplicationControllerPhotoshop(ApplicationPhotoshop* application,
                                   photoshop::PhotoshopFilterInterface* instance);
    ~ApplicationControllerPhotoshop() override;

    void ok() override;
    void saveImageAs() override;
    void applySelectively() override;
    void imageLoaded() override;
    void saveImageWithProgress(const plugin_common::ImageFileAbstraction::Ptr& image,
                               const text::FastString& progressText, int option) override;
    // In a run without the editor a failed save is logged and ends the run with a failure.
    void reportSaveError(const text::FastString& saveFileName, const text::FastString& message) override;

    // The stored choice; the separate layer when nothing (valid) is stored.
    static AfterOkAction afterOkAction();

private:
    // Remembers the state and quits with code without writing pixels.
    void quitWithoutWriting(int code);
    // Settles on the recorded state and writes the result into the host. The host hears of it
    // first, before anything here waits for the filter, and the preview's work stops so that the
    // whole pool goes to the result; the preview resumes when the editor stays (a failed save).
    void writeIntoHost();

    ApplicationPhotoshop* _application;
    photoshop::PhotoshopFilterInterface* _filterInstance;
};

// Constructs the controller, registers it as the singleton and installs the product's services.
util::SharedPtr<ApplicationControllerPhotoshop>
createApplicationControllerPhotoshop(ApplicationPhotoshop* application,
                                     photoshop::PhotoshopFilterInterface* instance);

} // namespace oru::varnel
