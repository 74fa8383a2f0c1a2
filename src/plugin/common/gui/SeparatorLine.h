#pragma once
// The thin dividing line of the shell's panels and bars: a style part when one is named and the
// viewport has a style sheet, otherwise a solid colour. It takes whatever size its layout gives it.

#include "gui/Widget.h"

namespace oru::plugin_common {

class SeparatorLine : public gui::Widget
{
public:
    explicit SeparatorLine(const text::FastString& stylePart);
    explicit SeparatorLine(const gui::ColorRGBAf& color);
    ~SeparatorLine() override;

    // Shows at the next repaint.
    void setColor(const gui::ColorRGBAf& color) { _color = color; }
    const gui::ColorRGBAf& color() const { return _color; }

    void paint(gui::Canvas& canvas) override;

private:
    gui::ColorRGBAf _color{0.0f, 0.0f, 0.0f, 0.0f};
};

} // namespace oru::plugin_common
