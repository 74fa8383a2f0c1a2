/*
 * Keeps a draggable line's place in the widget transform alone and converts between its centre and
 * its corner. setPosition shifts the centre back by half the thickness, and position adds it again
 * from the target transform. The orientation flag picks the axis for placing, sizing and drawing.
 * During a drag, mouseDown decides whether the moves count, and dragMove sets the position before
 * it emits moved, so listeners already read the new one.
 */
#include "plugin/common/gui/SplitLineWidget.h"

#include "assert/Assert.h"
#include "gui/Canvas.h"
#include "gui/WidgetAnimation.h"

#include <cmath>

namespace oru::plugin_common {

namespace {

constexpr double HalfThickness = SplitLineWidget::Thickness * 0.5;
constexpr double MoveSeconds = 0.3;
constexpr std::uint32_t CursorLineHorizontal = 12;
constexpr std::uint32_t CursorLineVertical = 13;

// Glides the line to its target; the position moves linearly with the fade.
class SplitLineAnimation : public gui::LinearFadeAnimation
{
public:
    SplitLineAnimation() : gui::LinearFadeAnimation(MoveSeconds) {}
    gui::WidgetAnimation* clone() const override { return new SplitLineAnimation; }
};

} // namespace

SplitLineWidget::SplitLineWidget() : gui::Widget(false, true) {}

SplitLineWidget::~SplitLineWidget() = default;

double SplitLineWidget::position() const
{
    const gui::GuiVec2 t = targetState().transform.translation();
    return (_vertical ? t.x : t.y) + HalfThickness;
}

void SplitLineWidget::setPosition(double position, bool animate)
{
    ORU_ASSERT(position == std::round(position));
    // The transform holds the corner, not the centre: position 100 gives 97.5 here, and the other
    // axis stays 0.
    const double corner = position - HalfThickness;
    const gui::GuiVec2 target = _vertical ? gui::GuiVec2(corner, 0.0) : gui::GuiVec2(0.0, corner);
    setTransform(gui::GuiTransform::makeTranslation(target), animate ? new SplitLineAnimation : nullptr,
                 gui::WamReplace);
}

void SplitLineWidget::setVertical(bool vertical)
{
    // Set first, because fitToParent reads it. The translation is not converted to the new axis,
    // so a setPosition call must follow a change of orientation.
    _vertical = vertical;
    fitToParent();
    setCursor(vertical ? CursorLineVertical : CursorLineHorizontal);
}

void SplitLineWidget::fitToParent()
{
    if (!parent())
        return;
    const gui::GuiVec2 parentSize = parent()->size();
    resize(_vertical ? gui::GuiVec2(Thickness, parentSize.y) : gui::GuiVec2(parentSize.x, Thickness));
}

void SplitLineWidget::paint(gui::Canvas& canvas)
{
    const gui::LineStyle red(gui::ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0);
    // Local 3.0 is half a unit past the centre at 2.5: with position 100 the corner is 97.5 and
    // the stroke runs along 100.5.
    if (_vertical)
        canvas.drawLine(gui::GuiVec2(3.0, _lineStart), gui::GuiVec2(3.0, height()), red);
    else
        canvas.drawLine(gui::GuiVec2(_lineStart, 3.0), gui::GuiVec2(width(), 3.0), red);
}

bool SplitLineWidget::mouseDown(gui::MouseButtonEvent& e)
{
    _ignoreDrag = e.button != gui::ButtonLeft;
    return false;
}

bool SplitLineWidget::mouseUp(gui::MouseButtonEvent&)
{
    return false;
}

bool SplitLineWidget::dragMove(gui::MouseEvent& e)
{
    if (_ignoreDrag)
        return false;
    // Where the pointer is in the parent: the line's corner plus the pointer within the line.
    const gui::GuiVec2 here = Widget::position();
    const double along = _vertical ? here.x + e.position.x : here.y + e.position.y;
    setPosition(along, false);
    moved.emit();
    return false;
}

} // namespace oru::plugin_common
