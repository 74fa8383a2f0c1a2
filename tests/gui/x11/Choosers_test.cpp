// The toolkit's own file and colour choosers in real windows, driven by XTest from a second thread
// while the GUI thread sits in the dialog's modal loop: the driver reads where the widgets are
// through main-thread calls and sends real clicks and keys. With ORU_SCREENSHOT_DIR set the dialogs
// are written there as pictures.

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

namespace choosers_test {

using namespace oru;
using namespace oru::gui;
namespace fs = std::filesystem;
namespace pw = oru::platform::x11;
using text::FastString;

namespace {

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
WindowWin32* s_glWindow = nullptr;

// The window's widgets drawn again off screen at resolution scale 2 with the style's @2x images,
// as a high-density screen shows them; written as "<name>_scale2".
void shootAtScale2(WindowWin32* window, const std::string& name)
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

void shoot(WindowWin32* window, const std::string& name)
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
std::vector<FileFilter> imageTypes()
{
    return {{"JPEG (*.JPEG, *.JPG)", "JPG;JPEG"},
            {"TIF (*.TIFF, *.TIF, *.tiff, *.tif)", "TIFF;TIF"},
            {"PNG (*.PNG)", "PNG"}};
}

std::vector<FileFilter> jpegAndTiff()
{
    return {{"JPEG (*.JPG, *.JPEG)", "JPG;JPEG"}, {"TIFF (*.TIF, *.TIFF)", "TIF;TIFF"}};
}

} // namespace

TEST_F(ChoosersTest, OpenWalksIntoAFolderAndPicksAFileOfTheChosenType)
{
    std::unique_ptr<FileOpenDialog> dialog(app()->fileDialog(nullptr, "Open"));
    dialog->_filters = jpegAndTiff();
    dialog->setInitialPath(FastString(root.string()));

    struct Seen
    {
        std::vector<std::string> folders, files, inShoot, tiffs, places;
    } seen;
    drive([&](Driver& in) {
        ASSERT_TRUE(in.waitFor(chooserListed));
        in.ask<bool>([&] {
            FileChooserDialog* c = FileChooserDialog::current();
            seen.folders = texts(c->folderList());
            seen.files = texts(c->fileList());
            for (const ListItem& p : c->placeList()->items())
                seen.places.push_back(p.text.toStdString());
            shoot(chooserWindow(), "file_chooser_open");
            return true;
        });
        // A double click on "shoot" goes into it.
        const math::Vec2i folderRow =
            in.ask<math::Vec2i>([] { return rowPoint(chooserWindow(), FileChooserDialog::current()->folderList(), 0); });
        in.click(folderRow, 2);
        ASSERT_TRUE(in.waitFor([&] {
            return chooserListed() &&
                   FileChooserDialog::current()->model().folder().toStdString() == (root / "shoot").string();
        }));
        in.ask<bool>([&] {
            FileChooserDialog* c = FileChooserDialog::current();
            seen.inShoot = texts(c->fileList());
            // The other type through the type list's own signal, as a pick in its menu sends it.
            c->typeBox()->setCurrentIndex(1);
            c->typeBox()->userSelected.emit(1);
            seen.tiffs = texts(c->fileList());
            c->typeBox()->setCurrentIndex(0);
            c->typeBox()->userSelected.emit(0);
            return true;
        });
        // A click on the file puts its name in the field; Open confirms.
        const math::Vec2i fileRow =
            in.ask<math::Vec2i>([] { return rowPoint(chooserWindow(), FileChooserDialog::current()->fileList(), 0); });
        in.click(fileRow);
        ASSERT_TRUE(in.waitFor([] { return FileChooserDialog::current()->nameEdit()->text() == "a.JPG"; }));
        in.ask<bool>([] {
            shoot(chooserWindow(), "file_chooser_folder_entered");
            return true;
        });
        in.click(in.ask<math::Vec2i>([] { return middle(chooserWindow(), FileChooserDialog::current()->okButton()); }));
    });
    EXPECT_EQ(dialog->showOpenDialog(), FileOpenDialog::Confirmed);
    joinDriver();
    EXPECT_EQ(seen.folders, std::vector<std::string>({"shoot"}));
    EXPECT_EQ(seen.files, std::vector<std::string>({"top.jpeg"}));
    // Hidden files stay out; the type compares without regard to case.
    EXPECT_EQ(seen.inShoot, std::vector<std::string>({"a.JPG"}));
    EXPECT_EQ(seen.tiffs, std::vector<std::string>({"b.tif"}));
    ASSERT_FALSE(seen.places.empty());
    ASSERT_EQ(dialog->_fileNames.size(), 1u);
    EXPECT_EQ(dialog->_fileNames[0].toStdString(), (root / "shoot" / "a.JPG").string());
    // The folder is offered among the places next time.
    const auto recent = FileChooserModel::recentFolders();
    ASSERT_FALSE(recent.empty());
    EXPECT_EQ(recent.front().toStdString(), (root / "shoot").string());
}

TEST_F(ChoosersTest, SaveTakesTheTypedNameAndTheCustomControls)
{
    std::unique_ptr<FileOpenDialog> dialog(app()->fileDialog(nullptr, "Save"));
    dialog->_filters = jpegAndTiff();
    dialog->setInitialPath(FastString((root / "untitled.jpg").string()));
    DialogControl profile;
    profile.type = DialogControl::CheckBox;
    profile.label = "Embed the colour profile";
    DialogControl quality;
    quality.type = DialogControl::ComboBox;
    quality.label = "Quality:";
    quality.items = {"High", "Medium", "Low"};
    DialogControl note;
    note.type = DialogControl::EditField;
    note.label = "Note:";
    dialog->_controls = {profile, quality, note};

    std::string proposed;
    drive([&](Driver& in) {
        ASSERT_TRUE(in.waitFor(chooserListed));
        proposed = in.ask<std::string>([] { return FileChooserDialog::current()->nameEdit()->text().toStdString(); });
        in.focus(in.ask<unsigned long>([] { return chooserWindow()->viewportWin32()->childWindow(); }));
        // Type a new name over the proposed one.
        in.click(in.ask<math::Vec2i>([] { return middle(chooserWindow(), FileChooserDialog::current()->nameEdit()); }));
        in.key(XK_a, XK_Control_L);
        in.keys("print");
        ASSERT_TRUE(in.waitFor([] { return FileChooserDialog::current()->nameEdit()->text() == "print"; }));
        in.click(in.ask<math::Vec2i>([] {
            Widget* box = FileChooserDialog::current()->controlWidgets()[0];
            return Driver::screenPoint(chooserWindow(), box, GuiVec2(8, box->height() / 2));
        }));
        ASSERT_TRUE(in.waitFor(
            [] { return static_cast<Checkbox*>(FileChooserDialog::current()->controlWidgets()[0])->isChecked(); }));
        in.click(in.ask<math::Vec2i>(
            [] { return middle(chooserWindow(), FileChooserDialog::current()->controlWidgets()[2]); }));
        in.keys("toned");
        ASSERT_TRUE(in.waitFor([] {
            return static_cast<LineEdit*>(FileChooserDialog::current()->controlWidgets()[2])->text() == "toned";
        }));
        in.ask<bool>([] {
            shoot(chooserWindow(), "file_chooser_save");
            return true;
        });
        // Enter confirms from wherever the focus is.
        in.key(XK_Return);
    });
    dialog->showSaveDialog();
    joinDriver();
    EXPECT_EQ(proposed, "untitled.jpg");
    ASSERT_EQ(dialog->_fileNames.size(), 1u);
    // The chosen type's extension is added to the typed name.
    EXPECT_EQ(dialog->_fileNames[0].toStdString(), (root / "print.JPG").string());
    ASSERT_EQ(dialog->_controls.size(), 3u);
    EXPECT_TRUE(dialog->_controls[0].checked);
    EXPECT_EQ(dialog->_controls[1].value, 0);
    EXPECT_EQ(dialog->_controls[2].text, "toned");
}

TEST_F(ChoosersTest, SaveAsksAboutTheNameItHandsBack)
{
    const std::string replace = "This file already exists. Replace it?\n";
    struct Row
    {
        std::vector<std::string> there; // "fifo:" makes a named pipe
        int type;                       // chosen in the type list
        std::string typed;
        bool yes;          // the answer to a question
        std::string shown; // the question or message ("" none)
        std::string saved; // "" when nothing is handed back
    };
    const std::string out = (root / "out").string() + "/";
    const Row rows[] = {
        // Another letter case is another file here: nothing to ask, and the old one stays.
        {{"print.JPG"}, 0, "print.jpg", true, "", "print.jpg"},
        {{"photo.jpg"}, 0, "photo.jpg", true, replace + out + "photo.jpg", "photo.jpg"},
        {{"photo.jpg"}, 0, "photo", true, "", "photo.JPG"},
        {{"photo.JPG"}, 0, "photo", true, replace + out + "photo.JPG", "photo.JPG"},
        {{"photo.JPG"}, 0, "photo", false, replace + out + "photo.JPG", ""},
        // An extension of any type the dialog offers is kept, whatever type is chosen.
        {{}, 0, "scan.png", true, "", "scan.png"},
        {{"scan.PNG"}, 1, "scan.PNG", true, replace + out + "scan.PNG", "scan.PNG"},
        {{}, 2, "scan.tif", true, "", "scan.tif"},
        {{}, 1, "scan.gif", true, "", "scan.TIFF"},
        {{"fifo:pipe.jpg"}, 0, "pipe.jpg", true, "This is a pipe (FIFO), not a file: pipe.jpg", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed + (row.yes ? " yes" : " no"));
        fs::remove_all(root / "out");
        fs::create_directories(root / "out");
        for (const std::string& f : row.there) {
            if (f.rfind("fifo:", 0) == 0)
                ASSERT_EQ(::mkfifo((out + f.substr(5)).c_str(), 0600), 0);
            else
                std::ofstream(out + f) << "old";
        }
        auto boxes = std::make_shared<std::vector<std::string>>();
        app()->setMessageBoxBackend(std::make_unique<ScriptedBox>(boxes, row.yes ? MbAnswerYes : MbAnswerNo));
        std::unique_ptr<FileOpenDialog> dialog(app()->fileDialog(nullptr, "Save"));
        dialog->_filters = imageTypes();
        dialog->setInitialPath(FastString(out + "untitled.jpg"));
        std::string message;
        drive([&](Driver& in) {
            ASSERT_TRUE(in.waitFor(chooserListed));
            const int type = row.type;
            in.ask<bool>([type] {
                FileChooserDialog* c = FileChooserDialog::current();
                c->typeBox()->setCurrentIndex(type);
                c->typeBox()->userSelected.emit(type);
                return true;
            });
            in.focus(in.ask<unsigned long>([] { return chooserWindow()->viewportWin32()->childWindow(); }));
            in.click(in.ask<math::Vec2i>(
                [] { return middle(chooserWindow(), FileChooserDialog::current()->nameEdit()); }));
            in.key(XK_a, XK_Control_L);
            in.type(row.typed);
            const std::string typed = row.typed;
            ASSERT_TRUE(
                in.waitFor([typed] { return FileChooserDialog::current()->nameEdit()->text() == typed; }));
            in.key(XK_Return);
            if (row.shown.rfind(replace, 0) == 0) {
                // Return says yes, Escape no.
                ASSERT_TRUE(in.waitFor([] {
                    ChooserQuestion* q = ChooserQuestion::current();
                    return q && static_cast<WindowWin32*>(q->window())->isVisible();
                }));
                boxes->push_back(in.ask<std::string>(
                    [] { return ChooserQuestion::current()->textLabel()->caption().toStdString(); }));
                in.focus(in.ask<unsigned long>([] {
                    return static_cast<WindowWin32*>(ChooserQuestion::current()->window())
                        ->viewportWin32()
                        ->childWindow();
                }));
                in.key(row.yes ? XK_Return : XK_Escape);
            }
            if (row.saved.empty()) {
                // Kept or refused: the dialog stays for another name.
                ASSERT_TRUE(in.waitFor([&] {
                    return !boxes->empty() ||
                           !FileChooserDialog::current()->messageLabel()->caption().empty();
                }));
                message = in.ask<std::string>(
                    [] { return FileChooserDialog::current()->messageLabel()->caption().toStdString(); });
                in.key(XK_Escape);
            }
        });
        dialog->showSaveDialog();
        joinDriver();
        app()->setMessageBoxBackend(nullptr);
        std::vector<std::string> expected;
        if (!row.shown.empty() && row.shown.rfind(replace, 0) == 0)
            expected.push_back(row.shown);
        EXPECT_EQ(*boxes, expected);
        if (expected.empty()) {
            EXPECT_EQ(message, row.shown);
        }
        if (row.saved.empty()) {
            EXPECT_TRUE(dialog->_fileNames.empty());
        } else {
            ASSERT_EQ(dialog->_fileNames.size(), 1u);
            EXPECT_EQ(dialog->_fileNames[0].toStdString(), out + row.saved);
        }
    }
}

TEST_F(ChoosersTest, ANameThatIsNoUtf8KeepsItsBytesToTheOpen)
{
    const std::string name = "caf\xE9.jpg";
    std::ofstream(root / "shoot" / name) << "x";
    ASSERT_EQ(::mkfifo((root / "shoot" / "p\xE9pe.jpg").c_str(), 0600), 0);
    std::unique_ptr<FileOpenDialog> dialog(app()->fileDialog(nullptr, "Open"));
    dialog->_filters = jpegAndTiff();
    dialog->setInitialPath(FastString((root / "shoot").string()));
    std::vector<std::string> listed;
    std::string refusal;
    drive([&](Driver& in) {
        ASSERT_TRUE(in.waitFor(chooserListed));
        listed =
            in.ask<std::vector<std::string>>([] { return texts(FileChooserDialog::current()->fileList()); });
        const auto row = [&](int r) {
            return in.ask<math::Vec2i>(
                [r] { return rowPoint(chooserWindow(), FileChooserDialog::current()->fileList(), r); });
        };
        // The pipe first: refused, and its whole name is in the message.
        in.click(row(2));
        in.click(in.ask<math::Vec2i>(
            [] { return middle(chooserWindow(), FileChooserDialog::current()->okButton()); }));
        ASSERT_TRUE(
            in.waitFor([] { return !FileChooserDialog::current()->messageLabel()->caption().empty(); }));
        refusal = in.ask<std::string>(
            [] { return FileChooserDialog::current()->messageLabel()->caption().toStdString(); });
        in.click(row(1));
        ASSERT_TRUE(in.waitFor(
            [] { return FileChooserDialog::current()->nameEdit()->text() == "caf\xEF\xBF\xBD.jpg"; }));
        in.click(in.ask<math::Vec2i>(
            [] { return middle(chooserWindow(), FileChooserDialog::current()->okButton()); }));
    });
    EXPECT_EQ(dialog->showOpenDialog(), FileOpenDialog::Confirmed);
    joinDriver();
    // Shown readable, the bad byte as U+FFFD.
    EXPECT_EQ(listed, std::vector<std::string>({"a.JPG", "caf\xEF\xBF\xBD.jpg", "p\xEF\xBF\xBDpe.jpg"}));
    EXPECT_EQ(refusal, "This is a pipe (FIFO), not a file: p\xEF\xBF\xBDpe.jpg");
    ASSERT_EQ(dialog->_fileNames.size(), 1u);
    EXPECT_EQ(dialog->_fileNames[0].toStdString(), (root / "shoot" / name).string());
}

TEST_F(ChoosersTest, ListsScrollTypeAheadAndEnterATypedFolder)
{
    fs::create_directories(root / "many");
    for (int i = 0; i < 60; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%02d.jpg", i);
        std::ofstream(root / "many" / name) << "x";
    }
    std::ofstream(root / "many" / "notes.jpg") << "x";
    FileOpenDialog::setPhotographFolder(FastString((root / "many").string()));
    std::unique_ptr<FileOpenDialog> dialog(app()->fileDialog(nullptr, "Open"));
    dialog->_filters = jpegAndTiff();
    dialog->setInitialPath(FastString(root.string()));
    double rowHeight = 0, scrolled = -1;
    std::string photoPlace, placeAfter = "?", afterF4, afterN;
    drive([&](Driver& in) {
        ASSERT_TRUE(in.waitFor(chooserListed));
        const auto currentPlace = [] {
            ListCtrl* places = FileChooserDialog::current()->placeList();
            const std::uint64_t i = places->selectedIndex();
            return i < places->items().size() ? places->items()[std::size_t(i)].text.toStdString()
                                              : std::string();
        };
        // The photograph's folder chosen among the places is marked while the chooser is there.
        const int photoRow = in.ask<int>([] {
            const std::vector<std::string> places = texts(FileChooserDialog::current()->placeList());
            return int(std::find(places.begin(), places.end(), "Photograph's folder") - places.begin());
        });
        in.click(in.ask<math::Vec2i>([photoRow] {
            return rowPoint(chooserWindow(), FileChooserDialog::current()->placeList(), photoRow);
        }));
        ASSERT_TRUE(in.waitFor([&] {
            return chooserListed() &&
                   FileChooserDialog::current()->model().folder().toStdString() == (root / "many").string();
        }));
        photoPlace = in.ask<std::string>(currentPlace);
        rowHeight =
            in.ask<double>([] { return FileChooserDialog::current()->fileList()->pane()->rowHeight(); });
        // One notch down: three rows.
        in.wheel(in.ask<math::Vec2i>(
                     [] { return middle(chooserWindow(), FileChooserDialog::current()->fileList()); }),
                 true);
        in.waitFor([] { return FileChooserDialog::current()->fileList()->targetScrollPosition().y > 0; });
        scrolled =
            in.ask<double>([] { return FileChooserDialog::current()->fileList()->targetScrollPosition().y; });
        // Typing in the list picks the first name that begins with the letters; a pause starts over.
        in.click(in.ask<math::Vec2i>(
            [] { return rowPoint(chooserWindow(), FileChooserDialog::current()->fileList(), 3); }));
        in.type("f4");
        in.waitFor([] { return FileChooserDialog::current()->nameEdit()->text() == "f40.jpg"; });
        afterF4 = in.ask<std::string>(
            [] { return FileChooserDialog::current()->nameEdit()->text().toStdString(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(1300));
        in.type("N");
        in.waitFor([] { return FileChooserDialog::current()->nameEdit()->text() == "notes.jpg"; });
        afterN = in.ask<std::string>(
            [] { return FileChooserDialog::current()->nameEdit()->text().toStdString(); });
        // A folder's path typed in the name field, then Return: the chooser goes there.
        in.focus(in.ask<unsigned long>([] { return chooserWindow()->viewportWin32()->childWindow(); }));
        in.click(in.ask<math::Vec2i>(
            [] { return middle(chooserWindow(), FileChooserDialog::current()->nameEdit()); }));
        in.key(XK_a, XK_Control_L);
        in.type((root / "shoot" / "raw").string());
        in.key(XK_Return);
        ASSERT_TRUE(in.waitFor([&] {
            return FileChooserDialog::current()->model().folder().toStdString() ==
                   (root / "shoot" / "raw").string();
        }));
        // No place is this folder: the mark has gone.
        placeAfter = in.ask<std::string>(currentPlace);
        in.ask<bool>([] {
            shoot(chooserWindow(), "file_chooser_typed_folder");
            return true;
        });
        in.key(XK_Escape);
    });
    EXPECT_EQ(dialog->showOpenDialog(), FileOpenDialog::Cancelled);
    joinDriver();
    FileOpenDialog::setPhotographFolder(FastString());
    EXPECT_EQ(photoPlace, "Photograph's folder");
    EXPECT_GT(rowHeight, 0);
    EXPECT_DOUBLE_EQ(scrolled, 3 * rowHeight);
    EXPECT_EQ(afterF4, "f40.jpg");
    EXPECT_EQ(afterN, "notes.jpg");
    EXPECT_EQ(placeAfter, "");
}

TEST_F(ChoosersTest, CancelAndEscapeAnswerCancelled)
{
    // No portal answers in this session, so the toolkit's chooser shows the dialog.
    std::unique_ptr<FileOpenDialog> dialog(app()->fileDialog(nullptr, "Open"));
    dialog->_mode = FileOpenDialog::FOD_FOLDER;
    dialog->setInitialPath(FastString(root.string()));
    drive([&](Driver& in) {
        ASSERT_TRUE(in.waitFor(chooserListed));
        in.ask<bool>([] {
            shoot(chooserWindow(), "file_chooser_folder");
            return true;
        });
        in.click(in.ask<math::Vec2i>([] { return middle(chooserWindow(), FileChooserDialog::current()->cancelButton()); }));
    });
    EXPECT_EQ(dialog->showOpenDialog(), FileOpenDialog::Cancelled);
    EXPECT_TRUE(dialog->_fileNames.empty());
    joinDriver();

    // A folder picked with the name field empty is the current folder; Escape cancels.
    drive([&](Driver& in) {
        ASSERT_TRUE(in.waitFor(chooserListed));
        in.focus(in.ask<unsigned long>([] { return chooserWindow()->viewportWin32()->childWindow(); }));
        in.click(in.ask<math::Vec2i>([] { return middle(chooserWindow(), FileChooserDialog::current()->nameEdit()); }));
        in.key(XK_Escape);
    });
    EXPECT_EQ(dialog->showOpenDialog(), FileOpenDialog::Cancelled);
    joinDriver();

    drive([&](Driver& in) {
        ASSERT_TRUE(in.waitFor(chooserListed));
        in.click(in.ask<math::Vec2i>([] { return middle(chooserWindow(), FileChooserDialog::current()->okButton()); }));
    });
    EXPECT_EQ(dialog->showOpenDialog(), FileOpenDialog::Confirmed);
    joinDriver();
    ASSERT_EQ(dialog->_fileNames.size(), 1u);
    EXPECT_EQ(dialog->_fileNames[0].toStdString(), root.string());
}

// "Replace it?" shows in the chooser's own colours, as the editor's other dialogs do, not as a
// plain box of the system's.
TEST_F(ChoosersTest, TheReplaceQuestionIsDrawnLikeTheChooser)
{
    std::ofstream(root / "photo.jpg") << "old";
    std::unique_ptr<FileOpenDialog> dialog(app()->fileDialog(nullptr, "Save"));
    dialog->_filters = imageTypes();
    dialog->setInitialPath(FastString((root / "photo.jpg").string()));
    std::uint32_t chooserColour = 0, questionColour = 1;
    drive([&](Driver& in) {
        ASSERT_TRUE(in.waitFor(chooserListed));
        const std::size_t windows = in.ask<std::size_t>([] { return pw::topLevelWindows().size(); });
        // The bottom left corner, inside any border: the window's own background.
        const auto corner = [](::Window w) {
            pw::Display* d = pw::display();
            XWindowAttributes a{};
            XGetWindowAttributes(d, w, &a);
            int x = 0, y = 0;
            ::Window child = 0;
            XTranslateCoordinates(d, w, DefaultRootWindow(d), 4, a.height - 4, &x, &y, &child);
            return screenPixel(x, y);
        };
        chooserColour =
            in.ask<std::uint32_t>([&] { return corner(chooserWindow()->viewportWin32()->childWindow()); });
        in.focus(in.ask<unsigned long>([] { return chooserWindow()->viewportWin32()->childWindow(); }));
        in.key(XK_Return);
        // The question is the newest window; its colour settles once it is drawn. Answered in any
        // case, so that a wrong one does not stay open.
        EXPECT_TRUE(in.waitFor(
            [&] {
                const std::vector<pw::Hwnd> all = pw::topLevelWindows();
                if (all.size() <= windows)
                    return false;
                XWindowAttributes a{};
                if (!XGetWindowAttributes(pw::display(), all.back(), &a) || a.map_state != IsViewable)
                    return false;
                questionColour = corner(all.back());
                return questionColour == chooserColour;
            },
            10));
        in.ask<bool>([] {
            if (std::getenv("ORU_SCREENSHOT_DIR"))
                testkit::saveScreenshot(testkit::captureWindow(DefaultRootWindow(pw::display())),
                                        "file_chooser_replace_question");
            return true;
        });
        in.key(XK_Return);
    });
    dialog->showSaveDialog();
    joinDriver();
    EXPECT_EQ(questionColour, chooserColour);
    ASSERT_EQ(dialog->_fileNames.size(), 1u);
    EXPECT_EQ(dialog->_fileNames[0].toStdString(), (root / "photo.jpg").string());
}

// The complaint about a missing folder stays only while the name still leads nowhere.
TEST_F(ChoosersTest, AMissingFolderMessageGoesWhenTheNameIsMended)
{
    struct Row
    {
        bool save;
        std::string wrong, mended;
    };
    const Row rows[] = {{true, "nowhere/print", "print"}, {false, "nowhere", "shoot"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.wrong);
        std::unique_ptr<FileOpenDialog> dialog(app()->fileDialog(nullptr, row.save ? "Save" : "Folder"));
        if (row.save)
            dialog->_filters = jpegAndTiff();
        else
            dialog->_mode = FileOpenDialog::FOD_FOLDER;
        dialog->setInitialPath(FastString((root / (row.save ? "untitled.jpg" : "")).string()));
        std::string refused, mended = "(not read)";
        drive([&](Driver& in) {
            ASSERT_TRUE(in.waitFor(chooserListed));
            in.focus(in.ask<unsigned long>([] { return chooserWindow()->viewportWin32()->childWindow(); }));
            const auto field = [] {
                return middle(chooserWindow(), FileChooserDialog::current()->nameEdit());
            };
            const auto message = [] {
                return FileChooserDialog::current()->messageLabel()->caption().toStdString();
            };
            in.click(in.ask<math::Vec2i>(field));
            in.key(XK_a, XK_Control_L);
            in.type(row.wrong);
            in.key(XK_Return);
            ASSERT_TRUE(in.waitFor([&] { return !message().empty(); }));
            refused = in.ask<std::string>(message);
            in.key(XK_a, XK_Control_L);
            in.type(row.mended);
            const std::string typed = row.mended;
            ASSERT_TRUE(
                in.waitFor([typed] { return FileChooserDialog::current()->nameEdit()->text() == typed; }));
            mended = in.ask<std::string>(message);
            in.key(XK_Escape);
        });
        if (row.save)
            dialog->showSaveDialog();
        else
            dialog->showOpenDialog();
        joinDriver();
        EXPECT_TRUE(dialog->_fileNames.empty());
        EXPECT_EQ(refused, "The folder does not exist.");
        EXPECT_EQ(mended, "");
    }
}

TEST_F(ChoosersTest, CtrlAndShiftClicksChooseSeveralFiles)
{
    std::unique_ptr<FileOpenDialog> dialog(app()->fileDialog(nullptr, "Open"));
    dialog->_multiSelect = true;
    dialog->setInitialPath(FastString((root / "shoot").string()));
    std::vector<std::string> names;
    bool hasNewFolder = true;
    drive([&](Driver& in) {
        ASSERT_TRUE(in.waitFor(chooserListed));
        hasNewFolder = in.ask<bool>([] { return FileChooserDialog::current()->newFolderButton() != nullptr; });
        const auto row = [&](int r) {
            return in.ask<math::Vec2i>([r] { return rowPoint(chooserWindow(), FileChooserDialog::current()->fileList(), r); });
        };
        const auto field = [] { return FileChooserDialog::current()->nameEdit()->text().toStdString(); };
        // The files are a.JPG, b.tif, notes.txt.
        in.click(row(0));
        ASSERT_TRUE(in.waitFor([&] { return field() == "a.JPG"; }));
        in.click(row(2), 1, XK_Control_L);
        ASSERT_TRUE(in.waitFor([&] { return field() == "\"a.JPG\" \"notes.txt\""; })) << in.ask<std::string>(field);
        // Shift takes the run from the last click; without Ctrl it replaces the rest.
        in.click(row(1), 1, XK_Shift_L);
        ASSERT_TRUE(in.waitFor([&] { return field() == "\"b.tif\" \"notes.txt\""; })) << in.ask<std::string>(field);
        // Ctrl and Shift add the run; Ctrl on a chosen file lets it go.
        in.click(row(0), 1, XK_Control_L);
        in.click(row(1), 1, XK_Control_L);
        ASSERT_TRUE(in.waitFor([&] { return field() == "\"a.JPG\" \"notes.txt\""; })) << in.ask<std::string>(field);
        in.ask<bool>([] {
            shoot(chooserWindow(), "file_chooser_several");
            return true;
        });
        in.click(in.ask<math::Vec2i>([] { return middle(chooserWindow(), FileChooserDialog::current()->okButton()); }));
    });
    EXPECT_EQ(dialog->showOpenDialog(), FileOpenDialog::Confirmed);
    joinDriver();
    EXPECT_FALSE(hasNewFolder);
    for (const FastString& f : dialog->_fileNames)
        names.push_back(f.toStdString());
    EXPECT_EQ(names, std::vector<std::string>({(root / "shoot" / "a.JPG").string(), (root / "shoot" / "notes.txt").string()}));

    // A dialog for one file: Ctrl is an ordinary click.
    std::unique_ptr<FileOpenDialog> single(app()->fileDialog(nullptr, "Open"));
    single->setInitialPath(FastString((root / "shoot").string()));
    drive([&](Driver& in) {
        ASSERT_TRUE(in.waitFor(chooserListed));
        const auto row = [&](int r) {
            return in.ask<math::Vec2i>([r] { return rowPoint(chooserWindow(), FileChooserDialog::current()->fileList(), r); });
        };
        in.click(row(0));
        in.click(row(1), 1, XK_Control_L);
        ASSERT_TRUE(in.waitFor([] { return FileChooserDialog::current()->nameEdit()->text() == "b.tif"; }));
        in.click(in.ask<math::Vec2i>([] { return middle(chooserWindow(), FileChooserDialog::current()->okButton()); }));
    });
    EXPECT_EQ(single->showOpenDialog(), FileOpenDialog::Confirmed);
    joinDriver();
    ASSERT_EQ(single->_fileNames.size(), 1u);
    EXPECT_EQ(single->_fileNames[0].toStdString(), (root / "shoot" / "b.tif").string());
}

TEST_F(ChoosersTest, NewFolderMakesTheTypedFolderAndRefusesOneThatExists)
{
    // A folder dialog offers the button (an open dialog does not: see the test above).
    std::unique_ptr<FileOpenDialog> dialog(app()->fileDialog(nullptr, "Open"));
    dialog->_mode = FileOpenDialog::FOD_FOLDER;
    dialog->_allowNewFolder = true;
    dialog->setInitialPath(FastString(root.string()));
    std::string refusal, chosenFolder;
    std::vector<std::string> folders;
    bool labelled = false, pathShown = false;
    drive([&](Driver& in) {
        ASSERT_TRUE(in.waitFor(chooserListed));
        const auto openField = [&] {
            in.click(in.ask<math::Vec2i>(
                [] { return middle(chooserWindow(), FileChooserDialog::current()->newFolderButton()); }));
            ASSERT_TRUE(in.waitFor([] { return FileChooserDialog::current()->newFolderEdit()->visible(); }));
            in.click(in.ask<math::Vec2i>(
                [] { return middle(chooserWindow(), FileChooserDialog::current()->newFolderEdit()); }));
        };
        openField();
        in.keys("prints");
        in.ask<bool>([&] {
            // The field has its label, and the path line stays above it.
            FileChooserDialog* c = FileChooserDialog::current();
            labelled = c->newFolderLabel()->visible() && !c->newFolderLabel()->caption().empty();
            pathShown = c->pathLabel()->visible() &&
                        c->pathLabel()->geometry().maxs.y <= c->newFolderEdit()->geometry().mins.y &&
                        c->newFolderEdit()->geometry().maxs.y <= c->folderList()->geometry().mins.y;
            shoot(chooserWindow(), "file_chooser_new_folder");
            return true;
        });
        in.key(XK_Return);
        ASSERT_TRUE(in.waitFor([] { return !FileChooserDialog::current()->newFolderEdit()->visible(); }));
        in.ask<bool>([&] {
            FileChooserDialog* c = FileChooserDialog::current();
            folders = texts(c->folderList());
            const std::uint64_t i = c->folderList()->selectedIndex();
            chosenFolder = i < folders.size() ? folders[std::size_t(i)] : "";
            return true;
        });
        // The same name again is refused with a message; the field stays open.
        openField();
        in.keys("prints");
        in.key(XK_Return);
        ASSERT_TRUE(in.waitFor([] { return !FileChooserDialog::current()->messageLabel()->caption().empty(); }));
        in.ask<bool>([&] {
            FileChooserDialog* c = FileChooserDialog::current();
            refusal = c->messageLabel()->caption().toStdString();
            EXPECT_TRUE(c->newFolderEdit()->visible());
            shoot(chooserWindow(), "file_chooser_new_folder_exists");
            return true;
        });
        // Escape leaves the field, not the dialog.
        in.key(XK_Escape);
        ASSERT_TRUE(in.waitFor([] { return !FileChooserDialog::current()->newFolderEdit()->visible(); }));
        // The new folder is still the chosen one.
        in.click(in.ask<math::Vec2i>([] { return middle(chooserWindow(), FileChooserDialog::current()->okButton()); }));
    });
    EXPECT_EQ(dialog->showOpenDialog(), FileOpenDialog::Confirmed);
    joinDriver();
    ASSERT_EQ(dialog->_fileNames.size(), 1u);
    EXPECT_EQ(dialog->_fileNames[0].toStdString(), (root / "prints").string());
    EXPECT_TRUE(fs::is_directory(root / "prints"));
    EXPECT_EQ(folders, std::vector<std::string>({"prints", "shoot"}));
    EXPECT_EQ(chosenFolder, "prints");
    EXPECT_EQ(refusal, "A file or folder with this name already exists.");
    EXPECT_TRUE(labelled);
    EXPECT_TRUE(pathShown);
}

TEST(FileChooserModel, MakeFolderRefusesBadNamesAndSaysWhy)
{
    const fs::path root = fs::temp_directory_path() / ("oru-chooser-mkdir-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "old");
    std::ofstream(root / "file.jpg") << "x";
    FileDialogRequest r;
    r.initialFolder = FastString(root.string());
    FileChooserModel m(r);
    struct Case
    {
        std::string name;
        std::string error; // empty: made
    } cases[] = {
        {"new", ""},
        {"  spaced  ", ""},
        {"", "Type a name for the new folder."},
        {"   ", "Type a name for the new folder."},
        {"old", "A file or folder with this name already exists."},
        {"file.jpg", "A file or folder with this name already exists."},
        {"new", "A file or folder with this name already exists."},
        {"..", "This name cannot be used for a folder."},
        {"a/b", "This name cannot be used for a folder."},
        {std::string(300, 'x'), "The folder cannot be created: File name too long"},
    };
    for (const Case& c : cases) {
        FastString error;
        EXPECT_EQ(m.makeFolder(FastString(c.name), error), c.error.empty()) << c.name;
        EXPECT_EQ(error.toStdString(), c.error) << c.name;
    }
    EXPECT_TRUE(fs::is_directory(root / "new"));
    EXPECT_TRUE(fs::is_directory(root / "spaced"));
    EXPECT_EQ(m.folders(), std::vector<FastString>({"new", "old", "spaced"}));
    fs::remove_all(root);
}

TEST(FileChooserModel, ConfirmResolvesNamesFoldersAndErrors)
{
    const fs::path root = fs::temp_directory_path() / ("oru-chooser-model-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "sub");
    std::ofstream(root / "a.jpg") << "x";
    std::ofstream(root / "b.jpg") << "x";
    FileDialogRequest open;
    open.filters = jpegAndTiff();
    open.initialFolder = FastString(root.string());
    open.multiSelect = true;
    FileChooserModel m(open);
    std::vector<FastString> paths;
    FastString error;

    using O = FileChooserModel::Outcome;
    EXPECT_EQ(m.confirm("\"a.jpg\" \"b.jpg\"", "", paths, error), O::Chosen);
    EXPECT_EQ(paths.size(), 2u);
    EXPECT_EQ(m.confirm("missing.jpg", "", paths, error), O::Invalid);
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(paths.empty());
    EXPECT_EQ(m.confirm("", "", paths, error), O::Invalid);
    // A typed folder is entered, not chosen.
    EXPECT_EQ(m.confirm("sub", "", paths, error), O::Navigate);
    EXPECT_EQ(m.folder().toStdString(), (root / "sub").string());
    EXPECT_EQ(m.confirm("../a.jpg", "", paths, error), O::Chosen);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].toStdString(), (root / "a.jpg").string());
    EXPECT_TRUE(m.goUp());
    EXPECT_EQ(m.folder().toStdString(), root.string());

    FileDialogRequest save = open;
    save.save = true;
    FileChooserModel s(save);
    // The name handed back is the one the file gets.
    EXPECT_EQ(s.confirm("new", "", paths, error), O::Chosen);
    EXPECT_EQ(paths[0].toStdString(), (root / "new.JPG").string());
    EXPECT_EQ(s.confirm("nowhere/new", "", paths, error), O::Invalid);

    // The photograph's folder is offered among the places once it is known.
    auto hasPlace = [](const FileChooserModel& model, const std::string& path) {
        for (const FileChooserModel::Place& p : model.places())
            if (p.path.toStdString() == path)
                return true;
        return false;
    };
    EXPECT_FALSE(hasPlace(m, (root / "sub").string()));
    FileOpenDialog::setPhotographFolder(FastString((root / "sub").string()));
    EXPECT_TRUE(hasPlace(m, (root / "sub").string()));
    FileOpenDialog::setPhotographFolder(FastString());

    // An unreadable start falls back to a folder that can be read.
    FileDialogRequest lost = open;
    lost.initialFolder = "/nonexistent/oru";
    EXPECT_FALSE(FileChooserModel(lost).folder().empty());

    EXPECT_TRUE(FileChooserModel::matches("X.jpeg", {"", "JPG;JPEG"}));
    EXPECT_TRUE(FileChooserModel::matches("x.Tif", {"", "*.tif"}));
    EXPECT_FALSE(FileChooserModel::matches("x.jpg.txt", {"", "JPG"}));
    EXPECT_FALSE(FileChooserModel::matches("jpg", {"", "JPG"}));
    fs::remove_all(root);
}

TEST(FileChooserModel, NamesWhatStandsWhereAFileIsWanted)
{
    const fs::path root = fs::temp_directory_path() / ("oru-chooser-kinds-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "dir.jpg");
    std::ofstream(root / "ok.jpg") << "x";
    ASSERT_EQ(::mkfifo((root / "pipe.jpg").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", root / "dev.jpg");
    fs::create_symlink("loop.jpg", root / "loop.jpg");
    fs::create_symlink("nowhere.jpg", root / "gone.jpg");
    FileDialogRequest open;
    open.initialFolder = FastString(root.string());
    open.multiSelect = true;
    FileDialogRequest save = open;
    save.save = true;
    save.filters = {{"JPEG", "JPG;JPEG"}};
    struct Case
    {
        const char* typed;
        const char* opening; // the refusal; "" taken
        const char* saving;
    } cases[] = {
        {"pipe.jpg", "This is a pipe (FIFO), not a file: pipe.jpg",
         "This is a pipe (FIFO), not a file: pipe.jpg"},
        {"dev.jpg", "This is a device, not a file: dev.jpg", "This is a device, not a file: dev.jpg"},
        {"loop.jpg", "This link leads round in a loop: loop.jpg",
         "This link leads round in a loop: loop.jpg"},
        // Saving through a link that leads nowhere makes the file.
        {"gone.jpg", "This link points to nothing: gone.jpg", ""},
        {"missing.jpg", "The file does not exist: missing.jpg", ""},
        {"ok.jpg", "", ""},
        {"\"ok.jpg\" \"dir.jpg\"", "This is a folder, not a file: dir.jpg", ""},
    };
    FileChooserModel opening(open), saving(save);
    for (const Case& c : cases) {
        std::vector<FastString> paths;
        FastString error;
        opening.confirm(c.typed, "", paths, error);
        EXPECT_EQ(error.toStdString(), c.opening) << c.typed;
        saving.confirm(c.typed, "", paths, error);
        EXPECT_EQ(error.toStdString(), c.saving) << c.typed;
    }
    fs::remove_all(root);
}

// A name's bytes are shown as any UTF-8 from outside is: each malformed sequence, up to the byte
// that breaks it, becomes one replacement character.
TEST(FileChooserModel, ShownNamesReplaceEachMalformedSequence)
{
    struct Case
    {
        std::string raw, shown;
    } cases[] = {
        {"plain.jpg", "plain.jpg"},
        {"Gr\xC3\xBCn.jpg", "Gr\xC3\xBCn.jpg"},
        {"caf\xE9.jpg", "caf\xEF\xBF\xBD.jpg"},
        // An overlong form and a surrogate are bad byte by byte; a sequence cut short is one.
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80x", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx"},
        {"a\xE2\x82", "a\xEF\xBF\xBD"},
        {"\xE2\x82.jpg", "\xEF\xBF\xBD.jpg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileChooserModel::shownName(FastString(c.raw)).toStdString(), c.shown) << c.raw;
}

TEST(FileChooserModel, RecentFoldersOutliveTheRunThroughTheStore)
{
    const fs::path root = fs::temp_directory_path() / ("oru-chooser-recent-" + std::to_string(::getpid()));
    fs::create_directories(root / "a");
    fs::create_directories(root / "b");
    auto kept = std::make_shared<std::vector<FastString>>();
    const auto install = [kept] {
        FileOpenDialog::RecentFolderStore store;
        store.load = [kept] { return *kept; };
        store.save = [kept](const std::vector<FastString>& folders) { *kept = folders; };
        FileOpenDialog::setRecentFolderStore(store);
    };
    install();
    FileChooserModel::noteRecentFolder(FastString((root / "a").string()));
    FileChooserModel::noteRecentFolder(FastString((root / "b").string()));
    EXPECT_EQ(*kept, std::vector<FastString>(
                         {FastString((root / "b").string()), FastString((root / "a").string())}));
    // The next start reads them back and offers them among the places.
    install();
    EXPECT_EQ(FileChooserModel::recentFolders(), *kept);
    FileDialogRequest r;
    r.initialFolder = FastString(root.string());
    bool offered = false;
    for (const FileChooserModel::Place& p : FileChooserModel(r).places())
        offered = offered || p.path.toStdString() == (root / "a").string();
    EXPECT_TRUE(offered);
    FileOpenDialog::setRecentFolderStore({});
    fs::remove_all(root);
}

TEST_F(ChoosersTest, ColourChooserTakesHexTheFieldAndCancels)
{
    std::unique_ptr<ColorDialog> dialog(app()->createColorDialog(nullptr));
    dialog->setColor(ColorRGBAf(1.0f, 0.5f, 0.0f, 0.3f));
    std::string startHex;
    drive([&](Driver& in) {
        ASSERT_TRUE(in.waitFor([] { return colorWindow() != nullptr; }));
        startHex = in.ask<std::string>([] { return ColorChooserDialog::current()->hexEdit()->text().toStdString(); });
        in.ask<bool>([] {
            shoot(colorWindow(), "colour_chooser");
            return true;
        });
        in.focus(in.ask<unsigned long>([] { return colorWindow()->viewportWin32()->childWindow(); }));
        in.click(in.ask<math::Vec2i>([] { return middle(colorWindow(), ColorChooserDialog::current()->hexEdit()); }));
        in.key(XK_a, XK_Control_L);
        in.keys("3366cc");
        ASSERT_TRUE(in.waitFor([] { return ColorChooserDialog::current()->rgb() == 0xCC6633u; }));
        in.ask<bool>([] {
            shoot(colorWindow(), "colour_chooser_typed");
            return true;
        });
        in.click(in.ask<math::Vec2i>([] { return middle(colorWindow(), ColorChooserDialog::current()->okButton()); }));
    });
    EXPECT_EQ(dialog->show(), ColorDialog::Confirmed);
    joinDriver();
    // 0.5 x 255 truncates to 127 (0x7F) on the way in.
    EXPECT_EQ(startHex, "#FF7F00");
    const float k = 1.0f / 255.0f;
    EXPECT_EQ(dialog->color(), ColorRGBAf(0x33 * k, 0x66 * k, 0xCC * k, 1.0f));

    // A click at the middle of the field's top edge is full cyan at the colour's brightness; the
    // value bar's bottom is black. A red channel typed in follows.
    dialog->setColor(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    std::uint32_t afterField = 0, afterBar = 0;
    drive([&](Driver& in) {
        ASSERT_TRUE(in.waitFor([] { return colorWindow() != nullptr; }));
        in.click(in.ask<math::Vec2i>([] {
            ColorField* f = ColorChooserDialog::current()->field();
            return Driver::screenPoint(colorWindow(), f, GuiVec2(f->width() / 2, 1));
        }));
        ASSERT_TRUE(in.waitFor([] { return ColorChooserDialog::current()->rgb() != 0xFFFFFFu; }));
        afterField = in.ask<std::uint32_t>([] { return ColorChooserDialog::current()->rgb(); });
        in.click(in.ask<math::Vec2i>([] {
            ColorField* f = ColorChooserDialog::current()->valueBar();
            return Driver::screenPoint(colorWindow(), f, GuiVec2(f->width() / 2, f->height() - 1));
        }));
        ASSERT_TRUE(in.waitFor([] { return (ColorChooserDialog::current()->rgb() & 0xFFFFFFu) == 0u; }));
        afterBar = in.ask<std::uint32_t>([] { return ColorChooserDialog::current()->rgb(); });
        in.key(XK_Escape);
    });
    EXPECT_EQ(dialog->show(), ColorDialog::Cancelled);
    joinDriver();
    EXPECT_LT(afterField & 0xFF, 8u);
    EXPECT_GT((afterField >> 8) & 0xFF, 240u);
    EXPECT_GT((afterField >> 16) & 0xFF, 240u);
    EXPECT_EQ(afterBar, 0u);
    // Cancelled: exactly as set, alpha included.
    EXPECT_EQ(dialog->color(), ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));

    // A custom colour picks that colour; "Add" stores the current one for the next showing.
    std::uint32_t picked = 0;
    drive([&](Driver& in) {
        ASSERT_TRUE(in.waitFor([] { return colorWindow() != nullptr; }));
        in.click(in.ask<math::Vec2i>([] { return middle(colorWindow(), ColorChooserDialog::current()->customSwatch(8)); }));
        ASSERT_TRUE(in.waitFor([] { return ColorChooserDialog::current()->rgb() == 0x1A1A1Au; }));
        picked = 0x1A1A1Au;
        in.click(in.ask<math::Vec2i>([] { return middle(colorWindow(), ColorChooserDialog::current()->customSwatch(0)); }));
        in.click(in.ask<math::Vec2i>([] { return middle(colorWindow(), ColorChooserDialog::current()->hexEdit()); }));
        in.focus(in.ask<unsigned long>([] { return colorWindow()->viewportWin32()->childWindow(); }));
        in.key(XK_a, XK_Control_L);
        in.keys("808000");
        ASSERT_TRUE(in.waitFor([] { return ColorChooserDialog::current()->rgb() == 0x008080u; }));
        in.click(in.ask<math::Vec2i>([] { return middle(colorWindow(), ColorChooserDialog::current()->addCustomButton()); }));
        ASSERT_TRUE(in.waitFor([] { return ColorChooserDialog::customColors()[0] == 0x008080u; }));
        in.key(XK_Return);
    });
    EXPECT_EQ(dialog->show(), ColorDialog::Confirmed);
    joinDriver();
    EXPECT_EQ(picked, 0x1A1A1Au);
    EXPECT_EQ(ColorDialogWin::toColorValue(dialog->color()), 0x008080u);
}

TEST(ColorChooserDialog, HexAndHsvConversions)
{
    std::uint32_t rgb = 0;
    EXPECT_TRUE(ColorChooserDialog::parseHex("#3366CC", rgb));
    EXPECT_EQ(rgb, 0xCC6633u);
    EXPECT_TRUE(ColorChooserDialog::parseHex(" f80 ", rgb));
    EXPECT_EQ(rgb, 0x0088FFu);
    for (const char* bad : {"", "#12345", "#GG0000", "1234567", "#"})
        EXPECT_FALSE(ColorChooserDialog::parseHex(bad, rgb)) << bad;
    EXPECT_EQ(ColorChooserDialog::hexOf(0xCC6633u), "#3366CC");

    for (const ColorRGBAf& c : {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0.2f, 0.4f, 0.8f, 1), ColorRGBAf(0.5f, 0.5f, 0.5f, 1),
                                ColorRGBAf(0, 0, 0, 1), ColorRGBAf(0.9f, 0.1f, 0.6f, 1)}) {
        const ColorRGBAf back = hsvToRgb(rgbToHsv(c));
        EXPECT_NEAR(back.r, c.r, 1e-5);
        EXPECT_NEAR(back.g, c.g, 1e-5);
        EXPECT_NEAR(back.b, c.b, 1e-5);
    }
}

} // namespace choosers_test
