#pragma once
// The result image of a combined filter: stands for one level of the inner graph's result and is
// re-pointed at a new result when the graph changes, so holders keep their source and only see its
// version rise. Tiles come straight from the embedded image.

#include "imaging/Image.h"
#include "imaging/ImagePyramid.h"
#include "imaging/ImageSource.h"
#include "thread/sync/Mutex.h"
#include "util/Signal.h"

#include <cstdint>
#include <vector>

namespace oru::filtering {

class CombinedFilter;

class CombinedFilterProxy : public imaging::ImageSource
{
public:
    using PyramidList = std::vector<imaging::ImagePyramid::Ptr>;

    CombinedFilterProxy(const imaging::Image::Ptr& image, bool cacheTiles, const PyramidList& inputs,
                        const imaging::Image::Ptr& result);
    ~CombinedFilterProxy() override;

    imaging::TileLayout tileLayout() const override;
    void requestTiles(imaging::ImageTileGrid& grid, const imaging::TileIndexSet& tiles, bool fastFallback,
                      imaging::TileVersionGrid* versions, const imaging::RequestHandleCallback& onHandle) override;
    // Not clipped to the proxy: a tile reaches as far as the embedded source's tile does.
    math::Recti tileRect(std::int32_t column, std::int32_t row) const override;
    imaging::ImageTile::Ptr createTileFromRegion(const math::Recti& rect, bool fastFallback,
                                                 const imaging::RequestHandleCallback& onHandle) override;
    void collectInputSources(imaging::ImageSourceList& sources) override;
    bool cachesTiles() const override { return _cacheTiles; }

    // Exchanges the embedded image for one of the same size; the version rises.
    void setImage(const imaging::Image::Ptr& image);
    // Raises the version and keeps it ahead of the embedded image's by the stored offset.
    void outdateKeepingOffset();

    imaging::Image::Ptr embeddedImage() const;
    imaging::Image::Ptr result() const;
    int32_t deltaVersion() const;

private:
    friend class CombinedFilter;
    void setResult(const imaging::Image::Ptr& result);
    void connectEmbedded();
    static imaging::TileLayout layoutOf(const imaging::Image& image);

    mutable thread::Mutex _mutex; // guards _embedded, _deltaVersion, _layout, _result
    imaging::Image::Ptr _embedded;
    util::Connection _connection;
    int32_t _deltaVersion = 0;
    imaging::TileLayout _layout;
    bool _cacheTiles;
    imaging::Image::Ptr _result;
    PyramidList _inputs;
};

} // namespace oru::filtering
