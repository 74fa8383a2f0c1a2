#pragma once
// Writable pixel views of the tiles of one strip, in the strip's pixel format: where a line of a
// tile begins, how far apart lines are, and how large the tile is.

#include <cstdint>
#include <vector>

#include "math/Vec.h"
#include "util/SharedPtr.h"

namespace oru::imaging {
class ImageTile;
}

namespace oru::imgio {

class DataKeeperInterface
{
public:
    virtual ~DataKeeperInterface() = default;
    virtual std::uint8_t* linePointer(std::uint64_t tile, int line) = 0;
    virtual std::uint64_t lineStride(std::uint64_t tile) = 0;
    virtual math::Vec2i tileSize(std::uint64_t tile) = 0;
    virtual std::uint64_t tileCount() const = 0;
};

// Throws std::runtime_error "Invalid format requested" for a format without line writer, before
// any tile is touched.
util::SharedPtr<DataKeeperInterface> createDataKeeper(const std::vector<util::SharedPtr<imaging::ImageTile>>& tiles,
                                                      std::uint32_t pixelFormat);

// True for the 15 formats that have a line writer.
bool hasDataKeeper(std::uint32_t pixelFormat);

} // namespace oru::imgio
