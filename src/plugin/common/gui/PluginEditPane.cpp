#include "plugin/common/gui/PluginEditPane.h"

#include "plugin/common/gui/HorizontalToVerticalButton.h"
#include "plugin/common/gui/TwinWidget.h"
#include "plugin/common/gui/overlay/OICContainer.h"

namespace oru::plugin_common {

PluginEditPane::PluginEditPane()
    : gui::Widget(false, true), _visibleImageRect(math::GenRect<double>()), _originalContainer(new Container),
      _filteredContainer(new Container), _orientationButton(new HorizontalToVerticalButton),
      _layout(new PreviewLayout), _originalImage(new TwinImageWidget), _filteredImage(new TwinImageWidget)
{
}

PluginEditPane::~PluginEditPane()
{
    delete _oicContainer;
    delete _layout;
}

void PluginEditPane::setOICContainer(OICContainer* container)
{
    if (!container)
        return;
    delete _oicContainer;
    _oicContainer = container;
}
void PluginEditPane::setOverlay(const util::SharedPtr<gui::Widget>& overlay) { _overlay = overlay; }
void PluginEditPane::addOnImageControls(const ControlList&) {}
bool PluginEditPane::hasImage() const { return false; }
math::GenVec<double, 2> PluginEditPane::imageSize() const { return {0.0, 0.0}; }
double PluginEditPane::fitZoom() { return 0.0; }
double PluginEditPane::zoom() { return _zoom != 0.0 ? _zoom : fitZoom(); }
bool PluginEditPane::isFitZoom() { return zoom() == fitZoom(); }
math::GenVec<double, 2> PluginEditPane::zoomedImageSize() { return {0.0, 0.0}; }
math::GenVec<int, 2> PluginEditPane::scaledImageSize() { return {0, 0}; }
math::GenRect<double> PluginEditPane::visibleImageRect() { return {}; }
math::GenVec<double, 2> PluginEditPane::clampedPan() { return _pan; }
PluginEditPane::Container* PluginEditPane::originalContainer() const { return _originalContainer.get(); }
PluginEditPane::Container* PluginEditPane::filteredContainer() const { return _filteredContainer.get(); }
TwinImageWidget* PluginEditPane::originalImageWidget() const { return _originalImage.get(); }
TwinImageWidget* PluginEditPane::filteredImageWidget() const { return _filteredImage.get(); }
HorizontalToVerticalButton* PluginEditPane::orientationButton() const { return _orientationButton.get(); }
SplitLineWidget* PluginEditPane::splitLine() const { return _splitLine.get(); }
void PluginEditPane::computeLayout() {}
void PluginEditPane::placeHalves(bool) {}
void PluginEditPane::centerOn(bool) {}
void PluginEditPane::updateImageAreaOrigin() {}
void PluginEditPane::updateSplitArea(bool) {}
void PluginEditPane::relayout() {}
void PluginEditPane::paint(gui::Canvas&) {}
void PluginEditPane::onResized() { _resized.emit(); }
bool PluginEditPane::mouseMove(gui::MouseEvent&) { return false; }
void PluginEditPane::mouseLeave() {}
bool PluginEditPane::mouseUp(gui::MouseButtonEvent&) { return false; }
bool PluginEditPane::gesture(gui::GestureEvent&) { return false; }
void PluginEditPane::childResized(gui::Widget*) { update(); }
void PluginEditPane::childMoved(gui::Widget*) { update(); }

} // namespace oru::plugin_common
