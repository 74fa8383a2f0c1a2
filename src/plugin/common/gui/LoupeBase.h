#pragma once
// The loupe of the side panel: a part of an image at 100 % around a centre position, panned by
// dragging, following a target from outside unless pinned. It subscribes to nothing itself; the
// application's loupe derives from it and feeds the image, the target and the pin-tool state.

#include "gui/Widget.h"
#include "math/Vec.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"
#include "util/Value.h"

#include <memory>
#include <vector>

namespace oru::gui {
class LogicalImage;
}
namespace oru::guiext {
class ImageWidget;
}

namespace oru::plugin_common {

class LoupeBase : public gui::Widget
{
public:
    using Point = math::GenVec<double, 2>;

    LoupeBase(bool focusable, bool acceptsMouse);
    ~LoupeBase() override;

    gui::GuiVec2 sizeHint() override;
    void onResized() override;
    bool mouseMove(gui::MouseEvent& e) override;
    bool mouseDown(gui::MouseButtonEvent& e) override;
    bool dragStart(gui::MouseEvent& e) override;
    bool dragMove(gui::MouseEvent& e) override;
    bool dragEnd(gui::MouseEvent& e) override;

    // The view goes back to the image's top-left corner and the target to (0, 0).
    virtual void resetPosition();

    void setImage(const util::SharedPtr<gui::LogicalImage>& image);
    void updateImageSize();
    // Moves the view unless pinned; the target is stored unclamped in any case.
    void setTarget(const Point& p);
    // 0 pins, 1 unpins and jumps to the target, anything else changes nothing.
    void setPinToolState(int state);
    Point clampPosition(const Point& p) const;

    util::Value<Point>& position() { return _position; }
    util::Value<Point>& target() { return _target; }
    bool isPinned() const { return _pinned; }
    bool isDragging() const { return _dragging; }
    guiext::ImageWidget* imageWidget() const { return _imageWidget.get(); }

protected:
    util::ScopedConnection& followConnection() { return _followConnection; }
    std::vector<util::ScopedConnection>& connections() { return _connections; }

private:
    void onPositionChanged();

    std::unique_ptr<guiext::ImageWidget> _imageWidget;
    util::ScopedConnection _followConnection;
    util::ScopedConnection _imageSizeConnection;
    util::Value<Point> _target;
    util::Value<Point> _position;
    Point _lastDragPosition{0.0, 0.0};
    bool _dragging = false;
    bool _pinned = false;
    std::vector<util::ScopedConnection> _connections;
};

} // namespace oru::plugin_common
