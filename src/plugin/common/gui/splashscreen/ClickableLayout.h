#pragma once
// A frame layout whose whole area is one button: a transparent pusher lies on top of every child
// and takes every click inside the layout (an answer row of a start-up screen). The pusher is drawn
// with the given style part, which needs a look for each of its states (hover, pressed, ...).

#include "gui/FrameLayout.h"
#include "util/Function.h"
#include "util/Signal.h"

#include <memory>

namespace oru::gui {
class Pusher;
}

namespace oru::plugin_common {

class ClickableLayout : public gui::FrameLayout
{
public:
    explicit ClickableLayout(const text::FastString& stylePart = text::FastString("FullyTransparent"));
    ~ClickableLayout() override;

    util::Connection connectClicked(const util::Function1<void, const int&>& slot);

    void onResized() override;
    void childAdded(gui::Widget* child) override;

    gui::Pusher* pusher() const { return _pusher.get(); }

private:
    std::unique_ptr<gui::Pusher> _pusher;
};

} // namespace oru::plugin_common
