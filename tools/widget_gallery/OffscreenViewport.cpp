#include "OffscreenViewport.h"

#include "gui/Canvas.h"

namespace oru::gallery {

OffscreenViewport::OffscreenViewport(gui::GuiVec2 size) : _root(new gui::Widget(this)) { _root->resize(size); }

OffscreenViewport::~OffscreenViewport() { _root.reset(); }

void OffscreenViewport::setFocus(gui::Widget* w) { setFocusWidget(w); }

bool OffscreenViewport::setFocusWidget(gui::Widget* w)
{
    if (w == _focus)
        return true;
    gui::Widget* old = _focus;
    _focus = w;
    if (old)
        old->focusOut();
    if (w)
        w->focusIn();
    return w != nullptr;
}

gui::Cursor* OffscreenViewport::cursorForId(std::uint32_t id)
{
    auto& c = _cursors[id];
    if (!c)
        c = std::make_unique<gui::Cursor>(id);
    return c.get();
}

void OffscreenViewport::widgetRemoved(gui::Widget* w)
{
    if (w == _focus || (_focus && w->isAncestorOf(_focus)))
        _focus = nullptr;
}

void OffscreenViewport::setStyle(gui::Style* style)
{
    _style = style;
    _root->refreshStyle();
}

void OffscreenViewport::settle()
{
    for (int i = 0; i < 100 && _root->advanceAnimations(1.0); ++i) {
    }
}

void OffscreenViewport::paint(gui::Canvas& canvas)
{
    _root->preparePaintPass();
    _root->paintWidget(canvas, nullptr);
}

} // namespace oru::gallery
