#pragma once
// Lets the user pick a colour: the caller sets the initial colour, shows the dialog and reads the
// colour back.

#include "gui/GuiGeometry.h"

namespace oru::gui {

class ColorDialog
{
public:
    enum Result : int
    {
        Confirmed = 1,
        Cancelled = 2,
    };

    virtual ~ColorDialog();
    virtual int show() = 0;
    virtual ColorRGBAf color() const { return _color; }
    virtual void setColor(const ColorRGBAf& color) { _color = color; }

protected:
    ColorRGBAf _color{0.0f, 0.0f, 0.0f, 0.0f};
};

} // namespace oru::gui
