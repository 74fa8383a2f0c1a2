#pragma once
// A push button that shows a colour swatch and can follow a colour signal.

#include "gui/Button.h"
#include "util/Signal.h"

namespace oru::plugin_common {

class ColorpickerButton : public gui::Button
{
public:
    explicit ColorpickerButton(const gui::ColorRGBAf& color = gui::ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
    ~ColorpickerButton() override;

    // Repaints.
    void setColor(const gui::ColorRGBAf& color);
    const gui::ColorRGBAf& color() const { return _color; }
    // Every emission sets the colour; replaces an earlier binding.
    void bindColor(util::Signal<gui::ColorRGBAf>& signal);

    void paint(gui::Canvas& canvas) override;

private:
    gui::ColorRGBAf _color{0.0f, 0.0f, 0.0f, 0.0f};
    util::ScopedConnection _connection;
};

} // namespace oru::plugin_common
