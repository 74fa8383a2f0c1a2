/*
 * Draws a caption through the style, using the part name given at construction as the style name
 * and the state last set.
 */
#include "gui/StaticWidget.h"

#include "gui/Style.h"

namespace oru::gui {

StaticWidget::StaticWidget(const text::FastString& partName, bool acceptsFocus, bool acceptsMouse)
    : CaptionControl(acceptsFocus, acceptsMouse)
{
    setStyleName(partName);
}

StaticWidget::~StaticWidget() = default;

void StaticWidget::setState(const text::FastString& state)
{
    // An unchanged state costs no repaint.
    if (state == _state)
        return;
    _state = state;
    update();
}

void StaticWidget::paint(Canvas& canvas)
{
    if (Style* s = style())
        s->drawPart(canvas, GuiRect(0, 0, width(), height()), styleName(), _state, _caption);
}

} // namespace oru::gui
