// The speed a person feels in the editor, on the CPU filters:
// - OpenToFirstPreview: from opening a 24-megapixel 16-bit TIFF (made once from a real photograph,
//   the shared photographs, the tree's or --photo=FILE, scaled up) to the first complete preview at
//   fit-to-screen (1652 x 895): loading, the working colour space, the input pyramids, the
//   conversion graph and every tile the fitted view asks for. cpu_s is the processor time of it.
// - SliderChange: the conversion's "globalStructure" moved by 10, the view redrawn, the requests
//   issued after the frame and the GUI thread pumped until the preview is idle again; 50 changes,
//   median and 95th percentile (ms), processor time per change.
// --threads=N sets the pool's workers (default: one per processor); peak_MB is the process's peak.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchContext.h"
#include "filtering/GPUAutoSwitchFilter.h"
#include "filters/LSCFilter.h"
#include "filters/ScalingOperations.h"
#include "filters/SinterFilter.h"
#include "gui/Application.h"
#include "gui/testkit/MainThreadPump.h"
#include "gui/testkit/RecordingCanvas.h"
#include "gui/testkit/TestApplication.h"
#include "guiext/GuiBlockingPerformer.h"
#include "imgio/TiffSaver.h"
#include "plugin/common/base/FakeApplicationController.h"
#include "plugin/common/filtering/WorkingColorSpaceManager.h"
#include "plugin/common/imagehandling/BaseImageHandler.h"
#include "plugin/common/fileio/FileIOUtilities.h"
#include "plugin/common/imagehandling/ScreenScaledImage.h"
#include "plugin/common/io/SupportedFileType.h"
#include "plugin/common/modules/PluginFilterModule.h"
#include "plugin/varnel/filters/VarnelFilter.h"
#include "plugin/varnel/model/VarnelFilterModel.h"
#include "thread/ThreadPool.h"

using namespace oru;
using namespace oru::plugin_common;
using math::Vec2i;
using text::FastString;

namespace {

// Set by main from the command line before a benchmark runs; 0 leaves the choice of the worker
// count to the pool.
int gThreads = 0;
const Vec2i kPreferred(1652, 895);
// The path of the photograph that main writes once; both benchmarks open this same file.
std::string gTiff;

// User and system time of the whole process, so the pool's workers count too and the figure can
// exceed the wall time. Callers use the difference of two readings.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Linux reports ru_maxrss in kilobytes. It is a high-water mark that does not fall, so it also
// covers the making of the TIFF and the benchmarks that ran before.
double peakMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Runs the job at once on the calling thread and shows nothing, so the work is finished when
// perform returns and falls inside the caller's timing.
struct InlinePerformer : guiext::GuiBlockingPerformer
{
    InlinePerformer() : GuiBlockingPerformer(nullptr, {}, {}) {}
    void perform(double, const util::Function0<void>& job, const FastString&, const FastString&) override { job(); }
    void setProgress(double) override {}
    void setText(const FastString&) override {}
};

// A real photograph (Path.jpg of the shared photographs, or --photo=FILE) scaled to about 24
// megapixels and written as a 16-bit TIFF into the folder.
std::string make24MPTiff(FileIOUtilities& io, const std::string& folder)
{
    const std::string out = folder + "/photo24mp.tif";
    auto photo = io.load(FastString(bench::photo("Path.jpg")), {});
    const Vec2i size = photo->image->size();
    // The root spreads the growth over both sides and keeps the aspect ratio: 3000 x 2000 is 6
    // megapixels, so f is 2 and the target 6000 x 4000. Cutting to whole pixels can leave it
    // slightly under 24 megapixels.
    const double f = std::sqrt(24.0e6 / (double(size.x) * size.y));
    const Vec2i target(int(size.x * f), int(size.y * f));
    auto big = filters::scaleImage(photo->image, target, 2.2f, 2.2f);
    auto saver = imgio::TiffSaver::create(big, util::constPointerCast<icc::ColorProfile>(photo->colorProfile),
                                          photo->metadata, imgio::TiffSaver::None, 0);
    if (saver->save(FastString(out), imaging::PfRGB16, {}) != 0)
        std::fprintf(stderr, "cannot write %s\n", out.c_str());
    return out;
}

// What the product's load step adds for the conversion: the paper textures and the local-contrast
// and sinter images of each input size.
BaseImageHandler::ImageDataMap conversionData(const BaseImageHandler& handler)
{
    struct Transfer
    {
        const char* name;
        bool lsc;
        // Both kinds of filter read tileSize and sigma2. The last two values go only to the sinter
        // filter, so their zeros in the local-contrast rows are not used.
        float tileSize, sigma2, maxDeriv, lemmingType;
    };
    const Transfer transfers[] = {
        {"transferLSCStructure", true, 0.03125f, 7.0f, 0, 0},
        {"transferLSCFineStructure", true, 0.02f, 5.0f, 0, 0},
        {"transferLSCSoftContrast", true, 0.05f, 41.0f, 0, 0},
        {"transferSinterAdaptiveBrightness", false, 0.02f, 28.4f, 2.4f, 0.0f},
        {"transferSinterHiKey", false, 0.15f, 50.4f, 4.0f, 1.0f},
        {"transferSinterLowKey", false, 0.2f, 50.4f, 4.0f, 2.0f},
        {"transferSinterHiKeyLowKey", false, 0.167f, 50.0f, 4.0f, 0.0f},
    };
    BaseImageHandler::ImageDataMap data;
    for (const auto& input : handler.getInputPyramids()) {
        // Grouped by the size of the pyramid's base level. Each input fills its group with 12
        // entries: five textures and seven filter results.
        auto& group = data[input->getLevel(0)->size()];
        // All five names share the input pyramid itself, so no further image is made for them.
        for (int t = 1; t <= 5; ++t)
            group[FastString("texture" + std::to_string(t))] = input;
        for (const Transfer& t : transfers) {
            // A new filter for each input and each row, since its parameters are set individually
            // before the pyramid is requested.
            filtering::FilterReference f =
                t.lsc ? filtering::LSCFilter::create(true, 2) : filtering::SinterFilter::create(2, true);
            {
                // The lock lives only in this block, so it is released before lockShared below
                // takes the same filter again.
                auto l = f->lock();
                l->setParameter("tileSize", t.tileSize, t.tileSize);
                l->setParameter("sigma2", t.sigma2);
                if (t.lsc) {
                    l->setParameter("rgbMode", 0.0f);
                } else {
                    l->setParameter("maxDeriv", t.maxDeriv);
                    l->setParameter("lemmingType", t.lemmingType);
                }
            }
            group[FastString(t.name)] = f->lockShared()->createResultImagePyramid({input});
        }
    }
    return data;
}

struct Module : PluginFilterModule
{
    Module()
        : PluginFilterModule(filtermodule::FilterModuleInfo{FastString("VarnelFilter"), FastString("Conversion")}),
          filter((new varnel::VarnelFilter(true, false))->sharedFromThis())
    {
        // The model is built on the filter that the module holds, so the filter has to exist
        // first; the initializer list above sees to that. The typed pointer is kept as well,
        // because the slider benchmark sets its parameter through it.
        model = util::makeShared<varnel::VarnelFilterModel>(filter, true);
        setModel(model);
    }
    filtering::FilterReference filter;
    util::SharedPtr<varnel::VarnelFilterModel> model;
};

// The editor with one photograph open and shown at fit-to-screen.
struct Editor
{
    // The members are already built when this body runs; it then installs them where the rest of
    // the program looks for them. The thread that creates the editor is claimed as the main
    // thread, and showPreview pumps on that thread, so an editor has to be used where it was made.
    Editor()
    {
        gui::testkit::claimMainThread();
        ApplicationController::setInstance(controller);
        guiext::GuiBlockingPerformer::setInstance(performer);
        manager->setSetupWorkingColorSpaceFromImage(true);
    }
    // The performer is installed for the whole process, so it is withdrawn here, before the member
    // that holds it goes away.
    ~Editor() { guiext::GuiBlockingPerformer::setInstance({}); }

    // Seconds on the steady clock, which clock changes do not disturb; only differences between
    // two readings mean anything.
    static double now()
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    // Times its three stages into phases. The order is fixed by what each one needs: the handler
    // comes from the loaded file, the conversion data from the handler's pyramids, and that data
    // is in place before the filter module is set.
    void open(const std::string& path)
    {
        double t = now();
        auto file = io->load(FastString(path), {});
        phases[0] += now() - t;
        t = now();
        handler = BaseImageHandler::create(file, kPreferred, 1.0, 1.0);
        phases[1] += now() - t;
        t = now();
        handler->addInputImageData(conversionData(*handler));
        module = util::makeShared<Module>();
        handler->setFilterModules({module});
        phases[2] += now() - t;
        screen = handler->getScreenScaledImage();
        // Connected after the set-up, so the counter shows what the preview itself starts. The
        // callback holds this editor's address, so the editor must stay where it is while the
        // signal can fire.
        screen->computationStarted.connect(util::Function0<void>([this] { ++computations; }));
    }

    // One frame at fit-to-screen, then the GUI thread serves the tiles until the preview is idle.
    void showPreview()
    {
        const Vec2i s = screen->size();
        // The smaller ratio makes the whole picture fit: a 6000 x 4000 image gives 0.275 and
        // 0.224, so it is drawn about 1342 wide and 895 high.
        const double scale = std::min(double(kPreferred.x) / s.x, double(kPreferred.y) / s.y);
        // The canvas records its drawing operations; without this the list would grow with every
        // frame of the slider benchmark.
        canvas.ops.clear();
        screen->draw(&canvas, gui::GuiRect(gui::GuiVec2(0, 0), gui::GuiVec2(s.x * scale, s.y * scale)), nullptr, 0,
                     nullptr);
        // There is no real window to report the end of painting, so it is signalled by hand, after
        // the draw whose tile requests wait for it.
        app->OnPaintFinished.emit();
        bool idle = false;
        // The callback sets the flag during pumping on this thread, and the pump returns once it
        // sees it. The number passed to the pump bounds the wait.
        screen->callWhenIdle([&idle] { idle = true; });
        gui::testkit::pumpMainThreadUntil([&idle] { return idle; }, 120000);
    }

    // Declared first, so the application exists before the members below are built and is
    // destroyed after them.
    gui::testkit::ScopedTestApplication app;
    util::SharedPtr<test::NullController> controller{new test::NullController};
    util::SharedPtr<InlinePerformer> performer{new InlinePerformer};
    WorkingColorSpaceManager::Ptr manager = WorkingColorSpaceManager::create();
    FileIOUtilities::Ptr io =
        FileIOUtilities::create(util::SharedPtr<SupportedFileType>(new BaseSupportedFileType), FastString());
    BaseImageHandler::Ptr handler;
    util::SharedPtr<Module> module;
    ScreenScaledImage::Ptr screen;
    gui::testkit::RecordingCanvas canvas;
    // Counts the started computations, which lets the benchmarks notice a preview that was drawn
    // without any work.
    int computations = 0;
    // Loading, the handler's set-up, the conversion graph.
    double phases[3] = {0, 0, 0};
};

void BM_OpenToFirstPreview(benchmark::State& state)
{
    thread::defaultThreadPool(gThreads);
    // Switches GPU filtering off for the process, so the figures are those of the CPU filters.
    filtering::GPUAutoSwitchFilter::setGlobalGPUFiltering(false);
    double cpu = 0, load = 0, setUp = 0, graph = 0, tiles = 0;
    for (auto _ : state) {
        // Each round opens the photograph in a new editor, so no preview of an earlier editor is
        // reused. It is built before the clocks start and destroyed after the time has been
        // reported, so neither counts.
        Editor editor;
        const double c0 = cpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        editor.open(gTiff);
        editor.showPreview();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu += cpuSeconds() - c0;
        state.SetIterationTime(wall);
        load += editor.phases[0];
        setUp += editor.phases[1];
        graph += editor.phases[2];
        // What remains of the wall time after the three phases: mostly drawing and waiting for
        // tiles, plus fetching the screen image at the end of open. With 2.0 s in all and phases
        // of 0.5, 0.3 and 0.1 s, 1.1 s is left.
        tiles += wall - editor.phases[0] - editor.phases[1] - editor.phases[2];
        if (editor.computations == 0)
            state.SkipWithError("the preview computed nothing");
    }
    // The sums become averages per opening; the memory peak and the worker count below are not
    // divided.
    const double n = double(state.iterations());
    state.counters["cpu_s"] = cpu / n;
    state.counters["load_s"] = load / n;
    state.counters["setup_s"] = setUp / n;
    state.counters["graph_s"] = graph / n;
    state.counters["tiles_s"] = tiles / n;
    state.counters["peak_MB"] = peakMB();
    state.counters["workers"] = double(thread::defaultThreadPoolThreadCount());
}

void BM_SliderChange(benchmark::State& state)
{
    thread::defaultThreadPool(gThreads);
    filtering::GPUAutoSwitchFilter::setGlobalGPUFiltering(false);
    Editor editor;
    editor.open(gTiff);
    // The first preview is finished before the loop, so the changes start from an idle editor and
    // its cost is not measured.
    editor.showPreview();
    std::vector<double> times;
    double cpu = 0;
    int change = 0;
    for (auto _ : state) {
        const int before = editor.computations;
        const double c0 = cpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        // Alternates between 10 and 20, starting with 10, so each change after the first differs
        // from the value before it and gives the conversion something to compute.
        editor.module->model->setParameterValue<float>(FastString("globalStructure"), change++ % 2 ? 20.0f : 10.0f);
        editor.showPreview();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu += cpuSeconds() - c0;
        times.push_back(wall);
        state.SetIterationTime(wall);
        // The counter runs on over all changes, so it is compared with its value at the start of
        // this one; no increase means that the time measured only a redraw.
        if (editor.computations == before)
            state.SkipWithError("a change computed nothing");
    }
    // The median and the percentile below are picked by position, which needs the times in
    // ascending order.
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2] * 1e3;
    // The position is rounded up and then made zero-based: for 50 changes, 47.5 becomes 48 and the
    // index 47, the third largest time. The median above takes index 25, the upper of the two
    // middle ones.
    state.counters["p95_ms"] = times[std::min(times.size() - 1, std::size_t(std::ceil(times.size() * 0.95)) - 1)] * 1e3;
    // A mean over all changes, unlike the two figures above, since processor time is only summed
    // up.
    state.counters["cpu_ms_per_change"] = cpu / double(times.size()) * 1e3;
    state.counters["peak_MB"] = peakMB();
    state.counters["workers"] = double(thread::defaultThreadPoolThreadCount());
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        // This option is taken out of the list before the shared initialization sees the
        // arguments. Text that is no number gives 0, the same as leaving the option out.
        if (std::strncmp(argv[i], "--threads=", 10) == 0)
            gThreads = std::atoi(argv[i] + 10);
        else
            rest.push_back(argv[i]);
    }
    int n = int(rest.size());
    // A status of zero or more ends the program with that exit code; a negative one means that the
    // benchmarks should run.
    if (const int status = bench::initialize(&n, rest.data(),
                                             "  --threads=N   the thread pool's workers (default: one per processor)\n");
        status >= 0)
        return status;
    // A writable array, because mkdtemp replaces the X characters in place; afterwards it holds
    // the folder's name, which is used for the TIFF and for the clean-up.
    char pattern[] = "/tmp/oru_preview_bench_XXXXXX";
    if (!::mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    {
        // Loading the photograph needs the editor's surroundings. The block ends this editor
        // before the benchmarks create theirs, since its destructor clears the shared performer
        // and would otherwise remove a later editor's.
        Editor editor;
        gTiff = make24MPTiff(*editor.io, pattern);
    }
    // Manual time makes the library use the wall time that each round reports, which leaves out
    // building and destroying the editor.
    benchmark::RegisterBenchmark("BM_OpenToFirstPreview", BM_OpenToFirstPreview)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark("BM_SliderChange", BM_SliderChange)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(50);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    // The error code form does not throw, so a folder that cannot be removed does not spoil a
    // finished run.
    std::filesystem::remove_all(pattern, ignored);
    return 0;
}
