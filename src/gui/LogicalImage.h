#pragma once
// What the GUI draws when it shows a picture: an object of a logical size that paints itself into a
// rectangle or a convex polygon of a canvas, whatever pixel data stands behind it. Widgets listen
// to its change signals to repaint.

#include "gui/AutoSignal.h"
#include "gui/GuiGeometry.h"
#include "gui/GuiTransform.h"
#include "math/Rect.h"
#include "math/Vec.h"
#include "util/SharedPtr.h"

#include <vector>

namespace oru::imaging {
class Image;
}

namespace oru::gui {

class Canvas;
struct CornerColors;
class RequestTracker;

class LogicalImage
{
public:
    LogicalImage();
    LogicalImage(const LogicalImage&) = delete;
    LogicalImage& operator=(const LogicalImage&) = delete;
    virtual ~LogicalImage();

    // Shares a newly made image; the deleter runs its virtual destructor.
    template <class T>
    static util::SharedPtr<T> makeShared(T* image)
    {
        util::SharedPtr<T> shared(image);
        static_cast<LogicalImage*>(image)->_selfRef = util::SharedPtr<LogicalImage>(shared);
        return shared;
    }

    virtual math::Vec2i size() const = 0;
    // The image that backs this one at the given size; the base has none.
    virtual util::SharedPtr<imaging::Image> image(const math::Vec2i& size);
    // colors may be null (white). edgeFlags: 1 left, 2 right, 4 top, 8 bottom get a fringe.
    virtual void draw(Canvas* canvas, const GuiRect& rect, const CornerColors* colors, unsigned edgeFlags,
                      const util::SharedPtr<RequestTracker>& tracker) = 0;
    // imageTransform maps the image's unit square to canvas coordinates measured from the points'
    // minimum corner.
    virtual void drawPolygon(Canvas* canvas, const std::vector<GuiVec2>& points, const GuiTransform& imageTransform,
                             bool antialiased, const util::SharedPtr<RequestTracker>& tracker) = 0;
    virtual void drawQuad(Canvas* canvas, const GuiRect& rect, const GuiTransform& imageTransform,
                          const util::SharedPtr<RequestTracker>& tracker);
    virtual void drawRounded(Canvas* canvas, const GuiRect& rect, double radius, const GuiTransform& imageTransform,
                             bool antialiased, const util::SharedPtr<RequestTracker>& tracker);
    virtual void cancelRequests();

    util::WeakPtr<LogicalImage> selfRef() const { return _selfRef; }
    std::int32_t width() const { return size().x; }
    std::int32_t height() const { return size().y; }
    void drawAntialiased(Canvas* canvas, const GuiRect& rect, const CornerColors* colors,
                         const util::SharedPtr<RequestTracker>& tracker);

    AutoSignal<> _onSizeChanged{AutoSignal<>::DirectOrQueued};
    AutoSignal<> _onChanged{AutoSignal<>::DirectOrQueued};
    // The changed part in logical pixels, (0, 0) at the top-left corner.
    AutoSignal<math::Recti> _onAreaChanged{AutoSignal<math::Recti>::DirectOrQueued};

protected:
    util::WeakPtr<LogicalImage> _selfRef;
};

// One image shown at its own size or at a given logical size.
class SimpleLogicalImage : public LogicalImage
{
public:
    SimpleLogicalImage(const util::SharedPtr<imaging::Image>& image, const math::Vec2i& sizeOverride);
    ~SimpleLogicalImage() override;

    static util::SharedPtr<LogicalImage> create(const util::SharedPtr<imaging::Image>& image,
                                                const math::Vec2i& sizeOverride = math::Vec2i(0, 0));

    // A size override of (0, 0) takes the image's own size.
    void setImage(const util::SharedPtr<imaging::Image>& image, const math::Vec2i& sizeOverride);
    void setFastFallback(bool flag) { _fastFallback = flag; }

    math::Vec2i size() const override { return _size; }
    // Only the image's own resolution (0, 0) can be asked for.
    util::SharedPtr<imaging::Image> image(const math::Vec2i& size) override;
    void draw(Canvas* canvas, const GuiRect& rect, const CornerColors* colors, unsigned edgeFlags,
              const util::SharedPtr<RequestTracker>& tracker) override;
    void drawPolygon(Canvas* canvas, const std::vector<GuiVec2>& points, const GuiTransform& imageTransform,
                     bool antialiased, const util::SharedPtr<RequestTracker>& tracker) override;

private:
    util::SharedPtr<imaging::Image> _image;
    math::Vec2i _size;
    // Draws the tiles at hand instead of waiting for fresh ones.
    bool _fastFallback = true;
};

} // namespace oru::gui
