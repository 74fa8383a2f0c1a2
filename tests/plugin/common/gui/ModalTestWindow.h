#pragma once
// A top-level window for dialog logic tests: a fake viewport with the fake style, and a modal run
// that plays a script (key presses, clicks) instead of pumping messages and answers the result the
// script's actions set through endModal. Records what the dialog told the window.

#include "gui/Window.h"
#include "gui/testkit/FakeStyle.h"
#include "gui/testkit/FakeViewport.h"

#include <functional>
#include <memory>

namespace oru::plugin_common::testing {

class ModalTestWindow : public gui::Window
{
public:
    explicit ModalTestWindow(unsigned flags_ = 0) : flags(flags_)
    {
        _viewport = std::make_unique<gui::testkit::FakeViewport>(gui::GuiVec2(1000, 1000));
        _viewport->setStyle(&_style);
    }
    ~ModalTestWindow() override { ++*destroyed; }

    gui::testkit::FakeViewport* fakeViewport() const { return _viewport.get(); }

    void show() override {}
    void hide(bool) override {}
    bool isNotMinimized() const override { return true; }
    void activate() override {}
    math::Vec2i size() const override { return clientSize; }
    math::Vec2i position() const override { return {}; }
    void setPosition(math::Vec2i) override {}
    void setSize(math::Vec2i s, bool) override { outerSize = s; }
    void setClientSize(math::Vec2i s, bool) override { clientSize = s; }
    void setMinimumSize(math::Vec2i) override {}
    void setMaximumSize(math::Vec2i) override {}
    gui::FrameInsets frameInsets() const override { return {}; }
    void setTitle(const text::FastString& t) override { windowTitle = t; }
    text::FastString title() const override { return windowTitle; }
    void setIcon(const text::FastString& path) override { iconPath = path; }
    void endModal(int r) override { result = r; }
    void abortModal() override { result = 7; }
    void setWindowState(int, gui::MonitorHandle) override {}
    // A result set before the run is answered at once, as the real window does.
    int showModal() override
    {
        ++modalRuns;
        if (result == 0 && script)
            script();
        const int r = result;
        result = 0;
        return r;
    }
    gui::GenericViewport* viewport() const override { return _viewport.get(); }
    gui::IMenu* menu() override { return nullptr; }
    bool hasMenu() const override { return false; }
    gui::MonitorHandle monitor() const override { return 0; }
    void makeContextCurrent(util::SharedPtr<void>&) override {}
    void update() override {}

    unsigned flags;
    std::function<void()> script;
    int result = 0;
    int modalRuns = 0;
    math::Vec2i clientSize{0, 0};
    math::Vec2i outerSize{0, 0};
    text::FastString windowTitle;
    text::FastString iconPath;
    std::shared_ptr<int> destroyed = std::make_shared<int>(0);

private:
    gui::testkit::FakeStyle _style;
    std::unique_ptr<gui::testkit::FakeViewport> _viewport;
};

} // namespace oru::plugin_common::testing
