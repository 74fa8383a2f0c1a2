/*
 * Paints a framed colour swatch in place of the button's usual face, and repaints when setColor()
 * or a bound signal changes the colour.
 */
#include "plugin/common/gui/ColorpickerButton.h"

#include "gui/Canvas.h"

namespace oru::plugin_common {

ColorpickerButton::ColorpickerButton(const gui::ColorRGBAf& color)
    : gui::Button(text::FastString(), text::FastString("PushButton"), true), _color(color)
{
}

ColorpickerButton::~ColorpickerButton() = default;

void ColorpickerButton::setColor(const gui::ColorRGBAf& color)
{
    _color = color;
    update();
}

void ColorpickerButton::bindColor(util::Signal<gui::ColorRGBAf>& signal)
{
    // Assigning the member ends the previous binding, and its destruction ends this one, so the
    // slot does not outlive the button.
    _connection = util::ScopedConnection(signal.connect([this](const gui::ColorRGBAf& c) { setColor(c); }));
}

void ColorpickerButton::paint(gui::Canvas& canvas)
{
    const double w = width();
    const double h = height();
    // Three nested fills, each one unit further in. At 20 by 10 the swatch covers 16 by 6.
    canvas.fillRect(gui::GuiRect(gui::GuiVec2(0, 0), gui::GuiVec2(w, h)),
                    gui::CornerColors(gui::ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f)));
    canvas.fillRect(gui::GuiRect(gui::GuiVec2(1, 1), gui::GuiVec2(w - 1, h - 1)),
                    gui::CornerColors(gui::ColorRGBAf(0.62f, 0.62f, 0.62f, 1.0f)));
    canvas.fillRect(gui::GuiRect(gui::GuiVec2(2, 2), gui::GuiVec2(w - 2, h - 2)), gui::CornerColors(_color));
}

} // namespace oru::plugin_common
