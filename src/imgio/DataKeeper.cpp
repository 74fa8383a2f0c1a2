/*
 * Gives byte access to pixels held in typed tile views, so that callers need not know the channel
 * type. createDataKeeper turns the runtime format into a template argument, make asks each tile's
 * storage for its view in that format, and the DataKeeper it builds answers by tile index. One
 * macro list feeds both switches, so hasDataKeeper is true for exactly the formats
 * createDataKeeper can build.
 */
#include "imgio/DataKeeper.h"

#include <stdexcept>

#include "assert/Assert.h"
#include "imaging/ImageData.h"
#include "imaging/ImageTile.h"
#include "imaging/RawImageStorage.h"

namespace oru::imgio {

using imaging::ImageTile;
using imaging::RawImageStorage;

namespace {

template <class T, int C> class DataKeeper final : public DataKeeperInterface
{
public:
    using View = util::SharedPtr<imaging::ImageData<T, C>>;
    explicit DataKeeper(std::vector<View> views) : _views(std::move(views)) {}

    std::uint8_t* linePointer(std::uint64_t tile, int line) override
    {
        // line() checks the range itself
        return reinterpret_cast<std::uint8_t*>(_views[tile]->line(line));
    }
    // stride() counts elements of T, hence the factor: 300 elements of a 16-bit channel are 600
    // bytes.
    std::uint64_t lineStride(std::uint64_t tile) override { return _views[tile]->stride() * sizeof(T); }
    math::Vec2i tileSize(std::uint64_t tile) override { return math::Vec2i(_views[tile]->width(), _views[tile]->height()); }
    std::uint64_t tileCount() const override { return _views.size(); }

private:
    // In the order of the tiles given to make; a tile index must be below tileCount().
    std::vector<View> _views;
};

template <std::uint32_t PF>
util::SharedPtr<DataKeeperInterface> make(const std::vector<util::SharedPtr<ImageTile>>& tiles)
{
    using Traits = imaging::PixelFormatTraits<PF>;
    using Keeper = DataKeeper<typename Traits::DataType, Traits::NumChannels>;
    std::vector<typename Keeper::View> views;
    views.reserve(tiles.size());
    for (const auto& tile : tiles) {
        util::SharedPtr<RawImageStorage> storage = tile->getOrCreateRawImageStorage();
        views.push_back(storage->template getDataTarget<PF>());
    }
    return util::SharedPtr<DataKeeperInterface>(new Keeper(std::move(views)));
}

} // namespace

// A format added here gets a case in both switches and its own instantiation of make, so
// PixelFormatTraits must give it a DataType and a NumChannels.
#define ORU_DATA_KEEPER_FORMATS(X)                                                                 \
    X(Red8) X(Lum8) X(Red16) X(Red32F) X(RGB8) X(RGB16) X(RGB16F) X(RGB32) X(RGB32F) X(RGBA8) X(BGRA8) \
        X(RGBA16) X(RGBA16F) X(RGBA32) X(RGBA32F)

bool hasDataKeeper(std::uint32_t pixelFormat)
{
    switch (pixelFormat) {
#define ORU_CASE(name) case imaging::Pf##name:
        ORU_DATA_KEEPER_FORMATS(ORU_CASE)
#undef ORU_CASE
        return true;
    default:
        return false;
    }
}

util::SharedPtr<DataKeeperInterface> createDataKeeper(const std::vector<util::SharedPtr<ImageTile>>& tiles,
                                                      std::uint32_t pixelFormat)
{
    switch (pixelFormat) {
#define ORU_CASE(name)                                                                             \
    case imaging::Pf##name:                                                                        \
        return make<imaging::Pf##name>(tiles);
        ORU_DATA_KEEPER_FORMATS(ORU_CASE)
#undef ORU_CASE
    default:
        ORU_ASSERT(false);
        throw std::runtime_error("Invalid format requested");
    }
}

} // namespace oru::imgio
