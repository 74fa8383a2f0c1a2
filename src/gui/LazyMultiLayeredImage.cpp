/*
 * Draws one picture of a fixed logical size from layers of images in different resolutions, with
 * the background colour where no tile is found. After painting, requestStep picks the best
 * resolution of the first layer and records the visible area; processRequests later asks its
 * source for tiles that are neither cached nor under way. tileFinished takes results from the
 * source's callback and posts tileArrived to the GUI thread, which collects the new areas and
 * announces them to the views. An outdated source starts the requests again through
 * reissueOutdatedRequests. The posted calls and the request handles each have their own mutex;
 * layers and pending requests are handled on the GUI thread.
 */
#include "gui/LazyMultiLayeredImage.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "eos/MainThreadCaller.h"
#include "gui/Application.h"
#include "gui/Canvas.h"
#include "gui/RequestTracker.h"
#include "imaging/Image.h"
#include "imaging/ImageSource.h"
#include "imaging/TileJobOrder.h"
#include "imaging/TileRequestTaskMerger.h"
#include "math/ConvexPolygon.h"
#include "math/RectOverlap.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <limits>

namespace oru::gui {

using imaging::ComputedTileInfo;
using imaging::Image;
using imaging::ImageSource;
using imaging::ImageTileParams;
using math::Vec2i;
using util::SharedPtr;
using util::WeakPtr;

namespace {

using Polygon = math::ConvexPolygon<double>;

// A convex polygon through given points.
struct PointPolygon : Polygon
{
    // Order and convexity of the points are up to the caller.
    explicit PointPolygon(const std::vector<GuiVec2>& points) { _vertices = points; }
};

GuiTransform scaling(double sx, double sy)
{
    return GuiTransform(sx, 0.0, 0.0, sy, GuiVec2(0.0, 0.0));
}

GuiVec2 sizeOf(const GuiRect& r)
{
    return GuiVec2(r.width(), r.height());
}

// Device pixels the whole logical image would cover, never more than its logical size.
GuiVec2 limitToSize(GuiVec2 optimal, const Vec2i& size)
{
    // A logical image of 4000 by 3000 drawn over 8000 by 1500 device pixels gives 4000 by 1500, so
    // magnifying past the logical size does not ask for a finer image.
    optimal.x = std::min(optimal.x, double(size.x));
    optimal.y = std::min(optimal.y, double(size.y));
    return optimal;
}

bool isWhole(double v)
{
    return std::floor(v) == v;
}

// The part of a drawn polygon that one image fills. drawPolygon first stores it in optimal-size
// pixels and later converts it to canvas coordinates.
struct Piece
{
    SharedPtr<Image> image;
    Polygon polygon;
};

} // namespace

LazyMultiLayeredImage::LazyMultiLayeredImage(const Vec2i& size, bool requestFullImage)
    : _size(size), _requestFullImage(requestFullImage), _tileParamsFunction(&LazyMultiLayeredImage::defaultTileParams),
      _postedCalls(new PostedCalls)
{
    _requestTrigger.connect(util::Function0<void>([this] { processRequests(); }));
    // Both queued signals carry a weak reference: a change still queued when the image dies is
    // dropped, and the promoted pointer keeps the image alive while the slots run.
    _onQueuedChange.connectCoalesced(util::Function1<void, const WeakPtr<LogicalImage>&>(
        [](const WeakPtr<LogicalImage>& weak) {
            SharedPtr<LogicalImage> self = weak.lock();
            if (!self)
                return;
            emitWholeChange(*self);
            static_cast<LazyMultiLayeredImage*>(self.get())->reissueOutdatedRequests();
        }));
    _onQueuedOutdate.connectCoalesced(util::Function1<void, const WeakPtr<LogicalImage>&>(
        [](const WeakPtr<LogicalImage>& weak) {
            SharedPtr<LogicalImage> self = weak.lock();
            if (!self)
                return;
            // New tiles will announce their own areas, so the whole picture is repainted only when
            // the requests do not account for everything that was asked for.
            if (!static_cast<LazyMultiLayeredImage*>(self.get())->reissueOutdatedRequests())
                emitWholeChange(*self);
        }));
}

void LazyMultiLayeredImage::emitWholeChange(LogicalImage& image)
{
    // The same order as for an arrived tile: the plain signal first, then the area, here the whole
    // logical size.
    image._onChanged.emit();
    image._onAreaChanged.emit(math::Recti(image.size()));
}

LazyMultiLayeredImage::~LazyMultiLayeredImage()
{
    cancelAll();
    std::list<SharedPtr<eos::CallHandle>> posted;
    {
        // Closing and emptying the list under one lock leaves a worker two outcomes: its call was
        // posted before and is cancelled below, or it sees closed and posts nothing.
        sync::ScopedLock lock(_postedCalls->mutex);
        _postedCalls->closed = true;
        posted.swap(_postedCalls->calls);
    }
    // All calls are cancelled before the first wait, so that waiting for one does not leave time
    // for the later ones to start.
    for (const SharedPtr<eos::CallHandle>& call : posted)
        call->cancel();
    for (const SharedPtr<eos::CallHandle>& call : posted)
        call->wait();
}

SharedPtr<LazyMultiLayeredImage> LazyMultiLayeredImage::create(const Vec2i& size, bool requestFullImage)
{
    return makeShared(new LazyMultiLayeredImage(size, requestFullImage));
}

// ------------------------------------------------------------------------------------------------
// Layers

void LazyMultiLayeredImage::notifyChange()
{
    _onQueuedChange.emitCoalesced(_selfRef);
}

void LazyMultiLayeredImage::connectImage(Layer& layer, const ImagePtr& img, bool firstLayer)
{
    const SharedPtr<ImageSource>& source = img->source();
    // Only the first layer's images are asked for tiles; a change of an image no other way reaches
    // the views is shown by a repaint.
    bool asked = firstLayer;
    // An image of a later layer counts as asked when it shares its source with a first-layer
    // image, because the requests made for that image then renew its tiles as well.
    if (!asked && !_layers.empty())
        for (const WeakPtr<Image>& weak : _layers.front().images)
            if (const ImagePtr first = weak.lock(); first && first->source().get() == source.get())
                asked = true;
    // The forwarder holds neither this image nor its slots: sources change on any thread.
    util::Connection c = source->outdated().connect(asked ? _onQueuedOutdate.coalescedEmitter(_selfRef)
                                                          : _onQueuedChange.coalescedEmitter(_selfRef));
    layer.connections.push_back(util::ScopedConnection(c, source));
}

void LazyMultiLayeredImage::addLayer(const std::vector<ImagePtr>& imgs, const SharedPtr<TileMatchingStrategy>& strategy,
                                     bool notify)
{
    ORU_ASSERT(oru::gui::application()->isGuiThread());
    Layer layer;
    // Read before the new layer is pushed; afterwards the list is no longer empty and the first
    // layer would not be recognised.
    const bool first = _layers.empty();
    for (std::size_t i = 0; i < imgs.size(); ++i) {
        ORU_ASSERT(imgs[i]);
        // A null image is left out, so later indices into the layer can be lower than those in
        // imgs.
        if (!imgs[i])
            continue;
        layer.images.push_back(imgs[i]);
        connectImage(layer, imgs[i], first);
    }
    layer.strategy = strategy ? strategy : SharedPtr<TileMatchingStrategy>(new DefaultMatchingStrategy(Vec2i(0, 0)));
    _layers.push_back(std::move(layer));
    if (notify)
        notifyChange();
}

// Starts an empty layer that addImage fills later; the strategy is already in place by then.
void LazyMultiLayeredImage::addLayer(const SharedPtr<TileMatchingStrategy>& strategy, bool notify)
{
    addLayer(std::vector<ImagePtr>(), strategy, notify);
}

void LazyMultiLayeredImage::addImage(std::size_t layer, const ImagePtr& img, bool notify)
{
    ORU_ASSERT(layer < _layers.size() && img);
    if (!(layer < _layers.size() && img))
        return;
    _layers[layer].images.push_back(img);
    connectImage(_layers[layer], img, layer == 0);
    if (notify)
        notifyChange();
}

LazyMultiLayeredImage::ImagePtr LazyMultiLayeredImage::image(std::size_t layer, std::size_t index)
{
    ORU_ASSERT(layer < _layers.size() && index < _layers[layer].images.size());
    if (!(layer < _layers.size() && index < _layers[layer].images.size()))
        return {};
    // Layers hold their images weakly, so the result is null even for a valid index once the
    // image's last owner has let it go.
    return _layers[layer].images[index].lock();
}

std::size_t LazyMultiLayeredImage::layerImageCount(std::size_t layer) const
{
    ORU_ASSERT(layer < _layers.size());
    // Counts the entries, including images that no longer exist; image() returns null for those.
    return layer < _layers.size() ? _layers[layer].images.size() : 0;
}

// The emptied layer keeps its place in the list, so the indices of the layers behind it stay
// valid.
void LazyMultiLayeredImage::clearLayer(std::size_t layer, bool notify)
{
    ORU_ASSERT(oru::gui::application()->isGuiThread());
    ORU_ASSERT(layer < _layers.size());
    if (!(layer < _layers.size()))
        return;
    _layers[layer].strategy.reset();
    _layers[layer].images.clear();
    if (notify)
        notifyChange();
}

void LazyMultiLayeredImage::clearLayers(bool notify)
{
    // Must come before the layers are emptied, since it finds the sources to cancel through their
    // image lists.
    cancelAll();
    ORU_ASSERT(oru::gui::application()->isGuiThread());
    for (std::size_t i = 0; i < _layers.size(); ++i)
        clearLayer(i, false);
    _layers.clear();
    _askedAreas.clear();
    _arrivedAreas.clear();
    // If these stayed, a tile still alive when its image is added again would count as already
    // reported and its area would not be announced.
    _announcedTiles.clear();
    if (notify)
        notifyChange();
}

// Tiles are requested from first-layer sources only, so the other layers have nothing to cancel.
// Dropping the connections also ends the reaction to sources that become outdated, for all layers.
void LazyMultiLayeredImage::cancelAll()
{
    cancelRequests();
    for (std::size_t i = 0; i < _layers.size(); ++i) {
        if (i == 0)
            for (const WeakPtr<Image>& weak : _layers[i].images)
                if (SharedPtr<Image> img = weak.lock())
                    img->source()->cancelAllTileRequests();
        _layers[i].connections.clear();
    }
}

void LazyMultiLayeredImage::setBackgroundColor(const math::GenColorRGBA<float>& color, bool notify)
{
    if (color == _backgroundColor)
        return;
    _backgroundColor = color;
    if (notify)
        notifyChange();
}

// Holds back new requests to this source, both from painting and after it becomes outdated.
// Requests already under way go on, and painting still uses the tiles found.
void LazyMultiLayeredImage::suspendRequests(const SourcePtr& source)
{
    _suspendedSources.insert(source);
}

// Only lifts the block. Nothing skipped in the meantime is sent from here; the next paint or
// outdated signal asks again.
void LazyMultiLayeredImage::resumeRequests(const SourcePtr& source)
{
    _suspendedSources.erase(source);
}

// Looks in the first layer for the resolution to request. An image between one and two times the
// optimal size in both axes is preferred, the nearest such one winning; any other image is a
// fallback. For an optimal size of 500 by 400, an image of 1000 by 800 beats one of 400 by 320,
// although the smaller is nearer, because it need not be magnified. Of equally distant images the
// first stays.
LazyMultiLayeredImage::ImagePtr LazyMultiLayeredImage::bestImage(const GuiVec2& optimalSize)
{
    if (_layers.empty())
        return {};
    ImagePtr a, b;
    double bestA = std::numeric_limits<double>::max(), bestB = std::numeric_limits<double>::max();
    for (const WeakPtr<Image>& weak : _layers.front().images) {
        ImagePtr img = weak.lock();
        if (!img)
            continue;
        const GuiVec2 d(img->size().x - optimalSize.x, img->size().y - optimalSize.y);
        const double dist = d.x * d.x + d.y * d.y;
        // At least as large as the optimal size and at most twice as large, in both axes.
        if (d.x >= 0 && d.x <= optimalSize.x && d.y >= 0 && d.y <= optimalSize.y) {
            if (dist < bestA) {
                bestA = dist;
                a = img;
            }
        } else if (dist < bestB) {
            bestB = dist;
            b = img;
        }
    }
    return a ? a : b;
}

ImageTileParams LazyMultiLayeredImage::defaultTileParams(const GuiVec2& optimalSize, const GuiVec2& logicalSize,
                                                         const GuiVec2& imageSize, const ImageTileParams&)
{
    ImageTileParams p;
    const double optimalLength = std::hypot(optimalSize.x, optimalSize.y);
    const double imageLength = std::hypot(imageSize.x, imageSize.y);
    // The ratio compares diagonals: an image of 1000 by 1000 shown at 400 by 400 gives 0.4 and
    // uses mipmaps, at 600 by 600 it gives 0.6 and does not.
    p.mipmap = optimalLength / imageLength <= 0.5 ? ImageTileParams::MM_LINEAR : ImageTileParams::MM_OFF;
    p.min = ImageTileParams::IM_LINEAR;
    const bool reduced = imageSize.x < logicalSize.x || imageSize.y < logicalSize.y;
    // Magnified by a fractional factor: nearest sampling would show uneven pixel sizes.
    const bool unevenMagnification =
        optimalSize.x > imageSize.x && optimalSize.y > imageSize.y &&
        (!isWhole(optimalSize.x) || !isWhole(optimalSize.y) || !isWhole(optimalSize.x / imageSize.x) ||
         !isWhole(optimalSize.y / imageSize.y));
    // Nearest sampling is kept for full-resolution images at whole factors: 100 pixels shown on
    // 300 stay sharp squares, on 250 they are smoothed. An image smaller than the logical size is
    // always smoothed, since its pixels are not the picture's own.
    p.mag = reduced || unevenMagnification ? ImageTileParams::IM_LINEAR : ImageTileParams::IM_NEAREST;
    return p;
}

// ------------------------------------------------------------------------------------------------
// Drawing

TileData LazyMultiLayeredImage::findTile(const GuiRect& rect, const GuiVec2& optimalSize) const
{
    TileData td;
    // The order of the layers is their priority: the first one with a match ends the search, and
    // later layers only fill what earlier ones lack.
    for (const Layer& layer : _layers) {
        // A layer emptied by clearLayer has no strategy until it is refilled.
        if (!layer.strategy)
            continue;
        layer.strategy->findMatch(layer.images, rect, optimalSize, td);
        if (td.found)
            break;
    }
    if (td.found) {
        ORU_ASSERT(td.tile && td.image);
        if (!(td.tile && td.image))
            td.found = false;
    }
    return td;
}

void LazyMultiLayeredImage::applyTileParams(imaging::ImageTile& tile, const GuiVec2& optimalSize,
                                            const Vec2i& imageSize) const
{
    // Without a function the tile keeps the parameters it has.
    if (_tileParamsFunction)
        tile.setParams(_tileParamsFunction(optimalSize, GuiVec2(_size.x, _size.y), GuiVec2(imageSize.x, imageSize.y),
                                           tile.params()));
}

bool LazyMultiLayeredImage::beginDraw(Canvas* canvas, const GuiVec2& optimalSize,
                                      const SharedPtr<RequestTracker>& tracker)
{
    // Written as a negated comparison so that a NaN size is turned away too. Both draw methods
    // divide by or invert this size later.
    if (!(optimalSize.x > 0 && optimalSize.y > 0)) {
        ORU_ASSERT_MSG(optimalSize.x > 0 && optimalSize.y > 0, "Request to draw logical image of zero optimal size ignored!");
        return false;
    }
    if (!canvas) {
        // Drawing without a canvas prefetches.
        requestImage(math::Recti(_size), optimalSize, tracker);
        return false;
    }
    // Kept for tileArrived, which has no canvas of its own but prepares new tiles for the one
    // painted on last.
    _tilePreparer = canvas->tilePreparer();
    return true;
}

void LazyMultiLayeredImage::draw(Canvas* canvas, const GuiRect& rect, const CornerColors*, unsigned edgeFlags,
                                 const SharedPtr<RequestTracker>& tracker)
{
    const GuiVec2 s = canvas ? canvas->transform().scale() : GuiVec2(1.0, 1.0);
    const GuiVec2 optimalSize = limitToSize(GuiVec2(rect.width() * s.x, rect.height() * s.y), _size);
    if (!beginDraw(canvas, optimalSize, tracker))
        return;
    if (_layers.empty()) {
        canvas->fillRect(rect, CornerColors(_backgroundColor));
        return;
    }

    const GuiVec2 rectSize = sizeOf(rect);
    // Size of one optimal pixel in canvas coordinates. A rectangle 100 wide at scale 2 has an
    // optimal width of 200 if the image is that large, which gives 0.5.
    const GuiVec2 toCanvas(rectSize.x / optimalSize.x, rectSize.y / optimalSize.y);
    // Only what the clip shows is looked up and drawn: a frame that repaints the area of one arrived
    // tile does not walk every tile of the picture. A pixel of margin keeps filtered edges whole.
    GuiRect domain(optimalSize);
    const Recti clip = canvas->clippingRect();
    if (!clip.empty() && !canvas->transform().hasPerspective()) {
        // The clip is given after the canvas transform, so its corners go back through the inverse
        // and then into optimal pixels. All four are needed because under a rotation any of them
        // may be the outermost. With an empty clip or a perspective the domain stays the whole
        // picture.
        const GuiTransform inverse = canvas->transform().inverted();
        GuiVec2 lo(std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
        GuiVec2 hi(std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest());
        for (const GuiVec2& corner : {GuiVec2(clip.xmin(), clip.ymin()), GuiVec2(clip.xmax(), clip.ymin()),
                                      GuiVec2(clip.xmin(), clip.ymax()), GuiVec2(clip.xmax(), clip.ymax())}) {
            const GuiVec2 p = inverse.map(corner);
            const GuiVec2 q((p.x - rect.xmin()) / toCanvas.x, (p.y - rect.ymin()) / toCanvas.y);
            lo = GuiVec2(std::min(lo.x, q.x), std::min(lo.y, q.y));
            hi = GuiVec2(std::max(hi.x, q.x), std::max(hi.y, q.y));
        }
        // One unit in canvas coordinates, but at least one optimal pixel: a toCanvas of 0.5 gives
        // a margin of 2, a toCanvas of 2 gives 1.
        const GuiVec2 margin(1.0 / std::min(toCanvas.x, 1.0), 1.0 / std::min(toCanvas.y, 1.0));
        domain = GuiRect(GuiVec2(std::max(0.0, std::floor(lo.x - margin.x)), std::max(0.0, std::floor(lo.y - margin.y))),
                         GuiVec2(std::min(optimalSize.x, std::ceil(hi.x + margin.x)),
                                 std::min(optimalSize.y, std::ceil(hi.y + margin.y))));
    }
    TileLookupMemo memo;
    math::RectOverlap overlap{domain};
    while (domain.width() > 0 && domain.height() > 0 && !overlap.isFullyOverlapped()) {
        const GuiRect maxRect = overlap.getLargestUncoveredRect();
        ORU_ASSERT(!std::isnan(maxRect.mins.x) && !std::isnan(maxRect.mins.y) && !std::isnan(maxRect.maxs.x) &&
                   !std::isnan(maxRect.maxs.y));
        // Rounding can leave slivers between neighbouring tiles; they are too thin to show and end
        // the loop.
        if (!(maxRect.width() > 1e-7 && maxRect.height() > 1e-7))
            break;
        TileData td = findTile(maxRect, optimalSize);
        if (!td.found) {
            // A hole is marked as covered too. Otherwise the same rectangle would come back as the
            // largest uncovered one and the loop would not end.
            overlap.addRect(maxRect);
            const GuiRect target(
                GuiVec2(rect.xmin() + maxRect.xmin() * toCanvas.x, rect.ymin() + maxRect.ymin() * toCanvas.y),
                GuiVec2(rect.xmin() + maxRect.xmax() * toCanvas.x, rect.ymin() + maxRect.ymax() * toCanvas.y));
            canvas->fillRect(target, CornerColors(_backgroundColor));
            continue;
        }
        overlap.addRect(td.targetRect);
        const Vec2i imageSize = td.image->size();
        applyTileParams(*td.tile, optimalSize, imageSize);

        // The image's outer sides this tile touches keep their fringe only where the drawn part ends
        // on a pixel boundary of the tile.
        unsigned flags = 0;
        // The bits stand for the sides of the rectangle: 1 left, 2 right, 4 top, 8 bottom. Inner
        // sides get none, so that neighbouring tiles meet without a soft edge between them.
        if (td.pos.x == 0)
            flags |= edgeFlags & 1u;
        if (td.pos.x == td.layout.tileCount.x - 1)
            flags |= edgeFlags & 2u;
        if (td.pos.y == 0)
            flags |= edgeFlags & 4u;
        if (td.pos.y == td.layout.tileCount.y - 1)
            flags |= edgeFlags & 8u;
        // If the pixel begins at 10 but the drawn part at 10.5, the side cuts through the pixel
        // and loses its flag.
        if (td.pixelRect.xmin() < td.tileRect.xmin())
            flags &= ~1u;
        if (td.tileRect.xmax() < td.pixelRect.xmax())
            flags &= ~2u;
        if (td.pixelRect.ymin() < td.tileRect.ymin())
            flags &= ~4u;
        if (td.tileRect.ymax() < td.pixelRect.ymax())
            flags &= ~8u;

        // Fractions of the whole image. In an image 1000 wide, a tile at 256 drawn from 0 to 256
        // gives 0.256 and 0.512, which in a rectangle 500 wide starting at 0 is 128 to 256.
        const double w = imageSize.x, h = imageSize.y;
        const double x0 = (td.tileOrigin.x + td.tileRect.xmin()) / w, x1 = (td.tileOrigin.x + td.tileRect.xmax()) / w;
        const double y0 = (td.tileOrigin.y + td.tileRect.ymin()) / h, y1 = (td.tileOrigin.y + td.tileRect.ymax()) / h;
        CanvasPolygon p;
        p.points = {GuiVec2(rect.xmin() + rectSize.x * x0, rect.ymin() + rectSize.y * y0),
                    GuiVec2(rect.xmin() + rectSize.x * x0, rect.ymin() + rectSize.y * y1),
                    GuiVec2(rect.xmin() + rectSize.x * x1, rect.ymin() + rectSize.y * y1),
                    GuiVec2(rect.xmin() + rectSize.x * x1, rect.ymin() + rectSize.y * y0)};
        p.image = td.image;
        // The image transform counts from the polygon's smallest corner, not from the canvas
        // origin, hence the shift back by the tile's own start.
        p.imageTransform = GuiTransform(rectSize.x, 0.0, 0.0, rectSize.y, GuiVec2(-rectSize.x * x0, -rectSize.y * y0));
        p.fastFallback = true;
        // One entry for each polygon side in the order of the points above: left, bottom, right,
        // top.
        p.linesAA = {(flags & 1u) != 0, (flags & 8u) != 0, (flags & 2u) != 0, (flags & 4u) != 0};
        canvas->drawPolygon(p);
    }

    // Takes canvas coordinates to fractions of the picture, so that requestStep can scale them to
    // whichever image it picks.
    const GuiTransform toUnit =
        scaling(1.0 / rectSize.x, 1.0 / rectSize.y) * GuiTransform::makeTranslation(GuiVec2(-rect.xmin(), -rect.ymin()));
    requestStep(canvas, Polygon(rect), toUnit, optimalSize, tracker);
}

void LazyMultiLayeredImage::drawPolygon(Canvas* canvas, const std::vector<GuiVec2>& points,
                                        const GuiTransform& imageTransform, bool antialiased,
                                        const SharedPtr<RequestTracker>& tracker)
{
    const GuiVec2 s = canvas ? canvas->transform().scale() : GuiVec2(1.0, 1.0);
    const GuiVec2 t = imageTransform.scale();
    // The image transform stretches the unit square over the picture, so its scale is the
    // picture's size in canvas coordinates, and the canvas scale turns that into device pixels.
    const GuiVec2 optimalSize = limitToSize(GuiVec2(s.x * t.x, s.y * t.y), _size);
    if (!beginDraw(canvas, optimalSize, tracker))
        return;
    if (_layers.empty()) {
        canvas->doFillConvexPolygon(points, _backgroundColor);
        return;
    }
    if (points.empty())
        return;

    // imageTransform counts from this corner of the points, so it is taken away before the inverse
    // is applied.
    const GuiVec2 c = math::minCorner(points);
    const GuiTransform toUnit = imageTransform.inverted() * GuiTransform::makeTranslation(GuiVec2(-c.x, -c.y));
    // Canvas coordinates to optimal-size pixels of the image.
    const GuiTransform m = scaling(optimalSize.x, optimalSize.y) * toUnit;
    std::vector<GuiVec2> mapped;
    mapped.reserve(points.size());
    for (const GuiVec2& p : points)
        mapped.push_back(m.map(p));
    const PointPolygon target(mapped);

    TileLookupMemo memo;
    math::RectOverlap overlap{GuiRect(optimalSize)};
    std::vector<Piece> pieces;
    ImagePtr firstImage;
    bool sameImage = true;
    bool hole = false;
    // Collects what each tile would fill before drawing anything, since the way of drawing depends
    // on whether one image is enough for all of them.
    while (!overlap.isFullyOverlapped()) {
        const GuiRect maxRect = overlap.getLargestUncoveredRect();
        if (!(maxRect.width() > 1e-7 && maxRect.height() > 1e-7))
            break;
        Polygon p;
        target.intersect(Polygon(maxRect), p);
        if (p.size() < 3) {
            // The rectangle lies outside the polygon.
            overlap.addRect(maxRect);
            continue;
        }
        TileData td = findTile(maxRect, optimalSize);
        if (!td.found) {
            overlap.addRect(maxRect);
            hole = true;
            continue;
        }
        overlap.addRect(td.targetRect);
        applyTileParams(*td.tile, optimalSize, td.image->size());
        Polygon q;
        target.intersect(Polygon(td.targetRect), q);
        if (q.size() > 2)
            pieces.push_back(Piece{td.image, q});
        if (!firstImage)
            firstImage = td.image;
        else if (td.image.get() != firstImage.get())
            sameImage = false;
    }

    if (sameImage && firstImage) {
        // Every piece comes from one image: one call over the caller's polygon.
        if (antialiased)
            canvas->fillPolygonAntialiased(points, firstImage, imageTransform, true, {}, {});
        else
            canvas->drawTexturedPolygon(points, firstImage, imageTransform, true, {});
    } else {
        // The pieces were cut in optimal-size pixels and go back to canvas coordinates before they
        // are welded and drawn.
        const GuiTransform back = m.inverted();
        for (Piece& piece : pieces) {
            std::vector<GuiVec2> v;
            for (const GuiVec2& p : piece.polygon.vertices())
                v.push_back(back.map(p));
            piece.polygon = PointPolygon(v);
        }
        // Pieces cut from one polygon share corners: weld them so no seam shows between them.
        std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> groups;
        math::findCoincidentVertices(pieces, groups, std::sqrt(s.x * s.x + s.y * s.y));
        std::vector<std::vector<GuiVec2>> welded(pieces.size());
        for (std::size_t i = 0; i < pieces.size(); ++i)
            welded[i] = pieces[i].polygon.vertices();
        for (const auto& group : groups) {
            // Every corner of a group moves to their common mean: corners at 10.0 and 10.2 both
            // end up at 10.1.
            GuiVec2 mean(0.0, 0.0);
            for (const auto& [piece, vertex] : group)
                mean = mean + welded[piece][vertex];
            mean = GuiVec2(mean.x / double(group.size()), mean.y / double(group.size()));
            for (const auto& [piece, vertex] : group)
                welded[piece][vertex] = mean;
        }
        // Painted before the pieces, so the background remains visible only where none of them
        // lies. With no tile at all it fills the whole polygon.
        if (hole)
            canvas->doFillConvexPolygon(points, _backgroundColor);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (!pieces[i].image)
                continue;
            const GuiVec2 pc = math::minCorner(welded[i]);
            GuiTransform pieceTransform = imageTransform;
            // The transform is tied to the smallest corner of the full polygon, while a piece has
            // its own. For corners at 100 and 140 the shift is -40, which keeps the picture in the
            // same place on the canvas.
            pieceTransform.translate(GuiVec2(c.x - pc.x, c.y - pc.y));
            canvas->drawTexturedPolygon(welded[i], pieces[i].image, pieceTransform, true, {});
        }
    }

    requestStep(canvas, PointPolygon(points), toUnit, optimalSize, tracker);
}

// ------------------------------------------------------------------------------------------------
// Requests

void LazyMultiLayeredImage::requestStep(Canvas* canvas, const Polygon& drawnArea, const GuiTransform& toUnit,
                                        const GuiVec2& optimalSize, const SharedPtr<RequestTracker>& tracker)
{
    // Chosen anew here and not taken from the tiles just drawn, which may come from a coarser
    // image standing in for the best one.
    const ImagePtr best = bestImage(optimalSize);
    if (!best)
        return;
    const Vec2i bestSize = best->size();
    if (_requestFullImage) {
        requestImage(math::Recti(bestSize), optimalSize, tracker);
        return;
    }
    const math::Recti clip = canvas->clippingRect();
    const GuiRect clipRect(GuiVec2(clip.xmin(), clip.ymin()), GuiVec2(clip.xmax(), clip.ymax()));
    // The clip as a polygon in canvas coordinates, where the drawn area is given. If the two do
    // not meet, visible stays empty and requestVisibleArea asks for nothing.
    const Polygon clipPolygon(clipRect, canvas->transform().inverted());
    Polygon visible;
    if (clipPolygon.size() >= 3 && drawnArea.size() >= 3)
        clipPolygon.intersect(drawnArea, visible);
    requestVisibleArea(visible, scaling(bestSize.x, bestSize.y) * toUnit, optimalSize, tracker);
}

void LazyMultiLayeredImage::requestVisibleArea(const Polygon& polygon, const GuiTransform& toImage,
                                               const GuiVec2& optimalSize, const SharedPtr<RequestTracker>& tracker)
{
    if (!_requestsEnabled || polygon.size() < 3)
        return;
    // Requests are rectangular, so a turned or cut polygon is asked for by its bounding box,
    // rounded outwards: 10.2 to 20.7 becomes 10 to 21.
    GuiVec2 lo(std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
    GuiVec2 hi(std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest());
    for (const GuiVec2& v : polygon.vertices()) {
        const GuiVec2 p = toImage.map(v);
        lo = GuiVec2(std::min(lo.x, p.x), std::min(lo.y, p.y));
        hi = GuiVec2(std::max(hi.x, p.x), std::max(hi.y, p.y));
    }
    requestImage(math::Recti(Vec2i(int(std::floor(lo.x)), int(std::floor(lo.y))),
                             Vec2i(int(std::ceil(hi.x)), int(std::ceil(hi.y)))),
                 optimalSize, tracker);
}

// Records a request and sends nothing; processRequests does that later. The rectangle is in pixels
// of the best image for optimalSize and may reach beyond it, as it is clipped here.
void LazyMultiLayeredImage::requestImage(const math::Recti& rect, const GuiVec2& optimalSize,
                                         const SharedPtr<RequestTracker>& tracker)
{
    ORU_ASSERT(oru::gui::application()->isGuiThread());
    if (rect.empty()) {
        const math::Recti& rect_ = rect;
        ORU_ASSERT_MSG(!rect_.empty(), "requestImage() ignored for empty rectangle!");
        return;
    }
    if (!_requestsEnabled || _layers.empty())
        return;
    const ImagePtr best = bestImage(optimalSize);
    if (!best)
        return;
    if (_suspendedSources.count(best->source())) {
        _skippedWhileSuspended = true;
        return;
    }
    const Vec2i bestSize = best->size();
    math::Recti clipped = rect;
    clipped.maxs.x = std::min(clipped.maxs.x, bestSize.x);
    clipped.maxs.y = std::min(clipped.maxs.y, bestSize.y);
    clipped.mins.x = std::max(clipped.mins.x, 0);
    clipped.mins.y = std::max(clipped.mins.y, 0);
    // Nothing of the best image is asked for.
    if (clipped.empty())
        return;
    const std::uint64_t version = best->source()->version();
    // There is one entry for each pair of image and optimal size. Entries for any other pair
    // become stale, so that an outdated source does not have tiles recomputed for a zoom that is
    // no longer painted.
    AskedArea* asked = nullptr;
    for (AskedArea& a : _askedAreas) {
        if (a.optimalSize == optimalSize && a.image.lock() == best)
            asked = &a;
        else
            a.stale = true;
    }
    if (!asked) {
        _askedAreas.push_back(AskedArea{best, optimalSize, clipped, version});
    } else {
        // Several paints at one version add up: 0 to 100 followed by 80 to 200 gives 0 to 200.
        // After a new version, or after a reissue, the area starts afresh with what this paint
        // shows; otherwise scrolling would make it grow without end.
        if (asked->version != version || !asked->fromPaint)
            asked->rect = clipped;
        else
            asked->rect = math::Recti(
                Vec2i(std::min(asked->rect.xmin(), clipped.xmin()), std::min(asked->rect.ymin(), clipped.ymin())),
                Vec2i(std::max(asked->rect.xmax(), clipped.xmax()), std::max(asked->rect.ymax(), clipped.ymax())));
        asked->version = version;
        asked->fromPaint = true;
        asked->stale = false;
    }
    Request request;
    request.image = best->subImage(clipped);
    request.center = Vec2i((clipped.xmin() + clipped.xmax()) / 2, (clipped.ymin() + clipped.ymax()) / 2);
    request.optimalSize = optimalSize;
    request.tracker = tracker;
    _pendingRequests.push_back(request);
}

// Asks again for the areas of outdated sources. Returns true only if there is an asked area and
// each one is either still current or newly requested, so that arriving tiles will bring the views
// up to date. A dropped area, a suspended outdated source or disabled requests give false, and the
// outdate slot then announces the whole picture.
bool LazyMultiLayeredImage::reissueOutdatedRequests()
{
    if (_layers.empty())
        _askedAreas.clear();
    if (!_requestsEnabled)
        return false;
    bool added = false;
    bool covered = !_askedAreas.empty();
    for (auto it = _askedAreas.begin(); it != _askedAreas.end();) {
        const ImagePtr image = it->image.lock();
        if (!image || it->stale || bestImage(it->optimalSize) != image) {
            it = _askedAreas.erase(it);
            covered = false;
            continue;
        }
        const std::uint64_t version = image->source()->version();
        if (version != it->version && _suspendedSources.count(image->source()))
            covered = false;
        if (version != it->version && !_suspendedSources.count(image->source())) {
            Request request;
            request.image = image->subImage(it->rect);
            request.center = Vec2i((it->rect.xmin() + it->rect.xmax()) / 2, (it->rect.ymin() + it->rect.ymax()) / 2);
            request.optimalSize = it->optimalSize;
            _pendingRequests.push_back(request);
            // Recorded at once, so that another outdate signal for the same version does not send
            // the request twice.
            it->version = version;
            // The next paint's request replaces the rectangle: what it shows is what counts then.
            it->fromPaint = false;
            added = true;
        }
        ++it;
    }
    // Sent directly, because no repaint has to follow that would lead to it.
    if (added)
        processRequests();
    return covered && !_askedAreas.empty();
}

void LazyMultiLayeredImage::processRequests()
{
    if (_pendingRequests.empty())
        return;
    // Taken out first: slots of the signals below may draw and record new requests for next time.
    std::vector<Request> requests;
    requests.swap(_pendingRequests);
    // Largest first, by squared diagonal. The products are 64 bits wide because a side of 60000
    // already gives 3600000000, more than a 32-bit int holds.
    std::sort(requests.begin(), requests.end(), [](const Request& a, const Request& b) {
        const Vec2i sa = a.image->size(), sb = b.image->size();
        return std::int64_t(sa.x) * sa.x + std::int64_t(sa.y) * sa.y > std::int64_t(sb.x) * sb.x + std::int64_t(sb.y) * sb.y;
    });
    ORU_ASSERT(oru::gui::application()->isGuiThread());

    for (const Request& request : requests) {
        const SharedPtr<ImageSource>& source = request.image->source();
        const imaging::TileLayout layout = request.image->tileLayout();
        SharedPtr<thread::JobScoreFunction> score(new imaging::DFSCenteredScoreFunction(request.center));
        const std::uint64_t version = source->version();

        // Tile indices count from the sub-image, the source's from its own first tile: with an
        // offset of (4, 2), tile (1, 0) is (5, 2) in the source. Both sets are kept in step.
        const Vec2i offset = request.image->tileOffset();
        imaging::TileIndexSet missing, missingInSource;
        // Looks into the cache for the tiles; the ones not there at this version stay missing.
        const auto lookUp = [&](const imaging::TileIndexSet& tiles) {
            imaging::TileVersionGrid versions;
            const imaging::ImageTileGrid cached = request.image->requestTiles(tiles, true, &versions, {});
            missing.clear();
            missingInSource.clear();
            for (const Vec2i& pos : tiles) {
                const bool have = cached.contains(pos.x, pos.y) && cached(pos.x, pos.y);
                const imaging::ImageTile::Ptr tile = have ? cached(pos.x, pos.y) : imaging::ImageTile::Ptr();
                // A tile of another version can still be shown through the tracker, but it is
                // requested again.
                if (!have || versions(pos.x, pos.y) != version) {
                    missing.insert(pos);
                    missingInSource.insert(pos + offset);
                }
                if (request.tracker) {
                    // A tile already handed over stays; a place still empty takes the cached one.
                    const auto placed = request.tracker->tiles().emplace(pos, tile);
                    if (!placed.second && !placed.first->second)
                        placed.first->second = tile;
                }
            }
        };
        imaging::TileIndexSet all;
        for (int row = 0; row < layout.tileCount.y; ++row)
            for (int col = 0; col < layout.tileCount.x; ++col)
                all.insert(Vec2i(col, row));
        lookUp(all);

        bool covered = missing.empty();
        while (!covered) {
            {
                // Only a single request that brings all missing tiles at this version makes a new
                // one unnecessary. Handles of requests that have gone are removed in passing.
                sync::ScopedLock lock(_requestHandlesMutex);
                for (auto it = _requestHandles.begin(); it != _requestHandles.end() && !covered;) {
                    SharedPtr<imaging::RequestHandle> handle = it->lock();
                    if (!handle) {
                        it = _requestHandles.erase(it);
                        continue;
                    }
                    covered = handle->covers(source, missingInSource, version);
                    ++it;
                }
            }
            if (covered)
                break;
            // A request that brought these tiles may have ended since the look into the cache: its
            // tiles are cached now, and asking for them again would compute nothing and still
            // report them a second time. The set shrinks with every look, so this ends.
            const std::size_t before = missing.size();
            // A copy is needed: lookUp clears missing before it walks through the set it was
            // given, so passing missing itself would leave nothing to look up.
            const imaging::TileIndexSet stillMissing = missing;
            lookUp(stillMissing);
            if (missing.size() == before)
                break;
            covered = missing.empty();
        }
        if (covered)
            continue;

        // Counts the running requests of each source. The start is signalled with the first one
        // only, and tileArrived signals the finish when the count is back at zero, so overlapping
        // requests appear as one computation.
        auto counted = _computeTileMap.find(source);
        if (counted == _computeTileMap.end()) {
            _computeTileMap.emplace(source, 1);
            _onComputeStarted.emit(source);
        } else {
            ++counted->second;
        }
        // The callback can run on another thread and after this image is gone. It therefore holds
        // the image and the tracker weakly and shares only the list of posted calls.
        const WeakPtr<LogicalImage> weakSelf = _selfRef;
        const SharedPtr<PostedCalls> posted = _postedCalls;
        const GuiVec2 optimalSize = request.optimalSize;
        const WeakPtr<RequestTracker> weakTracker(request.tracker);
        // Tiles of the sources computed on the way are reported too: only the requested source's
        // are worth a call on the GUI thread.
        const ImageSource* requested = source.get();
        const imaging::TileCallback callback(
            [weakSelf, posted, optimalSize, weakTracker, requested](const ComputedTileInfo& info) {
                if (info.kind == ComputedTileInfo::TileComputed && info.source.get() != requested)
                    return;
                tileFinished(weakSelf, posted, optimalSize, weakTracker, info);
            });
        SharedPtr<imaging::RequestHandle> handle = source->requestTilesWithCallback(missingInSource, score, callback);
        if (!handle)
            continue;
        if (request.tracker)
            request.tracker->handles().push_back(handle);
        sync::ScopedLock lock(_requestHandlesMutex);
        _requestHandles.push_back(handle);
    }
}

void LazyMultiLayeredImage::tileFinished(const WeakPtr<LogicalImage>& weakSelf, const SharedPtr<PostedCalls>& posted,
                                         const GuiVec2& optimalSize, const WeakPtr<RequestTracker>& tracker,
                                         const ComputedTileInfo& info)
{
    // Only the shared list is touched here: promoting the image on a worker could make this thread
    // the one that destroys it.
    if (weakSelf.expired())
        return;
    // Held while the call is posted and stored, so the destructor cannot close the list in between
    // and miss a call.
    sync::ScopedLock lock(posted->mutex);
    if (posted->closed)
        return;
    SharedPtr<eos::CallHandle> call = oru::gui::application()->callOnMainThread(util::Function0<void>(
        [weakSelf, optimalSize, tracker, info] { tileArrived(weakSelf, optimalSize, tracker, info); }));
    if (call)
        posted->calls.push_back(call);
    // Finished calls are dropped only once the list is long, which saves a walk through it for
    // each tile.
    if (posted->calls.size() > 300)
        posted->calls.remove_if([](const SharedPtr<eos::CallHandle>& c) { return c->isFinished(); });
}

void LazyMultiLayeredImage::tileArrived(const WeakPtr<LogicalImage>& weakSelf, const GuiVec2& optimalSize,
                                        const WeakPtr<RequestTracker>& weakTracker, const ComputedTileInfo& info)
{
    SharedPtr<LogicalImage> self = weakSelf.lock();
    if (!self)
        return;
    auto* sref = static_cast<LazyMultiLayeredImage*>(self.get());
    if (info.kind == ComputedTileInfo::RequestFinished) {
        // What the request brought shows before its end is heard.
        sref->announceArrivedAreas();
        auto it = sref->_computeTileMap.find(info.source);
        const ComputedTileInfo& ci = info;
        // An outdated set's end may come for a source already forgotten.
        ORU_ASSERT(ci.status == ComputedTileInfo::OutOfDate || it != sref->_computeTileMap.end());
        if (it != sref->_computeTileMap.end()) {
            --it->second;
            ORU_ASSERT(it->second >= 0);
            if (it->second == 0) {
                // Copied because erasing ends the life of the map's key, and erased before the
                // signal so that slots asking isComputing get false.
                const SourcePtr source = it->first;
                sref->_computeTileMap.erase(it);
                sref->_onComputeFinished.emit(source);
            }
        }
    }
    // After clearLayers the ends of cancelled requests still arrive; they had to be counted above,
    // but there is nothing left to show.
    if (sref->_layers.empty())
        return;
    // Tiles of a resolution that is no longer the best one change nothing.
    const ImagePtr best = sref->bestImage(optimalSize);
    if (!best || best->source().get() != info.source.get())
        return;
    if (SharedPtr<RequestTracker> tracker = weakTracker.lock()) {
        if (info.kind == ComputedTileInfo::TileComputed)
            tracker->tiles()[info.pos] = info.tile;
        tracker->handles().remove_if([](const WeakPtr<imaging::RequestHandle>& h) { return h.expired(); });
    }
    if (info.kind != ComputedTileInfo::TileComputed || info.status != ComputedTileInfo::Success)
        return;
    // Overlapping requests can report the same tile more than once; a second repaint of its area
    // would show nothing new.
    if (!sref->isNewTile(info))
        return;
    if (sref->_tilePreparer && info.tile) {
        // With the parameters the paint will draw it with, so that it finds the tile ready.
        sref->applyTileParams(*info.tile, optimalSize, best->size());
        sref->_tilePreparer(info.tile);
    }
    // Views count in logical pixels. With a source 1000 wide and a logical width of 4000, a tile
    // from 256 to 512 covers 1024 to 2048; fractions are rounded outwards so that no edge stays
    // unpainted.
    const math::Recti r = info.source->tileRect(info.pos.x, info.pos.y);
    const Vec2i sourceSize = info.source->size();
    const GuiVec2 f(double(sref->size().x) / sourceSize.x, double(sref->size().y) / sourceSize.y);
    const auto now = std::chrono::steady_clock::now();
    if (sref->_arrivedAreas.empty())
        sref->_firstArrival = now;
    sref->_arrivedAreas.push_back(
        math::Recti(Vec2i(int(std::floor(r.xmin() * f.x)), int(std::floor(r.ymin() * f.y))),
                    Vec2i(int(std::ceil(r.xmax() * f.x)), int(std::ceil(r.ymax() * f.y)))));
    // The time runs from the first area of the batch, and no timer is involved: areas that arrive
    // before it is over wait for a later tile or for the end of a request.
    if (std::chrono::duration<double>(now - sref->_firstArrival).count() >= sref->_arrivalBatchSeconds)
        sref->announceArrivedAreas();
}

// Tells whether this very tile has not been announced yet for its place in the source, and
// remembers it. A recomputed tile is another object and counts as new. Without a tile there is
// nothing to compare, so the answer is true.
bool LazyMultiLayeredImage::isNewTile(const ComputedTileInfo& info)
{
    if (!info.tile)
        return true;
    AnnouncedTile& known = _announcedTiles[AnnouncedPlace{info.source.get(), info.pos}];
    // Both promoted: an address of a dead tile or source may belong to a new one.
    if (known.tile.lock() == info.tile && known.source.lock() == info.source)
        return false;
    // Filled in before pruning: a new entry is still empty, counts as expired and would be erased
    // again.
    known = AnnouncedTile{info.source, info.tile};
    if (_announcedTiles.size() >= _announcedPruneSize) {
        for (auto it = _announcedTiles.begin(); it != _announcedTiles.end();)
            it = it->second.tile.expired() || it->second.source.expired() ? _announcedTiles.erase(it) : std::next(it);
        // The limit follows what survives: with 3000 live entries the next pruning comes at 6000,
        // with 100 at 1024. The cost of a walk is thus spread over many insertions.
        _announcedPruneSize = std::max<std::size_t>(1024, 2 * _announcedTiles.size());
    }
    return true;
}

void LazyMultiLayeredImage::announceArrivedAreas()
{
    std::vector<math::Recti> areas;
    // Taken out first, so that areas added while the slots run form a new batch and the loop's
    // list does not change under it.
    areas.swap(_arrivedAreas);
    for (const math::Recti& area : areas) {
        {
            // The flag is on only while the plain signal runs, which lets a slot tell a single
            // tile from a whole change. The destructor resets it even if a slot throws.
            struct Flag
            {
                bool& on;
                ~Flag() { on = false; }
            } reporting{_reportingTile};
            _reportingTile = true;
            _onChanged.emit();
        }
        // The area follows with the flag already off, since this signal says by itself what has
        // changed.
        _onAreaChanged.emit(area);
    }
}

void LazyMultiLayeredImage::cancelRequests()
{
    std::list<WeakPtr<imaging::RequestHandle>> handles;
    {
        sync::ScopedLock lock(_requestHandlesMutex);
        handles.swap(_requestHandles);
    }
    // Cancelling reports the end at once through the callback: no lock may be held then.
    for (const WeakPtr<imaging::RequestHandle>& weak : handles)
        if (SharedPtr<imaging::RequestHandle> handle = weak.lock())
            handle->cancel();
}

void LazyMultiLayeredImage::cancelRequestsFor(const SourcePtr& source)
{
    // The handles are collected under the lock and cancelled after it is released, for the same
    // reason as in cancelRequests. Requests to other sources stay in the list.
    std::vector<SharedPtr<imaging::RequestHandle>> cancel;
    {
        sync::ScopedLock lock(_requestHandlesMutex);
        for (auto it = _requestHandles.begin(); it != _requestHandles.end();) {
            SharedPtr<imaging::RequestHandle> handle = it->lock();
            if (!handle) {
                it = _requestHandles.erase(it);
            } else if (handle->source().get() == source.get()) {
                cancel.push_back(handle);
                it = _requestHandles.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const SharedPtr<imaging::RequestHandle>& handle : cancel)
        handle->cancel();
}

bool LazyMultiLayeredImage::isComputing(const SourcePtr& source) const
{
    // True from just before the start signal until just before the finish signal, so slots of
    // either already see the new state.
    return _computeTileMap.count(source) != 0;
}

} // namespace oru::gui
