// The preset thumbnail path without the GUI: a rendering of the mini image, the centre crop of the
// thumbnail box, its one-tile computation on the pool and the copy that the GUI thread receives.
// The rendering is a lazy per-pixel look over the mini image, so the figures show the path's own
// cost plus one pass over the box; the full conversion graph is measured by the filter benchmarks.

#include "eos/MainThreadCaller.h"
#include "imaging/ImageData.h"
#include "imaging/ImageTile.h"
#include "plugin/common/stylebrowser/Preset.h"
#include "plugin/common/stylebrowser/PresetImageCalculator.h"

#include <benchmark/benchmark.h>

#include <thread>

namespace {

using namespace oru;
using namespace oru::plugin_common;

using Rgba16 = imaging::ImageData<std::uint16_t, 4>;

imaging::Image::Ptr miniImage(int w, int h)
{
    auto data = Rgba16::createShared(w, h);
    for (int y = 0; y < h; ++y) {
        std::uint16_t* row = data->data() + y * data->stride();
        for (int x = 0; x < w; ++x) {
            row[4 * x + 0] = static_cast<std::uint16_t>(65535 * x / w);
            row[4 * x + 1] = static_cast<std::uint16_t>(65535 * y / h);
            row[4 * x + 2] = static_cast<std::uint16_t>((x * 7 + y * 13) % 256 * 256);
            row[4 * x + 3] = 65535;
        }
    }
    return imaging::Image::fromImageData(data);
}

// The rendering stands for a preset's graph: the input as it is, computed lazily by the tile request.
struct PassThroughProvider : IPresetImageProvider
{
    imaging::Image::Ptr renderPresetOnImage(const util::WeakPtr<Preset>&, const imaging::Image::Ptr& input,
                                            const ImageMap&) override
    {
        return input;
    }
    imaging::ImagePyramid::Ptr renderPreset(const util::WeakPtr<Preset>&, const imaging::ImagePyramid::Ptr& input,
                                            const PyramidMap&) override
    {
        return input;
    }
};

void BM_PresetThumbnail(benchmark::State& state)
{
    eos::MainThreadCaller::instance();
    const int w = static_cast<int>(state.range(0)), h = w * 2 / 3;
    auto mini = miniImage(w, h);
    PresetImageCalculator calculator(util::makeShared<PassThroughProvider>());
    calculator.setInputSource(PresetImageCalculator::InputSource([mini] {
        PresetThumbnailInput input;
        input.miniImage = mini;
        input.inputPyramid = imaging::ImagePyramid::fromImage(mini);
        return input;
    }));
    calculator.updateMiniImage();
    auto configuration = util::makeShared<PresetFileConfiguration>(util::SharedPtr<Configuration>());
    configuration->setString(text::FastString("general"), text::FastString("name"), text::FastString("Bench"), true);
    auto preset = util::makeShared<TypedPreset<1>>(configuration);
    for (auto _ : state) {
        preset->resetThumbnail();
        calculator.requestImage(preset);
        while (!preset->isThumbnailReady()) {
            eos::MainThreadCaller::instance().processPendingCalls();
            std::this_thread::yield();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PresetThumbnail)->Arg(300)->Arg(600)->Arg(1200)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
