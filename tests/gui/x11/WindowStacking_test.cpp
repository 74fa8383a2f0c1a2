// Dialogs stay above the window they belong to on a server without a window manager: when they open
// and while they are up, whoever raises the owner (the program itself when a job ends, or another
// client). The order is read from the server with XQueryTree.

#include "gui/x11/WindowSystemFixture.h"

#include "gui/FileOpenDialog.h"
#include "gui/LineEdit.h"
#include "gui/x11/FileChooserX11.h"
#include "gui/x11/MessageBoxX11.h"
#include "platform/x11/Messages.h"
#include "platform/x11/WindowStacking.h"
#include "platform/x11/X11Display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace window_stacking_test {

using namespace oru;
using namespace oru::gui;
namespace pw = oru::platform::x11;

namespace {

// Position among the root's children, bottom first; -1 when the window is none of them.
int stackIndex(::Window w)
{
    ::Display* d = pw::display();
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    int index = -1;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i)
            if (children[i] == w)
                index = int(i);
        XFree(children);
    }
    return index;
}

bool isViewable(::Window w)
{
    XWindowAttributes a{};
    return w && XGetWindowAttributes(pw::display(), w, &a) && a.map_state == IsViewable;
}

// What a test thread asks of the GUI thread while a dialog runs its modal loop.
template <class T> T onGuiThread(const std::function<T()>& f)
{
    T out{};
    callOnMainThreadAndWait([&] { out = f(); });
    return out;
}

bool eventually(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (onGuiThread<bool>(condition))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

class WindowStackingTest : public testkit::WindowSystemTest
{
protected:
    void SetUp() override
    {
        testkit::WindowSystemTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // A window manager names its check window on the root; it stacks the windows itself.
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        ::Display* d = pw::display();
        if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), 0,
                               1, False, AnyPropertyType, &type, &format, &items, &after, &data) == Success &&
            data) {
            XFree(data);
            if (items > 0)
                GTEST_SKIP() << "a window manager stacks the windows itself";
        }
        owner = createWindow();
        owner->show();
        ASSERT_TRUE(pumpUntil([this] { return isViewable(owner->handle()); }));
    }
    void TearDown() override
    {
        delete owner;
        testkit::WindowSystemTest::TearDown();
    }

    // While the dialog that `dialogHandle` finds is up: it lies above the owner when it has opened,
    // after the program brings the owner forward (as a finished job does) and after another client
    // raises the owner. Then `close` ends the dialog.
    void checkWhileUp(const std::function<::Window()>& dialogHandle, const std::function<void()>& close)
    {
        worker = std::thread([this, dialogHandle, close] {
            ::Window dialog = 0;
            // Without a dialog the checks below fail; the dialog is still closed.
            eventually([&] {
                dialog = dialogHandle();
                return isViewable(dialog);
            });
            const ::Window ownerHandle = owner->handle();
            opened = onGuiThread<bool>([&] { return stackIndex(dialog) > stackIndex(ownerHandle); });

            onGuiThread<bool>([&] {
                owner->activate();
                return true;
            });
            afterActivate = onGuiThread<bool>([&] { return stackIndex(dialog) > stackIndex(ownerHandle); });
            focusInDialog = onGuiThread<bool>([&] {
                ::Window focus = 0;
                int revert = 0;
                XGetInputFocus(pw::display(), &focus, &revert);
                return focus != ownerHandle && focus != owner->viewportWin32()->childWindow();
            });

            if (::Display* other = XOpenDisplay(nullptr)) {
                XRaiseWindow(other, ownerHandle);
                XSync(other, False);
                XCloseDisplay(other);
            }
            afterOtherClient = eventually([&] { return stackIndex(dialog) > stackIndex(ownerHandle); });
            onGuiThread<bool>([&] {
                close();
                return true;
            });
        });
    }
    void expectAbove()
    {
        worker.join();
        EXPECT_TRUE(opened);
        EXPECT_TRUE(afterActivate);
        EXPECT_TRUE(focusInDialog);
        EXPECT_TRUE(afterOtherClient);
    }

    WindowWin32* owner = nullptr;
    std::thread worker;
    std::atomic<bool> opened{false}, afterActivate{false}, focusInDialog{false}, afterOtherClient{false};
};

TEST_F(WindowStackingTest, AModalWindowOpensAndStaysAboveItsOwner)
{
    // Made before the owner was last raised: the order in which the settings dialog used to open
    // behind the editor.
    WindowWin32* dialog = createWindow(WindowCaption | WindowSystemMenu | WindowForceGpu, owner);
    XRaiseWindow(pw::display(), owner->handle());
    XSync(pw::display(), False);
    ASSERT_LT(stackIndex(dialog->handle()), stackIndex(owner->handle()));

    checkWhileUp([dialog] { return ::Window(dialog->handle()); }, [dialog] { dialog->endModal(1); });
    EXPECT_EQ(dialog->showModal(), 1);
    expectAbove();
    delete dialog;
}

TEST_F(WindowStackingTest, AMessageBoxStaysAboveItsOwner)
{
    checkWhileUp(
        [] {
            const std::vector<pw::Hwnd> windows = pw::topLevelWindows();
            return windows.empty() ? ::Window(0) : ::Window(windows.back());
        },
        [] { pw::postMessage(pw::topLevelWindows().back(), pw::WM_CLOSE, 0, 0); });
    EXPECT_EQ(app()->messageBox(MbIconWarning, MbOk, "Tonvale", "The preset cannot be imported.", owner),
              MbAnswerOk);
    expectAbove();
}

TEST_F(WindowStackingTest, TheFileChooserStaysAboveItsOwner)
{
    std::unique_ptr<FileOpenDialog> dialog(app()->fileDialog(owner, "Open"));
    auto chooser = [] {
        FileChooserDialog* c = FileChooserDialog::current();
        auto* w = c ? dynamic_cast<WindowWin32*>(c->window()) : nullptr;
        return w;
    };
    checkWhileUp([chooser] { return chooser() ? ::Window(chooser()->handle()) : ::Window(0); },
                 [chooser] { pw::postMessage(chooser()->handle(), pw::WM_CLOSE, 0, 0); });
    EXPECT_NE(dialog->showOpenDialog(), FileOpenDialog::Confirmed);
    expectAbove();
}

// "Replace it?" belongs to the chooser: the program's record names the chooser as its owner, as its
// WM_TRANSIENT_FOR does, and another client raising the chooser brings the question back on top.
TEST_F(WindowStackingTest, TheChoosersReplaceQuestionStaysAboveTheChooser)
{
    char folder[] = "/tmp/oru_replace_question_XXXXXX";
    ASSERT_TRUE(::mkdtemp(folder));
    const std::string path = std::string(folder) + "/Dusk.xml";
    std::ofstream(path) << "old";
    std::unique_ptr<FileOpenDialog> dialog(app()->fileDialog(owner, "Save"));
    dialog->setInitialPath(text::FastString(path));
    const auto chooser = [] {
        FileChooserDialog* c = FileChooserDialog::current();
        return c ? ::Window(static_cast<WindowWin32*>(c->window())->handle()) : ::Window(0);
    };
    const auto question = [] {
        ChooserQuestion* q = ChooserQuestion::current();
        return q ? ::Window(static_cast<WindowWin32*>(q->window())->handle()) : ::Window(0);
    };
    std::atomic<bool> asked{false}, recorded{false}, written{false};
    worker = std::thread([&] {
        ::Window c = 0, q = 0;
        eventually([&] { return isViewable(c = chooser()); });
        // Return in the name field, which holds the name of a file that is there.
        callOnMainThread([] {
            if (FileChooserDialog* d = FileChooserDialog::current())
                d->nameEdit()->returnPressed.emit();
        });
        asked = eventually([&] { return isViewable(q = question()); });
        recorded = onGuiThread<bool>([&] { return q && pw::windowOwner(q) == c; });
        written = onGuiThread<bool>([&] {
            ::Window named = 0;
            return q && XGetTransientForHint(pw::display(), q, &named) && named == c;
        });
        if (::Display* other = XOpenDisplay(nullptr)) {
            XRaiseWindow(other, c);
            XSync(other, False);
            XCloseDisplay(other);
        }
        afterOtherClient = eventually([&] { return stackIndex(q) > stackIndex(c); });
        // No to the question, then the chooser goes.
        onGuiThread<bool>([&] {
            if (const ::Window open = question())
                pw::postMessage(open, pw::WM_CLOSE, 0, 0);
            return true;
        });
        eventually([&] { return question() == 0; });
        onGuiThread<bool>([&] {
            if (const ::Window open = chooser())
                pw::postMessage(open, pw::WM_CLOSE, 0, 0);
            return true;
        });
    });
    dialog->showSaveDialog();
    worker.join();
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(asked) << "the question never showed";
    EXPECT_TRUE(recorded) << "the registry does not know the chooser owns the question";
    EXPECT_TRUE(written);
    EXPECT_TRUE(afterOtherClient) << "the question stayed behind the raised chooser";
    EXPECT_TRUE(dialog->_fileNames.empty());
}

// Another client's windows that name the owner as theirs (WM_TRANSIENT_FOR), each of the chain
// naming the one before: they are not the program's dialogs.
class ForeignClient
{
public:
    ForeignClient() : d(XOpenDisplay(nullptr)) {}
    ~ForeignClient()
    {
        if (d)
            XCloseDisplay(d);
    }
    std::vector<::Window> chain(::Window owner, int length)
    {
        std::vector<::Window> windows;
        ::Window previous = owner;
        for (int i = 0; i < length; ++i) {
            const ::Window w =
                XCreateSimpleWindow(d, DefaultRootWindow(d), 10 + i % 100, 10, 50, 40, 0, 0, 0);
            XSetTransientForHint(d, w, previous);
            XMapWindow(d, w);
            windows.push_back(w);
            previous = w;
        }
        XSync(d, False);
        return windows;
    }
    ::Display* d;
};

TEST_F(WindowStackingTest, AnotherClientsWindowNamingTheOwnerIsNeitherRaisedNorFocused)
{
    ForeignClient other;
    ASSERT_TRUE(other.d);
    const ::Window foreign = other.chain(owner->handle(), 1)[0];
    XLowerWindow(other.d, foreign);
    XSync(other.d, False);
    ASSERT_LT(stackIndex(foreign), stackIndex(owner->handle()));

    // The program brings its window forward (a second start hands over), and the window is moved.
    owner->activate();
    XMoveWindow(pw::display(), owner->handle(), 120, 90);
    const ::Window keys = owner->viewportWin32()->childWindow();
    ASSERT_TRUE(pumpUntil([&] {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(pw::display(), &focus, &revert);
        return focus == keys && owner->position().x == 120;
    }));
    EXPECT_LT(stackIndex(foreign), stackIndex(owner->handle()));
}

TEST_F(WindowStackingTest, AChainOfAThousandForeignWindowsCostsAMoveOfTheOwnerNoRequests)
{
    ForeignClient other;
    ASSERT_TRUE(other.d);
    other.chain(owner->handle(), 1000);
    bool moved = false;
    util::ScopedConnection c(owner->OnMoved.connect([&] { moved = true; }));
    // Moved by another client, as a person drags it with a window manager's help.
    XMoveWindow(other.d, owner->handle(), 140, 110);
    XSync(other.d, False);
    // The server reported the move before it answers this.
    ::Display* d = pw::display();
    XSync(d, False);

    // The program's own requests (its sequence numbers) while it takes the move in: the walk of
    // every foreign window per level of the chain made a million.
    const unsigned long before = NextRequest(d);
    app()->processMessages(0);
    const unsigned long requests = NextRequest(d) - before;
    EXPECT_TRUE(moved);
    EXPECT_LT(requests, 100u);
}

} // namespace
} // namespace window_stacking_test
