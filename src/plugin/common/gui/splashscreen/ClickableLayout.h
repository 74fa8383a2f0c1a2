#pragma once
// A frame layout whose whole area is one button: a transparent pusher lies on top of every child
// and takes every click inside the layout (an answer row of a start-up screen).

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
    ClickableLayout();
    ~ClickableLayout() override;

    util::Connection connectClicked(const util::Function1<void, const int&>& slot);

    void onResized() override;
    void childAdded(gui::Widget* child) override;

    gui::Pusher* pusher() const { return _pusher.get(); }

private:
    std::unique_ptr<gui::Pusher> _pusher;
};

} // namespace oru::plugin_common
