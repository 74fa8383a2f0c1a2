#include "OffscreenViewport.h"

#include "gui/Canvas.h"

namespace oru::gallery {

OffscreenViewport::OffscreenViewport(gui::GuiVec2 size) : GenericViewport(nullptr), _page(new gui::Widget(false, false))
{
    resize(int(size.x), int(size.y));
    // The root layout makes its children fill it: the page spans the picture.
    rootWidget()->addChild(_page.get());
}

OffscreenViewport::~OffscreenViewport()
{
    if (_page->parent())
        _page->parent()->removeChild(_page.get());
}

void OffscreenViewport::setStyle(gui::Style* style)
{
    _sheet = style;
    rootWidget()->refreshStyle();
}

void OffscreenViewport::paint(gui::Canvas& canvas)
{
    gui::PaintEvent e(&canvas);
    GenericViewport::paint(e);
}

} // namespace oru::gallery
