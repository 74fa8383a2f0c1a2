// The controller as the receiver of script commands: what each command does to the editor.

#include "plugin/common/base/BaseApplication.h"
#include "plugin/common/base/BaseApplicationController.h"

#include "debug/Log.h"
#include "gui/Application.h"
#include "gui/GenericViewport.h"
#include "gui/Widget.h"
#include "gui/Window.h"
#include "plugin/common/gui/PreviewMode.h"
#include "plugin/common/gui/zoomandpan/ZoomAndPanControl.h"
#include "plugin/common/gui/zoomandpan/ZoomAndPanControlButtonInterface.h"
#include "plugin/common/imagehandling/BaseImageHandler.h"
#include "plugin/common/imagehandling/ScreenScaledImage.h"

#include <memory>

namespace oru::plugin_common {

using text::FastString;

namespace {

util::SharedPtr<ZoomAndPanControlButtonInterface> zoomButtons()
{
    const auto control = ZoomAndPanControl::instance();
    return control ? control->buttons() : util::SharedPtr<ZoomAndPanControlButtonInterface>();
}

} // namespace

void BaseApplicationController::saveScreenshot(const FastString& folder)
{
    if (_application)
        _application->takeScreenshot(folder);
}

void BaseApplicationController::quit() { acceptAndQuit(); }

bool BaseApplicationController::saveAndQuit()
{
    if (!readyForOk())
        return false;
    ok();
    // The OK action leaves the editor open (its image still available) when saving failed.
    return !imageAvailable.get();
}

std::uint64_t BaseApplicationController::currentImage() const { return currentImageIndex.get(); }

bool BaseApplicationController::selectImage(std::uint64_t index)
{
    if (index >= _imageFiles.size())
        return false;
    currentImageIndex = index;
    return true;
}

void BaseApplicationController::setImageSaveName(std::uint64_t index, const FastString& name)
{
    if (index == currentImageIndex.get())
        if (const auto handler = imageHandler.get())
            handler->setSaveFileName(name);
    setSaveFileName(index, name);
}

bool BaseApplicationController::setZoomStage(int stage)
{
    const auto buttons = zoomButtons();
    if (!buttons)
        return false;
    buttons->selectStage(stage);
    // Showing a stage does not zoom by itself; the control follows the new zoom.
    if (stage >= 0)
        zoomFactor = buttons->currentStageFactor();
    return true;
}

bool BaseApplicationController::toggleZoom()
{
    const auto buttons = zoomButtons();
    if (!buttons)
        return false;
    buttons->toggleZoom();
    return true;
}

void BaseApplicationController::setZoomCenter(double x, double y) { zoomCenter = math::GenVec<double, 2>(x, y); }

void BaseApplicationController::setZoomFactor(double factor) { zoomFactor = factor; }

void BaseApplicationController::setPreviewMode(int id)
{
    const util::SharedPtr<PreviewMode> current = previewMode.get();
    previewMode = current ? PreviewMode::create(*current, id) : PreviewMode::create(*PreviewMode::makeSinglePreviewMode(), id);
}

std::vector<scripting::CommandReceiver::ImageNames> BaseApplicationController::scriptImageNames() const
{
    std::vector<ImageNames> names;
    // What SAVEANDQUIT writes: a handed-over document never shown here is not saved.
    for (std::size_t i = 0; i < _imageFiles.size(); ++i)
        if (!_imageFiles[i]->_handedOver || _imageFiles[i]->_initialized || i == currentImageIndex.get())
            names.push_back({_imageFiles[i]->_fileName, _imageFiles[i]->_saveFileName});
    return names;
}

BaseApplicationController::ModuleList BaseApplicationController::scriptFilterModules() const
{
    return filterModules.get();
}

void BaseApplicationController::callWhenPreviewFinished(const util::Function0<void>& done)
{
    const auto handler = imageHandler.get();
    const util::SharedPtr<ScreenScaledImage> image = handler ? handler->getScreenScaledImage() : nullptr;
    if (!image) {
        done();
        return;
    }
    gui::Window* window = mainWindow();
    gui::GenericViewport* viewport = window ? window->viewport() : nullptr;
    if (!viewport || !gui::hasApplication()) {
        image->callWhenIdle(done);
        return;
    }
    // The preview asks for its tiles when it is drawn: wait for the next paint, then for its tiles.
    // A plain connection: should the signal go first, nothing disconnects from it afterwards.
    struct Once
    {
        util::Connection connection;
        bool fired = false;
    };
    auto once = std::make_shared<Once>();
    util::WeakPtr<ScreenScaledImage> weakImage(image);
    once->connection = gui::application()->OnPaintFinished.connect(util::Function0<void>([once, weakImage, done] {
        if (once->fired)
            return;
        once->fired = true;
        once->connection.disconnect();
        if (const auto shown = weakImage.lock())
            shown->callWhenIdle(done);
        else
            done();
    }));
    const gui::GuiVec2 size = viewport->rootWidget() ? viewport->rootWidget()->size() : gui::GuiVec2(0, 0);
    viewport->update(gui::GuiRect(gui::GuiVec2(0, 0), size));
}

} // namespace oru::plugin_common
