#pragma once
// The floating navigator panel over the preview: the whole image as a dimmed thumbnail with a frame
// around the part the preview shows. Dragging the frame, or clicking beside it, chooses another
// part; dragging the panel by its title or margins moves it, and on release it glides to the
// nearest corner. It speaks normalised image coordinates only: (0, 0, 1, 1) is the whole image.

#include "gui/FrameLayout.h"
#include "gui/GuiGeometry.h"
#include "text/FastString.h"
#include "util/Function.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <memory>

namespace oru::gui {
class Label;
class LogicalImage;
} // namespace oru::gui

namespace oru::plugin_common {

class NavRect;

class Navigator : public gui::FrameLayout
{
public:
    enum Corner : int
    {
        Left = 1,
        Right = 2,
        Top = 4,
        Bottom = 8,
    };

    // The thumbnail: draws the image dimmed and moves the frame on clicks and drags.
    class NavCanvas : public gui::Widget
    {
    public:
        using RectCallback = util::Function1<void, const gui::GuiRect&>;

        NavCanvas();
        ~NavCanvas() override;

        // Normalised; a rectangle outside [0, 1] or inverted is reported and used as it is.
        // Changes of at most 1e-5 (squared corner distance) are ignored.
        void setRect(const gui::GuiRect& rect, bool animated);
        const gui::GuiRect& rect() const { return _rect; }
        // Resets the frame to the whole image.
        void setImage(const util::SharedPtr<gui::LogicalImage>& image);
        const util::SharedPtr<gui::LogicalImage>& image() const { return _img; }
        void setRectChangedCallback(const RectCallback& callback) { _rectChanged = callback; }
        gui::Widget* frameWidget() const;

        gui::GuiVec2 sizeHint() override;
        void paint(gui::Canvas& canvas) override;
        bool mouseDown(gui::MouseButtonEvent& e) override;
        bool mouseUp(gui::MouseButtonEvent& e) override;
        bool dragStart(gui::MouseEvent& e) override;
        bool dragMove(gui::MouseEvent& e) override;

    private:
        bool hasUsableImage() const;

        bool _ignoreDrag = false;
        gui::GuiRect _rect{gui::GuiVec2(0.0, 0.0), gui::GuiVec2(0.0, 0.0)};
        gui::GuiRect _rectAtDragStart{gui::GuiVec2(0.0, 0.0), gui::GuiVec2(0.0, 0.0)};
        gui::GuiVec2 _grabOffset{0.0, 0.0};
        std::unique_ptr<NavRect> _frame;
        util::SharedPtr<gui::LogicalImage> _img;
        util::ScopedConnection _contentConnection;
        util::ScopedConnection _areaConnection;
        util::ScopedConnection _sizeConnection;
        RectCallback _rectChanged;
    };

    Navigator(const text::FastString& backgroundPart, const text::FastString& metricsSection);
    ~Navigator() override;

    // Also puts the panel back in its corner: the thumbnail size may have changed.
    void setImage(const util::SharedPtr<gui::LogicalImage>& image);
    void setRect(const gui::GuiRect& rect, bool animated);
    void fadeIn();
    void fadeOut();
    void placeInCorner(bool animated);
    // The panel less its shadow.
    gui::GuiRect contentRect() const;
    int corner() const { return _corner; }
    const gui::GuiRect& shadowInsets() const { return _shadow; }
    NavCanvas* navCanvas() const { return _canvas.get(); }
    gui::Label* title() const { return _title.get(); }

    void paint(gui::Canvas& canvas) override;
    void styleChanged() override;
    void viewportChanged(gui::GenericViewport* viewport) override;
    void onResized() override;
    bool hitTest(gui::GuiVec2 p) const override;
    bool dragStart(gui::MouseEvent& e) override;
    bool dragMove(gui::MouseEvent& e) override;
    bool dragEnd(gui::MouseEvent& e) override;

    // The new frame after every change.
    util::Signal<gui::GuiRect> rectChanged;

private:
    // Left, top, right, bottom as mins and maxs.
    gui::GuiRect _shadow{gui::GuiVec2(0.0, 0.0), gui::GuiVec2(0.0, 0.0)};
    text::FastString _metricsSection;
    std::unique_ptr<gui::Label> _title;
    std::unique_ptr<NavCanvas> _canvas;
    gui::GuiVec2 _positionAtDragStart{0.0, 0.0};
    gui::GuiVec2 _pressAtDragStart{0.0, 0.0};
    int _corner = Top | Right;
};

} // namespace oru::plugin_common
