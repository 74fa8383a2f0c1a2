// A photograph's metadata read from its file and written into a saved copy, as the loaders and
// savers do it: the cost of the XMP helper's wall for each photograph. It uses only what every build
// of the metadata module has, so that a build from before the wall runs the same program:
// BASELINE=ITS_BENCH_METADATA_IO bench/metadata_io.sh THIS_ONE runs the two alternated, under one load.

#include "BenchContext.h"
#include "filesystem/RandomAccessFile.h"
#include "imgio/Metadata.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace oru;

namespace {

std::string bytesOf(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

imgio::Metadata readFrom(const std::string& path)
{
    filesystem::RandomAccessFileStd file(text::FastString(path), filesystem::RandomAccessFileStd::ReadOnly);
    imgio::Metadata metadata;
    imgio::readMetadataFromStream(metadata, file);
    return metadata;
}

// A photograph's file as a saver leaves it before the metadata goes in: here the photograph itself.
std::string savedCopy(const std::string& bytes)
{
    const std::string path = "/tmp/oru_bench_metadata_io_" + std::to_string(::getpid()) + ".jpg";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
}

void BM_ReadPhotoMetadata(benchmark::State& state)
{
    const std::string path = bench::photo("Kite.jpg");
    for (auto _ : state)
        benchmark::DoNotOptimize(readFrom(path).properties().size());
}
BENCHMARK(BM_ReadPhotoMetadata)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WritePhotoMetadata(benchmark::State& state)
{
    const std::string photo = bench::photo("Kite.jpg");
    const imgio::Metadata metadata = readFrom(photo);
    const std::string bytes = bytesOf(photo);
    for (auto _ : state) {
        state.PauseTiming();
        const std::string copy = savedCopy(bytes);
        state.ResumeTiming();
        benchmark::DoNotOptimize(metadata.writeToNewFile(text::FastString(copy)));
        state.PauseTiming();
        std::remove(copy.c_str());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WritePhotoMetadata)->Unit(benchmark::kMillisecond)->UseRealTime();

// 200 small photographs, each read and written back once: the metadata's share of a playback.
void BM_PlaybackOf200Photographs(benchmark::State& state)
{
    const char* names[] = {"ColorfulCups.jpg", "FallenLeaf.jpg", "Kite.jpg", "OneStandsOut.jpg", "Path.jpg"};
    std::string bytes[5], paths[5];
    for (int i = 0; i < 5; ++i) {
        paths[i] = bench::photo(names[i]);
        bytes[i] = bytesOf(paths[i]);
    }
    for (auto _ : state)
        for (int i = 0; i < 200; ++i) {
            const imgio::Metadata metadata = readFrom(paths[i % 5]);
            state.PauseTiming();
            const std::string copy = savedCopy(bytes[i % 5]);
            state.ResumeTiming();
            benchmark::DoNotOptimize(metadata.writeToNewFile(text::FastString(copy)));
            state.PauseTiming();
            std::remove(copy.c_str());
            state.ResumeTiming();
        }
    state.counters["per_photo"] = benchmark::Counter(
        double(state.iterations()) * 200, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlaybackOf200Photographs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
