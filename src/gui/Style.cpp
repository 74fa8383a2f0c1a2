/*
 * Gives style implementations a shared fallback that asserts first, then paints all four corners
 * the same red.
 */
#include "gui/Style.h"

#include "assert/Assert.h"
#include "gui/Canvas.h"

namespace oru::gui {

Style::~Style() = default;

void Style::drawMissingPart(Canvas& canvas, const GuiRect& rect)
{
    ORU_ASSERT(0);
    const ColorRGBAf red(1.0f, 0.0f, 0.0f, 1.0f);
    canvas.fillRect(rect, CornerColors{red, red, red, red});
}

} // namespace oru::gui
