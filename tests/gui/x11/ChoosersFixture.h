#pragma once

// The toolkit's file and colour choosers in real windows, driven by XTest from a second thread while
// the GUI thread sits in the dialog's modal loop: the driver reads where the widgets are through
// main-thread calls and sends real clicks and keys. With ORU_SCREENSHOT_DIR set the dialogs are
// written there as pictures.

#include "gui/x11/WindowSystemFixture.h"

#include "BuildPaths.h"
#include "gui/Checkbox.h"
#include "gui/ComboBox.h"
#include "gui/LineEdit.h"
#include "gui/Label.h"
#include "gui/ListCtrl.h"
#include "gui/Button.h"
#include "gpu/DrawParameters.h"
#include "gpu/RenderTarget.h"
#include "gpu/Renderer.h"
#include "gpu/gl2/RendererGL.h"
#include "gui/CanvasGPU.h"
#include "gui/GenericViewport.h"
#include "gui/Style.h"
#include "imaging/ImageData.h"
#include "gui/x11/ColorChooserX11.h"
#include "gui/x11/ColorDialogWin.h"
#include "gui/x11/FileChooserX11.h"
#include "gui/x11/FileOpenDialogWin.h"
#include "gui/testkit/onscreen/ScreenCapture.h"
#include "platform/x11/X11Display.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace oru::test::choosers {


using namespace oru;
using namespace oru::gui;
namespace fs = std::filesystem;
namespace pw = oru::platform::x11;
using text::FastString;


// Sends input on a connection of its own and asks the GUI thread about the dialog.
class Driver
{
public:
    Driver() : _d(XOpenDisplay(nullptr)) {}
    ~Driver()
    {
        if (_d)
            XCloseDisplay(_d);
    }
    bool ok() const { return _d != nullptr; }

    // Runs f on the GUI thread and answers its result; a default value when the GUI thread does
    // not come to it (the dialog closed and the test went on).
    template <class T> T ask(const std::function<T()>& f)
    {
        struct Shared
        {
            std::mutex m;
            std::condition_variable cv;
            bool done = false;
            T out{};
        };
        auto shared = std::make_shared<Shared>();
        callOnMainThread([shared, f] {
            T v = f();
            std::lock_guard<std::mutex> lock(shared->m);
            shared->out = v;
            shared->done = true;
            shared->cv.notify_all();
        });
        std::unique_lock<std::mutex> lock(shared->m);
        shared->cv.wait_for(lock, std::chrono::seconds(30), [&] { return shared->done; });
        return shared->out;
    }
    bool waitFor(const std::function<bool()>& condition, int seconds = 30)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (ask<bool>(condition))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // The screen point of a widget's local point, in the window of the viewport.
    static math::Vec2i screenPoint(WindowWin32* window, Widget* w, GuiVec2 local)
    {
        const GuiVec2 v = w->mapToGlobal(local);
        const double scale = window->viewport()->resolutionScale();
        pw::Display* d = pw::display();
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates(d, window->viewportWin32()->childWindow(), DefaultRootWindow(d), int(v.x * scale),
                              int(v.y * scale), &x, &y, &child);
        return {x, y};
    }
    // held: a modifier key kept down over the click.
    void click(math::Vec2i p, int clicks = 1, KeySym held = 0)
    {
        XTestFakeMotionEvent(_d, -1, p.x, p.y, CurrentTime);
        if (held)
            XTestFakeKeyEvent(_d, XKeysymToKeycode(_d, held), True, CurrentTime);
        for (int i = 0; i < clicks; ++i) {
            XTestFakeButtonEvent(_d, 1, True, CurrentTime);
            XTestFakeButtonEvent(_d, 1, False, CurrentTime);
        }
        if (held)
            XTestFakeKeyEvent(_d, XKeysymToKeycode(_d, held), False, CurrentTime);
        XSync(_d, False);
    }
    void keys(const std::string& text)
    {
        for (char c : text)
            key(XStringToKeysym(std::string(1, c).c_str()));
    }
    // Text with capitals, digits and the punctuation of paths, as a US keyboard types it.
    void type(const std::string& text)
    {
        for (char c : text) {
            KeySym s = 0;
            bool shift = false;
            switch (c) {
            case '.':
                s = XK_period;
                break;
            case '/':
                s = XK_slash;
                break;
            case '-':
                s = XK_minus;
                break;
            case '_':
                s = XK_minus;
                shift = true;
                break;
            case ' ':
                s = XK_space;
                break;
            default:
                shift = c >= 'A' && c <= 'Z';
                s = XStringToKeysym(std::string(1, shift ? char(c - 'A' + 'a') : c).c_str());
            }
            key(s, shift ? XK_Shift_L : 0);
        }
    }
    // One notch of the wheel, down or up, where the pointer is.
    void wheel(math::Vec2i p, bool down)
    {
        XTestFakeMotionEvent(_d, -1, p.x, p.y, CurrentTime);
        XTestFakeButtonEvent(_d, down ? 5 : 4, True, CurrentTime);
        XTestFakeButtonEvent(_d, down ? 5 : 4, False, CurrentTime);
        XSync(_d, False);
    }
    void key(KeySym s, KeySym held = 0)
    {
        if (held)
            XTestFakeKeyEvent(_d, XKeysymToKeycode(_d, held), True, CurrentTime);
        XTestFakeKeyEvent(_d, XKeysymToKeycode(_d, s), True, CurrentTime);
        XTestFakeKeyEvent(_d, XKeysymToKeycode(_d, s), False, CurrentTime);
        if (held)
            XTestFakeKeyEvent(_d, XKeysymToKeycode(_d, held), False, CurrentTime);
        XSync(_d, False);
    }
    void focus(unsigned long window)
    {
        XSetInputFocus(_d, window, RevertToParent, CurrentTime);
        XSync(_d, False);
    }

private:
    ::Display* _d;
};

// A window of the fixture whose OpenGL context draws the pictures at scale 2.
inline WindowWin32* s_glWindow = nullptr;

// The window's widgets drawn again off screen at resolution scale 2 with the style's @2x images,
// as a high-density screen shows them; written as "<name>_scale2".
inline void shootAtScale2(WindowWin32* window, const std::string& name)
{
    if (!s_glWindow || !gpu::renderer())
        return;
    const math::Vec2i client = window->clientSize();
    const math::Vec2i size(client.x * 2, client.y * 2);
    util::SharedPtr<void> guard;
    s_glWindow->makeContextCurrent(guard);
    auto& gl = static_cast<gpu::RendererGL&>(*gpu::renderer());
    auto target = gl.createTextureTarget(size, imaging::PfRGBA8, gpu::DrawParameters());
    if (!target)
        return;
    Style* style = window->viewport()->style();
    if (style)
        style->setResolutionScale(2.0);
    using Image = imaging::ImageData<std::uint8_t, 4>;
    auto raw = Image::createShared(size.x, size.y);
    {
        CanvasGPU canvas;
        canvas.beginRender(target);
        canvas.clear(ColorRGBAf(0, 0, 0, 1));
        canvas.setResolutionScale(2.0);
        canvas.pushTransform(GuiTransform(2, 0, 0, 2, GuiVec2(0, 0)));
        PaintEvent e(&canvas);
        window->viewport()->paint(e);
        canvas.popTransform();
        canvas.readPixels(math::Recti(math::Vec2i(0, 0), size), raw);
        canvas.endRender();
    }
    if (style)
        style->setResolutionScale(1.0);
    testkit::Capture capture;
    capture.width = size.x;
    capture.height = size.y;
    for (int y = size.y - 1; y >= 0; --y)
        for (int x = 0; x < size.x; ++x) {
            const std::uint8_t* p = raw->pixelAt(x, y);
            capture.pixels.push_back((std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2]);
        }
    testkit::saveScreenshot(capture, name + "_scale2");
    window->update();
}

inline void shoot(WindowWin32* window, const std::string& name)
{
    if (!std::getenv("ORU_SCREENSHOT_DIR"))
        return;
    pw::Display* d = pw::display();
    XSync(d, False);
    testkit::saveScreenshot(testkit::captureWindow(window->viewportWin32()->childWindow()), name);
    shootAtScale2(window, name);
}

class ChoosersTest : public testkit::WindowSystemTest
{
protected:
    void SetUp() override
    {
        // A session without a desktop portal.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/oru-no-bus", 1);
        testkit::WindowSystemTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        app()->setResourceFolder(ORU_BUILT_STYLE_DIR);
        FileOpenDialogWin::setBackend(nullptr);
        ColorDialogWin::setBackend(nullptr);
        if (std::getenv("ORU_SCREENSHOT_DIR"))
            s_glWindow = createWindow();
        root = fs::temp_directory_path() / ("oru-choosers-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "shoot" / "raw");
        for (const char* f : {"shoot/a.JPG", "shoot/b.tif", "shoot/notes.txt", "shoot/.hidden.jpg", "top.jpeg"})
            std::ofstream(root / f) << "x";
    }
    void TearDown() override
    {
        joinDriver();
        delete s_glWindow;
        s_glWindow = nullptr;
        std::error_code ec;
        fs::remove_all(root, ec);
        testkit::WindowSystemTest::TearDown();
    }

    // The shown file chooser's window, once it is on screen.
    static WindowWin32* chooserWindow()
    {
        FileChooserDialog* c = FileChooserDialog::current();
        auto* w = c ? static_cast<WindowWin32*>(c->window()) : nullptr;
        return w && w->isVisible() ? w : nullptr;
    }
    // The chooser on screen with its folder read.
    static bool chooserListed() { return chooserWindow() && !FileChooserDialog::current()->isReading(); }
    static WindowWin32* colorWindow()
    {
        ColorChooserDialog* c = ColorChooserDialog::current();
        auto* w = c ? static_cast<WindowWin32*>(c->window()) : nullptr;
        return w && w->isVisible() ? w : nullptr;
    }
    static std::vector<std::string> texts(const ListCtrl* list)
    {
        std::vector<std::string> out;
        for (const ListItem& i : list->items())
            out.push_back(i.text.toStdString());
        return out;
    }
    // Where the row of a list lies on screen (its middle, a little in from the left).
    static math::Vec2i rowPoint(WindowWin32* w, ListCtrl* list, int row)
    {
        const double h = list->pane()->rowHeight();
        return Driver::screenPoint(w, list->pane(), GuiVec2(20, h * row + h / 2));
    }
    static math::Vec2i middle(WindowWin32* w, Widget* widget)
    {
        return Driver::screenPoint(w, widget, GuiVec2(widget->width() / 2, widget->height() / 2));
    }

    // Runs the driver's steps on a thread of its own; whatever happens to them, a dialog still
    // open afterwards is cancelled so the test never hangs in its modal loop, also one that came up
    // only after the steps gave up.
    void drive(const std::function<void(Driver&)>& steps)
    {
        {
            std::lock_guard<std::mutex> lock(finishLock);
            finished = false;
        }
        const int round = ++*drives;
        driver = std::thread([this, steps, round, counter = drives] {
            {
                Driver in;
                if (in.ok())
                    steps(in);
            }
            std::unique_lock<std::mutex> lock(finishLock);
            const auto done = [this] { return finished; };
            if (finishChanged.wait_for(lock, std::chrono::seconds(20), done))
                return;
            for (int tries = 0; tries < 120 && !finished; ++tries) {
                lock.unlock();
                // A call that runs late leaves the next drive's dialog alone.
                callOnMainThread([counter, round] {
                    if (round != *counter)
                        return;
                    if (ChooserQuestion* q = ChooserQuestion::current())
                        q->window()->endModal(MbAnswerNo);
                    if (FileChooserDialog* c = FileChooserDialog::current())
                        c->window()->endModal(FileOpenDialog::Cancelled);
                    if (ColorChooserDialog* c = ColorChooserDialog::current())
                        c->window()->endModal(2);
                });
                lock.lock();
                finishChanged.wait_for(lock, std::chrono::seconds(1), done);
            }
        });
    }
    // After the dialog returned.
    void joinDriver()
    {
        {
            std::lock_guard<std::mutex> lock(finishLock);
            finished = true;
        }
        finishChanged.notify_all();
        if (driver.joinable())
            driver.join();
    }

    fs::path root;
    std::thread driver;
    std::mutex finishLock;
    std::condition_variable finishChanged;
    bool finished = false;
    // Drives so far (GUI thread); a late call holds it too.
    std::shared_ptr<int> drives = std::make_shared<int>(0);
};

// The answer to every message box, and the texts they showed (GUI thread).
class ScriptedBox : public MessageBoxBackend
{
public:
    ScriptedBox(std::shared_ptr<std::vector<std::string>> shown, int answer)
        : _shown(std::move(shown)), _answer(answer)
    {
    }
    int show(int, int, const FastString&, const FastString& text, oru::gui::Window*) override
    {
        _shown->push_back(text.toStdString());
        return _answer;
    }

private:
    std::shared_ptr<std::vector<std::string>> _shown;
    int _answer;
};

// The types the editor's Save offers.
inline std::vector<FileFilter> imageTypes()
{
    return {{"JPEG (*.JPEG, *.JPG)", "JPG;JPEG"},
            {"TIF (*.TIFF, *.TIF, *.tiff, *.tif)", "TIFF;TIF"},
            {"PNG (*.PNG)", "PNG"}};
}

inline std::vector<FileFilter> jpegAndTiff()
{
    return {{"JPEG (*.JPG, *.JPEG)", "JPG;JPEG"}, {"TIFF (*.TIF, *.TIFF)", "TIF;TIFF"}};
}


} // namespace oru::test::choosers
