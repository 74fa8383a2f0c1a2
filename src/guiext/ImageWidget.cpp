/*
 * Keeps the image, its fit mode and a clip polygon for one widget, which also creates a request
 * tracker of its own. Resizing and moving both end in the same OnGeometryChanged signal, so a
 * listener needs one connection for either.
 */
#include "guiext/ImageWidget.h"

#include "gui/LogicalImage.h"
#include "gui/RequestTracker.h"

namespace oru::guiext {

ImageWidget::ImageWidget(bool focusable, bool acceptsMouse, bool detailedDrawing)
    : Widget(focusable, acceptsMouse), _detailedDrawing(detailedDrawing), _drawCache(new gui::RequestTracker)
{
}

ImageWidget::~ImageWidget()
{
    // Done while all members still exist: _drawCache and _clipPolygon are declared after
    // _connections and would otherwise be destroyed before it.
    _connections.clear();
}

void ImageWidget::setImage(const util::SharedPtr<gui::LogicalImage>& image)
{
    _image = image;
}

void ImageWidget::setFitMode(int mode)
{
    _fitMode = mode;
}

void ImageWidget::setClipPolygon(const std::vector<gui::GuiVec2>& polygon)
{
    _clipPolygon = polygon;
}

gui::GuiRect ImageWidget::drawRect() const
{
    return gui::GuiRect(0, 0, width(), height());
}

void ImageWidget::repaintImageRegion(const math::Recti&) {}

void ImageWidget::repaintWholeImage() {}

void ImageWidget::paint(gui::Canvas&) {}

void ImageWidget::onResized()
{
    OnGeometryChanged.emit();
}

void ImageWidget::onMoved()
{
    OnGeometryChanged.emit();
}

void ImageWidget::shownChanged(bool shown)
{
    Widget::shownChanged(shown);
}

} // namespace oru::guiext
