#pragma once

// The whole product as a person uses it, on the test's X server. The editor runs inside the stand-in
// host over the plug-in's entry and is driven only by real pointer and key input (XTest) at places
// read from its widget tree; the setting it records is played back by the host program, the host
// program is cancelled from the keyboard, and the script runner runs the same script twice.

#include "plugin/varnel/host_integration/photoshop/filter/FilterMain.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BuildPaths.h"
#include "HostCore.h"
#include "HostDocumentFile.h"
#include "e2e/ProgramRun.h"
#include "eos/MainThreadCaller.h"
#include "filtering/Filter.h"
#include "filtermodule/FilterModel.h"
#include "filtermodule/IFilterModule.h"
#include "filtermodule/Parameter.h"
#include "filtermodule/ParameterControlInfo.h"
#include "filtermodule/ParameterModel.h"
#include "filtermodule/gui/ParameterSlider.h"
#include "filtermodule/gui/PluginComboBox.h"
#include "filtermodule/gui/PluginComboBoxMenu.h"
#include "gui/Pusher.h"
#include "gui/Slider.h"
#include "gui/x11/GenericViewportWin32.h"
#include "gui/x11/WindowWin32.h"
#include "guiext/zonepin/ControlPointSet.h"
#include "guiext/zonepin/ControlPointSliders.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/gui/DeactivateOnNextClickToggleButton.h"
#include "plugin/common/gui/base/BaseBottomBar.h"
#include "plugin/common/gui/base/BaseImageWidget.h"
#include "plugin/common/gui/base/BaseWindowForm.h"
#include "plugin/common/stylebrowser/Preset.h"
#include "plugin/common/stylebrowser/PresetWidget.h"
#include "plugin/varnel/host_integration/photoshop/common/ApplicationPhotoshop.h"
#include "plugin/varnel/host_integration/photoshop/filter/PhotoshopVarnel.h"
#include "support/ProductHome.h"
#include "text/Encode.h"
#include "undo/CommandManager.h"

// Last: Xlib defines names (None, Status, Bool) that the headers above use.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace oru::test {

namespace product_on_screen_test {
namespace {

namespace fs = std::filesystem;
namespace host = platform::host;
using text::FastString;

inline std::string photograph()
{
    const fs::path full = fs::path(ORU_PHOTOS_DIR) / "Kite.jpg";
    return fs::exists(full) ? full.string() : (fs::path(ORU_SAMPLE_PHOTOS_DIR) / "Kite.jpg").string();
}

inline void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::vector<std::uint8_t> fileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Raster
{
    std::uint32_t width = 0, height = 0;
    std::uint16_t samples = 0, bits = 0;
    std::vector<std::uint8_t> bytes;
};

// The decoded scanlines of a TIFF; empty when it is none.
inline Raster readTiff(const fs::path& path)
{
    Raster r;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return r;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &r.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &r.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &r.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &r.bits);
    const tmsize_t line = TIFFScanlineSize(tif);
    r.bytes.resize(std::size_t(line) * r.height);
    for (std::uint32_t y = 0; y < r.height; ++y)
        if (TIFFReadScanline(tif, r.bytes.data() + std::size_t(line) * y, y) < 0) {
            r.bytes.clear();
            break;
        }
    TIFFClose(tif);
    return r;
}

// Started without waiting; the caller reaps it.
inline pid_t spawn(const std::vector<std::string>& args, const fs::path& out, const fs::path& err)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The exit status once the child ended within the time, else nothing.
inline std::optional<int> waitForExit(pid_t pid, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (std::chrono::steady_clock::now() > end)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

template <class T>
inline void collect(gui::Widget* w, std::vector<T*>& out)
{
    if (auto* t = dynamic_cast<T*>(w))
        out.push_back(t);
    for (gui::Widget* c : w->children())
        collect(c, out);
}

// Shown, with every parent shown, and its centre inside the window.
inline bool onScreen(gui::Widget* w, gui::Widget* root)
{
    for (gui::Widget* p = w; p; p = p->parent())
        if (!p->visible())
            return false;
    const gui::GuiVec2 c = w->mapToGlobal(gui::GuiVec2(w->width() / 2, w->height() / 2));
    return c.x >= 0 && c.y >= 0 && c.x < root->width() && c.y < root->height();
}

// A fresh per-user folder: the first start's statistics question answered, no update check, OK
// writing into the current layer, Escape closing without asking, and the sections this test uses open.
class Product : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        _display = display && *display ? XOpenDisplay(nullptr) : nullptr;
        if (!_display)
            GTEST_SKIP() << "no X display";
        char pattern[] = "/tmp/oru_product_XXXXXX";
        ASSERT_TRUE(::mkdtemp(pattern));
        work = pattern;
        const fs::path home = work / "home";
        ::setenv("XDG_DATA_HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        test::writeProductSettings(home, "<key name=\"CollapseMain\" type=\"bool\" value=\"0\"/>"
                                         "<key name=\"CollapseMainDetails\" type=\"bool\" value=\"1\"/>"
                                         "<key name=\"CollapseFilmTypes\" type=\"bool\" value=\"0\"/>"
                                         "<key name=\"CollapseControlPoint\" type=\"bool\" value=\"0\"/>"
                                         "<key name=\"CollapseColorFilter\" type=\"bool\" value=\"1\"/>"
                                         "<key name=\"CollapseStylizing\" type=\"bool\" value=\"1\"/>");
        photo = photograph();
    }

    std::optional<int> runHostPressing(KeySym sym, const fs::path& out, bool& sawWindow,
                                       const std::string& plugin = "");

    void TearDown() override
    {
        varnel::PhotoshopVarnel::setDialogHook({});
        if (_display)
            XCloseDisplay(_display);
        if (!work.empty())
            fs::remove_all(work);
    }

    // Pointer and keys, as a person's, on this test's own connection.
    void moveTo(int x, int y)
    {
        XTestFakeMotionEvent(_display, -1, x, y, CurrentTime);
        XSync(_display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    void button(bool down)
    {
        XTestFakeButtonEvent(_display, 1, down, CurrentTime);
        XSync(_display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
    }
    // The pointer first rests on the target, as a person's does: widgets track hovering.
    void click(int x, int y)
    {
        moveTo(x + 1, y);
        moveTo(x, y);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        button(true);
        button(false);
    }
    void drag(int x0, int y0, int x1, int y1)
    {
        moveTo(x0 + 1, y0);
        moveTo(x0, y0);
        // A person rests on the thumb before pressing, as click() does: the hover is seen first.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        button(true);
        for (int i = 1; i <= 16; ++i)
            moveTo(x0 + (x1 - x0) * i / 16, y0 + (y1 - y0) * i / 16);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        button(false);
    }
    void key(KeySym sym, KeySym modifier = NoSymbol)
    {
        if (modifier != NoSymbol)
            XTestFakeKeyEvent(_display, XKeysymToKeycode(_display, modifier), True, CurrentTime);
        XTestFakeKeyEvent(_display, XKeysymToKeycode(_display, sym), True, CurrentTime);
        XTestFakeKeyEvent(_display, XKeysymToKeycode(_display, sym), False, CurrentTime);
        if (modifier != NoSymbol)
            XTestFakeKeyEvent(_display, XKeysymToKeycode(_display, modifier), False, CurrentTime);
        XSync(_display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
    }

    Display* _display = nullptr;
    fs::path work;
    std::string photo;
};

// The editor seen from the thread that plays the person: calls into the GUI thread, which runs the
// editor's modal loop, and places on the screen.
class EditorDriver
{
public:
    EditorDriver(varnel::ApplicationPhotoshop* app, const std::atomic<bool>& ended) : _app(app), _ended(ended) {}

    // Runs f on the GUI thread and answers its result; nothing when the editor ended or did not answer.
    template <class F>
    auto onGui(F f, double seconds = 120) -> std::optional<decltype(f())>
    {
        using R = decltype(f());
        if (_ended)
            return std::nullopt;
        auto promise = std::make_shared<std::promise<R>>();
        std::future<R> answer = promise->get_future();
        const std::atomic<bool>* ended = &_ended;
        eos::MainThreadCaller::instance().postCall(util::Function0<void>([promise, f, ended] {
            // The editor may have closed since the call was posted.
            if (!*ended && varnel::currentFilterInstance())
                promise->set_value(f());
        }));
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (answer.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
            if (_ended || std::chrono::steady_clock::now() > end)
                return std::nullopt;
        return answer.get();
    }

    bool waitUntil(const std::function<bool()>& condition, double seconds = 120)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            // A copy: after a timeout the posted call may still run, when the caller's condition is gone.
            const auto holds = onGui([condition] { return condition(); }, seconds);
            if (!holds)
                return false;
            if (*holds)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    varnel::ApplicationPhotoshop& app() { return *_app; }
    plugin_common::ApplicationController& controller() { return *_app->controller(); }
    plugin_common::BaseWindowForm& form() { return *_app->mainWindowForm(); }
    gui::WindowWin32* window() { return dynamic_cast<gui::WindowWin32*>(_app->window()); }
    gui::Widget* root() { return window()->viewport()->rootWidget(); }

    filtermodule::IFilterModule* module()
    {
        const auto modules = controller().filterModules.value();
        return modules.empty() ? nullptr : modules.front().get();
    }
    template <class T>
    std::optional<T> parameter(const char* name)
    {
        auto* m = module();
        auto* p = m ? filtermodule::parameterCast<T>(m->parameterModel()->findParameter(FastString(name))) : nullptr;
        return p ? std::optional<T>(T(p->typedValue().value())) : std::nullopt;
    }
    util::SharedPtr<filtermodule::FilterModel> model()
    {
        auto* m = module();
        return m ? m->filterModel() : util::SharedPtr<filtermodule::FilterModel>();
    }
    int controlPoints()
    {
        const auto m = model();
        return m ? m->numControlPoints() : -1;
    }
    std::string state()
    {
        const auto document = _app->filterStateDocument();
        return document ? document->toString().toStdString() : std::string();
    }

    // A point of the window's viewport on the screen.
    std::pair<int, int> screenPoint(gui::GuiVec2 p)
    {
        Display* d = XOpenDisplay(nullptr);
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates(d, _viewportWindow, DefaultRootWindow(d), int(std::lround(p.x)), int(std::lround(p.y)),
                              &x, &y, &child);
        XCloseDisplay(d);
        return {x, y};
    }
    // The centre of a widget on the screen, read on the GUI thread.
    std::optional<std::pair<int, int>> centreOf(const std::function<gui::Widget*()>& find)
    {
        const auto at = onGui([&]() -> std::optional<gui::GuiVec2> {
            gui::Widget* w = find();
            if (!w)
                return std::nullopt;
            return w->mapToGlobal(gui::GuiVec2(w->width() / 2, w->height() / 2));
        });
        if (!at || !*at)
            return std::nullopt;
        return screenPoint(**at);
    }

    ::Window _viewportWindow = 0;

private:
    varnel::ApplicationPhotoshop* _app;
    const std::atomic<bool>& _ended;
};

// The person's session in the editor; every step waits for its result in the model. Answers the
// failures; the editor is closed by OK when all went well, else by Cancel.
class Session
{
public:
    explicit Session(EditorDriver& editor) : _e(editor) {}

    std::vector<std::string> failures;
    std::string afterPreset, afterRedo;

    bool check(bool ok, const std::string& what)
    {
        if (!ok)
            failures.push_back(what);
        return ok;
    }

    void run(std::function<void(int, int)> click, std::function<void(int, int, int, int)> drag,
             std::function<void(KeySym, KeySym)> key)
    {
        if (!steps(click, drag, key)) {
            // Whatever failed, the editor must close so that the host gets its answer.
            _e.onGui([this] {
                _e.controller().cancel();
                return true;
            });
        }
    }

private:
    bool steps(const std::function<void(int, int)>& click, const std::function<void(int, int, int, int)>& drag,
               const std::function<void(KeySym, KeySym)>& key)
    {
        EditorDriver& e = _e;
        // The window large enough for the open sections, the photograph in and its first preview done.
        if (!check(e.waitUntil([&e] { return e.controller().imageAvailable.value(); }, 180), "the image never came"))
            return false;
        const auto viewport = e.onGui([&e] {
            e.window()->setPosition(math::Vec2i(0, 0));
            e.window()->setClientSize(math::Vec2i(1500, 1100), true);
            return e.window()->viewportWin32()->childWindow();
        });
        if (!check(bool(viewport), "no window"))
            return false;
        e._viewportWindow = *viewport;
        auto previewDone = std::make_shared<std::atomic<bool>>(false);
        e.onGui([&e, previewDone] {
            e.controller().callWhenPreviewFinished(util::Function0<void>([previewDone] { *previewDone = true; }));
            return true;
        });
        if (!check(e.waitUntil([previewDone] { return previewDone->load(); }, 180), "the first preview never ended"))
            return false;
        const auto commands = [&e] { return e.controller().commandManager.value(); };

        // The film type: open the list under its button and pick another entry.
        filtermodule::PluginComboBox* combo = nullptr;
        const auto filmBefore = e.onGui([&e] { return e.parameter<int>("filmTypesPresets"); });
        if (!check(filmBefore && *filmBefore, "no film type parameter"))
            return false;
        auto comboAt = e.centreOf([&]() -> gui::Widget* {
            std::vector<filtermodule::detail::ComboBox*> combos;
            collect(e.root(), combos);
            // The film types' list is the one with as many entries as the parameter has.
            auto* p = e.module()->parameterModel()->findParameter(FastString("filmTypesPresets"));
            const auto* info = p ? dynamic_cast<const filtermodule::ComboBoxControlInfo*>(p->controlInfo()) : nullptr;
            const auto lists = [info](filtermodule::PluginComboBox* c) {
                if (!info || info->entries.empty() || c->itemCount() < info->entries.size())
                    return false;
                bool first = false, last = false;
                for (std::uint64_t i = 0; i < c->itemCount(); ++i) {
                    first |= c->itemText(std::int64_t(i)) == info->entries.front().text;
                    last |= c->itemText(std::int64_t(i)) == info->entries.back().text;
                }
                return first && last;
            };
            for (auto* c : combos)
                if (onScreen(c, e.root()) && lists(c))
                    combo = c;
            return combo;
        });
        if (!check(bool(comboAt), "the film type list is not on the screen"))
            return false;
        click(comboAt->first, comboAt->second);
        if (!check(e.waitUntil([&] { return combo->isMenuOpen(); }, 30), "the film type list did not open"))
            return false;
        FastString picked;
        const auto itemAt = e.centreOf([&]() -> gui::Widget* {
            std::vector<filtermodule::PluginComboBoxMenuItem*> items;
            collect(e.root(), items);
            int seen = 0;
            for (auto* item : items)
                if (onScreen(item, e.root()) && item->isEnabled() && !item->text().empty() && ++seen == 3) {
                    picked = item->text();
                    return item;
                }
            return nullptr;
        });
        if (!check(bool(itemAt), "no third film type in the list"))
            return false;
        click(itemAt->first, itemAt->second);
        if (!check(e.waitUntil([&] { return e.parameter<int>("filmTypesPresets") != *filmBefore && !combo->isMenuOpen(); }, 30),
                   "picking " + picked.toStdString() + " did not change the film type"))
            return false;

        // The structure slider: its thumb dragged to the right.
        const auto structureBefore = e.onGui([&e] { return e.parameter<float>("globalStructure"); });
        if (!check(structureBefore && *structureBefore, "no structure parameter"))
            return false;
        auto structureRaised = [&] { return *e.parameter<float>("globalStructure") > **structureBefore + 0.05f; };
        std::pair<int, int> thumb(-1, -1); // where the last drag started
        // On a loaded machine the panel may still be moving after the film change when the thumb is
        // found: the thumb is found again and dragged again while the value has not moved.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::optional<std::pair<int, int>> thumbAt = e.centreOf([&]() -> gui::Widget* {
                std::vector<filtermodule::detail::ParameterSlider*> sliders;
                collect(e.root(), sliders);
                for (auto* s : sliders)
                    if (s->parameter() && s->parameter()->name() == FastString("globalStructure") &&
                        onScreen(s->slider()->thumb(), e.root()))
                        return s->slider()->thumb();
                return nullptr;
            });
            if (!check(bool(thumbAt), "the structure slider is not on the screen"))
                return false;
            thumb = *thumbAt;
            drag(thumb.first, thumb.second, thumb.first + 50, thumb.second);
            if (e.waitUntil(structureRaised, 15))
                break;
        }
        if (!check(e.waitUntil(structureRaised, 15),
                   "dragging the structure slider at " + std::to_string(thumb.first) + "," +
                       std::to_string(thumb.second) + " did not raise the structure from " +
                       std::to_string(**structureBefore) + " (now " +
                       std::to_string(e.onGui([&e] { return *e.parameter<float>("globalStructure"); }).value_or(-1)) + ")"))
            return false;

        // A control point: the Add button, then a click on the photograph.
        const auto addAt = e.centreOf([&]() -> gui::Widget* {
            std::vector<plugin_common::DeactivateOnNextClickToggleButton*> buttons;
            collect(e.root(), buttons);
            for (auto* b : buttons)
                if (b->styleName() == FastString("AddControlPointBtnBG") && onScreen(b, e.root()))
                    return b;
            return nullptr;
        });
        if (!check(bool(addAt), "the Add Control Point button is not on the screen"))
            return false;
        const auto photoAt = e.centreOf([&]() -> gui::Widget* { return e.form().imageWidget().get(); });
        if (!check(bool(photoAt), "no photograph on the screen"))
            return false;
        auto addArmed = [&] {
            std::vector<plugin_common::DeactivateOnNextClickToggleButton*> buttons;
            collect(e.root(), buttons);
            for (auto* b : buttons)
                if (b->styleName() == FastString("AddControlPointBtnBG"))
                    return b->isChecked();
            return false;
        };
        // A click that a loaded machine let pass unseen is given again, only while nothing was placed:
        // the Add button is pressed again only when it is not still armed.
        for (int attempt = 0; attempt < 3 && e.onGui([&] { return e.controlPoints(); }).value_or(-1) == 0; ++attempt) {
            if (!e.onGui(addArmed).value_or(false)) {
                click(addAt->first, addAt->second);
                e.waitUntil([&] { return addArmed(); }, 10);
            }
            click(photoAt->first - 60, photoAt->second - 40);
            e.waitUntil([&] { return e.controlPoints() == 1; }, 15);
        }
        if (!check(e.waitUntil([&] { return e.controlPoints() == 1; }, 15), "no control point was placed"))
            return false;

        // One of the point's sliders, dragged along its track. On a loaded machine the panel may
        // still move after the point appears: the thumb is looked up again for a drag that missed it.
        std::string pointParameter;
        float pointBefore = 0;
        const auto pointThumb = [&]() -> std::optional<gui::GuiVec2> {
            std::vector<guiext::ControlPointSlider*> sliders;
            collect(e.root(), sliders);
            for (auto* s : sliders)
                if (onScreen(s, e.root()) && s->parameter().declaration.name == FastString("brightness")) {
                    pointParameter = s->parameter().declaration.name.toStdString();
                    pointBefore = e.model()->controlPoint(0)->getParam(s->parameter().declaration.name);
                    return s->mapToGlobal(gui::GuiVec2(s->trackPosition(s->value()), s->height() / 2));
                }
            return std::nullopt;
        };
        const auto pointRaised = [&] {
            return e.model()->controlPoint(0)->getParam(FastString(pointParameter)) > pointBefore;
        };
        bool raised = false;
        for (int attempt = 0; attempt < 3 && !raised; ++attempt) {
            const auto pointThumbAt = e.onGui(pointThumb);
            if (!check(pointThumbAt && *pointThumbAt, "the control point shows no slider"))
                return false;
            const auto [px, py] = e.screenPoint(**pointThumbAt);
            drag(px, py, px + 30, py);
            raised = e.waitUntil(pointRaised, 10);
        }
        if (!check(raised || e.waitUntil(pointRaised, 10),
                   "dragging the point's " + pointParameter + " slider changed nothing"))
            return false;

        // A preset from the browser.
        const std::string beforePreset = *e.onGui([&e] { return e.state(); });
        const auto undoSteps = e.onGui([&] { return commands()->count(); });
        const auto presetAt = e.centreOf([&]() -> gui::Widget* {
            std::vector<plugin_common::PresetWidget*> presets;
            collect(e.root(), presets);
            for (auto* p : presets)
                if (onScreen(p, e.root()) && p->preset())
                    return p;
            return nullptr;
        });
        if (!check(bool(presetAt), "the preset browser shows no preset"))
            return false;
        click(presetAt->first, presetAt->second);
        if (!check(e.waitUntil([&] { return commands()->count() > *undoSteps && e.state() != beforePreset; }, 30),
                   "the preset was not applied"))
            return false;
        afterPreset = *e.onGui([&e] { return e.state(); });

        // Undo and redo from the keyboard, with the photograph's view focused.
        const auto focusViewport = [&] {
            Display* d = XOpenDisplay(nullptr);
            XSetInputFocus(d, e._viewportWindow, RevertToParent, CurrentTime);
            XSync(d, False);
            XCloseDisplay(d);
        };
        focusViewport();
        key(XK_z, XK_Control_L);
        if (!check(e.waitUntil([&] { return e.state() == beforePreset; }, 30), "Ctrl+Z did not undo the preset"))
            return false;
        key(XK_y, XK_Control_L);
        // Redo gives back exactly what the preset set.
        if (!check(e.waitUntil([&] { return e.state() != beforePreset; }, 30), "Ctrl+Y did not redo the preset"))
            return false;
        afterRedo = *e.onGui([&e] { return e.state(); });
        if (!check(afterRedo == afterPreset, "Ctrl+Y did not give the preset's state back exactly"))
            return false;

        // OK.
        const auto okAt = e.centreOf([&]() -> gui::Widget* { return &e.form().bottomBar()->okButton(); });
        if (!check(bool(okAt), "no OK button"))
            return false;
        click(okAt->first, okAt->second);
        return true;
    }

    EditorDriver& _e;
};

// The host's calls of one filter run (parameters, prepare, start, finish) while `person` works the
// editor; `ended` tells the person the editor is gone. The plug-in's answer.
inline std::int16_t runFilter(hostapp::HostCore& core, std::atomic<bool>& ended, std::thread& person)
{
    std::intptr_t data = 0;
    auto call = [&](std::int16_t selector) {
        std::int16_t result = 0x7777;
        filterMain(selector, core.record(), &data, &result);
        return result;
    };
    std::int16_t answer = call(1);
    if (answer == 0)
        answer = call(2);
    if (answer == 0)
        answer = call(3);
    ended = true;
    person.join();
    if (answer == 0) {
        EXPECT_EQ(call(5), 0);
    }
    return answer;
}

// The host program run on the photograph with --interactive (and the plug-in named, else its own), a
// key pressed on its largest window until it ends (presses before the editor listens are lost); its
// exit status, or none when it had to be killed.
inline std::optional<int> Product::runHostPressing(KeySym sym, const fs::path& out, bool& sawWindow,
                                                   const std::string& plugin)
{
    // The program's top-level window: a new one of the root, shown, with the product in its title.
    const auto topLevels = [this] {
        std::vector<::Window> list;
        ::Window rootW = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (XQueryTree(_display, DefaultRootWindow(_display), &rootW, &parent, &children, &n) && children) {
            list.assign(children, children + n);
            XFree(children);
        }
        return list;
    };
    const std::vector<::Window> before = topLevels();
    // The largest, should a smaller one (a progress window) share the title.
    const auto find = [&]() -> ::Window {
        ::Window best = 0;
        long bestArea = 0;
        for (::Window w : topLevels()) {
            if (std::find(before.begin(), before.end(), w) != before.end())
                continue;
            XWindowAttributes a{};
            if (!XGetWindowAttributes(_display, w, &a) || a.map_state != IsViewable)
                continue;
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* value = nullptr;
            std::string title;
            if (XGetWindowProperty(_display, w, XA_WM_NAME, 0, 256, False, AnyPropertyType, &type, &format, &count,
                                   &after, &value) == Success &&
                value) {
                title.assign(reinterpret_cast<const char*>(value), count);
                XFree(value);
            }
            if (title.find("Tonvale") != std::string::npos && long(a.width) * a.height > bestArea) {
                best = w;
                bestArea = long(a.width) * a.height;
            }
        }
        return best;
    };
    std::vector<std::string> args = {ORU_HOST, "--interactive", photo, out.string()};
    if (!plugin.empty())
        args.insert(args.begin() + 1, {"--plugin", plugin});
    const pid_t pid = spawn(args, work / "host.out", work / "host.err");
    if (pid <= 0)
        return std::nullopt;
    // The window belongs to another process and may go between any two requests (after OK it is
    // unmapped, then destroyed): an error on it is expected and must not end this test.
    const XErrorHandler oldHandler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    std::optional<int> status;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    sawWindow = false;
    while (!status && std::chrono::steady_clock::now() < end) {
        if (const ::Window w = find()) {
            sawWindow = true;
            XWindowAttributes a{};
            XGetWindowAttributes(_display, w, &a);
            int x = 0, y = 0;
            ::Window child = 0;
            XTranslateCoordinates(_display, w, DefaultRootWindow(_display), a.width / 2, a.height / 2, &x, &y, &child);
            moveTo(x, y);
            XSetInputFocus(_display, w, RevertToParent, CurrentTime);
            key(sym);
        }
        status = waitForExit(pid, 2.0);
    }
    XSync(_display, False);
    XSetErrorHandler(oldHandler);
    if (!status) {
        ::kill(pid, SIGKILL);
        waitForExit(pid, 30);
    }
    return status;
}

} // namespace
} // namespace product_on_screen_test

} // namespace oru::test
