#include "gui/Font.h"

#include "assert/Assert.h"

namespace oru::gui {

Font::~Font() = default;

double Font::ascent() const { return 0.0; }
double Font::descent() const { return 0.0; }
double Font::emAscent() const { return 0.0; }
double Font::lineGap() const { return 0.0; }
double Font::underlinePosition() const { return 0.0; }
double Font::underlineThickness() const { return 0.0; }

bool Font::canDisplay(const text::FastString&)
{
    ORU_ASSERT(0);
    return false;
}

} // namespace oru::gui
