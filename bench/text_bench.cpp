// The string, formatter, Unicode and log paths that every module runs through.

#include "debug/Log.h"
#include "text/FastString.h"
#include "text/Format.h"
#include "text/Utf.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using oru::text::FastString;

// Times short text operations, each on input built before its loop, so that only the operation
// itself is measured. The first two also run with 1, 2 and 4 threads, where each thread makes its
// own source string. The two conversions share mixedText and report bytes of input, not of output.
void copySharedString(benchmark::State& state)
{
    const FastString source("a path/to/some/file name.jpg");
    for (auto _ : state) {
        FastString copy(source);
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(copySharedString)->ThreadRange(1, 4);

void viewCStr(benchmark::State& state)
{
    const FastString source("a path/to/some/file name.jpg");
    for (auto _ : state) {
        // The slice stops before the end of the source, where no null follows, so c_str() cannot
        // simply point into the source text. Making it inside the loop keeps one iteration from
        // reusing what an earlier c_str() did.
        FastString view = source.substr(2, 10);
        benchmark::DoNotOptimize(view.c_str());
    }
}
BENCHMARK(viewCStr)->ThreadRange(1, 4);

void formatMessage(benchmark::State& state)
{
    const FastString name("tile");
    for (auto _ : state) {
        FastString text = (oru::text::FormatStream("%* %* of %* at %*") % name % 12 % 4096u % 0.75).str();
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(formatMessage);

void droppedLogRecord(benchmark::State& state)
{
    oru::debug::setMinimumLogLevel(oru::debug::LogError);
    for (auto _ : state)
        ORU_LOG(oru::debug::LogTrace, "record %* of %*") % 1 % 2;
    // The level outlives this function, so it is put to 0 to keep later benchmarks from running at
    // LogError.
    oru::debug::setMinimumLogLevel(0);
}
BENCHMARK(droppedLogRecord);

// Appends whole 28-byte phrases until the size is reached, so no multi-byte sequence is cut and
// the result may be longer than asked: 64 gives 84 bytes. The phrase holds sequences of one, two,
// three and four bytes, the last needing a surrogate pair in UTF-16.
FastString mixedText(size_t bytes)
{
    std::string s;
    while (s.size() < bytes)
        s += "Schwarzwei\xC3\x9F \xE2\x80\xA6 photo \xF0\x9F\x98\x80 ";
    return FastString(s);
}

void utf8ToUtf16(benchmark::State& state)
{
    const FastString text = mixedText(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        auto wide = oru::text::utf8ToUtf16(text);
        benchmark::DoNotOptimize(wide.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.length()));
}
BENCHMARK(utf8ToUtf16)->Arg(64)->Arg(64 << 10);

void utf16ToUtf8(benchmark::State& state)
{
    const auto wide = oru::text::utf8ToUtf16(mixedText(static_cast<size_t>(state.range(0))));
    for (auto _ : state) {
        auto text = oru::text::utf16ToUtf8(wide);
        benchmark::DoNotOptimize(text.data());
    }
    // Two bytes per UTF-16 unit: the 84-byte text becomes 69 units, counted as 138 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(wide.length() * 2));
}
BENCHMARK(utf16ToUtf8)->Arg(64)->Arg(64 << 10);

void upperCase(benchmark::State& state)
{
    const FastString text = mixedText(256);
    for (auto _ : state) {
        auto upper = text.toUpper();
        benchmark::DoNotOptimize(upper.data());
    }
}
BENCHMARK(upperCase);

} // namespace
