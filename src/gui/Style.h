#pragma once
// The loaded style sheet, as far as the widget base needs it. The style layer widens this class.

#include "gui/GuiGeometry.h"
#include "text/FastString.h"

namespace oru::gui {

class Canvas;

class Style
{
public:
    virtual ~Style();
    // Draws the named part in the named state into the rectangle.
    virtual void drawPart(Canvas& canvas, const GuiRect& rect, const text::FastString& part,
                          const text::FastString& state, const text::FastString& text) = 0;
};

} // namespace oru::gui
