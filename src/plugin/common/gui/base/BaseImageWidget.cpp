#include "plugin/common/gui/base/BaseImageWidget.h"

#include "gui/EditableLabel.h"
#include "gui/Label.h"
#include "plugin/common/gui/ZoomAndPan/ImageNavigator.h"
#include "plugin/common/gui/ZoomAndPan/ZoomAndPanControl.h"

namespace oru::plugin_common {

BaseImageWidget::BaseImageWidget() : gui::Widget(false, true) {}

BaseImageWidget::~BaseImageWidget() = default;

void BaseImageWidget::onResized() {}
bool BaseImageWidget::mouseMove(gui::MouseEvent&) { return true; }
void BaseImageWidget::connectToController() {}
void BaseImageWidget::setFileNameEditable(bool editable) { _fileNameEditable = editable; }
bool BaseImageWidget::isZoomedIn() const { return false; }
void BaseImageWidget::applyBackgroundColorMode(int) {}
void BaseImageWidget::updateFileName() {}
void BaseImageWidget::updateImageDescription() {}
void BaseImageWidget::layoutDescription() {}
void BaseImageWidget::placeBusyIndicator() {}
void BaseImageWidget::showBusyIndicator() {}
void BaseImageWidget::connectImageUpdates() {}
void BaseImageWidget::onImageUpdateStarted() {}
void BaseImageWidget::onImageUpdateFinished() {}
void BaseImageWidget::onOnImageControlsChanged(const OverlayList&) {}
void BaseImageWidget::onPanOverlayChanged() {}
void BaseImageWidget::applyOverlay() {}
void BaseImageWidget::onMouseButtonReleased(int) {}
void BaseImageWidget::renameSaveFile(bool) {}
bool BaseImageWidget::isValidFileName(const text::FastString&) { return true; }
text::FastString BaseImageWidget::describeImage(int64_t, int64_t, const text::FastString&, const text::FastString&)
{
    return {};
}

} // namespace oru::plugin_common
