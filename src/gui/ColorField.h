#pragma once
// The picking surfaces of the colour chooser: the hue and saturation field (hue across, saturation
// up, at the current value) and the value bar (the current hue and saturation from full brightness
// at the top to black). Both follow the pointer while the button is held and the arrow keys.

#include "gui/Widget.h"

namespace oru::gui {

// Hue in degrees 0..360, saturation and value 0..1.
struct Hsv
{
    double h = 0.0;
    double s = 0.0;
    double v = 0.0;
};

Hsv rgbToHsv(const ColorRGBAf& rgb);
ColorRGBAf hsvToRgb(const Hsv& hsv);

class ColorField : public Widget
{
public:
    enum Kind : int
    {
        HueSaturation = 0,
        Value = 1,
    };

    explicit ColorField(int kind);

    int kind() const { return _kind; }
    const Hsv& hsv() const { return _hsv; }
    // Shows the colour; emits nothing.
    void setHsv(const Hsv& hsv);

    // The colour the user moved to.
    util::Signal<Hsv> OnUserChanged;

    void paint(Canvas& canvas) override;
    bool mouseDown(MouseButtonEvent& e) override;
    bool mouseMove(MouseEvent& e) override;
    bool mouseUp(MouseButtonEvent& e) override;
    bool keyDown(KeyEvent& e) override;

private:
    void pick(GuiVec2 p);
    void changed();

    int _kind;
    Hsv _hsv;
    bool _tracking = false;
};

} // namespace oru::gui
