#pragma once
// The small button of the edit pane that turns the current preview mode between its horizontal and
// vertical form. Its look follows the editor's background colour: "lightColor", "defaultColor" or
// "darkColor", each with ".hover" while the pointer is over it.

#include "gui/Button.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <vector>

namespace oru::plugin_common {

class ApplicationController;

class HorizontalToVerticalButton : public gui::Button
{
public:
    // Takes the colour of the controller's background; without one it keeps the grey.
    explicit HorizontalToVerticalButton(const util::SharedPtr<ApplicationController>& controller);
    ~HorizontalToVerticalButton() override;

    int colorMode() const { return _colorMode; }
    void setColorMode(int mode);

    // Replaces the pusher's pressed, checked and disabled states entirely.
    void updateState() override;
    // A new look may have other states: the state is chosen again.
    void styleChanged() override;

    // The state name for a background colour and hover flag.
    static text::FastString stateNameFor(int colorMode, bool hovered);

private:
    int _colorMode = 1;
    std::vector<util::ScopedConnection> _connections;
};

} // namespace oru::plugin_common
