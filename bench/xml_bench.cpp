// Parsing and printing a configuration-sized document.

#include "xml/XmlDocument.h"

#include <benchmark/benchmark.h>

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

} // namespace
