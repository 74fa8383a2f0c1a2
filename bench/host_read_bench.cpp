// Reading a 24 MP 16-bit TIFF: the file conversion's read (the loader alone) against the host
// program's read into its document, and against the host's former read (every sample copied
// through the document's accessors, one tile after the other). ORU_BENCH_IMAGE names the file;
// without it one of 6000 x 4000 is made in the temporary folder.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "HostDocumentFile.h"
#include "filesystem/RandomAccessFile.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/ImageSource.h"
#include "imaging/ImageTile.h"
#include "imaging/RawImageStorage.h"
#include "imgio/ImageLoaderFactory.h"

namespace {

using namespace oru;

// Takes the text two characters past the colon of the first "model name" line, so "model name : X"
// gives "X". Where the file cannot be opened or has no such line, the loop ends and the result is
// "unknown".
std::string processor()
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("model name", 0) == 0)
            return line.substr(line.find(':') + 2);
    return "unknown";
}

// Writes an uncompressed RGB file front to back without seeking, so every offset is computed
// beforehand and must match the bytes put out ahead of it.
void writeTiff(const std::string& path, int w, int h)
{
    std::ofstream f(path, std::ios::binary);
    auto u16 = [&f](unsigned v) { f.put(char(v & 0xFF)).put(char(v >> 8)); };
    auto u32 = [&f](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            f.put(char((v >> (8 * i)) & 0xFF));
    };
    // Header 8, entry count 2, ten entries of 12 and the closing 4 bytes put the three bit depths
    // at 134; their 6 bytes put the pixels at 140. Another entry means changing both the 10 here
    // and the count written below.
    const std::uint32_t bps = 8 + 2 + 10 * 12 + 4, data = bps + 6;
    f.write("II*\0", 4);
    u32(8);
    u16(10);
    // A single 16-bit value sits in the first half of the four-byte field and is padded with zero.
    // Three of them need 6 bytes and do not fit, so entry 258 carries the offset bps instead.
    auto entry = [&](unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) {
        u16(tag), u16(type), u32(count);
        if (type == 3 && count == 1)
            u16(value), u16(0);
        else
            u32(value);
    };
    // TIFF wants the entries in ascending tag order.
    entry(256, 4, 1, std::uint32_t(w));
    entry(257, 4, 1, std::uint32_t(h));
    entry(258, 3, 3, bps);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 2);
    entry(273, 4, 1, data);
    entry(277, 3, 1, 3);
    entry(278, 4, 1, std::uint32_t(h));
    // One strip holds the whole picture at 6 bytes a pixel: 6000 x 4000 gives 144,000,000, which
    // fits the 32-bit field.
    entry(279, 4, 1, std::uint32_t(w) * std::uint32_t(h) * 6);
    entry(284, 3, 1, 1);
    u32(0);
    u16(16), u16(16), u16(16);
    std::vector<std::uint16_t> row(std::size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = std::uint16_t(i * 97 + std::size_t(y) * 389);
        // Samples go out in memory order, which agrees with the "II" header on a little-endian
        // machine; u16 and u32 do not depend on that.
        f.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size() * 2));
    }
}

const std::string& image()
{
    // The static initializer runs once per process, so the benchmarks share one file, and a made
    // file is written again on each run of the program.
    static const std::string path = [] {
        const char* given = std::getenv("ORU_BENCH_IMAGE");
        if (given && *given)
            return std::string(given);
        const char* tmp = std::getenv("TMPDIR");
        std::string made = std::string(tmp && *tmp ? tmp : "/tmp") + "/oru_bench_host_read_24mp.tif";
        writeTiff(made, 6000, 4000);
        return made;
    }();
    benchmark::AddCustomContext("processor", processor());
    benchmark::AddCustomContext("image", path);
    return path;
}

// Gives a null pointer when no loader or no source comes back.
imaging::Image::Ptr loaderRead(const std::string& path)
{
    filesystem::RandomAccessFileStd file(text::FastString(path.c_str()), filesystem::RandomAccessFileStd::ReadOnly);
    auto loader = imgio::createImageLoader(file);
    auto source = loader ? loader->load() : util::SharedPtr<imaging::ImageSource>();
    return source ? imaging::Image::create(source) : imaging::Image::Ptr();
}

void BM_FileConversionRead(benchmark::State& state)
{
    // Called ahead of the loop so that making the file stays out of the measured time.
    const std::string& path = image();
    for (auto _ : state) {
        auto picture = loaderRead(path);
        benchmark::DoNotOptimize(picture.get());
    }
}
BENCHMARK(BM_FileConversionRead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_HostRead(benchmark::State& state)
{
    const std::string& path = image();
    for (auto _ : state) {
        auto doc = hostapp::loadHostDocument(path, {});
        benchmark::DoNotOptimize(doc.host->pixels().data());
    }
}
BENCHMARK(BM_HostRead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The host's read before: the same loader, then every sample through setSample16, tile after tile.
void BM_HostReadSampleBySample(benchmark::State& state)
{
    const std::string& path = image();
    for (auto _ : state) {
        auto picture = loaderRead(path);
        const math::Vec2i size = picture->size();
        // Built inside the loop, so the cost measured by BM_HostDocumentAlone is part of this
        // figure too.
        hostapp::HostCore host(size.x, size.y, 2, false);
        const imaging::TileLayout layout = picture->tileLayout();
        for (int r = 0; r < layout.tileCount.y; ++r)
            for (int c = 0; c < layout.tileCount.x; ++c) {
                auto tile = picture->getTile(c, r, false, nullptr, {});
                auto storage = tile->getRawImageStorage();
                auto view = storage->getDataRGB16();
                const math::Recti rect = picture->tileRect(c, r);
                // Edge tiles may reach past the picture. With 256-wide tiles starting at 0, the
                // tile at 5888 ends at 6144 and is cut to 6000.
                const math::Recti clip = rect & math::Recti(math::Vec2i(0, 0), size);
                for (int y = clip.mins.y; y < clip.maxs.y; ++y) {
                    // Lines and columns count from the tile's own corner, not the clipped one: in
                    // a tile starting at -16, picture column 0 is read from index 48.
                    const std::uint16_t* line = view->line(y - rect.mins.y);
                    for (int x = clip.mins.x; x < clip.maxs.x; ++x)
                        for (int p = 0; p < 3; ++p)
                            host.setSample16(x, y, p, hostapp::toHost16(line[(x - rect.mins.x) * 3 + p]));
                }
            }
        benchmark::DoNotOptimize(host.pixels().data());
    }
}
BENCHMARK(BM_HostReadSampleBySample)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

namespace {
// The host's document alone: what making its planes costs before a sample is read.
void BM_HostDocumentAlone(benchmark::State& state)
{
    for (auto _ : state) {
        // The size is that of the made picture; with ORU_BENCH_IMAGE set, the other benchmarks may
        // work on a different one.
        oru::hostapp::HostCore host(6000, 4000, 2, false);
        benchmark::DoNotOptimize(host.pixels().data());
    }
}
BENCHMARK(BM_HostDocumentAlone)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The file conversion's read with every tile of the picture at hand, as its conversion then reads them.
void BM_FileConversionReadAllTiles(benchmark::State& state)
{
    const std::string& path = image();
    for (auto _ : state) {
        auto picture = loaderRead(path);
        const oru::imaging::TileLayout layout = picture->tileLayout();
        // Counting the tiles obtained gives the loop a result that DoNotOptimize can hold on to.
        std::size_t n = 0;
        for (int r = 0; r < layout.tileCount.y; ++r)
            for (int c = 0; c < layout.tileCount.x; ++c)
                n += picture->getTile(c, r, false, nullptr, {}) ? 1 : 0;
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_FileConversionReadAllTiles)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
} // namespace
