#pragma once
// The toolkit's own progress dialog: a small top-level window with a message line and a bar, run
// modally while the GUI-blocking performer waits. Applications normally install their own.

#include "guiext/IProgressDialog.h"

#include <memory>

namespace oru::gui {
class BoxLayout;
class Label;
class ProgressBar;
class Window;
} // namespace oru::gui

namespace oru::guiext {

class ProgressDialog : public IProgressDialog
{
public:
    // Flags of Application::createWindow; the performer passes a title bar only.
    ProgressDialog(gui::Window* parentWindow, int windowFlags);
    explicit ProgressDialog(gui::Window* parentWindow);
    ~ProgressDialog() override;

    void setProgressAndText(int percent, const text::FastString& text) override;
    void setTitle(const text::FastString& title) override;
    void setText(const text::FastString& text) override;
    void setProgress(int percent) override;
    void setIndeterminate(int) override {}
    void setReservedFlagA(bool flag) override { _flagA = flag; }
    void setReservedFlagB(bool) override {}
    void exec() override;
    // Ends the modal run with the close result; returns 1 when a run was going on.
    int finish() override;

    gui::Window* window() const { return _window.get(); }
    gui::Label* label() const { return _label.get(); }
    gui::ProgressBar* progressBar() const { return _progressBar.get(); }

private:
    gui::Window* _parentWindow;
    std::unique_ptr<gui::ProgressBar> _progressBar;
    std::unique_ptr<gui::BoxLayout> _layout;
    std::unique_ptr<gui::Label> _label;
    std::unique_ptr<gui::Window> _window;
    bool _flagA = false;
    bool _running = false;
};

} // namespace oru::guiext
