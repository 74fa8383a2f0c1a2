#pragma once
// An image source standing in for another image: its own identity, version and tile layout, while
// every tile is the very tile object of the embedded image. The embedded image can be exchanged
// for another of the same size; holders of the proxy only see its version rise.

#include <cstdint>

#include "imaging/Image.h"
#include "imaging/ImageSource.h"
#include "sync/Mutex.h"
#include "util/Signal.h"

namespace oru::imaging {

class ImageProxy : public ImageSource {
public:
    // Created with new; the first owner comes from selfPointer, as for every source.
    ImageProxy(const util::SharedPtr<Image>& image, bool cacheTiles);
    ~ImageProxy() override;

    // Outdates the proxy while the old image is still embedded, then embeds the new one.
    void setImage(const util::SharedPtr<Image>& image);
    // Use this, not the base's walk: it keeps the version offset to the embedded source.
    void outdate();
    // Follows a changed layout of the embedded source; runs after every outdate of the proxy.
    void refreshLayout();

    util::SharedPtr<Image> image() const;
    std::int32_t deltaVersion() const;

    TileLayout tileLayout() const override;
    // Own cached tiles first, then the embedded image's at hand, then jobs for the rest.
    void requestTiles(ImageTileGrid& grid, const TileIndexSet& tiles, bool fastFallback, TileVersionGrid* versions,
                      const RequestHandleCallback& onHandle) override;
    // Not clipped to the proxy's area: the shared tile of the embedded source may reach beyond it.
    math::Recti tileRect(std::int32_t column, std::int32_t row) const override;
    ImageTile::Ptr createTileFromRegion(const math::Recti& rect, bool fastFallback,
                                        const RequestHandleCallback& onHandle) override;
    TileSupplier createTileJobs(std::int32_t column, std::int32_t row, thread::JobSet& requestJobs,
                                thread::JobQueue::Set& existingJobs) override;
    void collectInputSources(ImageSourceList& sources) override;
    bool cachesTiles() const override { return _cacheTiles; }
    // A proxy that caches nothing only hands the embedded tile on: no finish job of its own.
    TileSupplier createInputTileJobs(std::int32_t column, std::int32_t row, thread::JobSet& requestJobs,
                                     thread::JobQueue::Set& existingJobs) override;

private:
    static TileLayout layoutFor(const Image& image);
    TileSupplier createHandedOnTileJobs(std::int32_t column, std::int32_t row, thread::JobSet& requestJobs,
                                        thread::JobQueue::Set& existingJobs);
    void connectTo(const util::SharedPtr<Image>& image);

    util::SharedPtr<Image> _embedded;
    util::Connection _connection;
    util::Connection _refreshConnection;
    std::int32_t _deltaVersion = 0;
    bool _cacheTiles;
    mutable sync::Mutex _mutex;
    TileLayout _layout;
};

} // namespace oru::imaging
