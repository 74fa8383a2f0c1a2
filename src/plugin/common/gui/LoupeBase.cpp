#include "plugin/common/gui/LoupeBase.h"

#include "gui/LogicalImage.h"
#include "guiext/ImageWidget.h"

#include <algorithm>

namespace oru::plugin_common {

namespace {

// Cursor ids of the viewport's table.
constexpr std::uint32_t CursorHand = 4;
constexpr std::uint32_t CursorHandGrab = 5;

} // namespace

LoupeBase::LoupeBase(bool focusable, bool acceptsMouse)
    : gui::Widget(focusable, acceptsMouse), _imageWidget(new guiext::ImageWidget(false, false, false)),
      _target(Point(0.0, 0.0)), _position(Point(0.0, 0.0))
{
    _position.set(clampPosition(Point(0.0, 0.0)));
    _connections.emplace_back(_position.OnChange.connect([this] { onPositionChanged(); }));
    addChild(_imageWidget.get());
}

LoupeBase::~LoupeBase()
{
    _connections.clear();
    _followConnection = util::ScopedConnection();
    _imageSizeConnection = util::ScopedConnection();
    removeAllChildren();
}

gui::GuiVec2 LoupeBase::sizeHint()
{
    return {150.0, 150.0};
}

LoupeBase::Point LoupeBase::clampPosition(const Point& p) const
{
    const gui::GuiVec2 loupe = size();
    Point image(0.0, 0.0);
    if (const auto& img = _imageWidget->image())
        image = Point(double(img->size().x), double(img->size().y));
    // The lower bound last: an image smaller than the loupe sits at its top-left edge.
    return Point(std::max(std::min(p.x, image.x - loupe.x / 2.0), loupe.x / 2.0),
                 std::max(std::min(p.y, image.y - loupe.y / 2.0), loupe.y / 2.0));
}

void LoupeBase::onPositionChanged()
{
    const Point p = _position.get();
    _imageWidget->setTransform(gui::GuiTransform::makeTranslation(gui::GuiVec2(width() / 2.0 - p.x, height() / 2.0 - p.y)));
}

void LoupeBase::onResized()
{
    _position.set(clampPosition(_position.get()));
    // A resize moves the centre even when the clamped position stays.
    onPositionChanged();
}

void LoupeBase::setImage(const util::SharedPtr<gui::LogicalImage>& image)
{
    _imageSizeConnection =
        image ? util::ScopedConnection(image->_onSizeChanged.connect([this] { updateImageSize(); })) : util::ScopedConnection();
    _imageWidget->setImage(image);
    updateImageSize();
    resetPosition();
}

void LoupeBase::updateImageSize()
{
    const auto& image = _imageWidget->image();
    if (!image)
        return;
    _imageWidget->resize(double(image->size().x), double(image->size().y));
}

void LoupeBase::resetPosition()
{
    _position.set(clampPosition(Point(0.0, 0.0)));
    _target.set(Point(0.0, 0.0));
}

void LoupeBase::setTarget(const Point& p)
{
    if (!_pinned)
        _position.set(clampPosition(p));
    _target.set(p);
}

void LoupeBase::setPinToolState(int state)
{
    if (state == 0) {
        _pinned = true;
    } else if (state == 1) {
        _pinned = false;
        _position.set(clampPosition(_target.get()));
    }
}

bool LoupeBase::mouseMove(gui::MouseEvent&)
{
    setCursor(CursorHand);
    return true;
}

bool LoupeBase::mouseDown(gui::MouseButtonEvent&)
{
    return false;
}

bool LoupeBase::dragStart(gui::MouseEvent& e)
{
    _lastDragPosition = e.secondPosition;
    _dragging = true;
    return true;
}

bool LoupeBase::dragMove(gui::MouseEvent& e)
{
    if (!_dragging)
        return false;
    setCursor(CursorHandGrab);
    const Point p = _position.get();
    // The content follows the pointer; clamping every step leaves no overshoot to drag back.
    _position.set(clampPosition(Point(p.x + _lastDragPosition.x - e.position.x, p.y + _lastDragPosition.y - e.position.y)));
    _lastDragPosition = e.position;
    return true;
}

bool LoupeBase::dragEnd(gui::MouseEvent&)
{
    if (!_dragging)
        return false;
    setCursor(CursorHand);
    _dragging = false;
    return true;
}

} // namespace oru::plugin_common
