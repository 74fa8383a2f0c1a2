// Parsing, printing and saving a configuration-sized document.

#include "xml/XmlDocument.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using oru::text::FastString;
using oru::xml::XmlDocument;

FastString sampleText(int groups)
{
    XmlDocument doc("Configuration");
    for (int g = 0; g < groups; ++g) {
        auto group = doc.root().addChild("group");
        group.addAttribute("name", FastString("Group") + FastString::fromInt(g));
        for (int v = 0; v < 20; ++v) {
            auto value = group.addChild("value");
            value.addAttribute("key", FastString("key") + FastString::fromInt(v));
            value.addAttribute("type", "float");
            value.addAttribute("value", v * 0.125);
        }
    }
    return doc.toString();
}

void BM_XmlParse(benchmark::State& state)
{
    const FastString text = sampleText(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(XmlDocument::fromString(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.length()));
}
BENCHMARK(BM_XmlParse)->Arg(10)->Arg(200);

void BM_XmlPrint(benchmark::State& state)
{
    const XmlDocument doc = XmlDocument::fromString(sampleText(static_cast<int>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.toString());
}
BENCHMARK(BM_XmlPrint)->Arg(10)->Arg(200);

void BM_XmlAttributeLookup(benchmark::State& state)
{
    const XmlDocument doc = XmlDocument::fromString(sampleText(10));
    for (auto _ : state) {
        double sum = 0;
        for (auto g = doc.root().firstChild(); g != XmlDocument::NodeIterator(); ++g)
            for (auto v = g.firstChild(); v != XmlDocument::NodeIterator(); ++v)
                sum += v.requiredAttribute("value").toDouble();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_XmlAttributeLookup);

// A save through the twin, as the settings file and every preset are saved, into a folder that holds
// that many other files (a preset folder), which the save's clean-up of dead twins lists. Each save
// reaches the disk: its time is mostly the file system's.
void BM_XmlSaveThroughTwin(benchmark::State& state)
{
    std::string folder = (std::filesystem::temp_directory_path() / "oru_xml_bench_XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    for (int i = 0; i < state.range(0); ++i)
        std::ofstream(folder + "/preset" + std::to_string(i) + ".xml") << "<preset/>";
    const XmlDocument doc = XmlDocument::fromString(sampleText(10));
    const FastString path((folder + "/Tonvale2.cfg").c_str());
    for (auto _ : state)
        doc.save(path, true, true);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_XmlSaveThroughTwin)->Arg(0)->Arg(500)->Unit(benchmark::kMicrosecond);

} // namespace
