#pragma once
// A GUI application for tests of dialogs and blocking work: createWindow hands out FakeWindows
// (kept in a list, owned by the caller as real windows are), and the idle pass serves the calls
// handed to the GUI thread, so a FakeWindow's modal loop, nested to any depth, keeps them running
// as the real message loop does. The constructing thread becomes the GUI thread.

#include "gui/testkit/FakeWindow.h"
#include "gui/testkit/TestApplication.h"

#include <functional>
#include <vector>

namespace oru::gui::testkit {

class FakeGuiApplication : public TestApplication
{
public:
    FakeGuiApplication();

    Window* createWindow(int flags, Window* parent) override;
    // One pass of the loop: the calls queued for the GUI thread, then the idle signal.
    void processPendingWork() override;
    int run() override;
    void quit(int exitCode) override;
    void beginBlockingOperation() override { ++blockingOperationsBegun; }
    void endBlockingOperation() override { ++blockingOperationsEnded; }

    // Serves the GUI thread's queue until done() holds or the time runs out; true when it held.
    bool pumpUntil(const std::function<bool()>& done, int timeoutMilliseconds = 20000);
    // Windows made by createWindow, in order (they may have been deleted by their owners since).
    std::vector<FakeWindow*> createdWindows;
    // The newest window made, or null.
    FakeWindow* lastWindow() const { return createdWindows.empty() ? nullptr : createdWindows.back(); }
    int pendingWorkPasses = 0;
    int blockingOperationsBegun = 0;
    int blockingOperationsEnded = 0;

private:
    bool _quit = false;
};

// Installs a FakeGuiApplication for its lifetime (and destroys whatever was installed before).
class ScopedFakeGuiApplication
{
public:
    ScopedFakeGuiApplication();
    ~ScopedFakeGuiApplication();
    ScopedFakeGuiApplication(const ScopedFakeGuiApplication&) = delete;
    ScopedFakeGuiApplication& operator=(const ScopedFakeGuiApplication&) = delete;

    FakeGuiApplication* operator->() const { return _app; }
    FakeGuiApplication& operator*() const { return *_app; }
    FakeGuiApplication* get() const { return _app; }

private:
    FakeGuiApplication* _app;
};

} // namespace oru::gui::testkit
