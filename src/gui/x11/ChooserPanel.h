// The background of the toolkit's own choosers (file and colour): Enter confirms and Escape cancels
// wherever the focus is, through the dialog's key handler.
#pragma once

#include "gui/Widget.h"
#include "util/Function.h"

namespace oru::gui {

class ChooserPanel : public Widget
{
public:
    ChooserPanel() : Widget(false, true) {}
    util::Function1<bool, int> onKey;
    bool keyDown(KeyEvent& e) override
    {
        if (!onKey.empty() && onKey(e.key))
            return true;
        return Widget::keyDown(e);
    }
};

} // namespace oru::gui
