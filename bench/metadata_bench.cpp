// Metadata parsing of a JPEG header with EXIF, GPS, IPTC, an XMP packet and a profile, of a large
// file whose metadata sits in front of megabytes of scan data (the parser must not scan it), and of
// XMP packets nested deep or holding long arrays, of the pass over a packet's photographer's fields; and the
// caller's memory for the XMP helper's answers.

#include "binary_parse/ByteArrayCursor.h"
#include "metadata/MetaDataParser.h"
#include "metadata/XmpHelper.h"

#include "MetadataFixtures.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using oru::metadata::MetaDataParser;

static void BM_ParseSampleJpeg(benchmark::State& state)
{
    const std::vector<uint8_t> jpeg = oru::test::sampleJpegHeader();
    for (auto _ : state)
    {
        MetaDataParser parser;
        benchmark::DoNotOptimize(parser.parseMemory(jpeg.data(), jpeg.size()));
    }
}
BENCHMARK(BM_ParseSampleJpeg);

static void BM_ParseExifOnlyLargeFile(benchmark::State& state)
{
    oru::test::Bytes j(true);
    j.u16(0xFFD8);
    j.append(oru::test::jpegSegment(0xFFE1, oru::test::Bytes(true).text("Exif").zeros(2).append(oru::test::sampleExifTiff()).data()).data());
    j.u16(0xFFDA).u16(2).zeros(size_t(state.range(0)) << 20).u16(0xFFD9);
    const std::vector<uint8_t>& data = j.data();
    for (auto _ : state)
    {
        MetaDataParser parser;
        benchmark::DoNotOptimize(parser.parseMemory(data.data(), data.size()));
    }
}
BENCHMARK(BM_ParseExifOnlyLargeFile)->Arg(1)->Arg(32);

// An XMP packet whose elements nest `depth` levels: arrays of arrays, as hostile files hold them.
static std::string nestedXmp(int64_t depth)
{
    std::string p = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                    "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                    "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:subject>";
    const int64_t pairs = (depth - 4) / 2;
    for (int64_t i = 0; i < pairs; ++i)
        p += "<rdf:Bag><rdf:li>";
    p += "x";
    for (int64_t i = 0; i < pairs; ++i)
        p += "</rdf:li></rdf:Bag>";
    return p + "</dc:subject></rdf:Description></rdf:RDF></x:xmpmeta>";
}

// Reading nested packets through the XMP helper: its start and the toolkit's parse; the deepest ones
// end the helper at its limits.
static void BM_ReadNestedXmp(benchmark::State& state)
{
    const std::string packet = nestedXmp(state.range(0));
    for (auto _ : state) {
        MetaDataParser parser;
        benchmark::DoNotOptimize(parser.loadXMPData(packet));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(packet.size()));
}
BENCHMARK(BM_ReadNestedXmp)
    ->Arg(64)
    ->Arg(128)
    ->Arg(256)
    ->Arg(20000)
    ->Arg(440000)
    ->Unit(benchmark::kMillisecond);

// A flat array of `range(0)` items, the shape of a large real packet (a long list of ancestors).
static void BM_ReadLongXmpArray(benchmark::State& state)
{
    std::string packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                         "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                         "<rdf:Description rdf:about='' xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/'>"
                         "<photoshop:DocumentAncestors><rdf:Bag>";
    for (int64_t i = 0; i < state.range(0); ++i)
        packet += "<rdf:li>xmp.did:" + std::to_string(i) + "</rdf:li>";
    packet += "</rdf:Bag></photoshop:DocumentAncestors></rdf:Description></rdf:RDF></x:xmpmeta>";
    for (auto _ : state) {
        MetaDataParser parser;
        benchmark::DoNotOptimize(parser.loadXMPData(packet));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(packet.size()));
}
BENCHMARK(BM_ReadLongXmpArray)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The pass over a packet's photographer's fields, which serves a packet the helper cannot read, on
// `range(0)` made-up GPS attributes beside a position, a title and keywords: its time grows with the
// packet.
static void BM_PhotographersFieldsOfManyAttributes(benchmark::State& state)
{
    std::string packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                         "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
                         "xmlns:exif='http://ns.adobe.com/exif/1.0/' xmlns:dc='http://purl.org/dc/elements/1.1/' "
                         "exif:GPSLatitude='57,16.5N' exif:GPSLongitude='5,42.1W'";
    for (int64_t i = 0; i < state.range(0); ++i)
        packet += " exif:GPSX" + std::to_string(i) + "='1'";
    packet += "><dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Red kite</rdf:li></rdf:Alt></dc:title>"
              "<dc:subject><rdf:Bag><rdf:li>kite</rdf:li></rdf:Bag></dc:subject></rdf:Description></rdf:RDF>"
              "</x:xmpmeta>";
    for (auto _ : state) {
        MetaDataParser parser;
        benchmark::DoNotOptimize(parser.keepPhotographersFields(packet));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(packet.size()));
}
BENCHMARK(BM_PhotographersFieldsOfManyAttributes)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

static void BM_CursorTypedReads(benchmark::State& state)
{
    std::vector<uint8_t> data(1 << 16, 0x5A);
    for (auto _ : state)
    {
        oru::binary_parse::ByteArrayCursor c(data.data(), data.size());
        uint64_t sum = 0;
        for (uint64_t p = 0; p + 4 <= data.size(); p += 4)
        {
            oru::binary_parse::ByteArrayCursor at = c + p;
            sum += oru::binary_parse::readU32(at, true);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_CursorTypedReads);

// The caller's memory for an XMP helper's answer: the peak above what the caller held before, for
// answers of the shapes that cost it most (a stand-in helper answering from a file). Counters in MB.
namespace {

std::uint64_t statusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::strtoull(line.c_str() + std::strlen(key), nullptr, 10);
    return 0;
}

} // namespace

static void BM_HelperAnswerPeak(benchmark::State& state)
{
    using namespace oru::metadata;
    char name[] = "/tmp/oru_answer_bench_XXXXXX";
    const std::string folder = ::mkdtemp(name);
    std::string head(frames::kHead), body;
    std::string script;
    if (state.range(0) == 0) {
        // 63 MB of empty frames, endless: refused at the first frame past the bounds.
        for (int i = 0; i < 100000; ++i)
            frames::append(body, frames::Property, "", "");
        script = "cat >/dev/null; cat " + folder + "/head; while :; do cat " + folder + "/body; done";
    } else {
        const bool longValues = state.range(0) == 2;
        const std::size_t count = longValues ? 60 : std::size_t(kMaxXmpProperties);
        for (std::size_t i = 0; i < count; ++i)
            frames::append(body, frames::Property, "t:" + std::to_string(i),
                           std::string(longValues ? std::size_t(kMaxPropertyBytes) : 20, 'v'));
        frames::append(body, frames::End, frames::kOk, "");
        script = "cat >/dev/null; cat " + folder + "/head " + folder + "/body";
    }
    std::ofstream(folder + "/head", std::ios::binary) << head;
    std::ofstream(folder + "/body", std::ios::binary) << body;
    const std::string program = folder + "/" + kXmpHelperName;
    std::ofstream(program) << "#!/bin/sh\n" << script << "\n";
    ::chmod(program.c_str(), 0755);
    XmpHelperLimits limits;
    limits.program = program;
    setXmpHelperLimits(limits);
    const std::string packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
    double peakMb = 0, answerMb = 0;
    for (auto _ : state) {
        body = std::string();
        // Freed memory goes back first: the peak is then what the answer costs.
        ::malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const std::uint64_t before = statusKb("VmRSS:");
        {
            const XmpHelperRun run =
                runXmpHelper(protocol::kVerbRead, std::string(), packet,
                             XmpHelperTime{std::chrono::seconds(30), std::chrono::seconds(30)});
            benchmark::DoNotOptimize(run.answer.properties.size());
            const std::uint64_t peak = statusKb("VmHWM:");
            peakMb = double(peak > before ? peak - before : 0) / 1024.0;
            if (!run.answered())
                state.SetLabel(run.failure);
        }
    }
    answerMb = state.range(0) == 0 ? 63.0 : double(std::filesystem::file_size(folder + "/body")) / 1048576.0;
    // What the helper offers; the flood is refused once its frames pass the bounds.
    state.counters["answer_mb"] = answerMb;
    state.counters["peak_above_mb"] = peakMb;
    resetXmpHelperLimits();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_HelperAnswerPeak)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);
