/*
 * Shows a label and a progress bar in a modal window of its own. exec blocks in showModal until
 * the modal run ends, which finish brings about through endModal, so finish has to be called from
 * something served during that run. Without a window the setters for text and progress still work
 * on the widgets, and exec returns at once.
 */
#include "guiext/ProgressDialog.h"

#include "gui/Application.h"
#include "gui/BoxLayout.h"
#include "gui/GenericViewport.h"
#include "gui/Label.h"
#include "gui/ProgressBar.h"
#include "gui/Window.h"

namespace oru::guiext {

namespace {
// Window::close ends a modal run with this result.
constexpr int CloseResult = 7;
// Caption, system menu, minimise, maximise and sizable frame.
constexpr int FullFrameFlags = 159;

void fixSize(gui::Widget& w, gui::GuiVec2 size)
{
    w.setMinimumSize(size);
    w.setMaximumSize(size);
    w.resize(size);
}
} // namespace

ProgressDialog::ProgressDialog(gui::Window* parentWindow) : ProgressDialog(parentWindow, FullFrameFlags) {}

ProgressDialog::ProgressDialog(gui::Window* parentWindow, int windowFlags)
    : _parentWindow(parentWindow), _progressBar(new gui::ProgressBar("ProgressBar", "ProgressBar")),
      _layout(new gui::BoxLayout), _label(new gui::Label)
{
    // The application object must exist by now, as it is used without a test; the window it
    // returns may be null, and later uses check for that.
    _window.reset(gui::application()->createWindow(windowFlags, _parentWindow));
    _layout->add(_label.get());
    _layout->add(_progressBar.get());
    if (_window && _window->viewport() && _window->viewport()->rootWidget())
        _window->viewport()->rootWidget()->addChild(_layout.get());
    if (_window)
        _window->setSize(math::Vec2i(300, 200), true);
    // Sizes follow the window's outer size as it came out.
    const math::Vec2i size = _window ? _window->size() : math::Vec2i(300, 200);
    _label->setAutoSize(false);
    _label->setTextColor(gui::ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    _label->setTextStyle(15);
    // Fixed sizes: the box layout stacks its entries at their size hints, which would override them.
    fixSize(*_label, gui::GuiVec2(size.x, 50));
    // With an outer size of 300 by 200 the label takes 300 by 50 and the bar 300 by 100.
    fixSize(*_progressBar, gui::GuiVec2(size.x, size.y / 2));
    _progressBar->setMinimum(0);
    _progressBar->setMaximum(100);
}

ProgressDialog::~ProgressDialog()
{
    // The root widget received only a raw pointer to the layout, which this dialog holds, so the
    // layout is detached before the window goes.
    if (_layout->parent())
        _layout->parent()->removeChild(_layout.get());
    _window.reset();
}

void ProgressDialog::setProgressAndText(int percent, const text::FastString& text)
{
    _progressBar->setValue(percent);
    _label->setCaption(text);
}

void ProgressDialog::setTitle(const text::FastString& title)
{
    if (_window)
        _window->setTitle(title);
}

void ProgressDialog::setText(const text::FastString& text)
{
    _label->setCaption(text);
}

void ProgressDialog::setProgress(int percent)
{
    _progressBar->setValue(static_cast<double>(percent));
}

void ProgressDialog::exec()
{
    if (!_window)
        return;
    _running = true;
    // _running is true just for the span of this call, which is what finish reports.
    _window->showModal();
    _running = false;
}

int ProgressDialog::finish()
{
    // Gives 1 during exec and 0 outside it. The flag is cleared by exec, not here, so a second
    // finish before showModal has returned gives 1 again.
    const int wasRunning = _running ? 1 : 0;
    if (_window)
        _window->endModal(CloseResult);
    return wasRunning;
}

} // namespace oru::guiext
