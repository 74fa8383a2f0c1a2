#pragma once
// The logical image behind every preview: one picture held as several images of different
// resolutions, each computed lazily tile by tile. Drawing never waits: it covers the target with
// the best tiles already cached (any resolution, possibly an older version), fills the rest with
// the background colour and records a request for the visible part of the best image. The owner
// emits _requestTrigger after the paint to issue the recorded requests; arriving tiles announce the
// area they changed, the widget repaints and finds them.
//
// Images are grouped in layers, each with a tile matching strategy; the first layer that offers a
// tile for an area wins, and the first layer's best image is the one requested.

#include "gui/AutoSignal.h"
#include "gui/LogicalImage.h"
#include "gui/TileMatching.h"
#include "imaging/ImageTileParams.h"
#include "math/Color.h"
#include "sync/Mutex.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <vector>

namespace oru::eos {
class CallHandle;
}

namespace oru::imaging {
class Image;
class ImageSource;
class ImageTile;
class RequestHandle;
struct ComputedTileInfo;
} // namespace oru::imaging

namespace oru::math {
template <class S>
class ConvexPolygon;
}

namespace oru::gui {

class LazyMultiLayeredImage : public LogicalImage
{
public:
    using TileMatchingStrategy = gui::TileMatchingStrategy;
    using DefaultMatchingStrategy = gui::DefaultMatchingStrategy;
    using VersionMatchingStrategy = gui::VersionMatchingStrategy;
    using ClosestVersionMatchingStrategy = gui::ClosestVersionMatchingStrategy;
    using TileData = gui::TileData;
    using ImagePtr = util::SharedPtr<imaging::Image>;
    using SourcePtr = util::SharedPtr<imaging::ImageSource>;
    // (optimalSize, logicalSize, imageSize, currentParams) -> the parameters to draw a tile with.
    using TileParamsFunction = std::function<imaging::ImageTileParams(
        const GuiVec2&, const GuiVec2&, const GuiVec2&, const imaging::ImageTileParams&)>;

    struct Layer
    {
        util::SharedPtr<TileMatchingStrategy> strategy;
        std::vector<util::WeakPtr<imaging::Image>> images;
        std::vector<util::ScopedConnection> connections;
    };

    // One recorded request: the visible part of the best image.
    struct Request
    {
        ImagePtr image;
        math::Vec2i center;
        GuiVec2 optimalSize;
        util::SharedPtr<RequestTracker> tracker;
    };

    LazyMultiLayeredImage(const math::Vec2i& size, bool requestFullImage);
    // Cancels every request and waits for the calls already posted to the GUI thread.
    ~LazyMultiLayeredImage() override;

    // The image must be shared this way: queued notifications carry its self pointer.
    static util::SharedPtr<LazyMultiLayeredImage> create(const math::Vec2i& size, bool requestFullImage = false);

    math::Vec2i size() const override { return _size; }
    void draw(Canvas* canvas, const GuiRect& rect, const CornerColors* colors, unsigned edgeFlags,
              const util::SharedPtr<RequestTracker>& tracker) override;
    void drawPolygon(Canvas* canvas, const std::vector<GuiVec2>& points, const GuiTransform& imageTransform,
                     bool antialiased, const util::SharedPtr<RequestTracker>& tracker) override;
    void cancelRequests() override;
    using LogicalImage::image;

    virtual void clearLayers(bool notify);
    // Drops the layer's strategy and images; drawing skips the layer until it is refilled.
    virtual void clearLayer(std::size_t layer, bool notify);
    // A null strategy becomes a default strategy without thumbnail rule.
    virtual void addLayer(const std::vector<ImagePtr>& images, const util::SharedPtr<TileMatchingStrategy>& strategy,
                          bool notify);
    virtual void addLayer(const util::SharedPtr<TileMatchingStrategy>& strategy, bool notify);
    virtual void addImage(std::size_t layer, const ImagePtr& img, bool notify);
    // Null when the image has died.
    virtual ImagePtr image(std::size_t layer, std::size_t index);
    // Of the first layer: the smallest image at least as large as optimalSize and at most twice as
    // large, else the closest one. Callers make sure there is a layer.
    virtual ImagePtr bestImage(const GuiVec2& optimalSize);

    std::size_t layerCount() const { return _layers.size(); }
    std::size_t layerImageCount(std::size_t layer) const;
    void setBackgroundColor(const math::GenColorRGBA<float>& color, bool notify);
    const math::GenColorRGBA<float>& backgroundColor() const { return _backgroundColor; }
    void setTileParamsFunction(const TileParamsFunction& function) { _tileParamsFunction = function; }
    void setSize(const math::Vec2i& size) { _size = size; }
    void setRequestsEnabled(bool flag) { _requestsEnabled = flag; }
    // While a request runs, its arrived tiles are announced at most this often.
    void setArrivalBatchSeconds(double seconds) { _arrivalBatchSeconds = seconds; }
    void suspendRequests(const SourcePtr& source);
    void resumeRequests(const SourcePtr& source);

    // rect in pixels of the best image for optimalSize; recorded, issued by processRequests.
    void requestImage(const Recti& rect, const GuiVec2& optimalSize, const util::SharedPtr<RequestTracker>& tracker);
    // toImage maps the polygon's coordinates to pixels of the best image.
    void requestVisibleArea(const math::ConvexPolygon<double>& polygon, const GuiTransform& toImage,
                            const GuiVec2& optimalSize, const util::SharedPtr<RequestTracker>& tracker);
    // Issues the recorded requests, largest first, each centre-first; the slot of _requestTrigger.
    void processRequests();
    // Asks again, for a source's new version, for what was asked of its previous one: run on every
    // change notification, so that a changed filter's tiles are computed while the GUI paints the
    // change instead of after it. True when every area the paints asked for is asked for at the
    // current versions, so that the tiles' arrivals alone bring the views up to date.
    bool reissueOutdatedRequests();
    void cancelRequestsFor(const SourcePtr& source);
    bool isComputing(const SourcePtr& source) const;
    std::size_t pendingRequestCount() const { return _pendingRequests.size(); }
    // Whether a request was dropped for a suspended source since the last call; clears the mark.
    bool takeRequestsSkippedWhileSuspended()
    {
        const bool skipped = _skippedWhileSuspended;
        _skippedWhileSuspended = false;
        return skipped;
    }
    // True while _onChanged reports one arrived tile, whose area _onAreaChanged names right after.
    bool isReportingTile() const { return _reportingTile; }
    const std::vector<Request>& pendingRequests() const { return _pendingRequests; }

    static imaging::ImageTileParams defaultTileParams(const GuiVec2& optimalSize, const GuiVec2& logicalSize,
                                                      const GuiVec2& imageSize, const imaging::ImageTileParams& current);

    AutoSignal<SourcePtr> _onComputeStarted{AutoSignal<SourcePtr>::DirectOrQueued};
    AutoSignal<SourcePtr> _onComputeFinished{AutoSignal<SourcePtr>::DirectOrQueued};
    AutoSignal<> _requestTrigger{AutoSignal<>::DirectOrQueued};

protected:
    // Runs the coalesced change notification: one _onChanged and one whole-image _onAreaChanged.
    void notifyChange();
    // Cancels the issued requests and the first layer's sources' pending requests, and drops every
    // image connection.
    void cancelAll();

    // Always queued; its flag keeps at most one change notification on its way.
    CoalescingAutoSignal<util::WeakPtr<LogicalImage>> _onQueuedChange{AutoSignal<>::Queued};
    // A new version of a first-layer source. The views keep showing the previous version's tiles
    // until the new ones arrive, so a whole repaint is due only when the changed source cannot be
    // asked again without one: it would draw the same picture once more, on the GUI thread and on
    // the processors the tiles need.
    CoalescingAutoSignal<util::WeakPtr<LogicalImage>> _onQueuedOutdate{AutoSignal<>::Queued};
    math::Vec2i _size;
    std::vector<Layer> _layers;
    math::GenColorRGBA<float> _backgroundColor{0.0f, 0.0f, 0.0f, 0.0f};
    std::list<util::WeakPtr<imaging::RequestHandle>> _requestHandles;
    bool _requestFullImage;
    TileParamsFunction _tileParamsFunction;
    // What the last canvas to draw this image does to a tile ahead of drawing it: arriving tiles are
    // readied at once, while the rest of the change is still being computed, not in the paint.
    void (*_tilePreparer)(const util::SharedPtr<imaging::ImageTile>&) = nullptr;
    bool _requestsEnabled = true;
    mutable sync::Mutex _requestHandlesMutex;
    // Shared with the completion callbacks, which thus never need the image itself on a worker.
    struct PostedCalls
    {
        sync::Mutex mutex;
        std::list<util::SharedPtr<eos::CallHandle>> calls;
        // Set by the destructor: nothing is posted any more.
        bool closed = false;
    };
    util::SharedPtr<PostedCalls> _postedCalls;
    std::vector<Request> _pendingRequests;
    std::map<SourcePtr, std::int32_t> _computeTileMap;
    std::set<SourcePtr> _suspendedSources;
    // What the paints asked of one image for one optimal size: the union of the rectangles they
    // requested since the source's last change. A paint that asks another image or size makes it
    // stale (a zoom): it is then never asked again.
    struct AskedArea
    {
        util::WeakPtr<imaging::Image> image;
        GuiVec2 optimalSize;
        math::Recti rect;
        std::uint64_t version = 0;
        // The rectangle comes from paints of `version`, not from asking again after a change.
        bool fromPaint = true;
        bool stale = false;
    };
    std::vector<AskedArea> _askedAreas;
    bool _reportingTile = false;
    bool _skippedWhileSuspended = false;
    // Areas of arrived tiles not yet announced. Every announcement makes the views paint, on the
    // GUI thread and on the processors the remaining tiles need: a request's tiles are announced
    // together when it ends, and while it runs at most about every _arrivalBatchSeconds.
    std::vector<math::Recti> _arrivedAreas;
    std::chrono::steady_clock::time_point _firstArrival;
    double _arrivalBatchSeconds = 0.1;
    // The last tile announced at each place of a source. Requests that overlap report the tiles
    // one of them brought again, as cached when the other began: the same tile once more changes
    // nothing the views show, and announcing it would paint it again.
    struct AnnouncedPlace
    {
        const imaging::ImageSource* source;
        math::Vec2i pos;
        bool operator<(const AnnouncedPlace& o) const
        {
            return source != o.source ? source < o.source : pos.x != o.pos.x ? pos.x < o.pos.x : pos.y < o.pos.y;
        }
    };
    struct AnnouncedTile
    {
        util::WeakPtr<imaging::ImageSource> source;
        util::WeakPtr<imaging::ImageTile> tile;
    };
    std::map<AnnouncedPlace, AnnouncedTile> _announcedTiles;
    // Places whose tile or source has died are dropped when the map reaches this size.
    std::size_t _announcedPruneSize = 1024;

private:
    // Whether a draw at `optimalSize` goes on to paint; a zero size is refused and a draw without a
    // canvas only prefetches.
    bool beginDraw(Canvas* canvas, const GuiVec2& optimalSize, const util::SharedPtr<RequestTracker>& tracker);
    void requestStep(Canvas* canvas, const math::ConvexPolygon<double>& drawnArea, const GuiTransform& toImage,
                     const GuiVec2& optimalSize, const util::SharedPtr<RequestTracker>& tracker);
    void connectImage(Layer& layer, const ImagePtr& img, bool firstLayer);
    void announceArrivedAreas();
    // False when this very tile was announced at its place already; else records it.
    bool isNewTile(const imaging::ComputedTileInfo& info);
    // Gives the tile the parameters to draw it with at this optimal size (mip levels, filtering).
    void applyTileParams(imaging::ImageTile& tile, const GuiVec2& optimalSize, const math::Vec2i& imageSize) const;
    static void emitWholeChange(LogicalImage& image);
    // The first layer's match for the rectangle; layers emptied by clearLayer are skipped.
    TileData findTile(const GuiRect& rect, const GuiVec2& optimalSize) const;
    static void tileFinished(const util::WeakPtr<LogicalImage>& weakSelf, const util::SharedPtr<PostedCalls>& posted,
                             const GuiVec2& optimalSize,
                             const util::WeakPtr<RequestTracker>& tracker, const imaging::ComputedTileInfo& info);
    static void tileArrived(const util::WeakPtr<LogicalImage>& weakSelf, const GuiVec2& optimalSize,
                            const util::WeakPtr<RequestTracker>& tracker, const imaging::ComputedTileInfo& info);
};

} // namespace oru::gui
