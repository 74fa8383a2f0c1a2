/*
 * Fills the widget's whole area with a style part or a plain colour.
 */
#include "plugin/common/gui/SeparatorLine.h"

#include "gui/Canvas.h"
#include "gui/Style.h"

namespace oru::plugin_common {

SeparatorLine::SeparatorLine(const text::FastString& stylePart) : gui::Widget(false, true)
{
    setStyleName(stylePart);
    resize(1, 1);
}

SeparatorLine::SeparatorLine(const gui::ColorRGBAf& color) : gui::Widget(false, true), _color(color)
{
    resize(1, 1);
}

SeparatorLine::~SeparatorLine() = default;

void SeparatorLine::paint(gui::Canvas& canvas)
{
    const gui::GuiRect all(gui::GuiVec2(0, 0), size());
    gui::Style* s = style();
    // A line built from a style part keeps a colour of alpha 0 until setColor(), so without a
    // style sheet the fill below is transparent.
    if (!styleName().empty() && s) {
        s->drawPart(canvas, all, styleName(), stateName(), text::FastString());
        return;
    }
    canvas.fillRect(all, gui::CornerColors(_color));
}

} // namespace oru::plugin_common
