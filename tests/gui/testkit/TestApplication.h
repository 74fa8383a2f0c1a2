#pragma once
// An application object with a platform of stubs: no windows, no message loop, no dialogs. Its
// platform start can bring up the real renderer (EGL, surfaceless), its idle pass emits OnIdle,
// and it counts wake-ups, so start-up, shut-down and cross-thread calls run in tests.

#include "gui/Application.h"
#include "gui/Window.h"
#include "gui/testkit/FakeWindow.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace oru::gui::testkit {

class TestApplication : public Application
{
public:
    Window* createWindow(int, Window*) override { return nullptr; }
    bool acquireSingleInstance() override { return true; }
    bool activateOtherInstance() override { return false; }
    int run() override { return 0; }
    void quit(int exitCode) override { lastExitCode = exitCode; }
    bool restart() override { return false; }
    void wakeUp() override { ++wakeUps; }
    // One pass of idle work, as the message loop runs it when its queue is empty.
    void processPendingWork() override { OnIdle.emit(); }
    void activateMainWindow() override {}
    bool isForeground() override { return true; }
    text::FastString extensionText() override { return {}; }
    // Automatic answers when switched on, else the answer the test set.
    int messageBox(int icon, int buttons, const text::FastString& caption, const text::FastString& text,
                   Window* parent) override;
    ColorDialog* createColorDialog(Window*) override { return nullptr; }
    bool ejectDrive(const text::FastString&) override { return false; }
    void setKeepDisplayAwake(bool) override {}
    util::SharedPtr<eos::Module> module() override { return {}; }
    void beep() override {}
    void setDesktopWallpaper(const text::FastString&) override {}
    // Loads the OpenGL renderer when loadRendererOnStart is set.
    bool initializePlatform() override;
    FileOpenDialog* createFileDialog(Window*, const text::FastString&) override { return nullptr; }
    void beforeStartup() override { calls.push_back("beforeStartup"); }
    void afterStartup() override { calls.push_back("afterStartup"); }
    void beforeShutdown() override { calls.push_back("beforeShutdown"); }
    void afterShutdown() override { calls.push_back("afterShutdown"); }

    bool loadRendererOnStart = true;
    int nextMessageBoxAnswer = MbAnswerCancel;
    int messageBoxesShown = 0;
    int lastExitCode = 0;
    std::atomic<int> wakeUps{0};
    std::vector<std::string> calls;
};

// Installs a TestApplication for its lifetime (and destroys whatever was installed before).
class ScopedTestApplication
{
public:
    ScopedTestApplication();
    ~ScopedTestApplication();
    ScopedTestApplication(const ScopedTestApplication&) = delete;
    ScopedTestApplication& operator=(const ScopedTestApplication&) = delete;

    TestApplication* operator->() const { return _app; }
    TestApplication& operator*() const { return *_app; }
    TestApplication* get() const { return _app; }

private:
    TestApplication* _app;
};

} // namespace oru::gui::testkit
