#pragma once
// The whole load as the product does it: open, read every metadata property and the colour
// profile, decode, request every tile and read every pixel of it. The whole-load fuzzer runs it on
// every input, and the replay test on every kept finding, so a finding replays the path it broke.

#include <cstddef>
#include <cstdint>

#include "MemoryFile.h"
#include "icc/ColorProfile.h"
#include "imaging/ImageData.h"
#include "imaging/ImageSource.h"
#include "imaging/ImageTile.h"
#include "imaging/RawImageStorage.h"
#include "imaging/TileLayout.h"
#include "imgio/ImageIOException.h"
#include "imgio/ImageLoaderFactory.h"
#include "imgio/ImageLoaderInterface.h"
#include "imgio/Metadata.h"

namespace oru::imgio::test {

namespace detail {

template <class T, int C> std::uint64_t sumPixels(const util::SharedPtr<imaging::ImageData<T, C>>& data)
{
    if (!data)
        return 0;
    std::uint64_t sum = 0;
    for (std::int32_t y = 0; y < data->height(); ++y) {
        const unsigned char* row = reinterpret_cast<const unsigned char*>(data->line(y));
        for (std::size_t i = 0; i < std::size_t(data->width()) * C * sizeof(T); ++i)
            sum += row[i];
    }
    return sum;
}

inline std::uint64_t sumTile(const imaging::ImageTile::Ptr& tile)
{
    if (!tile)
        return 0;
    auto storage = tile->getRawImageStorage();
    if (!storage)
        return 0;
    using imaging::Half;
    switch (static_cast<std::uint32_t>(storage->getCurrentPixelFormat())) {
#define ORU_SUM(name, T, C)                                                                        \
    case imaging::Pf##name: return sumPixels<T, C>(storage->getData##name());
        ORU_RAW_IMAGE_FORMATS(ORU_SUM)
#undef ORU_SUM
    default: return 0;
    }
}

} // namespace detail

// Returns a sum over everything read (every byte of every pixel), so that no read can be left out;
// a file the loaders refuse ends in the exception they throw.
inline std::uint64_t loadWhole(const std::uint8_t* data, std::size_t size)
{
    MemoryFile file(data, size);
    std::uint64_t sum = 0;
    auto loader = createImageLoader(file);
    if (!loader)
        return sum;
    if (MetadataPtr metadata = loader->metadata())
        for (const auto& [key, value] : metadata->properties())
            sum += key.size() + value.size();
    if (ColorProfilePtr profile = loader->colorProfile())
        sum += profile->data().size();
    auto source = loader->load();
    if (!source)
        return sum;
    const imaging::TileLayout layout = source->tileLayout();
    for (int r = 0; r < layout.tileCount.y; ++r)
        for (int c = 0; c < layout.tileCount.x; ++c)
            sum += detail::sumTile(source->computeTile(c, r));
    return sum;
}

} // namespace oru::imgio::test
