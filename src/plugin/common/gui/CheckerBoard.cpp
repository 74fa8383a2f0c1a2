#include "plugin/common/gui/CheckerBoard.h"

#include "assert/Assert.h"
#include "gui/Canvas.h"
#include "gui/GenericViewport.h"
#include "gui/Style.h"
#include "gui/Window.h"
#include "imaging/Image.h"
#include "imaging/TileLayout.h"

namespace oru::plugin_common {

namespace {

// Device pixels per square of the pattern.
constexpr double SquareSize = 500.0;

} // namespace

void drawCheckerBoard(gui::Canvas* canvas, gui::Window* window, const std::vector<gui::GuiVec2>& inPoly)
{
    gui::GenericViewport* viewport = window ? window->viewport() : nullptr;
    gui::Style* style = viewport ? viewport->style() : nullptr;
    ORU_ASSERT(inPoly.size() == 4);
    if (!canvas || !style || inPoly.size() != 4)
        return;
    const gui::GuiVec2 a = inPoly[0];
    const gui::GuiVec2 b = inPoly[2];
    if ((b.x - a.x) * (b.y - a.y) == 0.0)
        return;
    const util::SharedPtr<imaging::Image> img = style->icon(text::FastString("testpattern"));
    ORU_ASSERT(img);
    if (!img)
        return;
    // Nearest sampling without mipmaps keeps the squares crisp at every zoom.
    const imaging::ImageTile::Params params;
    const imaging::TileLayout layout = img->tileLayout();
    for (std::int32_t row = 0; row < layout.tileCount.y; ++row)
        for (std::int32_t col = 0; col < layout.tileCount.x; ++col)
            if (auto tile = img->getTile(col, row, true, nullptr, {}))
                tile->setParams(params);

    const gui::GuiVec2 deviceScale = canvas->transform().inverted().scale();
    const gui::GuiVec2 m(SquareSize * deviceScale.x, SquareSize * deviceScale.y);
    if (m.x <= 0.0 || m.y <= 0.0)
        return;
    gui::CanvasPolygon polygon;
    polygon.image = img;
    polygon.imageTransform = gui::GuiTransform();
    polygon.imageTransform.preScale(m);
    for (double y = a.y; y < b.y; y += m.y)
        for (double x = a.x; x < b.x; x += m.x) {
            polygon.points = {gui::GuiVec2(x, y), gui::GuiVec2(x + m.x, y), gui::GuiVec2(x + m.x, y + m.y),
                              gui::GuiVec2(x, y + m.y)};
            canvas->drawPolygon(polygon);
        }
}

} // namespace oru::plugin_common
