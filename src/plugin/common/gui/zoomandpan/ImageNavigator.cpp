/*
 * Keeps two views of the visible image area in step. A change in the pane is turned from image
 * pixels into a 0 to 1 frame for the panel; a frame moved in the panel is turned back into pixels
 * and stored as the controller's zoomCenter. The panel reports a frame change whoever made it, so
 * _updating marks those that came from the pane and stops them from going round. Resizes and zoom
 * changes go through updateNavigator(), which decides whether the panel shows and puts it in its
 * corner.
 */
#include "plugin/common/gui/zoomandpan/ImageNavigator.h"

#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/gui/PluginEditPane.h"
#include "plugin/common/gui/zoomandpan/Navigator.h"
#include "plugin/common/imagehandling/BaseImageHandler.h"
#include "plugin/common/imagehandling/ScreenScaledImage.h"

#include <algorithm>
#include <cmath>

namespace oru::plugin_common {

using gui::GuiRect;
using gui::GuiVec2;

namespace {

// Above the fit zoom by more than rounding noise.
constexpr double ZoomedInMargin = 1e-10;

// With an image side of 0, 0/0 is NaN and becomes 0, while 300/0 is infinite and becomes 1.
// std::clamp alone would pass NaN through, and the range asserts in Navigator.cpp would fail on
// it.
double unit(double v)
{
    return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}

} // namespace

ImageNavigator::ImageNavigator(PluginEditPane* pane)
    : gui::Widget(false, true), _pane(pane),
      _navigator(new Navigator(text::FastString("NavigatorBG"), text::FastString("Navigator")))
{
    _connections.emplace_back(_navigator->rectChanged.connect([this](const GuiRect& r) { onNavigatorRectMoved(r); }));
    if (_pane) {
        _connections.emplace_back(_pane->resized().connect([this] { updateNavigator(); }));
        _connections.emplace_back(
            _pane->visibleArea().OnValueChange.connect([this](const GuiRect& r) { onVisibleRectChanged(r); }));
        _connections.emplace_back(_pane->zoomChanged().connect([this] { updateNavigator(); }));
    }
    if (const util::SharedPtr<ApplicationController> controller = ApplicationController::instance())
        _connections.emplace_back(controller->imageHandler.OnChange.connect([this] { onImageHandlerChanged(); }));
    addChild(_navigator.get());
    if (_pane)
        addChild(_pane);
}

ImageNavigator::~ImageNavigator()
{
    // Connections go first so that no signal reaches a half-destroyed widget. The pane isn't owned
    // and may already sit under another parent, hence the check.
    _connections.clear();
    if (_pane && _pane->parent() == this)
        removeChild(_pane);
    removeChild(_navigator.get());
}

void ImageNavigator::onResized()
{
    if (_pane) {
        _pane->setTransform(gui::GuiTransform::makeTranslation(GuiVec2(0, 0)));
        _pane->resize(size());
    }
    updateNavigator();
}

bool ImageNavigator::shouldShowNavigator() const
{
    const util::SharedPtr<ApplicationController> controller = ApplicationController::instance();
    if (!controller || !controller->imageAvailable.get() || !_pane)
        return false;
    // With a fit zoom of 0.25 the panel shows at 0.5 and stays hidden at 0.25, even if rounding
    // lifts that by 1e-12.
    return _pane->currentZoom() > _pane->fitZoom() + ZoomedInMargin;
}

void ImageNavigator::updateNavigator()
{
    if (shouldShowNavigator()) {
        showNavigator();
        _navigator->raise();
        placeNavigator();
    } else if (isNavigatorShown()) {
        hideNavigator();
    }
}

void ImageNavigator::onVisibleRectChanged(const GuiRect& rect)
{
    if (!_pane)
        return;
    const GuiVec2 image = _pane->imageSize();
    // setRect() reports back before it returns, so the flag has to be up around the call. A
    // visible area from 1000 to 3000 in an image 4000 wide becomes 0.25 to 0.75.
    _updating = true;
    _navigator->setRect(GuiRect(GuiVec2(unit(rect.mins.x / image.x), unit(rect.mins.y / image.y)),
                                GuiVec2(unit(rect.maxs.x / image.x), unit(rect.maxs.y / image.y))),
                        false);
    _updating = false;
}

void ImageNavigator::onNavigatorRectMoved(const GuiRect& rect)
{
    if (_updating || !_pane || _pane->isAtFit())
        return;
    const GuiVec2 image = _pane->imageSize();
    // The middle of the frame in image pixels: 0.25 to 0.75 of a width of 4000 gives 2000.
    const GuiVec2 centre(0.5 * (rect.mins.x + rect.maxs.x) * image.x, 0.5 * (rect.mins.y + rect.maxs.y) * image.y);
    if (const util::SharedPtr<ApplicationController> controller = ApplicationController::instance())
        controller->zoomCenter = centre;
}

void ImageNavigator::onImageHandlerChanged()
{
    const util::SharedPtr<ApplicationController> controller = ApplicationController::instance();
    if (!controller)
        return;
    const util::SharedPtr<BaseImageHandler> handler = controller->imageHandler.get();
    if (!handler)
        return;
    if (const util::SharedPtr<ScreenScaledImage> image = handler->getScreenScaledImage())
        _navigator->setImage(image);
}

bool ImageNavigator::isNavigatorShown() const
{
    // Asks where a fade is heading: a panel still fading out already counts as hidden.
    return _navigator->targetState().visible;
}

void ImageNavigator::showNavigator()
{
    // The fade leaves it shown; showing it once more at once would cut the fade short.
    _navigator->fadeIn();
    if (!_navigator->targetState().visible)
        _navigator->show();
}

void ImageNavigator::hideNavigator()
{
    _navigator->fadeOut();
}

void ImageNavigator::placeNavigator()
{
    _navigator->placeInCorner(false);
}

} // namespace oru::plugin_common
