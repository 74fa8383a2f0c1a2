/*
 * Checks that an id string is turned into the right overlay class with the right views in the
 * right order. Each control is built by the assembly functions, its view list is condensed into a
 * short signature string, and that string is compared with the expected one. The pair made for the
 * combined id is tested for shared activation, and the last test takes the single controls through
 * a container's life. Created objects come back as raw pointers, which the tests put into
 * unique_ptr at once.
 */
#include "plugin/common/gui/overlay/OnImageControlAssembly.h"

#include "FakeOicContainer.h"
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
#include "plugin/common/gui/overlay/RotatorView.h"
#include "plugin/common/gui/overlay/SelectableView.h"
#include "plugin/common/gui/overlay/TextureMoveOverlay.h"
#include "plugin/common/gui/overlay/TiltShiftOverlay.h"
#include "plugin/common/gui/overlay/VignetteOverlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace on_image_control_assembly_test {

namespace test = oru::test;
using namespace oru;
using namespace oru::plugin_common;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A view kind: a letter for the expectation strings and a check.
struct Kind
{
    char letter;
    bool (*is)(OverlayView*);
};

// Also true for classes derived from T, which is why the order of the table matters and why some
// cases must rule out a derived class.
template <class T>
bool isA(OverlayView* v)
{
    return dynamic_cast<T*>(v) != nullptr;
}

// Most specific first.
const Kind kKinds[] = {
    {'K', isA<CenterKnobView>},          {'B', isA<CenterBlurKnobView>},     {'L', isA<LargeDragKnobView>},
    {'s', isA<SmallDragKnobView>},       {'V', isA<VignetteShapeView>},      {'E', isA<BoundaryShapeView>},
    {'R', isA<RotatorView>},             {'q', isA<RadiusXYRectView>},       {'o', isA<RadiusXYRoundView>},
    {'D', isA<RotatableDashedLineView>}, {'G', isA<GradientLineView>},       {'A', isA<LensFlareArrowView>},
    {'M', isA<SetEnableAndPositionView>}, {'C', isA<MouseClickView>},        {'T', isA<ClickToRotateView>},
    {'X', isA<RectEdgeScaleView>},       {'S', isA<CombinedAxisScaleRectView>}, {'N', isA<NonInteractiveRectView>},
    {'F', isA<FadingMovingRectView>},    {'b', isA<SelectableBlurVectorView>},
};

// "K+E-" : kind letter, then + for raise on press, - for not.
std::string signature(const OnImageControl& control)
{
    std::string s;
    for (const OnImageControl::ViewEntry& e : control.views()) {
        char letter = '?';
        for (const Kind& k : kKinds)
            if (k.is(e.view.get())) {
                letter = k.letter;
                break;
            }
        s += letter;
        s += e.raiseOnPress ? '+' : '-';
    }
    return s;
}

TEST(OnImageControlAssembly, EveryIdBuildsItsViewsInOrder)
{
    // Class and signature are both needed: the two ellipse controls share a class and differ in
    // one letter (q or o), while the two blur controls share a signature and differ in class.
    struct Case
    {
        const char* id;
        bool (*overlayIs)(OnImageControl*);
        const char* views;
    };
    const Case cases[] = {
        {"DoubleExposureBlurControl", [](OnImageControl* c) { return !!dynamic_cast<DoubleExposureBlurOverlay*>(c); },
         "B+E-E-R+R+R+R+"},
        {"EllipseControlRectangularGrab", [](OnImageControl* c) { return !!dynamic_cast<BokehEllipseOverlay*>(c); },
         "E-E-D-D-q-K+"},
        {"EllipseControlRoundedGrab", [](OnImageControl* c) { return !!dynamic_cast<BokehEllipseOverlay*>(c); },
         "E-E-D-D-o-K+"},
        {"LensFlareControl", [](OnImageControl* c) { return !!dynamic_cast<LensFlareOverlay*>(c); }, "A-K-s-"},
        {"MotionBlurControl", [](OnImageControl* c) { return !!dynamic_cast<MultiDirectionalBlurOverlay*>(c); },
         "b-"},
        {"MultiLensControl", [](OnImageControl* c) { return !!dynamic_cast<MultilensSimpleOverlay*>(c); },
         "C-T-S-X-L-"},
        {"MultiShapeVignetteControl", [](OnImageControl* c) { return !!dynamic_cast<VignetteOverlay*>(c); },
         "K+V+"},
        {"TiltShiftControl", [](OnImageControl* c) { return !!dynamic_cast<TiltShiftOverlay*>(c); },
         "D-G-G-G-G-K+"},
        {"TextureMoveControl", [](OnImageControl* c) { return !!dynamic_cast<TextureMoveOverlay*>(c); }, "F-"},
        {"ZoomRotateControl",
         [](OnImageControl* c) {
             // A double exposure control would pass the first cast too, as it derives from the
             // zoom and rotate overlay, so it is excluded by the second.
             return dynamic_cast<BlurZoomRotateOverlay*>(c) && !dynamic_cast<DoubleExposureBlurOverlay*>(c);
         },
         "B+E-E-R+R+R+R+"},
    };
    // Ties the table to the assembly's own list: an id added there without a case here stops the
    // test.
    ASSERT_EQ(assembledControlIds().size(), std::size(cases));
    for (const Case& c : cases) {
        std::unique_ptr<OICInterface> control(createAssembledControl(text::FastString(c.id)));
        // A view of the same object for access to views(); control stays the owner.
        auto* oic = dynamic_cast<OnImageControl*>(control.get());
        ASSERT_TRUE(oic) << c.id;
        EXPECT_TRUE(c.overlayIs(oic)) << c.id;
        EXPECT_EQ(signature(*oic), c.views) << c.id;
    }
}

TEST(OnImageControlAssembly, RotatorsGoRoundFromThreeQuarters)
{
    std::unique_ptr<OICInterface> control(createAssembledControl(text::FastString("ZoomRotateControl")));
    auto* oic = dynamic_cast<OnImageControl*>(control.get());
    ASSERT_TRUE(oic);
    std::vector<double> offsets;
    for (const auto& e : oic->views())
        if (auto* r = dynamic_cast<RotatorView*>(e.view.get()))
            offsets.push_back(r->angleOffset());
    // Has to be fatal, because the loop below indexes four entries.
    ASSERT_EQ(offsets.size(), 4u);
    for (int n = 0; n < 4; ++n)
        EXPECT_NEAR(offsets[size_t(n)], (3 - n) * kPi / 2, 1e-5);
}

TEST(OnImageControlAssembly, UnknownIdsAndTheCombinedId)
{
    // Ids are matched with their case, so a lower-case first letter is enough to be refused. The
    // combined id is refused too, as it belongs to the other function, and the cross-hair id is
    // not one the assembly knows.
    for (const char* id : {"", "tiltShiftControl", "MoveRotateScaleCombinedControl", "CrossHairControl"})
        EXPECT_EQ(createAssembledControl(text::FastString(id)), nullptr) << id;
    EXPECT_EQ(createAssembledCombinedControl(text::FastString("ZoomRotateControl")), nullptr);
}

TEST(OnImageControlAssembly, MoveRotateScalePairIsActiveTogether)
{
    std::unique_ptr<on_image_control::CombinedControl> combined(
        createAssembledCombinedControl(text::FastString("MoveRotateScaleCombinedControl")));
    auto* pair = dynamic_cast<on_image_control::MoveRotateScaleControl*>(combined.get());
    ASSERT_TRUE(pair);
    // Both controls are owned by the test from here on, separately from the pair object that
    // delivered them.
    std::unique_ptr<OnImageControl> moveAndScale(pair->moveAndScaleControl());
    std::unique_ptr<OnImageControl> dragToRotate(pair->dragToRotateControl());
    ASSERT_TRUE(dynamic_cast<MoveAndScaleOverlay*>(moveAndScale.get()));
    ASSERT_TRUE(dynamic_cast<DragToRotateOverlay*>(dragToRotate.get()));
    EXPECT_EQ(signature(*moveAndScale), "N-X+L+");
    EXPECT_EQ(signature(*dragToRotate), "T-");
    // Only one half of the pair asks to be raised when it becomes active.
    EXPECT_TRUE(moveAndScale->raisesOnActivate());
    EXPECT_FALSE(dragToRotate->raisesOnActivate());
    // Activation is tried in both directions: switched on through one control, switched off
    // through the other.
    dragToRotate->setActive(true);
    EXPECT_TRUE(moveAndScale->isActive());
    moveAndScale->setActive(false);
    EXPECT_FALSE(dragToRotate->isActive());
    // The cast is to a reference, so a view of any other kind throws std::bad_cast and fails the
    // test instead of being skipped.
    for (const auto& e : dragToRotate->views())
        EXPECT_TRUE(dynamic_cast<AbstractRotatableOverlayView&>(*e.view).isReversed());
}

TEST(OnImageControlAssembly, ControlsSurviveAContainerAndDieCleanly)
{
    // Declared outside the loop so that it outlives the controls, which are destroyed at the end
    // of each pass while still attached to it.
    test::FakeOicContainer container;
    for (const text::FastString& id : assembledControlIds()) {
        std::unique_ptr<OICInterface> control(createAssembledControl(id));
        // The container comes first because the range update relies on it for the image geometry.
        // There are no expectations in the loop: the test passes if the whole sequence,
        // destruction included, runs through.
        control->setContainer(&container);
        control->updateParameterRanges();
        control->refresh();
        control->setActive(true);
    }
}

} // namespace

} // namespace on_image_control_assembly_test
