#pragma once
// A top-level window without a display: it records what it was told (flags, parent, title, size,
// position, shows, activations, modal results) and owns a FakeViewport as its drawing surface.
// showModal runs a nested loop that keeps serving the calls handed to the GUI thread and the
// application's idle work until endModal gives a result, as a real modal loop does.

#include "gui/Window.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace oru::gui::testkit {

class FakeViewport;

class FakeWindow : public Window
{
public:
    // gpu: what usesGpu answers.
    explicit FakeWindow(bool gpu = false, int flags = 0, Window* parent = nullptr);
    ~FakeWindow() override;

    bool usesGpu() const override { return _gpu; }
    void show() override;
    void hide(bool notify) override;
    bool isNotMinimized() const override { return true; }
    void activate() override { ++activations; }
    math::Vec2i size() const override { return _size; }
    math::Vec2i position() const override { return _position; }
    void setPosition(math::Vec2i p) override { _position = p; }
    void setSize(math::Vec2i s, bool) override;
    void setClientSize(math::Vec2i s, bool repaint) override { setSize(s, repaint); }
    void setMinimumSize(math::Vec2i s) override { minimumSize = s; }
    void setMaximumSize(math::Vec2i s) override { maximumSize = s; }
    FrameInsets frameInsets() const override { return {}; }
    void setTitle(const text::FastString& title) override;
    text::FastString title() const override;
    void setIcon(const text::FastString& path) override;
    // Before showModal the result is kept for the next run, which then returns at once.
    void endModal(int result) override;
    void abortModal() override { endModal(-1); }
    void setWindowState(int state, MonitorHandle) override { _state = state; }
    int windowState() const override { return _state; }
    int showModal() override;
    GenericViewport* viewport() const override;
    IMenu* menu() override { return nullptr; }
    bool hasMenu() const override { return false; }
    MonitorHandle monitor() const override { return 0; }
    void makeContextCurrent(util::SharedPtr<void>&) override {}
    void update() override { ++updates; }

    FakeViewport* fakeViewport() const { return _viewport.get(); }
    bool isModalRunning() const { return _modalDepth > 0; }

    // What the window was told.
    int flags;
    Window* parent;
    std::vector<std::string> titles;
    std::vector<math::Vec2i> sizes;
    std::string iconPath;
    math::Vec2i minimumSize{0, 0};
    math::Vec2i maximumSize{0, 0};
    bool shown = false;
    int activations = 0;
    int updates = 0;
    int modalRuns = 0;
    // Results returned by showModal, in order.
    std::vector<int> modalResults;
    // Runs once per pass of the modal loop, before it looks for a result (tests drive input here).
    std::function<void(FakeWindow&)> onModalPass;
    // A modal loop that sees no result within this time ends with -1 and fails nothing by itself.
    int modalTimeoutMilliseconds = 20000;

private:
    bool _gpu;
    int _state = WindowNormal;
    text::FastString _title;
    math::Vec2i _size{0, 0};
    math::Vec2i _position{0, 0};
    std::unique_ptr<FakeViewport> _viewport;
    int _modalDepth = 0;
    bool _hasResult = false;
    int _result = 0;
};

} // namespace oru::gui::testkit
