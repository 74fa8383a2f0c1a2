#include "guiext/ImageWidget.h"

#include "assert/Assert.h"
#include "gui/Canvas.h"
#include "gui/LogicalImage.h"
#include "gui/RequestTracker.h"

#include <algorithm>
#include <cmath>

namespace oru::guiext {

using gui::GuiRect;
using gui::GuiVec2;

namespace {
// Fringe on all four sides: the image is drawn with its anti-aliased edges.
constexpr unsigned DetailedEdgeFlags = 15;
} // namespace

ImageWidget::ImageWidget(bool focusable, bool acceptsMouse, bool detailedDrawing)
    : Widget(focusable, acceptsMouse), _detailedDrawing(detailedDrawing), _drawCache(new gui::RequestTracker)
{
}

ImageWidget::~ImageWidget()
{
    // First, so the image can no longer call into a widget being destroyed.
    _connections.clear();
}

void ImageWidget::setImage(const util::SharedPtr<gui::LogicalImage>& image)
{
    if (image == _image)
        return;
    _image = image;
    _drawCache = util::SharedPtr<gui::RequestTracker>(new gui::RequestTracker);
    _connections.clear();
    if (_image) {
        _connections.emplace_back(
            _image->_onAreaChanged.connect([this](const math::Recti& r) { repaintImageRegion(r); }));
        _connections.emplace_back(_image->_onChanged.connect([this] { repaintWholeImage(); }));
    }
    update();
}

void ImageWidget::setFitMode(int mode)
{
    if (mode == _fitMode)
        return;
    _fitMode = mode;
    update();
}

void ImageWidget::setClipPolygon(const std::vector<GuiVec2>& polygon)
{
    _clipPolygon = polygon;
    update();
}

GuiRect ImageWidget::drawRect() const
{
    const GuiVec2 widgetSize = size();
    GuiVec2 target = widgetSize;
    if (_image && _fitMode != FitStretch) {
        const math::Vec2i s = _image->size();
        const GuiVec2 imageSize(std::max(s.x, 1), std::max(s.y, 1));
        const bool wider = imageSize.x / imageSize.y > widgetSize.x / widgetSize.y;
        // Fitting scales by the tighter side, filling by the looser one.
        const bool byWidth = _fitMode == FitInside ? wider : !wider;
        const double k = byWidth ? widgetSize.x / imageSize.x : widgetSize.y / imageSize.y;
        target = GuiVec2(imageSize.x * k, imageSize.y * k);
    }
    const GuiVec2 topLeft((widgetSize.x - target.x) * 0.5, (widgetSize.y - target.y) * 0.5);
    return GuiRect(topLeft, GuiVec2(topLeft.x + target.x, topLeft.y + target.y));
}

// Mapped through the draw rectangle, not the widget's whole size: with a fitted or filling image
// the widget's size would repaint the wrong place.
void ImageWidget::repaintImageRegion(const math::Recti& r)
{
    if (!_image)
        return;
    const math::Vec2i s = _image->size();
    const GuiRect d = drawRect();
    const double sx = d.width() / std::max(s.x, 1);
    const double sy = d.height() / std::max(s.y, 1);
    updateRect(GuiRect(GuiVec2(d.xmin() + std::floor(r.xmin() * sx), d.ymin() + std::floor(r.ymin() * sy)),
                       GuiVec2(d.xmin() + std::ceil(r.xmax() * sx), d.ymin() + std::ceil(r.ymax() * sy))));
}

void ImageWidget::repaintWholeImage()
{
    ORU_ASSERT(_image);
    if (!_image)
        return;
    const math::Vec2i s = _image->size();
    repaintImageRegion(math::Recti(math::Vec2i(0, 0), s));
}

void ImageWidget::paint(gui::Canvas& canvas)
{
    if (!_image)
        return;
    const GuiRect rect = drawRect();

    // A new place on the screen starts a new tile cache.
    const GuiRect screen = geometry();
    const double now[4] = {screen.xmin(), screen.ymin(), screen.xmax(), screen.ymax()};
    if (!std::equal(now, now + 4, _lastScreenRect)) {
        std::copy(now, now + 4, _lastScreenRect);
        _drawCache = util::SharedPtr<gui::RequestTracker>(new gui::RequestTracker);
    }

    const unsigned flags = _detailedDrawing ? DetailedEdgeFlags : 0;
    if (_clipPolygon.empty()) {
        const gui::CornerColors white;
        _image->draw(&canvas, rect, &white, flags, _drawCache);
        return;
    }
    const math::Vec2i s = _image->size();
    GuiVec2 corner(s.x, s.y);
    for (const GuiVec2& p : _clipPolygon) {
        corner.x = std::min(corner.x, p.x);
        corner.y = std::min(corner.y, p.y);
    }
    const gui::GuiTransform imageTransform(rect.width(), 0, 0, rect.height(),
                                      GuiVec2(rect.xmin() - corner.x, rect.ymin() - corner.y));
    _image->drawPolygon(&canvas, _clipPolygon, imageTransform, _detailedDrawing, _drawCache);
}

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
    if (!shown)
        _drawCache = util::SharedPtr<gui::RequestTracker>(new gui::RequestTracker);
}

} // namespace oru::guiext
