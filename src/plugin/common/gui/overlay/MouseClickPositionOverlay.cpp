/*
 * Carries a click from the view to the overlay's signals by way of two shared position parameters.
 * The view maps the pointer into each image and writes each parameter as a finished change; the
 * overlay listens for those finishes, maps the stored value back to control coordinates and emits
 * it if it lies in the matching rectangle. The second image's parameter is written first, so its
 * signals come before the others. The overlay also keeps the parameters' ranges and the four
 * rectangle corners in step with the container.
 */
#include "plugin/common/gui/overlay/MouseClickPositionOverlay.h"

#include "assert/Assert.h"

namespace oru::plugin_common {

using gui::GuiRect;
using gui::GuiVec2;

namespace {

using Vec2f = OnImageParameter<2>::Vector;

Vec2f toParam(GuiVec2 p)
{
    return Vec2f(float(p.x), float(p.y));
}

GuiVec2 fromParam(const Vec2f& v)
{
    return GuiVec2(v.x, v.y);
}

// The minimum edge belongs to the rectangle, the maximum edge does not.
bool inside(GuiVec2 p, const GuiRect& r)
{
    return r.mins.x <= p.x && p.x < r.maxs.x && r.mins.y <= p.y && p.y < r.maxs.y;
}

PositionParameter makeParameter()
{
    return PositionParameter(new OnImageParameter<2>);
}

} // namespace

MouseClickPositionView::MouseClickPositionView(const PositionParameter& secondImagePosition,
                                               const PositionParameter& imagePosition)
    : secondImagePosition_(secondImagePosition), imagePosition_(imagePosition)
{
}

MouseClickPositionView::~MouseClickPositionView() = default;

bool MouseClickPositionView::hitTest(const GuiVec2&)
{
    // The position is ignored: while enabled and active, the view takes clicks anywhere, and the
    // overlay sorts out later which image was hit.
    return isEnabled() && isActive();
}

bool MouseClickPositionView::updateCursor(const ViewMouseEvent& event, gui::Widget* widget)
{
    ORU_ASSERT(widget);
    if (!widget || !hitTest(event.position))
        return false;
    widget->setCursor(std::uint32_t(cursorId_));
    return true;
}

bool MouseClickPositionView::mousePressed(const ViewMouseEvent& event)
{
    // Both points are mapped before either parameter is written, because the first finish already
    // runs the overlay's slots.
    const GuiVec2 p2 = secondImageToControlTransform().inverted().map(event.position);
    const GuiVec2 p1 = controlToImageTransform().map(event.position);
    // Each click is a whole change of both positions, so every click is reported.
    if (secondImagePosition_) {
        // The finish is what makes the overlay emit; setting the value alone would report nothing.
        secondImagePosition_->BeginValueChange();
        secondImagePosition_->SetAbsoluteValue(toParam(p2));
        secondImagePosition_->FinishValueChange();
    }
    if (imagePosition_) {
        imagePosition_->BeginValueChange();
        imagePosition_->SetAbsoluteValue(toParam(p1));
        imagePosition_->FinishValueChange();
    }
    return false;
}

MouseClickPositionOverlay::MouseClickPositionOverlay(const PositionParameter& secondImagePosition,
                                                     const PositionParameter& imagePosition,
                                                     const PositionParameter& secondImageRectMin,
                                                     const PositionParameter& secondImageRectMax,
                                                     const PositionParameter& imageRectMin,
                                                     const PositionParameter& imageRectMax)
    : secondImagePosition_(secondImagePosition), imagePosition_(imagePosition),
      secondImageRectMin_(secondImageRectMin), secondImageRectMax_(secondImageRectMax), imageRectMin_(imageRectMin),
      imageRectMax_(imageRectMax)
{
    // Both position parameters must be non-null here, although the view accepts null ones.
    connectParameters();
}

MouseClickPositionOverlay::MouseClickPositionOverlay(const PositionParameter& secondImagePosition,
                                                     const PositionParameter& imagePosition)
    : MouseClickPositionOverlay(secondImagePosition, imagePosition, makeParameter(), makeParameter(), makeParameter(),
                                makeParameter())
{
}

MouseClickPositionOverlay::~MouseClickPositionOverlay()
{
    // The slots capture this and the parameters are shared, so they may outlive the overlay; the
    // connections have to go before it does.
    parameterConnections_.clear();
}

void MouseClickPositionOverlay::connectParameters()
{
    // Signals call their newest slot first: one slot per parameter keeps the order of emission,
    // an image's relative signal before its control-coordinate signal.
    parameterConnections_.emplace_back(secondImagePosition_->ConnectValueChangeFinished([this](const Vec2f&) {
        emitSecondImage(true);
        emitSecondImage(false);
    }));
    parameterConnections_.emplace_back(imagePosition_->ConnectValueChangeFinished([this](const Vec2f&) {
        // One click on the filtered image thus emits image relative, image position, control
        // position and control relative, in that order.
        emitImage(true);
        emitImage(false);
        emitControl(false);
        emitControl(true);
    }));
}

void MouseClickPositionOverlay::setRectangleRanges()
{
    const Vec2f lo(0.0f, 0.0f);
    // The rectangles are in control coordinates, so their range is the control's size, unlike the
    // click positions, which range over image pixels.
    const Vec2f hi{float(width()), float(height())};
    for (const PositionParameter& p : {secondImageRectMin_, secondImageRectMax_, imageRectMin_, imageRectMax_})
        p->SetAbsoluteRange(lo, hi);
}

void MouseClickPositionOverlay::updateParameterRanges()
{
    ORU_ASSERT_MSG(container(), "oic_container");
    if (!container())
        return;
    setRectangleRanges();
    const GuiVec2 s = container()->imageSize();
    // One pixel beyond the image, so a click just outside still lands somewhere sensible.
    const Vec2f lo(-1.0f, -1.0f);
    // A 400 by 300 image gives a range from (-1, -1) to (401, 301).
    const Vec2f hi(float(s.x + 1.0), float(s.y + 1.0));
    secondImagePosition_->SetAbsoluteRange(lo, hi);
    imagePosition_->SetAbsoluteRange(lo, hi);
}

void MouseClickPositionOverlay::updateRectangles()
{
    if (!container())
        return;
    // The ranges come first so that the new corners are set against the current control size, not
    // the one before a resize.
    setRectangleRanges();
    // The second image is bounded by the whole view rectangle, the filtered one only by its
    // visible part.
    const GuiRect second = container()->viewRect();
    const GuiRect filtered = container()->visibleImageRect();
    secondImageRectMin_->SetAbsoluteValue(toParam(second.mins));
    secondImageRectMax_->SetAbsoluteValue(toParam(second.maxs));
    imageRectMin_->SetAbsoluteValue(toParam(filtered.mins));
    imageRectMax_->SetAbsoluteValue(toParam(filtered.maxs));
}

void MouseClickPositionOverlay::geometryChanged()
{
    updateRectangles();
}

void MouseClickPositionOverlay::emitSecondImage(bool relative)
{
    if (!container())
        return;
    const GuiVec2 value = fromParam(secondImagePosition_->GetAbsoluteValue());
    // Works from the stored parameter value, not the raw pointer position, so any change finished
    // on the parameter is reported in the same way as a click.
    const GuiVec2 mapped = container()->unfilteredImageToControlTransform(this).map(value);
    if (!inside(mapped, container()->viewRect()))
        return;
    if (relative) {
        const GuiVec2 s = container()->imageSize();
        // A fraction of the image size: (100, 150) in a 400 by 300 image gives (0.25, 0.5).
        secondImageClickRelative_.emit(ClickPosition(value.x / s.x, value.y / s.y));
    } else {
        secondImageClickPosition_.emit(ClickPosition(mapped.x, mapped.y));
    }
}

void MouseClickPositionOverlay::emitImage(bool relative)
{
    if (!container())
        return;
    const GuiVec2 value = fromParam(imagePosition_->GetAbsoluteValue());
    const GuiVec2 mapped = container()->imageToControlTransform(this).map(value);
    // A click beside the visible image emits neither image signal, but emitControl() still reports
    // it.
    if (!inside(mapped, container()->visibleImageRect()))
        return;
    if (relative) {
        const GuiVec2 s = container()->imageSize();
        imageClickRelative_.emit(ClickPosition(value.x / s.x, value.y / s.y));
    } else {
        imageClickPosition_.emit(ClickPosition(mapped.x, mapped.y));
    }
}

void MouseClickPositionOverlay::emitControl(bool relative)
{
    if (!container())
        return;
    const GuiVec2 value = fromParam(imagePosition_->GetAbsoluteValue());
    // No rectangle is tested here, so clicks outside the image are reported too.
    const GuiVec2 mapped = container()->imageToControlTransform(this).map(value);
    // Divides by the control's size, not the image's: (200, 50) in an 800 by 200 control gives
    // (0.25, 0.25).
    if (relative)
        controlClickRelative_.emit(ClickPosition(mapped.x / width(), mapped.y / height()));
    else
        controlClickPosition_.emit(ClickPosition(mapped.x, mapped.y));
}

} // namespace oru::plugin_common
