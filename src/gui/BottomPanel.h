#pragma once
// A frame layout for a row of buttons with fixed margins and spacing, drawing a stack of full-width
// separator lines along its top edge.

#include "gui/Canvas.h"
#include "gui/FrameLayout.h"

#include <vector>

namespace oru::gui {

class BottomPanel : public FrameLayout
{
public:
    BottomPanel();
    ~BottomPanel() override;

    void paint(Canvas& canvas) override;

    // Drawn top down without gaps, each as wide as its pen; the owner replaces the list as a whole.
    std::vector<LineStyle> _lines;
};

} // namespace oru::gui
