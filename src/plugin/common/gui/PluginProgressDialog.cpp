#include "plugin/common/gui/PluginProgressDialog.h"

#include "gui/Application.h"
#include "gui/GenericViewport.h"
#include "gui/Window.h"
#include "plugin/common/gui/ProgressBarWidget.h"

#include <atomic>
#include <cstdint>

namespace oru::plugin_common {

namespace {

// Borderless: no caption, no system menu, no sizing border.
constexpr int kOwnWindowFlags = 0x100;
constexpr int kOwnWindowWidth = 400;
constexpr int kOwnWindowHeight = 41;
constexpr int kFinishedResult = 7;

gui::Widget* rootOf(gui::Window* window)
{
    gui::GenericViewport* viewport = window ? window->viewport() : nullptr;
    return viewport ? viewport->rootWidget() : nullptr;
}

// The overlay's local message loop; `_running` is touched only atomically.
class ModalWaitLoop
{
public:
    explicit ModalWaitLoop(gui::Window* parent) : _parentWindow(parent) {}

    void run()
    {
        _running.exchange(1);
        if (!gui::hasApplication())
            return;
        gui::Application* app = gui::application();
        // finish() runs from a message handled inside processMessages and clears the flag.
        while (app->processMessages() && stillRunning())
            app->waitMessage();
    }
    std::int32_t stop() { return _running.exchange(0); }

private:
    bool stillRunning()
    {
        std::int32_t expected = 0;
        _running.compare_exchange_strong(expected, 0);
        return expected == 1;
    }

    gui::Window* _parentWindow;
    std::atomic<std::int32_t> _running{1};
};

} // namespace

class PluginProgressDialog::Impl
{
public:
    explicit Impl(gui::Window* parent) : _parentWindow(parent), _progressWidget(0.4), _waitLoop(parent)
    {
        _progressWidget.hide();
        if (gui::Widget* root = rootOf(parent)) {
            // Overlay: beside the editor's form, over the whole client area; the root keeps it
            // at the client size when the window is resized.
            root->addChild(&_progressWidget);
            _progressWidget.resize(root->size());
            return;
        }
        if (!gui::hasApplication())
            return;
        _ownWindow = gui::application()->createWindow(kOwnWindowFlags, parent);
        if (!_ownWindow)
            return;
        if (gui::Widget* root = rootOf(_ownWindow))
            root->addChild(&_progressWidget);
        _ownWindow->setSize(math::Vec2i(kOwnWindowWidth, kOwnWindowHeight), true);
        if (gui::Widget* root = rootOf(_ownWindow))
            _progressWidget.resize(root->size());
        _progressWidget.setPanelWidthFraction(1.0);
    }

    ~Impl()
    {
        if (_progressWidget.parent())
            _progressWidget.parent()->removeChild(&_progressWidget);
        delete _ownWindow;
    }

    void setText(const text::FastString& text)
    {
        _progressWidget.setText(text);
        if (_ownWindow)
            _ownWindow->setTitle(text);
    }

    void show()
    {
        _progressWidget.show();
        if (!_ownWindow && _focusOnShow)
            _progressWidget.setFocus();
    }

    void hide()
    {
        _progressWidget.reset();
        _progressWidget.hide();
    }

    gui::Window* _parentWindow;
    gui::Window* _ownWindow = nullptr;
    ProgressBarWidget _progressWidget;
    bool _focusOnShow = true;
    ModalWaitLoop _waitLoop;
};

PluginProgressDialog::PluginProgressDialog(gui::Window* parentWindow) : _impl(new Impl(parentWindow)) {}

PluginProgressDialog::~PluginProgressDialog()
{
    delete _impl;
}

void PluginProgressDialog::setProgressAndText(int percent, const text::FastString& text)
{
    _impl->_progressWidget.setProgress(percent * 0.01);
    _impl->setText(text);
}

void PluginProgressDialog::setTitle(const text::FastString&) {}

void PluginProgressDialog::setText(const text::FastString& text)
{
    _impl->setText(text);
}

void PluginProgressDialog::setProgress(int percent)
{
    _impl->_progressWidget.setProgress(percent * 0.01);
}

void PluginProgressDialog::exec()
{
    _impl->show();
    if (_impl->_ownWindow) {
        _impl->_ownWindow->showModal();
        return;
    }
    _impl->_waitLoop.run();
}

int PluginProgressDialog::finish()
{
    if (_impl->_ownWindow)
        _impl->_ownWindow->endModal(kFinishedResult);
    _impl->hide();
    return _impl->_waitLoop.stop();
}

void PluginProgressDialog::showProgress()
{
    _impl->show();
}

void PluginProgressDialog::hideProgress()
{
    _impl->hide();
}

void PluginProgressDialog::setFocusOnShow(bool focus)
{
    _impl->_focusOnShow = focus;
}

ProgressBarWidget* PluginProgressDialog::progressWidget() const
{
    return &_impl->_progressWidget;
}

gui::Window* PluginProgressDialog::ownWindow() const
{
    return _impl->_ownWindow;
}

} // namespace oru::plugin_common
