#pragma once
// A viewport without a window: the toolkit's generic viewport with a style sheet handed to it and
// one plain page under its root on which the gallery places its widgets; painted into any canvas.

#include "gui/GenericViewport.h"

#include <memory>

namespace oru::gui {
class Canvas;
class Style;
} // namespace oru::gui

namespace oru::gallery {

class OffscreenViewport : public gui::GenericViewport
{
public:
    explicit OffscreenViewport(gui::GuiVec2 size);
    ~OffscreenViewport() override;

    gui::Style* style() const override { return _sheet; }
    // Pictures show end states.
    bool animationsEnabled() const override { return false; }

    // Not owned; the tree reads it again.
    void setStyle(gui::Style* style);
    gui::Widget* page() const { return _page.get(); }
    void paint(gui::Canvas& canvas);

private:
    gui::Style* _sheet = nullptr;
    std::unique_ptr<gui::Widget> _page;
};

} // namespace oru::gallery
