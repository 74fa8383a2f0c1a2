#pragma once
// A viewport without a window: it hosts the gallery's widget tree, keeps the focus and the style
// sheet, and leaves repaints to whoever paints it into a canvas.

#include "gui/Cursor.h"
#include "gui/GenericViewport.h"
#include "gui/Widget.h"

#include <cstdint>
#include <map>
#include <memory>

namespace oru::gui {
class Canvas;
}

namespace oru::gallery {

class OffscreenViewport : public gui::GenericViewport
{
public:
    explicit OffscreenViewport(gui::GuiVec2 size);
    ~OffscreenViewport() override;

    gui::Widget* rootWidget() const override { return _root.get(); }
    void repaint(const gui::GuiRect&) override {}
    bool isShown() const override { return true; }
    bool hasFocus() const override { return true; }
    gui::Widget* focusWidget() const override { return _focus; }
    void setFocus(gui::Widget* w) override;
    bool setFocusWidget(gui::Widget* w) override;
    gui::Style* style() const override { return _style; }
    bool animationsEnabled() const override { return false; }
    void animationStarted() override {}
    gui::Cursor* cursorForId(std::uint32_t id) override;
    void cursorChanged(gui::Widget*) override {}
    void widgetRemoved(gui::Widget* w) override;
    void updateHover() override {}
    void widgetMoved(gui::Widget*) override {}
    void widgetResized(gui::Widget*) override {}

    // Not owned; the tree reads it again.
    void setStyle(gui::Style* style);
    // Runs every animation to its end.
    void settle();
    void paint(gui::Canvas& canvas);

private:
    std::unique_ptr<gui::Widget> _root;
    gui::Style* _style = nullptr;
    gui::Widget* _focus = nullptr;
    std::map<std::uint32_t, std::unique_ptr<gui::Cursor>> _cursors;
};

} // namespace oru::gallery
