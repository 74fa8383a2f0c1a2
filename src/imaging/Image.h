#pragma once
// What the system hands around when it means a picture: a rectangle of an image source. An image
// owns no pixels; it translates its tile indices and coordinates into its source's and forwards.

#include <cstdint>

#include "imaging/ImageSource.h"
#include "imaging/TileGrid.h"
#include "imaging/TileLayout.h"
#include "math/Rect.h"
#include "util/Function.h"
#include "util/SharedPtr.h"

namespace oru::imaging {

template <class T, int C> class ImageData;

class Image {
public:
    using Ptr = util::SharedPtr<Image>;

    Image(const ImageSource::Ptr& source, const math::Recti& subrect) : _source(source), _subrect(subrect) {}

    // The whole source.
    static Ptr create(const ImageSource::Ptr& source);
    static Ptr fromTile(const ImageTile::Ptr& tile);
    static Ptr fromImageData(const util::SharedPtr<ImageData<std::uint8_t, 4>>& data);  // PfRGBA8
    static Ptr fromImageData(const util::SharedPtr<ImageData<std::uint16_t, 4>>& data); // PfRGBA16
    static Ptr fromImageData(const util::SharedPtr<ImageData<std::uint8_t, 3>>& data);  // PfRGB8
    static Ptr fromImageData(const util::SharedPtr<ImageData<std::uint16_t, 3>>& data); // PfRGB16

    const ImageSource::Ptr& source() const { return _source; }
    const math::Recti& subrect() const { return _subrect; }
    math::Vec2i size() const { return math::Vec2i(_subrect.width(), _subrect.height()); }

    // rect in this image's coordinates; the release function runs once, when the last pointer goes.
    Ptr subImage(const math::Recti& rect) const;
    Ptr subImage(const math::Recti& rect, const util::Function0<void>& release) const;

    // Source tile (col, row) + offset is this image's tile (col, row); computed on every call.
    math::Vec2i tileOffset() const;
    // The source's layout cut to this image, origin normalised.
    TileLayout tileLayout() const;

    ImageTile::Ptr getTile(std::int32_t col, std::int32_t row, bool fastFallback, std::uint64_t* version,
                           const RequestHandleCallback& onHandle) const;
    void requestTiles(ImageTileGrid& grid, const TileIndexSet& tiles, bool fastFallback, TileVersionGrid* versions,
                      const RequestHandleCallback& onHandle) const;
    // The same request into a fresh grid; an exception of the request propagates and the grid is dropped.
    ImageTileGrid requestTiles(const TileIndexSet& tiles, bool fastFallback, TileVersionGrid* versions,
                               const RequestHandleCallback& onHandle) const;
    // The jobs of this image's tile (col, row), which is the source's tile (col, row) + tileOffset.
    // The caller holds the version mutexes of the source and its inputs.
    TileSupplier createTileJobs(std::int32_t col, std::int32_t row, thread::JobSet& requestJobs,
                                thread::JobQueue::Set& existingJobs) const;
    // The same for a consumer that takes the tile from the supplier itself (ImageSource::createInputTileJobs).
    TileSupplier createInputTileJobs(std::int32_t col, std::int32_t row, thread::JobSet& requestJobs,
                                     thread::JobQueue::Set& existingJobs) const;
    // In image coordinates; not clipped to the image.
    math::Recti tileRect(std::int32_t col, std::int32_t row) const;
    ImageTile::Ptr createTileFromRegion(const math::Recti& rect, bool fastFallback, const RequestHandleCallback& onHandle) const;

private:
    ImageSource::Ptr _source;
    math::Recti _subrect;
};

// A simple source over the data, owned through its self pointer. The moving forms take the
// caller's pointer over.
ImageSource::Ptr makeSimpleImageSource(const util::SharedPtr<ImageData<std::uint8_t, 4>>& data);
ImageSource::Ptr makeSimpleImageSource(const util::SharedPtr<ImageData<std::uint16_t, 4>>& data);
ImageSource::Ptr makeSimpleImageSource(const util::SharedPtr<ImageData<std::uint8_t, 3>>& data);
ImageSource::Ptr makeSimpleImageSource(const util::SharedPtr<ImageData<std::uint16_t, 3>>& data);
ImageSource::Ptr makeSimpleImageSource(util::SharedPtr<ImageData<std::uint8_t, 4>>&& data);
ImageSource::Ptr makeSimpleImageSource(util::SharedPtr<ImageData<std::uint16_t, 4>>&& data);
ImageSource::Ptr makeSimpleImageSource(util::SharedPtr<ImageData<std::uint8_t, 3>>&& data);
ImageSource::Ptr makeSimpleImageSource(util::SharedPtr<ImageData<std::uint16_t, 3>>&& data);

} // namespace oru::imaging
