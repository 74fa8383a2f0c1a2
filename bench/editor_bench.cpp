// The speed a person feels, measured in the real editor: the product's application in an X11 window
// (run it under Xvfb) with the built style sheet, a fresh per-user folder and the update check off, on
// a 24-megapixel 16-bit TIFF made from a real photograph (scaled up, as bench_preview does).
//
// - open: from handing the editor the file to the first complete preview on screen, that is the end
//   of the first paint after the last preview tile of the fitted view was computed, with the X server
//   synced (the frame is on the server), and no tile requested again after it.
// - change: "globalStructure" moved by a small step through its parameter as a click on the slider
//   does (edit begun, value set, edit finished), then the same wait; every value is new, so no tile
//   of an earlier value can be reused.
// - ok: from OK to its return with the full-resolution result on disk.
// - memory: the process's peak (ru_maxrss) and the resident growth from opening the image.
//
// Options: --photo=FILE (the photograph; default Path.jpg of the shared photographs, else the
// tree's sample photograph), --threads=N (pool workers, default one per processor), --changes=N (default 40),
// --presets=N (a user preset library of N presets; the start until the editor is ready and until the
// library is shown, and the GUI thread's longest turn meanwhile, are said),
// --width=W --height=H (the window's client size, default 1600x1000), --gpu (the GPU filters, which
// under Xvfb run on Mesa's software renderer; off by default), --present=pixels|connection|surface (how
// frames reach the window: the changed area's pixels through shared memory where offered (default),
// the same always through the connection, or the whole frame swapped onto the window surface),
// --dump=FILE.ppm (the window's pixels after the changes, to compare two builds' previews),
// --trace (the log's trace records of the open on standard error, in milliseconds since it began,
// G for the GUI thread, W for others: a timeline of where the open spends its time),
// --count-jobs (the tile jobs the changes' requests made, by job and image source, per change).
// Each paint is split into the area drawn, the drawing and the putting on the window (the last
// line of the changes' figures): where a frame's time goes.
// The tiles' phase is told by the pool's tasks in it: their number, wall time and the share of the
// workers busy with them (low: the chain of dependent tasks bounds the phase, not the processors).
// The first lines name the processor (from /proc/cpuinfo) and the widest vector kernels taken; the
// environment variable ORU_SIMD=avx512|avx2|scalar narrows them, to time each path on one machine.

#include <sys/resource.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "BenchContext.h"
#include "Photo24.h"
#include "debug/ILogWriter.h"
#include "debug/Log.h"
#include "eos/SystemInformation.h"
#include "filtermodule/IFilterModule.h"
#include "filtermodule/Parameter.h"
#include "filtermodule/ParameterModel.h"
#include "gui/Application.h"
#include "gui/GenericViewport.h"
#include "gui/LazyMultiLayeredImage.h"
#include "gui/x11/ApplicationWin32.h"
#include "gui/x11/GenericViewportWin32.h"
#include "gui/x11/WindowWin32.h"
#include "imaging/ImageSourceJobs.h"
#include "math/IntrinsicsSupport.h"
#include "platform/x11/Messages.h"
#include "platform/x11/X11Display.h"
#include "plugin/common/base/FakeConstantsStore.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/fileio/FileIOUtilities.h"
#include "plugin/common/gui/base/BaseImageWidget.h"
#include "plugin/common/gui/base/BaseWindowForm.h"
#include "plugin/common/imagehandling/BaseImageHandler.h"
#include "plugin/common/imagehandling/ScreenScaledImage.h"
#include "plugin/common/stylebrowser/PresetDataController.h"
#include "plugin/varnel/app/VarnelApplication.h"
#include "thread/ClientThreadPool.h"
#include "thread/ThreadPool.h"

// Last: its macros (None, Bool, Status) clash with names of the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace oru;
using text::FastString;
namespace pw = oru::platform::x11;

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

double peakMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

double residentMB()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t rank = std::size_t(std::ceil(p * double(v.size())));
    return v[std::min(v.size() - 1, rank == 0 ? 0 : rank - 1)];
}

// The photograph the 24-megapixel TIFF is made from: --photo=FILE, else Path.jpg of the shared
// photographs, else the tree's sample photograph.
std::string gPhoto;

struct StandaloneStore : test::FakeConstantsStore
{
    bool isPhotoshopHost() const override { return false; }
    bool hostOffersAfterOkChoice() const override { return false; }
    bool isStandalone() const override { return true; }
};

// The product's editor without the first start's statistics question and without the network.
struct BenchApplication : varnel::VarnelApplication
{
    using VarnelApplication::VarnelApplication;
    void showInstrumentationScreen() override {}
    void launchUpdateCheck() override {}
    void startUsageReport() override {}
};

// Trace records of the open with their time, from the moment the open began.
class TimelineWriter : public debug::ILogWriter
{
public:
    void start(double origin)
    {
        _origin = origin;
        _gui = std::this_thread::get_id();
        debug::setMinimumLogLevel(debug::LogTrace);
        debug::addLogWriter(this);
        _on = true;
    }
    void stop()
    {
        if (_on)
            debug::removeLogWriter(this);
        _on = false;
    }
    ~TimelineWriter() override { stop(); }
    void write(const char* sourceFile, int line, int level, const char* text) override
    {
        if (level != debug::LogTrace)
            return;
        std::fprintf(stderr, "%8.1f %c %s:%d %s\n", (now() - _origin) * 1e3,
                     std::this_thread::get_id() == _gui ? 'G' : 'W', debug::cutSourcePath(sourceFile), line, text);
    }

private:
    double _origin = 0;
    std::thread::id _gui;
    bool _on = false;
};

std::string demangled(const char* name)
{
    int status = 0;
    char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = status == 0 && d ? d : name;
    std::free(d);
    return out;
}

// Counts the jobs of tile requests while on, by job type and the type and size of the source the job
// works for: which nodes of the filter graph a change makes compute.
class JobCounter
{
public:
    JobCounter()
    {
        _connection = imaging::ImageSource::tileJobsCreated().connect(
            util::Function1<void, const imaging::ImageSource::JobsCreated&>(
                [this](const imaging::ImageSource::JobsCreated& created) { count(created); }));
    }
    void setOn(bool on) { _on = on; }
    void print(int changes) const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        std::printf("jobs per change (%zu kinds):\n", _counts.size());
        for (const auto& [key, n] : _counts)
            std::printf("  %8.1f  %s\n", double(n) / std::max(1, changes), key.c_str());
    }

private:
    void count(const imaging::ImageSource::JobsCreated& created)
    {
        if (!_on || !created.jobs)
            return;
        thread::JobSet visited;
        std::vector<thread::DependentJobPtr> stack(created.jobs->begin(), created.jobs->end());
        std::map<std::string, long> local;
        while (!stack.empty()) {
            thread::DependentJobPtr j = stack.back();
            stack.pop_back();
            if (!visited.insert(j).second)
                continue;
            std::string key = demangled(typeid(*j).name());
            if (auto* ij = dynamic_cast<imaging::ImageSourceJob*>(j.get()); ij && ij->targetImage) {
                const auto size = ij->targetImage->size();
                key += "  @ " + demangled(typeid(*ij->targetImage).name()) + " " + std::to_string(size.x) + "x" +
                       std::to_string(size.y);
            }
            ++local[key];
            for (const auto& d : j->dependencies())
                stack.push_back(d);
        }
        std::lock_guard<std::mutex> lock(_mutex);
        for (const auto& [key, n] : local)
            _counts[key] += n;
    }

    util::ScopedConnection _connection;
    std::atomic<bool> _on{false};
    mutable std::mutex _mutex;
    std::map<std::string, long> _counts;
};

// The pool's tasks while on: when each ran, to tell a phase bound by its chain of dependent tasks
// (workers idle) from one bound by the processors (tasks slower on a busy machine).
class PoolWatch
{
public:
    PoolWatch()
    {
        const auto pool = thread::ClientThreadPool::instance();
        _started = util::ScopedConnection(pool->onTaskStarted.connect(
            util::Function1<void, const thread::TaskEvent&>([this](const thread::TaskEvent& e) {
                if (!_on.load(std::memory_order_relaxed))
                    return;
                std::lock_guard<std::mutex> lock(_mutex);
                _running[e.worker] = now();
            })));
        _finished = util::ScopedConnection(pool->onTaskFinished.connect(
            util::Function1<void, const thread::TaskEvent&>([this](const thread::TaskEvent& e) {
                if (!_on.load(std::memory_order_relaxed))
                    return;
                std::lock_guard<std::mutex> lock(_mutex);
                const auto it = _running.find(e.worker);
                if (it != _running.end()) {
                    _ran.emplace_back(it->second, now());
                    _running.erase(it);
                }
            })));
    }
    void start()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _ran.clear();
        _running.clear();
        _on = true;
    }
    // Of the tasks since start(): their number, the sum of their wall times, and the share of
    // `workers` busy with them within [from, to].
    struct Figures
    {
        double tasks = 0, wallMs = 0, busyShare = 0;
    };
    Figures stop(double from, double to, int workers)
    {
        _on = false;
        std::lock_guard<std::mutex> lock(_mutex);
        Figures f;
        double busy = 0;
        for (const auto& [t0, t1] : _ran) {
            f.wallMs += (t1 - t0) * 1e3;
            busy += std::max(0.0, std::min(t1, to) - std::max(t0, from));
        }
        f.tasks = double(_ran.size());
        if (to > from && workers > 0)
            f.busyShare = busy / ((to - from) * workers);
        return f;
    }

private:
    std::atomic<bool> _on{false};
    std::mutex _mutex;
    std::map<int, double> _running;
    std::vector<std::pair<double, double>> _ran;
    util::ScopedConnection _started, _finished;
};

// Watches the preview: tile computations of the view's screen-scaled image and the window's paints.
class PreviewWatch
{
public:
    explicit PreviewWatch(gui::ApplicationWin32& app) : _app(app)
    {
        // Between turns the loop blocks as the editor's own does, woken by its messages or by this
        // timer at the latest: polling would add its own CPU time to every change's.
        _tick = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (_tick >= 0)
            _tickWatch = pw::addWatch(_tick, util::Function0<void>([fd = _tick] {
                std::uint64_t expirations = 0;
                (void)!::read(fd, &expirations, sizeof expirations);
            }));
        _paintConnection = app.OnPaintFinished.connect(util::Function0<void>([this] {
            ++_paints;
            _finishesAtPaint = _finishes;
            const auto timing = gui::GenericViewportWin32::lastPaintTiming();
            _paintAreas.push_back(double(timing.area.width()) * double(timing.area.height()) * 1e-6);
            _paintDraws.push_back(timing.drawMs);
            _paintPresents.push_back(timing.presentMs);
        }));
    }

    // Follows the view's current image (a new image after opening).
    void attach(const plugin_common::ScreenScaledImage::Ptr& screen)
    {
        if (screen == _screen)
            return;
        _connections.clear();
        _screen = screen;
        if (!screen)
            return;
        _connections.emplace_back(screen->computationStarted.connect(util::Function0<void>([this] {
            if (_firstStart < 0)
                _firstStart = now();
            ++_starts;
        })));
        _connections.emplace_back(screen->computationFinished.connect(util::Function0<void>([this] {
            _lastFinish = now();
            ++_finishes;
        })));
    }

    // Serves the GUI loop once; a paint is timed after the X server has it.
    bool step()
    {
        const int paintsBefore = _paints;
        const double t0 = now();
        if (!_app.processMessages(0))
            return false;
        // A turn of the loop that painted: how long the GUI thread was busy with it.
        if (_paints != paintsBefore)
            _paintTurns.push_back((now() - t0) * 1e3);
        if (_paints != _seenPaints) {
            _seenPaints = _paints;
            XSync(pw::display(), False);
            const double t = now();
            if (_finishesAtPaint != _firstPaintFinishes) {
                _firstPaintFinishes = _finishesAtPaint;
                _firstPaintAfterFinish = t;
            }
            _lastPaint = t;
        } else if (_tick >= 0) {
            itimerspec once{};
            once.it_value.tv_nsec = 2'000'000;
            ::timerfd_settime(_tick, 0, &once, nullptr);
            _app.waitForMessage();
        } else {
            ::usleep(300);
        }
        return true;
    }

    ~PreviewWatch()
    {
        if (_tickWatch)
            pw::removeWatch(_tickWatch);
        if (_tick >= 0)
            ::close(_tick);
    }

    bool busy() const { return _screen && (_screen->isBusy() || _screen->multiImage()->pendingRequestCount() > 0); }

    // Serves the loop until the preview is complete on screen: tiles were computed since the call,
    // none is running or waiting, a paint followed the last one, and for `settle` seconds after that
    // paint nothing was requested again. Answers the time of that paint, or a negative number after
    // `timeout` seconds.
    double waitForCompletePreview(const std::function<plugin_common::ScreenScaledImage::Ptr()>& screen,
                                  double settle = 0.06, double timeout = 180)
    {
        const int startsBefore = _starts;
        const int finishesBefore = _finishes;
        _firstStart = -1;
        const double deadline = now() + timeout;
        double quietSince = -1;
        bool sawWork = false;
        while (now() < deadline) {
            attach(screen());
            if (!step())
                return -1;
            if (!_screen)
                continue;
            if (busy() || _starts != startsBefore)
                sawWork = true;
            const bool computed = sawWork && !busy() && _finishes != finishesBefore;
            // A paint that began before the last computation ended may already have drawn its
            // tiles, and then none follows: after a while the latest paint is taken, and counted.
            if (computed && _firstPaintFinishes != _finishes && now() - _lastFinish > 0.5 && _lastPaint > 0) {
                ++_noPaintAfterLastTile;
                return _lastPaint;
            }
            const bool done = computed && _firstPaintFinishes == _finishes;
            if (!done) {
                quietSince = -1;
                continue;
            }
            if (quietSince < 0)
                quietSince = now();
            else if (now() - quietSince >= settle)
                return _firstPaintAfterFinish;
        }
        return -1;
    }

    int starts() const { return _starts; }
    int paints() const { return _paints; }
    std::vector<double>& paintTurns() { return _paintTurns; }
    // Of each paint: megapixels drawn, milliseconds drawing them and putting them on the window.
    std::vector<double>& paintAreas() { return _paintAreas; }
    std::vector<double>& paintDraws() { return _paintDraws; }
    std::vector<double>& paintPresents() { return _paintPresents; }
    void clearPaintRecords()
    {
        _paintTurns.clear();
        _paintAreas.clear();
        _paintDraws.clear();
        _paintPresents.clear();
    }
    int noPaintAfterLastTile() const { return _noPaintAfterLastTile; }
    // Of the last wait: when the first tile computation started and the last one ended.
    double firstStart() const { return _firstStart; }
    double lastFinish() const { return _lastFinish; }

private:
    gui::ApplicationWin32& _app;
    int _tick = -1;
    int _tickWatch = 0;
    plugin_common::ScreenScaledImage::Ptr _screen;
    std::vector<util::ScopedConnection> _connections;
    util::ScopedConnection _paintConnection;
    int _paints = 0, _seenPaints = 0;
    std::vector<double> _paintTurns, _paintAreas, _paintDraws, _paintPresents;
    int _starts = 0, _finishes = 0, _finishesAtPaint = -1;
    int _firstPaintFinishes = -1;
    int _noPaintAfterLastTile = 0;
    double _firstPaintAfterFinish = 0, _lastPaint = 0;
    double _firstStart = -1, _lastFinish = 0;
};

// The window's client area as a binary PPM.
bool writeWindowPixels(unsigned long window, const std::string& path)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(pw::display(), window, &attributes))
        return false;
    XImage* image = XGetImage(pw::display(), window, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                              AllPlanes, ZPixmap);
    if (!image)
        return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fprintf(f, "P6\n%d %d\n255\n", image->width, image->height);
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                const unsigned char rgb[3] = {static_cast<unsigned char>((p & image->red_mask) >> 16),
                                              static_cast<unsigned char>((p & image->green_mask) >> 8),
                                              static_cast<unsigned char>(p & image->blue_mask)};
                std::fwrite(rgb, 1, 3, f);
            }
        std::fclose(f);
    }
    XDestroyImage(image);
    return f != nullptr;
}

struct Options
{
    int threads = 0;
    int changes = 40;
    int presets = 0;
    int width = 1600, height = 1000;
    bool gpu = false;
    bool trace = false;
    bool countJobs = false;
    std::string dump;
    gui::GenericViewportWin32::Presentation presentation = gui::GenericViewportWin32::presentation();
};

int run(const Options& options, const std::string& photo, const std::string& folder)
{
    thread::defaultThreadPool(options.threads, -2);
    gui::GenericViewportWin32::setPresentation(options.presentation);
    const double residentBefore = residentMB();

    // A fresh per-user folder: no settings of a person are read or changed.
    test::DataHomeScope home;
    ::setenv("XDG_CONFIG_HOME", home.root.c_str(), 1);
    auto configuration = plugin_common::GlobalConfiguration::create();
    configuration->setBool(FastString("GPU settings"), FastString("gpu"), options.gpu, true);

    auto* app = static_cast<gui::ApplicationWin32*>(gui::createDefaultApplication());
    app->applicationName = FastString("oru-bench-editor-" + std::to_string(::getpid()));
    app->setResourceFolder(FastString(ORU_BUILT_STYLE_DIR));
    if (!app->startup(true)) {
        std::fprintf(stderr, "the application did not start\n");
        return 1;
    }
    int rc = 0;
    {
        util::SharedPtr<varnel::VarnelApplication> application(
            new BenchApplication(util::SharedPtr<plugin_common::PluginConstantsStore>(new StandaloneStore), 0,
                                 util::SharedPtr<eos::SystemInformation>(eos::SystemInformation::create())));
        // A preset library of the given size in the user's folder: copies of a built-in preset.
        if (options.presets > 0) {
            const std::string folder = home.productFolder() + "/UserPresets";
            std::filesystem::create_directories(folder);
            std::ifstream in(std::string(ORU_SOURCE_DIR) + "/resources/presets/ClassicDarkroomContrast.op");
            const std::string model((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const std::string key = "<key name=\"name\" type=\"string\" value=\"";
            const size_t at = model.find(key);
            for (int i = 0; i < options.presets; ++i) {
                std::string text = model;
                if (at != std::string::npos)
                    text.replace(at + key.size(), text.find('"', at + key.size()) - at - key.size(),
                                 "Look " + std::to_string(i));
                std::ofstream(folder + "/look" + std::to_string(i) + ".op") << text;
            }
        }
        bool presetsLoaded = false;
        util::ScopedConnection presetsConnection;
        const double start0 = now();
        application->init();
        if (auto presets = application->controller()->presetDataController)
            presetsConnection = util::ScopedConnection(
                presets->presetsChanged.connect(util::Function0<void>([&presetsLoaded] { presetsLoaded = true; })));
        app->OnGuiInitialize.emit();
        auto* window = dynamic_cast<gui::WindowWin32*>(application->window());
        if (!window) {
            std::fprintf(stderr, "the editor has no window\n");
            return 1;
        }
        window->setClientSize(math::Vec2i(options.width, options.height), true);
        auto controller = application->controller();
        PreviewWatch watch(*app);
        // The empty editor settles on screen, its preset library loaded and shown, before the clock
        // starts. The start is the time until the GUI thread answers again after the library arrived.
        watch.step();
        const double readyMs = (now() - start0) * 1e3;
        double longestStep = 0;
        for (double end = now() + 300; !presetsLoaded && now() < end;) {
            const double t = now();
            watch.step();
            longestStep = std::max(longestStep, now() - t);
        }
        const double t = now();
        watch.step();
        longestStep = std::max(longestStep, now() - t);
        const double startMs = (now() - start0) * 1e3;
        for (double end = now() + 1.5; now() < end;)
            watch.step();
        std::printf("presets %d, start_to_editor_ready_ms %.0f, start_to_library_shown_ms %.0f%s, longest GUI "
                    "step meanwhile %.0f ms\n",
                    options.presets, readyMs, startMs, presetsLoaded ? "" : " (the library never arrived)",
                    longestStep * 1e3);
        const double residentEmpty = residentMB();

        const auto screen = [&controller]() -> plugin_common::ScreenScaledImage::Ptr {
            auto handler = controller->imageHandler.value();
            return handler && controller->imageAvailable.value() ? handler->getScreenScaledImage()
                                                                 : plugin_common::ScreenScaledImage::Ptr();
        };

        // Open to the first complete preview.
        double cpu0 = cpuSeconds();
        const double open0 = now();
        TimelineWriter timeline;
        if (options.trace)
            timeline.start(open0);
        application->setImageFiles({FastString(photo)});
        application->autoSignal().emit();
        const double opened = watch.waitForCompletePreview(screen);
        if (opened < 0) {
            std::fprintf(stderr, "the first preview did not complete\n");
            rc = 1;
        }
        const double openMs = (opened - open0) * 1e3;
        timeline.stop();
        const double openCpu = cpuSeconds() - cpu0;
        const double residentOpen = residentMB();
        const gui::GuiVec2 view = application->mainWindowForm()->imageWidget()->size();
        const math::Vec2i imageSize = screen() ? screen()->size() : math::Vec2i(0, 0);
        const auto* viewport = dynamic_cast<gui::GenericViewportWin32*>(window->viewport());
        const char* presenting = !viewport || !viewport->presentsPixels()     ? "the window surface"
                                 : viewport->presentsThroughSharedMemory() ? "pixels in shared memory"
                                                                           : "pixels through the connection";
        const char* model = math::processorModel();
        std::printf("processor %s, vector path %s (ORU_SIMD=avx512|avx2|scalar narrows it)\n", *model ? model : "unknown",
                    math::vectorPathName(math::vectorPath()));
        std::printf("workers %d, window %dx%d, preview area %.0fx%.0f, image %dx%d, %s filters, frames as %s\n",
                    thread::defaultThreadPoolThreadCount(), options.width, options.height, view.x, view.y,
                    imageSize.x, imageSize.y, options.gpu ? "GPU" : "CPU", presenting);
        std::printf("open_to_first_preview_ms %.0f (cpu %.2f s; first tile at %.0f, last tile done at %.0f)\n",
                    openMs, openCpu, (watch.firstStart() - open0) * 1e3, (watch.lastFinish() - open0) * 1e3);
        std::printf("resident_MB empty editor %.0f, with the image %.0f (image adds %.0f), before start %.0f\n",
                    residentEmpty, residentOpen, residentOpen - residentEmpty, residentBefore);

        // Slider changes.
        filtermodule::Parameter<float>* structure = nullptr;
        if (rc == 0) {
            const auto modules = controller->filterModules.value();
            if (!modules.empty())
                structure = filtermodule::parameterCast<float>(
                    modules.front()->parameterModel()->findParameter(FastString("globalStructure")));
            if (!structure) {
                std::fprintf(stderr, "no globalStructure parameter\n");
                rc = 1;
            }
        }
        std::vector<double> times, toStart, computing, toScreen, paints, setting, tasks, taskWall, workersBusy;
        PoolWatch poolWatch;
        double changeCpu = 0;
        watch.clearPaintRecords();
        std::unique_ptr<JobCounter> jobCounter;
        if (options.countJobs) {
            jobCounter = std::make_unique<JobCounter>();
            jobCounter->setOn(true);
        }
        if (structure) {
            const float start = structure->typedValue().value();
            for (int i = 0; i < options.changes; ++i) {
                // A person's hand rests a moment between two moves.
                for (double end = now() + 0.05; now() < end;)
                    watch.step();
                cpu0 = cpuSeconds();
                const int paints0 = watch.paints();
                poolWatch.start();
                const double t0 = now();
                // What a click on the slider's track does: an edit begun, the value set, the edit
                // finished (one step of the history).
                structure->editBegin.emit();
                structure->typedValue().set(start + 0.01f * float(i + 1));
                structure->editFinished.emit(structure);
                setting.push_back((now() - t0) * 1e3);
                const double shown = watch.waitForCompletePreview(screen);
                changeCpu += cpuSeconds() - cpu0;
                if (shown < 0) {
                    std::fprintf(stderr, "change %d: the preview did not change\n", i);
                    rc = 1;
                    break;
                }
                const PoolWatch::Figures pool =
                    poolWatch.stop(watch.firstStart(), watch.lastFinish(), thread::defaultThreadPoolThreadCount());
                tasks.push_back(pool.tasks);
                taskWall.push_back(pool.wallMs);
                workersBusy.push_back(pool.busyShare);
                times.push_back((shown - t0) * 1e3);
                toStart.push_back((watch.firstStart() - t0) * 1e3);
                computing.push_back((watch.lastFinish() - watch.firstStart()) * 1e3);
                toScreen.push_back((shown - watch.lastFinish()) * 1e3);
                paints.push_back(double(watch.paints() - paints0));
            }
        }
        if (jobCounter) {
            jobCounter->setOn(false);
            jobCounter->print(int(times.size()));
        }
        if (!times.empty()) {
            std::printf("slider_change_ms median %.1f p95 %.1f min %.1f max %.1f (n %zu, cpu %.1f ms per change)\n",
                        percentile(times, 0.5), percentile(times, 0.95), percentile(times, 0.0),
                        percentile(times, 1.0), times.size(), changeCpu / double(times.size()) * 1e3);
            // Where the time goes: change to the first tile computation, the computations, the last
            // one to the frame on the server.
            std::printf("slider_change_breakdown_ms median: to_first_tile %.1f (the change's own call %.1f), tiles "
                        "%.1f, to_screen %.1f\n",
                        percentile(toStart, 0.5), percentile(setting, 0.5), percentile(computing, 0.5), percentile(toScreen, 0.5));
            // The tiles' phase: few workers busy means its chain of dependent tasks bounds it; the
            // tasks' wall time grows with what other programs take of the processors.
            std::printf("tile_tasks_per_change median %.0f, their wall time %.1f ms, workers busy %.0f %% of the "
                        "tiles' phase\n",
                        percentile(tasks, 0.5), percentile(taskWall, 0.5), percentile(workersBusy, 0.5) * 100);
            // Frames drawn per change, the settling wait's included.
            std::printf("paints_per_change median %.0f max %.0f; a loop turn that painted: median %.1f ms, p95 %.1f\n",
                        percentile(paints, 0.5), percentile(paints, 1.0), percentile(watch.paintTurns(), 0.5),
                        percentile(watch.paintTurns(), 0.95));
            std::printf("paint median: area %.2f MP, drawing %.1f ms, to the window %.1f ms (p95 %.1f / %.1f)\n",
                        percentile(watch.paintAreas(), 0.5), percentile(watch.paintDraws(), 0.5),
                        percentile(watch.paintPresents(), 0.5), percentile(watch.paintDraws(), 0.95),
                        percentile(watch.paintPresents(), 0.95));
            std::printf("slider_change_ms all");
            for (double t : times)
                std::printf(" %.0f", t);
            std::printf("\n");
        }

        // The window's pixels after the changes, once everything has settled (busy indicator gone):
        // two builds that must show the same preview are compared through these.
        if (rc == 0 && !options.dump.empty()) {
            for (double end = now() + 1.5; now() < end;)
                watch.step();
            XSync(pw::display(), False);
            if (!writeWindowPixels(window->handle(), options.dump))
                std::fprintf(stderr, "cannot write the window's pixels to %s\n", options.dump.c_str());
        }

        // OK to the full-resolution result on disk.
        bool okRan = false;
        if (rc == 0) {
            okRan = true;
            const std::string out = folder + "/result.tif";
            controller->setSaveFileName(controller->currentImageIndex.value(), FastString(out));
            const double ok0 = now();
            controller->ok();
            const double okMs = (now() - ok0) * 1e3;
            std::error_code ec;
            const auto bytes = std::filesystem::file_size(out, ec);
            if (ec || bytes == 0) {
                std::fprintf(stderr, "OK wrote no file\n");
                rc = 1;
            } else {
                std::printf("ok_to_file_written_ms %.0f (%.0f MB written)\n", okMs, double(bytes) / 1e6);
            }
            std::filesystem::remove(out, ec);
        }
        if (watch.noPaintAfterLastTile() > 0)
            std::printf("note: %d waits saw no paint after their last tile and took the paint before it\n",
                        watch.noPaintAfterLastTile());
        std::printf("peak_MB %.0f\n", peakMB());
        std::fflush(stdout);

        // OK ended the editor's session; tearing the application down in this process after it does
        // not come back, so the program ends here, as the stand-alone editor does after OK.
        if (okRan) {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
            std::_Exit(rc);
        }
        app->OnGuiShutdown.emit();
        application.reset();
    }
    app->shutdown();
    gui::destroyApplication();
    return rc;
}

} // namespace

const char* const Usage =
    "usage: %s [--threads=N] [--changes=N] [--presets=N] [--width=W --height=H] [--gpu]\n"
    "       [--present=pixels|connection|surface] [--dump=FILE.ppm] [--trace] [--count-jobs]\n"
    "       [--photo=FILE]\n"
    "       %s -h | --help\n"
    "Times the real editor on a 24-megapixel TIFF made from the photograph (--photo=FILE; default\n"
    "Path.jpg of the shared photographs beside the clone, else the tree's sample photograph).\n"
    "Run it under Xvfb, e.g. xvfb-run -a -s \"-screen 0 1920x1200x24\" %s\n";

int main(int argc, char** argv)
{
    Options options;
    gPhoto = bench::photo("Path.jpg");
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&a](const char* prefix) { return std::atoi(a.c_str() + std::strlen(prefix)); };
        if (a == "-h" || a == "--help") {
            std::printf(Usage, argv[0], argv[0], argv[0]);
            return 0;
        } else if (a.rfind("--threads=", 0) == 0)
            options.threads = value("--threads=");
        else if (a.rfind("--changes=", 0) == 0)
            options.changes = std::max(1, value("--changes="));
        else if (a.rfind("--presets=", 0) == 0)
            options.presets = std::max(0, value("--presets="));
        else if (a.rfind("--width=", 0) == 0)
            options.width = value("--width=");
        else if (a.rfind("--height=", 0) == 0)
            options.height = value("--height=");
        else if (a == "--gpu")
            options.gpu = true;
        else if (a == "--trace")
            options.trace = true;
        else if (a == "--count-jobs")
            options.countJobs = true;
        else if (a.rfind("--dump=", 0) == 0)
            options.dump = a.substr(std::strlen("--dump="));
        else if (a.rfind("--photo=", 0) == 0)
            gPhoto = a.substr(std::strlen("--photo="));
        else if (a == "--present=pixels")
            options.presentation = gui::GenericViewportWin32::Presentation::Automatic;
        else if (a == "--present=connection")
            options.presentation = gui::GenericViewportWin32::Presentation::Connection;
        else if (a == "--present=surface")
            options.presentation = gui::GenericViewportWin32::Presentation::Surface;
        else {
            std::fprintf(stderr, "bench_editor: unknown option %s\n", a.c_str());
            std::fprintf(stderr, Usage, argv[0], argv[0], argv[0]);
            return 2;
        }
    }
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr, "bench_editor needs an X display (DISPLAY is not set): run it under Xvfb, e.g.\n"
                             "  xvfb-run -a -s \"-screen 0 1920x1200x24\" %s\n",
                     argv[0]);
        return 1;
    }
    if (!std::filesystem::is_regular_file(gPhoto)) {
        std::fprintf(stderr, "bench_editor: %s: no such photograph\n", gPhoto.c_str());
        return 1;
    }
    char pattern[] = "/tmp/oru_editor_bench_XXXXXX";
    if (!::mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 2;
    }
    const std::string folder = pattern;
    const std::string photo = folder + "/photo24mp.tif";
    int rc = 2;
    // Before any thread of this process exists: the child only makes the file.
    if (!bench::make24MPTiff(gPhoto, photo)) {
        std::fprintf(stderr, "cannot make the 24-megapixel photograph\n");
    } else if (!pw::display()) {
        std::fprintf(stderr, "cannot open the X display %s\n", display);
    } else {
        rc = run(options, photo, folder);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return rc;
}
