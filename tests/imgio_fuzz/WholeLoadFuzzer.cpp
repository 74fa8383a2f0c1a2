// The whole load as the product does it: open, read every metadata property and the colour
// profile, decode, request every tile and read every pixel of it.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "MemoryFile.h"
#include "debug/Log.h"
#include "icc/ColorProfile.h"
#include "imaging/ImageData.h"
#include "imaging/ImageSource.h"
#include "imaging/ImageStorageManager.h"
#include "imaging/ImageTile.h"
#include "imaging/RawImageStorage.h"
#include "imaging/TileLayout.h"
#include "imgio/ImageIOException.h"
#include "imgio/ImageLoaderFactory.h"
#include "imgio/ImageLoaderInterface.h"
#include "imgio/Metadata.h"

namespace {

using namespace oru;
using imaging::Half;

// Every byte of every pixel goes into the sum, so the reads cannot be left out.
volatile std::uint64_t g_sink;

template <class T, int C> void sumPixels(const util::SharedPtr<imaging::ImageData<T, C>>& data)
{
    if (!data)
        return;
    std::uint64_t sum = 0;
    for (std::int32_t y = 0; y < data->height(); ++y) {
        const unsigned char* row = reinterpret_cast<const unsigned char*>(data->line(y));
        for (std::size_t i = 0; i < std::size_t(data->width()) * C * sizeof(T); ++i)
            sum += row[i];
    }
    g_sink = g_sink + sum;
}

void readTile(const imaging::ImageTile::Ptr& tile)
{
    if (!tile)
        return;
    auto storage = tile->getRawImageStorage();
    if (!storage)
        return;
    switch (static_cast<std::uint32_t>(storage->getCurrentPixelFormat())) {
#define ORU_SUM(name, T, C)                                                                        \
    case imaging::Pf##name: sumPixels<T, C>(storage->getData##name()); break;
        ORU_RAW_IMAGE_FORMATS(ORU_SUM)
#undef ORU_SUM
    default: break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    debug::setMinimumLogLevel(debug::LogCritical + 1);
    imaging::ImageStorageManager::instance();
    // Large declared frames are slow, not wrong: small tiles keep each run short.
    imaging::ImageSource::setGpuTileSize(math::Vec2i(64, 64));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    imgio::test::MemoryFile file(data, size);
    try {
        auto loader = imgio::createImageLoader(file);
        if (!loader)
            return 0;
        if (imgio::MetadataPtr metadata = loader->metadata())
            for (const auto& [key, value] : metadata->properties())
                g_sink = g_sink + key.size() + value.size();
        if (imgio::ColorProfilePtr profile = loader->colorProfile())
            g_sink = g_sink + profile->data().size();
        auto source = loader->load();
        if (!source)
            return 0;
        const imaging::TileLayout layout = source->tileLayout();
        for (int r = 0; r < layout.tileCount.y; ++r)
            for (int c = 0; c < layout.tileCount.x; ++c)
                readTile(source->computeTile(c, r));
    } catch (const oru::Exception&) {
    }
    return 0;
}
