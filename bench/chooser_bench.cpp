// The toolkit's own file chooser on a folder of photographs: from asking for the dialog on the
// folder to its lists filled with the built style sheet's fonts (a folder of one file gives the
// dialog's own cost), with gui_held_ms, how long the GUI thread was held before the dialog could
// answer (the folder is read on another thread); and the folder's reading alone. Folders of 2,001
// and 20,001 files named as cameras name them. Needs an X server (DISPLAY; Xvfb will do) and
// LIBGL_ALWAYS_SOFTWARE=1 without a GPU.

#include <benchmark/benchmark.h>

#include "gui/ListCtrl.h"
#include "gui/x11/ApplicationWin32.h"
#include "gui/x11/FileChooserX11.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

using namespace oru;
using namespace oru::gui;
namespace fs = std::filesystem;

namespace {

ApplicationWin32* app()
{
    static ApplicationWin32* a = [] {
        auto* made = static_cast<ApplicationWin32*>(createDefaultApplication());
        made->applicationName = text::FastString("oru-bench-chooser");
        if (!made->startup(true))
            return static_cast<ApplicationWin32*>(nullptr);
        made->setResourceFolder(ORU_BUILT_STYLE_DIR);
        return made;
    }();
    return a;
}

// A folder of empty photographs, made once per size and left for the next run.
fs::path photoFolder(int files)
{
    const fs::path folder = fs::temp_directory_path() / ("oru-bench-chooser-" + std::to_string(::getuid())) /
                            std::to_string(files);
    if (fs::exists(folder / "done"))
        return folder;
    fs::create_directories(folder / "Edited");
    for (int i = 0; i < files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, i % 10 == 9 ? "IMG_%05d.tif" : "IMG_%05d.JPG", i);
        std::ofstream(folder / name);
    }
    std::ofstream(folder / "done");
    return folder;
}

void BM_OpenOnFolder(benchmark::State& state)
{
    if (!app()) {
        state.SkipWithError("no X server or renderer");
        return;
    }
    FileDialogRequest request;
    request.filters = {{"JPEG (*.JPEG, *.JPG)", "JPG;JPEG"}, {"All", "*"}};
    request.initialFolder = text::FastString(photoFolder(int(state.range(0))).string());
    std::size_t listed = 0;
    double held = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        FileChooserDialog dialog(request);
        held += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // The folder is read on another thread; its names reach the lists through the GUI thread.
        while (dialog.isReading())
            app()->processMessages();
        listed = dialog.fileList()->items().size();
        benchmark::DoNotOptimize(listed);
    }
    state.counters["files_listed"] = double(listed);
    // How long the GUI thread was held before the dialog could answer.
    state.counters["gui_held_ms"] = held / double(state.iterations());
}
BENCHMARK(BM_OpenOnFolder)->Arg(1)->Arg(2001)->Arg(20001)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The folder read, filtered and sorted, without the dialog.
void BM_ReadFolder(benchmark::State& state)
{
    FileDialogRequest request;
    request.filters = {{"JPEG (*.JPEG, *.JPG)", "JPG;JPEG"}, {"All", "*"}};
    request.initialFolder = text::FastString(photoFolder(int(state.range(0))).string());
    for (auto _ : state) {
        FileChooserModel model(request);
        benchmark::DoNotOptimize(model.files().size());
    }
}
BENCHMARK(BM_ReadFolder)->Arg(2001)->Arg(20001)->Unit(benchmark::kMillisecond);

} // namespace
