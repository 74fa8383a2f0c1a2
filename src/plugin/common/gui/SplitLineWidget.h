#pragma once
// The thin line between the before part and the after part of the preview in the divide modes.
// The user drags it with the left button; every step moves it to the pointer and emits moved, and
// the pane keeps it inside the image through the preview mode. It is 5 units thick and its position
// is its centre.

#include "gui/Widget.h"
#include "util/Signal.h"

namespace oru::plugin_common {

class SplitLineWidget : public gui::Widget
{
public:
    static constexpr double Thickness = 5.0;

    SplitLineWidget();
    ~SplitLineWidget() override;

    // The x (vertical line) or y (horizontal line) of the target placement's centre: during an
    // animated move it already reports where the line is going.
    double position() const;
    // A whole number; a fraction is reported and the line is placed all the same.
    void setPosition(double position, bool animate);
    // Also fits the line to its parent and sets the matching cursor.
    void setVertical(bool vertical);
    bool isVertical() const { return _vertical; }
    // 5 wide and as high as the parent, or as wide as the parent and 5 high.
    void fitToParent();
    void setLineStart(int start) { _lineStart = start; }
    int lineStart() const { return _lineStart; }

    void paint(gui::Canvas& canvas) override;
    bool mouseDown(gui::MouseButtonEvent& e) override;
    bool mouseUp(gui::MouseButtonEvent& e) override;
    bool dragMove(gui::MouseEvent& e) override;

    util::Signal<> moved;

private:
    bool _vertical = true;
    bool _ignoreDrag = false;
    int _lineStart = 0;
};

} // namespace oru::plugin_common
