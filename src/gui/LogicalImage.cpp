/*
 * Reduces the drawing calls of a logical image to two operations, draw for rectangles and
 * drawPolygon for shapes, and implements both for an image already in memory. Quads and rounded
 * rectangles become point lists for drawPolygon, so a subclass inherits them by supplying that one
 * method. SimpleLogicalImage pairs an image with a logical size that may differ from its pixel
 * size, and setImage announces changes of either through signals.
 */
#include "gui/LogicalImage.h"

#include "assert/Assert.h"
#include "gui/Canvas.h"
#include "gui/RequestTracker.h"
#include "imaging/Image.h"

namespace oru::gui {

using util::SharedPtr;

LogicalImage::LogicalImage() = default;

LogicalImage::~LogicalImage()
{
    // Queued notifications hold the weak pointer: it goes before the signals.
    _selfRef.reset();
}

SharedPtr<imaging::Image> LogicalImage::image(const math::Vec2i&)
{
    // Reaching this base version is a programming error; where the assertion does not stop the
    // program, the caller gets a null image.
    ORU_ASSERT(false);
    return {};
}

void LogicalImage::drawQuad(Canvas* canvas, const GuiRect& rect, const GuiTransform& imageTransform,
                            const SharedPtr<RequestTracker>& tracker)
{
    // The corners go round the rectangle in order; swapping the last two would make the outline
    // cross itself.
    const std::vector<GuiVec2> points{GuiVec2(rect.xmin(), rect.ymin()), GuiVec2(rect.xmax(), rect.ymin()),
                                      GuiVec2(rect.xmax(), rect.ymax()), GuiVec2(rect.xmin(), rect.ymax())};
    drawPolygon(canvas, points, imageTransform, false, tracker);
}

void LogicalImage::drawRounded(Canvas* canvas, const GuiRect& rect, double radius, const GuiTransform& imageTransform,
                               bool antialiased, const SharedPtr<RequestTracker>& tracker)
{
    drawPolygon(canvas, Canvas::roundedRectPolygon(rect, radius, 1.0), imageTransform, antialiased, tracker);
}

void LogicalImage::cancelRequests() {}

void LogicalImage::drawAntialiased(Canvas* canvas, const GuiRect& rect, const CornerColors* colors,
                                   const SharedPtr<RequestTracker>& tracker)
{
    // Any non-zero edge flags make SimpleLogicalImage::draw take its antialiased path.
    draw(canvas, rect, colors, 15, tracker);
}

// An override of (0, 0) means the image's own size. Any other value wins over it: a 128x128 image
// with an override of (64, 64) has the logical size 64x64. A null image therefore needs an
// override.
SimpleLogicalImage::SimpleLogicalImage(const SharedPtr<imaging::Image>& image, const math::Vec2i& sizeOverride)
    : _image(image), _size(sizeOverride == math::Vec2i(0, 0) && image ? image->size() : sizeOverride)
{
    // Nobody listens yet: announcing the first image would only queue empty calls on the GUI thread,
    // three for each of the thousands of presets a library loads on its own thread.
    const math::Vec2i& size_override = _size;
    ORU_ASSERT(size_override != math::Vec2i(0, 0));
}

SimpleLogicalImage::~SimpleLogicalImage() = default;

SharedPtr<LogicalImage> SimpleLogicalImage::create(const SharedPtr<imaging::Image>& image,
                                                   const math::Vec2i& sizeOverride)
{
    return makeShared<LogicalImage>(new SimpleLogicalImage(image, sizeOverride));
}

void SimpleLogicalImage::setImage(const SharedPtr<imaging::Image>& image, const math::Vec2i& sizeOverride)
{
    math::Vec2i size = sizeOverride;
    if (size == math::Vec2i(0, 0) && image)
        size = image->size();
    // Images are compared by pointer, so passing the same object again after changing its pixels
    // emits nothing.
    if (image.get() == _image.get() && size == _size)
        return;
    const bool sizeChanged = size != _size;
    // clang-format off
    const math::Vec2i& size_override = size;
    ORU_ASSERT(size_override != math::Vec2i(0, 0));
    // clang-format on
    _size = size;
    // Image and size are both stored before the first signal, so a listener that reads them back
    // gets the new pair.
    _image = image;
    if (sizeChanged)
        _onSizeChanged.emit();
    _onChanged.emit();
    // The changed area is measured in image pixels, not in logical size: a 128x128 image shown as
    // 64x64 reports 128x128. Only a null image falls back to the logical size.
    const math::Vec2i changed = _image ? _image->size() : _size;
    _onAreaChanged.emit(math::Recti(math::Vec2i(0, 0), changed));
}

SharedPtr<imaging::Image> SimpleLogicalImage::image(const math::Vec2i& size)
{
    // Callers may only ask for (0, 0), since there is one stored image and no scaling here.
    ORU_ASSERT(size == math::Vec2i(0, 0));
    return _image;
}

void SimpleLogicalImage::draw(Canvas* canvas, const GuiRect& rect, const CornerColors* colors, unsigned edgeFlags,
                              const SharedPtr<RequestTracker>&)
{
    if (!canvas)
        return;
    const CornerColors corners = colors ? *colors : CornerColors();
    if (edgeFlags == 0)
        canvas->drawImageTiles(_image, rect, _fastFallback, corners, 1);
    else
        canvas->drawImageAntialiased(_image, rect, _fastFallback, corners, edgeFlags);
}

void SimpleLogicalImage::drawPolygon(Canvas* canvas, const std::vector<GuiVec2>& points,
                                     const GuiTransform& imageTransform, bool antialiased,
                                     const SharedPtr<RequestTracker>&)
{
    if (!canvas)
        return;
    // A missing image shows as a half-transparent red shape. This fill expects the points to form
    // a convex polygon.
    if (!_image)
        canvas->doFillConvexPolygon(points, ColorRGBAf(1.0f, 0.0f, 0.0f, 0.5f));
    else if (antialiased)
        canvas->fillPolygonAntialiased(points, _image, imageTransform, _fastFallback, {}, {});
    else
        canvas->drawTexturedPolygon(points, _image, imageTransform, _fastFallback, {});
}

} // namespace oru::gui
