/*
 * Creates complete controls from a table that maps ids to builder functions. A builder makes the
 * parameters, hands the same parameter objects to the views and to the overlay, so they work on
 * common values, and adds the views. The order of the addView() calls matters: later views lie
 * above earlier ones and get the first chance at a press, until a view added with true is raised
 * by one. A lookup returns a newly built object, or null for an unknown id.
 */
#include "plugin/common/gui/overlay/OnImageControlAssembly.h"

#include "assert/Assert.h"
#include "plugin/common/gui/overlay/AbstractArrowView.h"
#include "plugin/common/gui/overlay/AbstractBoundaryShapeView.h"
#include "plugin/common/gui/overlay/AbstractMovingRectView.h"
#include "plugin/common/gui/overlay/AbstractRotatableLineView.h"
#include "plugin/common/gui/overlay/AbstractScaleRectView.h"
#include "plugin/common/gui/overlay/BlurZoomRotateOverlay.h"
#include "plugin/common/gui/overlay/BokehEllipseOverlay.h"
#include "plugin/common/gui/overlay/ClickToRotateView.h"
#include "plugin/common/gui/overlay/CombinedControl.h"
#include "plugin/common/gui/overlay/DragKnobView.h"
#include "plugin/common/gui/overlay/DragToRotateOverlay.h"
#include "plugin/common/gui/overlay/GradientLineView.h"
#include "plugin/common/gui/overlay/LensFlareOverlay.h"
#include "plugin/common/gui/overlay/MouseClickView.h"
#include "plugin/common/gui/overlay/MoveAndScaleOverlay.h"
#include "plugin/common/gui/overlay/MultiDirectionalBlurOverlay.h"
#include "plugin/common/gui/overlay/MultilensSimpleOverlay.h"
#include "plugin/common/gui/overlay/RadiusXYView.h"
#include "plugin/common/gui/overlay/RectEdgeScaleView.h"
#include "plugin/common/gui/overlay/RectangleView.h"
#include "plugin/common/gui/overlay/RotatorView.h"
#include "plugin/common/gui/overlay/SelectableView.h"
#include "plugin/common/gui/overlay/TextureMoveOverlay.h"
#include "plugin/common/gui/overlay/TiltShiftOverlay.h"
#include "plugin/common/gui/overlay/VignetteOverlay.h"

#include <cstring>
#include <type_traits>

namespace oru::plugin_common {

namespace {

using P1 = util::SharedPtr<OnImageParameter<1>>;
using P2 = util::SharedPtr<OnImageParameter<2>>;

constexpr float kTwoPiF = 6.2831855f;
constexpr float kPiF = 3.1415927f;
constexpr float kHalfPiF = 1.5707964f;

P1 p1()
{
    return util::makeShared<OnImageParameter<1>>();
}

P2 p2()
{
    return util::makeShared<OnImageParameter<2>>();
}

// For a parameter with a fixed range: p1(0.0f, kTwoPiF, kPiF) is half a turn within a range of one
// full turn.
P1 p1(float lo, float hi, float value)
{
    P1 p = p1();
    p->SetAbsoluteRange(lo, hi);
    p->SetAbsoluteValue(value);
    return p;
}

// The two rings share center, shape and rotation and differ in their first parameter, so they move
// and turn together. shape goes to the rings but not to the overlay, and starts at 0 in the range
// 0 to 1.
template <class Overlay>
OnImageControl* CreateBlurZoomRotateTypeOverlay()
{
    static_assert(std::is_base_of_v<BlurZoomRotateOverlay, Overlay>,
                  "the zoom-and-rotate assembly builds a zoom-and-rotate blur overlay or one derived from it");
    P2 center = p2();
    auto knob = util::makeShared<CenterBlurKnobView>(center);
    P1 overlayRotation = p1();
    P1 shape = p1(0.0f, 1.0f, 0.0f);
    P2 inner = p2();
    auto innerRing = util::makeShared<BoundaryShapeView>(inner, center, shape, overlayRotation);
    P2 outer = p2();
    auto outerRing = util::makeShared<BoundaryShapeView>(outer, center, shape, overlayRotation);
    P1 knobRotation = p1();
    auto* overlay = new Overlay(center, inner, outer, knobRotation, overlayRotation);
    overlay->addView(knob, true);
    overlay->addView(innerRing, false);
    overlay->addView(outerRing, false);
    // Adds four rotators a quarter turn apart: n = 3, 2, 1, 0 gives offsets of about 4.71, 3.14,
    // 1.57 and 0. Counting down puts the one with offset 0 on top, where it wins a press if
    // several overlap. Their other parameters are shared.
    for (int n = 3; n >= 0; --n) {
        P1 offset = p1(0.0f, kTwoPiF, float(n) * kHalfPiF);
        overlay->addView(util::makeShared<RotatorView>(center, inner, outer, knobRotation, offset, overlayRotation),
                         true);
    }
    return overlay;
}

template <class RadiusView>
OnImageControl* createEllipseControl()
{
    P2 center = p2();
    auto knob = util::makeShared<CenterKnobView>(center);
    P2 radius = p2();
    P1 rotation = p1();
    P1 shape = p1();
    auto innerEllipse = util::makeShared<BoundaryShapeView>(radius, center, shape, rotation);
    P2 outerRadius = p2();
    auto outerEllipse = util::makeShared<BoundaryShapeView>(outerRadius, center, shape, rotation);
    auto radiusKnobs = util::makeShared<RadiusView>(center, radius, rotation);
    // The two dashed lines share center and rotation; their own offsets, 0 and about 1.57, keep
    // them a quarter turn apart.
    P1 firstAxis = p1(0.0f, kTwoPiF, 0.0f);
    auto firstLine = util::makeShared<RotatableDashedLineView>(center, firstAxis, rotation);
    P1 secondAxis = p1(0.0f, kTwoPiF, kHalfPiF);
    auto secondLine = util::makeShared<RotatableDashedLineView>(center, secondAxis, rotation);
    // Both ellipses were given this same object, so the range and value set here reach it although
    // the ellipses already exist.
    shape->SetAbsoluteRange(0.0f, 1.0f);
    shape->SetAbsoluteValue(0.0f);
    auto* overlay = new BokehEllipseOverlay(center, radius, outerRadius, rotation);
    overlay->addView(innerEllipse, false);
    overlay->addView(outerEllipse, false);
    overlay->addView(firstLine, false);
    overlay->addView(secondLine, false);
    overlay->addView(radiusKnobs, false);
    overlay->addView(knob, true);
    return overlay;
}

OnImageControl* createLensFlareControl()
{
    P2 center = p2();
    auto centerKnob = util::makeShared<CenterKnobView>(center);
    P2 second = p2();
    auto smallKnob = util::makeShared<SmallDragKnobView>(second);
    auto arrow = util::makeShared<LensFlareArrowView>(center, second);
    auto* overlay = new LensFlareOverlay(center, second);
    // The arrow lies beneath both knobs, so a press where they meet goes to a knob. All three are
    // added with false, so a press does not change this order.
    overlay->addView(arrow, false);
    overlay->addView(centerKnob, false);
    overlay->addView(smallKnob, false);
    return overlay;
}

OnImageControl* createMotionBlurControl()
{
    BlurVector first;
    std::vector<BlurVectorRecord> further;
    // Eight vectors are made: index 0 becomes first, and indices 1 to 7 become seven records, each
    // with its own view and onoff parameter. The view for first is built after the loop, because
    // it also needs protect, transition and rotation.
    for (int i = 0; i < 8; ++i) {
        P2 center = p2();
        P1 angle = p1();
        P1 length = p1();
        if (i == 0) {
            first = BlurVector{center, angle, length};
            continue;
        }
        BlurVectorRecord r;
        r.vector_center = center;
        r.vector_angle = angle;
        r.vector_length = length;
        r.onoff = p1();
        r.view = util::makeShared<SmallSelectableVectorView>(center, angle, length);
        further.push_back(r);
    }
    P2 protect = p2();
    P2 transition = p2();
    P1 rotation = p1();
    auto blurView = util::makeShared<SelectableBlurVectorView>(first.vector_center, first.vector_angle,
                                                               first.vector_length, protect, transition, rotation);
    // The overlay's functions hold the view weakly: the overlay itself keeps it alive as a view.
    util::WeakPtr<SelectableBlurVectorView> weak(blurView);
    // Both functions lock the view at each call. Once it is gone, select does nothing and
    // connector returns an empty connection.
    auto select = [weak](const bool& on) {
        if (auto v = weak.lock())
            v->setSelected(on);
    };
    auto connector = [weak](util::Function0<void> slot) {
        auto v = weak.lock();
        return v ? v->connectSelected(std::move(slot)) : util::Connection();
    };
    auto* overlay = new MultiDirectionalBlurOverlay(protect, transition, rotation, first, further, select, connector);
    overlay->addView(blurView, false);
    return overlay;
}

OnImageControl* createMultiLensControl()
{
    P2 center = p2();
    P2 size = p2();
    P1 angle = p1();
    auto combined = util::makeShared<CombinedAxisScaleRectView>(center, size, angle);
    auto rotate = util::makeShared<ClickToRotateView>(center, size, angle);
    auto edges = util::makeShared<RectEdgeScaleView>(center, size, angle);
    auto knob = util::makeShared<LargeDragKnobView>(center);
    auto click = util::makeShared<MouseClickView>();
    auto* overlay = new MultilensSimpleOverlay(center, size, angle, 5, 4);
    // The click view is at the bottom, so it gets a press just where the other four are not hit.
    // From the top, a press is offered to knob, edges, combined, rotate and then click.
    overlay->addView(click, false);
    overlay->addView(rotate, false);
    overlay->addView(combined, false);
    overlay->addView(edges, false);
    overlay->addView(knob, false);
    combined->setReversed(true);
    edges->setReversed(true);
    rotate->setReversed(true);
    return overlay;
}

OnImageControl* createVignetteControl()
{
    P2 center = p2();
    auto knob = util::makeShared<CenterKnobView>(center);
    P2 radius = p2();
    P1 shape = p1();
    auto ring = util::makeShared<VignetteShapeView>(radius, center, shape);
    auto* overlay = new VignetteOverlay(center, radius, shape);
    // Both views are raised when pressed, so the last one used stays on top and is asked first
    // next time. Before the first press the ring, added later, lies above the knob.
    overlay->addView(knob, true);
    overlay->addView(ring, true);
    return overlay;
}

OnImageControl* createTiltShiftControl()
{
    P2 center = p2();
    auto knob = util::makeShared<CenterKnobView>(center);
    P1 angle = p1();
    auto dashed = util::makeShared<RotatableDashedLineView>(center, angle);
    P1 inner = p1();
    auto innerLine = util::makeShared<GradientLineView>(center, inner, angle);
    P1 outer = p1();
    auto outerLine = util::makeShared<GradientLineView>(center, outer, angle);
    // The mirror lines reuse inner and outer, so a line and its mirror cannot get out of step;
    // what sets them apart is this offset of about 3.14, half a turn.
    P1 halfTurn = p1(0.0f, kTwoPiF, kPiF);
    auto innerMirror = util::makeShared<GradientLineView>(center, inner, angle, halfTurn);
    auto outerMirror = util::makeShared<GradientLineView>(center, outer, angle, halfTurn);
    auto* overlay = new TiltShiftOverlay(center, inner, outer, angle);
    overlay->addView(dashed, false);
    overlay->addView(innerLine, false);
    overlay->addView(outerLine, false);
    overlay->addView(innerMirror, false);
    overlay->addView(outerMirror, false);
    overlay->addView(knob, true);
    return overlay;
}

OnImageControl* createTextureMoveControl()
{
    P2 knobPos = p2();
    P1 width = p1();
    P1 height = p1();
    auto view = util::makeShared<FadingMovingRectView>(knobPos, width, height);
    auto* overlay = new TextureMoveOverlay(knobPos, width, height);
    overlay->addView(view, false);
    return overlay;
}

// Splits one rectangle between two overlays. Their views share center, size and rotation, so the
// edges moved in one and the rotation area in the other describe the same shape.
on_image_control::CombinedControl* createMoveRotateScaleControl()
{
    P2 center = p2();
    auto knob = util::makeShared<LargeDragKnobView>(center);
    P2 size = p2();
    P1 rotation = p1();
    auto outline = util::makeShared<NonInteractiveRectView>(center, size, rotation);
    auto edges = util::makeShared<RectEdgeScaleView>(center, size, rotation);
    auto* moveAndScale = new MoveAndScaleOverlay(center, size);
    moveAndScale->addView(outline, false);
    moveAndScale->addView(edges, true);
    moveAndScale->addView(knob, true);
    auto rotate = util::makeShared<ClickToRotateView>(center, size, rotation);
    auto* dragToRotate = new DragToRotateOverlay(rotation);
    dragToRotate->addView(rotate, false);
    // The flag defaults to true in OnImageControl; of the two halves, the rotating one is told not
    // to ask for raising on activation.
    dragToRotate->setRaiseOnActivate(false);
    // Each half passes its active state to the other, so both change together, and the call back
    // to the sender ends there because setActive() returns when the state is unchanged. Mirrors
    // are plain pointers, so neither half may be destroyed while the other can still be activated.
    moveAndScale->addMirror(dragToRotate);
    dragToRotate->addMirror(moveAndScale);
    outline->setReversed(true);
    edges->setReversed(true);
    rotate->setReversed(true);
    return new on_image_control::MoveRotateScaleControl(moveAndScale, dragToRotate);
}

struct Entry
{
    const char* id;
    OnImageControl* (*create)();
};

// In the factory's lookup order.
const Entry kEntries[] = {
    {"DoubleExposureBlurControl", &CreateBlurZoomRotateTypeOverlay<DoubleExposureBlurOverlay>},
    {"EllipseControlRectangularGrab", &createEllipseControl<RadiusXYRectView>},
    {"EllipseControlRoundedGrab", &createEllipseControl<RadiusXYRoundView>},
    {"LensFlareControl", &createLensFlareControl},
    {"MotionBlurControl", &createMotionBlurControl},
    {"MultiLensControl", &createMultiLensControl},
    {"MultiShapeVignetteControl", &createVignetteControl},
    {"TiltShiftControl", &createTiltShiftControl},
    {"TextureMoveControl", &createTextureMoveControl},
    {"ZoomRotateControl", &CreateBlurZoomRotateTypeOverlay<BlurZoomRotateOverlay>},
};

bool sameId(const text::FastString& id, const char* name)
{
    // Length and characters must both match, including case, so neither "tiltshiftcontrol" nor
    // "TiltShift" finds the tilt-shift row.
    return std::strlen(name) == id.length() && std::strcmp(id.c_str(), name) == 0;
}

} // namespace

OICInterface* createAssembledControl(const text::FastString& id)
{
    // Builds at the first match, so an id listed twice would reach its earlier row.
    for (const Entry& e : kEntries)
        if (sameId(id, e.id))
            return e.create();
    return nullptr;
}

on_image_control::CombinedControl* createAssembledCombinedControl(const text::FastString& id)
{
    // This id has no row in kEntries, whose builders return an OnImageControl, so
    // assembledControlIds() does not list it.
    if (sameId(id, "MoveRotateScaleCombinedControl"))
        return createMoveRotateScaleControl();
    return nullptr;
}

std::vector<text::FastString> assembledControlIds()
{
    // Read from the same table as the lookup, so a new row shows up in both without further
    // changes.
    std::vector<text::FastString> ids;
    for (const Entry& e : kEntries)
        ids.emplace_back(e.id);
    return ids;
}

} // namespace oru::plugin_common
