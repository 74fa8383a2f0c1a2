/*
 * Hosts a Navigator as the child of a plain widget and answers whether it is shown from the
 * child's target state, so that no second visibility flag has to be kept in step.
 */
#include "plugin/common/gui/ZoomAndPan/ImageNavigator.h"

#include "plugin/common/gui/ZoomAndPan/Navigator.h"

namespace oru::plugin_common {

ImageNavigator::ImageNavigator(PluginEditPane* pane)
    : gui::Widget(false, true), _pane(pane),
      _navigator(new Navigator(text::FastString("NavigatorBG"), text::FastString("Navigator")))
{
    // Only a raw pointer goes to the child list; ownership stays with _navigator.
    addChild(_navigator.get());
}

ImageNavigator::~ImageNavigator() = default;

void ImageNavigator::onResized() {}
void ImageNavigator::updateNavigator() {}
bool ImageNavigator::shouldShowNavigator() const { return false; }
void ImageNavigator::onVisibleRectChanged(const gui::GuiRect&) {}
void ImageNavigator::onNavigatorRectMoved(const gui::GuiRect&) {}
void ImageNavigator::onImageHandlerChanged() {}
bool ImageNavigator::isNavigatorShown() const { return _navigator->targetState().visible; }
void ImageNavigator::showNavigator() {}
void ImageNavigator::hideNavigator() {}
void ImageNavigator::placeNavigator() {}

} // namespace oru::plugin_common
