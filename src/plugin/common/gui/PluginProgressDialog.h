#pragma once
// The editor's progress display for the GUI-blocking performer: normally a cover over the editor
// window itself, with a local wait loop; in its own small borderless window only when the parent
// offers no widget tree to cover.

#include "guiext/IProgressDialog.h"

namespace oru::gui {
class Window;
}

namespace oru::plugin_common {

class ProgressBarWidget;

class PluginProgressDialog : public guiext::IProgressDialog
{
public:
    // The parent may be null.
    explicit PluginProgressDialog(gui::Window* parentWindow);
    ~PluginProgressDialog() override;

    void setProgressAndText(int percent, const text::FastString& text) override;
    void setTitle(const text::FastString& title) override;
    void setText(const text::FastString& text) override;
    void setProgress(int percent) override;
    void setIndeterminate(int) override {}
    void setReservedFlagA(bool) override {}
    void setReservedFlagB(bool) override {}
    // Shows the widget and returns once finish was called (or a quit request arrived).
    void exec() override;
    // Ends the wait, resets and hides the widget; the previous running state (1 before any exec).
    int finish() override;

    // As exec and finish, without the wait loop and without touching the running state.
    void showProgress();
    void hideProgress();
    // Whether the widget takes the keyboard focus when shown over the parent (default true).
    void setFocusOnShow(bool focus);

    ProgressBarWidget* progressWidget() const;
    // Null in the normal case, where the widget covers the parent.
    gui::Window* ownWindow() const;

    class Impl;

private:
    Impl* _impl;
};

} // namespace oru::plugin_common
