#pragma once
// The settings dialog's content: the page sections stacked from the top (added by the dialog) and
// the line with CANCEL and OK at the bottom.

#include "gui/FrameLayout.h"
#include "util/Function.h"
#include "util/Signal.h"

namespace oru::gui {
class Pusher;
}

namespace oru::plugin_common {

class OptionsFrame : public gui::FrameLayout
{
public:
    class ButtonLine : public gui::FrameLayout
    {
    public:
        ButtonLine(gui::Pusher* ok, gui::Pusher* cancel);
        ~ButtonLine() override;
    };

    static constexpr int ButtonLineHeight = 34;

    OptionsFrame();
    ~OptionsFrame() override;

    util::Connection connectOk(util::Signal<int>::Slot slot);
    util::Connection connectCancel(util::Signal<int>::Slot slot);
    // The frame's height less the button line.
    double contentHeight() const;

    gui::Pusher* okButton() const { return _ok; }
    gui::Pusher* cancelButton() const { return _cancel; }

private:
    gui::Pusher* _ok;
    gui::Pusher* _cancel;
    ButtonLine* _buttonLine;
};

} // namespace oru::plugin_common
