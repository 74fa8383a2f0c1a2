#pragma once
// A track part of a scroll bar: a Pusher that also reports every press it took, with the event.

#include "gui/Pusher.h"
#include "gui/ScrollBar.h"

namespace oru::gui {

class ScrollBar::ScrollBarBackground : public Pusher
{
public:
    explicit ScrollBarBackground(const text::FastString& part);

    bool mouseDown(MouseButtonEvent& e) override;

    util::Signal<MouseButtonEvent> OnButtonDown;
};

} // namespace oru::gui
