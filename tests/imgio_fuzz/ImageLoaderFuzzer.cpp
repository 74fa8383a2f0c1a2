// Feeds arbitrary bytes to the loader chosen by their signature and loads what it accepts.

#include <cstddef>
#include <cstdint>

#include "MemoryFile.h"
#include "debug/Log.h"
#include "imaging/ImageSource.h"
#include "imgio/ImageIOException.h"
#include "imgio/ImageLoaderFactory.h"
#include "imgio/ImageLoaderInterface.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = (oru::debug::setMinimumLogLevel(oru::debug::LogCritical + 1), true);
    (void)quiet;
    // Large declared frames are slow, not wrong: keep the tiles small so that runs stay fast.
    oru::imaging::ImageSource::setGpuTileSize(oru::math::Vec2i(64, 64));
    oru::imgio::test::MemoryFile file(data, size);
    try {
        auto loader = oru::imgio::createImageLoader(file);
        if (loader)
            loader->load();
    } catch (const oru::imgio::ImageIOException&) {
    }
    return 0;
}
