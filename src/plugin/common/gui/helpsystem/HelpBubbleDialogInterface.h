#pragma once
// What a help tour needs of the bubble dialog: show a bubble, hide, follow the window's size, and
// the user's two answers.

#include "util/Signal.h"

#include <cstdint>

namespace oru::gui {
class Widget;
}

namespace oru::plugin_common {

struct HelpTourBubble;

class HelpBubbleDialogInterface
{
public:
    HelpBubbleDialogInterface() = default;
    HelpBubbleDialogInterface(const HelpBubbleDialogInterface&) = delete;
    HelpBubbleDialogInterface& operator=(const HelpBubbleDialogInterface&) = delete;
    virtual ~HelpBubbleDialogInterface() = default;

    // True when the bubble at index (of count) is shown.
    virtual bool showBubble(const HelpTourBubble& bubble, std::uint64_t index, std::uint64_t count) = 0;
    virtual void hide() = 0;
    virtual void setWindowSize(std::int32_t width, std::int32_t height) = 0;
    virtual void setParentWidget(gui::Widget* widget) = 0;

    // The user asks for the next bubble.
    util::Signal<> OnNext;
    // The user leaves the tour.
    util::Signal<> OnClose;
};

} // namespace oru::plugin_common
