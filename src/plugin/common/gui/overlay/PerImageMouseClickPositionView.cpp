/*
 * Wraps an inner click view and adds a test of the pointer position against the visible rectangles
 * of the two images. Presses and cursor updates go straight to the inner view, so the restriction
 * lies in hitTest alone and a caller has to ask it before passing on a press. Transforms and the
 * enabled and active states are kept twice, in the base class and in the inner view, and each
 * setter updates both.
 */
#include "plugin/common/gui/overlay/PerImageMouseClickPositionView.h"

namespace oru::plugin_common {

using gui::GuiVec2;

namespace {

// Compares without any transform, so the corners must be in the same control coordinates as the
// point. The upper edges are excluded: a rectangle from 0 to 100 takes 0 and 99.5 but not 100, and
// an empty one takes nothing.
bool inside(const GuiVec2& p, const PositionParameter& lo, const PositionParameter& hi)
{
    const auto a = lo->GetAbsoluteValue();
    const auto b = hi->GetAbsoluteValue();
    return a.x <= p.x && p.x < b.x && a.y <= p.y && p.y < b.y;
}

} // namespace

PerImageMouseClickPositionView::PerImageMouseClickPositionView(
    const PositionParameter& secondImagePosition, const PositionParameter& imagePosition,
    const PositionParameter& secondImageRectMin, const PositionParameter& secondImageRectMax,
    const PositionParameter& imageRectMin, const PositionParameter& imageRectMax)
    : inner_(secondImagePosition, imagePosition), secondImageRectMin_(secondImageRectMin),
      secondImageRectMax_(secondImageRectMax), imageRectMin_(imageRectMin), imageRectMax_(imageRectMax)
{
}

PerImageMouseClickPositionView::~PerImageMouseClickPositionView() = default;

// The cursor shows over the whole control; only clicks are limited to the images.
bool PerImageMouseClickPositionView::updateCursor(const ViewMouseEvent& event, gui::Widget* widget)
{
    return inner_.updateCursor(event, widget);
}

bool PerImageMouseClickPositionView::mousePressed(const ViewMouseEvent& event)
{
    return inner_.mousePressed(event);
}

bool PerImageMouseClickPositionView::hitTest(const GuiVec2& position)
{
    // The corner parameters are read anew on each test, so a rectangle that has moved counts from
    // the next click on.
    bool onImage = false;
    switch (clickableImages_) {
    case SecondImageOnly:
        onImage = inside(position, secondImageRectMin_, secondImageRectMax_);
        break;
    case FilteredImageOnly:
        onImage = inside(position, imageRectMin_, imageRectMax_);
        break;
    case EitherImage:
        onImage = inside(position, secondImageRectMin_, secondImageRectMax_) ||
                  inside(position, imageRectMin_, imageRectMax_);
        break;
    // A mode outside the three known values makes the control accept no click.
    default:
        onImage = false;
    }
    return onImage && inner_.hitTest(position);
}

void PerImageMouseClickPositionView::setControlToImageTransform(const gui::GuiTransform& t)
{
    // The base copy answers this view's own getters, the inner copy serves the click handling;
    // updating one alone would let them disagree.
    BaseOverlayView::setControlToImageTransform(t);
    inner_.setControlToImageTransform(t);
}

void PerImageMouseClickPositionView::setImageToControlTransform(const gui::GuiTransform& t)
{
    BaseOverlayView::setImageToControlTransform(t);
    inner_.setImageToControlTransform(t);
}

void PerImageMouseClickPositionView::setSecondImageToControlTransform(const gui::GuiTransform& t)
{
    BaseOverlayView::setSecondImageToControlTransform(t);
    inner_.setSecondImageToControlTransform(t);
}

void PerImageMouseClickPositionView::enable()
{
    BaseOverlayView::enable();
    inner_.enable();
}

void PerImageMouseClickPositionView::disable()
{
    BaseOverlayView::disable();
    inner_.disable();
}

void PerImageMouseClickPositionView::setActive(bool active)
{
    BaseOverlayView::setActive(active);
    inner_.setActive(active);
}

} // namespace oru::plugin_common
