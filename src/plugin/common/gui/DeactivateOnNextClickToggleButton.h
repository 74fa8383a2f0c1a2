#pragma once
// A toggle that arms a single placement: it switches itself off at the next mouse release anywhere
// else in the window and at Escape.

#include "gui/Button.h"
#include "util/Signal.h"

namespace oru::plugin_common {

class DeactivateOnNextClickToggleButton : public gui::ToggleButton
{
public:
    DeactivateOnNextClickToggleButton();
    ~DeactivateOnNextClickToggleButton() override;

    bool keyDown(gui::KeyEvent& e) override;
    void viewportChanged(gui::GenericViewport* newViewport) override;

private:
    util::ScopedConnection _releaseConnection;
};

} // namespace oru::plugin_common
