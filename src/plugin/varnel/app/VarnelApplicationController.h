#pragma once
// The conversion editor's controller: the common controller with the product's factory, module
// manager and serialiser, the one "VarnelFilter" module of the first image, the history's labels,
// and the pre-processing of every loaded image. The host integration derives from it.

#include "plugin/common/base/BaseApplicationController.h"
#include "text/FastString.h"

#include <memory>

namespace oru::plugin_common {
class FilterModuleUndoAdapter;
}

namespace oru::varnel {

struct PendingTextures;

class VarnelApplicationController : public plugin_common::BaseApplicationController
{
public:
    explicit VarnelApplicationController(plugin_common::BaseApplication* application);
    ~VarnelApplicationController() override;

    // Runs the pre-processing behind the blocking performer and hands its result to the handler.
    // A failure leaves the handler without input data and is remembered, so that the opening
    // that called it gives the image up.
    virtual void loadImagePostProcessing(const util::SharedPtr<plugin_common::BaseImageHandler>& handler);
    // One "VarnelFilter" module as the list of the first image.
    void createDefaultFilterModules() override;
    // Every selected image's history starts at "000 Neutral", with the before knob on it.
    void imageLoaded() override;

    // Base hooks through which the steps above run.
    void imageOpened(const util::SharedPtr<plugin_common::BaseImageHandler>& handler) override;
    // Starts the textures for the image's sizes: they need nothing else of it.
    void imageAboutToBeSetUp(const LoadedImage& image, const math::Vec2i& preferredSize, double scaleX,
                             double scaleY) override;
    util::SharedPtr<plugin_common::BaseImageHandler> openImage(ImageFile& image) override;
    // Scripts: the preset library's first preset of that name (VarnelApplicationControllerScripting.cpp).
    bool applyPresetByName(const text::FastString& name, bool asStyle) override;

    // The message of the last failed pre-processing; empty after a success.
    const text::FastString& preprocessingError() const { return _preprocessingError; }

protected:
    // Tests and the host replace the performer call; the default runs it on the application's
    // performer, or inline without one.
    virtual void performPreprocessing(const util::Function0<void>& job, const text::FastString& message);

private:
    std::unique_ptr<plugin_common::FilterModuleUndoAdapter> _undoAdapter;
    text::FastString _preprocessingError;
    bool _preprocessingFailed = false;
    std::shared_ptr<PendingTextures> _pendingTextures;
};

// Replaces the controller's list controller, module manager and serialiser, in this order.
void installFilterModuleServices(const util::SharedPtr<plugin_common::ApplicationController>& controller);

// Gives the shared controller its preset library (the factory's), unless it has one.
void installPresetLibrary(const util::SharedPtr<plugin_common::ApplicationController>& controller);

// Constructs the controller, registers it as the singleton and installs its services and its
// preset library.
util::SharedPtr<VarnelApplicationController>
createVarnelApplicationController(plugin_common::BaseApplication* application);

} // namespace oru::varnel
