// Feeds arbitrary bytes to the whole load (WholeLoad.h): open, metadata, colour profile, decode,
// every tile and every pixel.

#include <cstddef>
#include <cstdint>

#include "WholeLoad.h"
#include "debug/Log.h"
#include "imaging/ImageStorageManager.h"

namespace {

volatile std::uint64_t g_sink;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    oru::debug::setMinimumLogLevel(oru::debug::LogCritical + 1);
    oru::imaging::ImageStorageManager::instance();
    // Large declared frames are slow, not wrong: small tiles keep each run short.
    oru::imaging::ImageSource::setGpuTileSize(oru::math::Vec2i(64, 64));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        g_sink = g_sink + oru::imgio::test::loadWhole(data, size);
    } catch (const oru::Exception&) {
    }
    return 0;
}
