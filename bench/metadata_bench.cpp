// Metadata parsing of a JPEG header with EXIF, GPS, IPTC, an XMP packet and a profile, and of a
// large file whose metadata sits in front of megabytes of scan data (the parser must not scan it).

#include "imgio/ByteArrayCursor.h"
#include "imgio/MetaDataParser.h"

#include "MetadataFixtures.h"

#include <benchmark/benchmark.h>

using oru::metadata::MetaDataParser;

static void BM_ParseSampleJpeg(benchmark::State& state)
{
    MetaDataParser::startToolkit();
    const std::vector<uint8_t> jpeg = oru::test::sampleJpegHeader();
    for (auto _ : state)
    {
        MetaDataParser parser;
        benchmark::DoNotOptimize(parser.parseMemory(jpeg.data(), jpeg.size()));
    }
    MetaDataParser::stopToolkit();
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
