#include "filtering/CombinedFilterProxy.h"

#include "assert/Assert.h"

namespace oru::filtering {

using imaging::Image;
using imaging::ImageSourceList;

CombinedFilterProxy::CombinedFilterProxy(const Image::Ptr& image, bool cacheTiles, const PyramidList& inputs,
                                         const Image::Ptr& result)
    : imaging::ImageSource(image->size(), image->source()->pixelFormat()), _embedded(image),
      _layout(layoutOf(*image)), _cacheTiles(cacheTiles), _result(result), _inputs(inputs)
{
    _useTileCache = cacheTiles;
    _deltaVersion = static_cast<int32_t>(version() - image->source()->version());
    connectEmbedded();
}

CombinedFilterProxy::~CombinedFilterProxy()
{
    _connection.disconnect();
    _inputs.clear();
    _result.reset();
}

imaging::TileLayout CombinedFilterProxy::layoutOf(const Image& image)
{
    return image.tileLayout();
}

void CombinedFilterProxy::connectEmbedded()
{
    // Outdating the embedded source outdates the proxy with it.
    _connection = _embedded->source()->dependentsQuery().connect(
        util::Function1<void, ImageSourceList* const&>([this](ImageSourceList* const& list) { appendToDependents(list); }));
}

imaging::TileLayout CombinedFilterProxy::tileLayout() const
{
    thread::ScopedLock lock(_mutex);
    return _layout;
}

math::Recti CombinedFilterProxy::tileRect(std::int32_t column, std::int32_t row) const
{
    thread::ScopedLock lock(_mutex);
    return _layout.tileRect(column, row);
}

void CombinedFilterProxy::requestTiles(imaging::ImageTileGrid& grid, const imaging::TileIndexSet& tiles,
                                       bool fastFallback, imaging::TileVersionGrid* versions,
                                       const imaging::RequestHandleCallback& onHandle)
{
    Image::Ptr embedded;
    int32_t delta = 0;
    {
        thread::ScopedLock lock(_mutex);
        embedded = _embedded;
        delta = _deltaVersion;
    }
    imaging::TileVersionGrid own;
    embedded->requestTiles(grid, tiles, fastFallback, versions ? versions : &own, onHandle);
    if (!versions)
        return;
    // Versions of the proxy, not of the embedded source.
    for (const math::Vec2i& t : tiles) {
        if (grid.contains(t.x, t.y) && grid(t.x, t.y) && versions->contains(t.x, t.y))
            (*versions)(t.x, t.y) += static_cast<std::uint64_t>(static_cast<int64_t>(delta));
    }
}

imaging::ImageTile::Ptr CombinedFilterProxy::createTileFromRegion(const math::Recti& rect, bool fastFallback,
                                                                  const imaging::RequestHandleCallback& onHandle)
{
    Image::Ptr embedded;
    {
        thread::ScopedLock lock(_mutex);
        embedded = _embedded;
    }
    return embedded->createTileFromRegion(rect, fastFallback, onHandle);
}

void CombinedFilterProxy::collectInputSources(ImageSourceList& sources)
{
    thread::ScopedLock lock(_mutex);
    sources.push_back(_embedded->source());
}

void CombinedFilterProxy::setImage(const Image::Ptr& image)
{
    if (!ORU_VERIFY(image))
        return;
    {
        thread::ScopedLock lock(_mutex);
        if (image == _embedded)
            return;
    }
    // The version rises while the old image is still embedded.
    outdateKeepingOffset();
    thread::ScopedLock lock(_mutex);
    _connection.disconnect();
    ORU_ASSERT(size() == image->size());
    _embedded = image;
    _layout = layoutOf(*image);
    _deltaVersion = static_cast<int32_t>(version() - image->source()->version());
    connectEmbedded();
}

void CombinedFilterProxy::outdateKeepingOffset()
{
    outdate();
    thread::ScopedLock lock(_mutex);
    ++_deltaVersion;
    ORU_ASSERT(this->version() == _embedded->source()->version() + static_cast<uint64_t>(int64_t(_deltaVersion)));
}

void CombinedFilterProxy::setResult(const Image::Ptr& result)
{
    thread::ScopedLock lock(_mutex);
    _result = result;
}

Image::Ptr CombinedFilterProxy::embeddedImage() const
{
    thread::ScopedLock lock(_mutex);
    return _embedded;
}

Image::Ptr CombinedFilterProxy::result() const
{
    thread::ScopedLock lock(_mutex);
    return _result;
}

int32_t CombinedFilterProxy::deltaVersion() const
{
    thread::ScopedLock lock(_mutex);
    return _deltaVersion;
}

} // namespace oru::filtering
