/*
 * Tests how two blur overlays keep their parameters consistent with the image, the zoom and each
 * other. The zoom and rotate tests follow ranges that are computed from the image diagonal and
 * carried from the inner radius to the outer one. The multi-vector tests use one permanent vector
 * and seven optional ones, whose on/off parameters decide which views exist. Placement, deletion
 * and changes from outside all go through those parameters, and the views and the selection must
 * follow.
 */
#include "plugin/common/gui/overlay/BlurZoomRotateOverlay.h"
#include "plugin/common/gui/overlay/DragKnobView.h"
#include "plugin/common/gui/overlay/MultiDirectionalBlurOverlay.h"
#include "plugin/common/gui/overlay/SelectableView.h"

#include "FakeOicContainer.h"
#include "undo/CommandManager.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace oru;
using namespace oru::plugin_common;
using namespace oru::test;

namespace {

template <int N>
util::SharedPtr<OnImageParameter<N>> param()
{
    return util::makeShared<OnImageParameter<N>>();
}

struct ZoomRotateTest : ::testing::Test
{
    // Zoom and image size have to be in the container before updateParameterRanges() runs, because
    // the ranges are computed from them.
    void install(double zoom, gui::GuiVec2 image = gui::GuiVec2(4000, 3000))
    {
        container.zoom = zoom;
        container.image = image;
        overlay.setContainer(&container);
        overlay.updateParameterRanges();
    }
    FakeOicContainer container;
    util::SharedPtr<OnImageParameter<2>> center = param<2>(), inner = param<2>(), outer = param<2>();
    DoubleExposureBlurOverlay overlay{center, inner, outer, param<1>(), param<1>()};
};

TEST_F(ZoomRotateTest, RangesFollowTheImageAndTheZoom)
{
    install(1.0);
    EXPECT_EQ(center->GetAbsoluteRangeMax(), OverlayVector<2>(4000, 3000));
    EXPECT_EQ(inner->GetAbsoluteRangeMin(), OverlayVector<2>(28, 28));
    // A 4000 x 3000 image has a diagonal of 5000, and half of it is the largest inner radius.
    EXPECT_EQ(inner->GetAbsoluteRangeMax(), OverlayVector<2>(2500, 2500));
    // The outer range starts at the inner radius plus 14 and ends at the inner radius plus 0.15 of
    // the diagonal. With the inner radius at its minimum of 28 that gives 42 to 778.
    EXPECT_FLOAT_EQ(outer->GetAbsoluteRangeMin().x, 14 + 28);
    EXPECT_FLOAT_EQ(outer->GetAbsoluteRangeMax().x, 750 + 28);

    // Growing the inner radius carries the outer range and the copies with it.
    outer->SetPercentage(OverlayVector<2>(0.5f, 0.5f));
    inner->SetAbsoluteValue(OverlayVector<2>(1000, 1000));
    EXPECT_FLOAT_EQ(outer->GetAbsoluteRangeMin().x, 1014);
    // The outer radius keeps its percentage, not its value, when its range moves. The new range is
    // 1014 to 1750, so 0.5 gives 1014 + 368 = 1382.
    EXPECT_FLOAT_EQ(outer->GetAbsoluteValue().x, 1014 + 0.5f * (1750 - 1014));
    EXPECT_FLOAT_EQ(overlay.innerRadiusCopy()->GetAbsoluteValue().x, 1000);
    EXPECT_FLOAT_EQ(overlay.outerRadiusCopy()->GetAbsoluteValue().x, outer->GetAbsoluteValue().x);
}

TEST_F(ZoomRotateTest, FarOutTheInnerRangeCollapses)
{
    install(0.01, gui::GuiVec2(200, 150)); // 28 control pixels = 2800 image pixels
    // Half the diagonal is 125 here, far below the minimum of 2800. The range shrinks to the
    // single value 2800 instead of having its maximum below its minimum.
    EXPECT_EQ(inner->GetAbsoluteRangeMin(), inner->GetAbsoluteRangeMax());
    EXPECT_FLOAT_EQ(inner->GetAbsoluteValue().x, 2800);
    // In numbers, 0.15 x 250 = 37.5 is less than 14 / 0.01 = 1400, so the upper bound would fall
    // below the lower one.
    EXPECT_EQ(outer->GetAbsoluteRangeMin(), outer->GetAbsoluteRangeMax()); // 0.15 D + i < a + i
}

TEST_F(ZoomRotateTest, EditingSignalFramesCentreAndRadiusEdits)
{
    install(1.0);
    std::vector<int> events;
    util::ScopedConnection c(overlay.connectEditing([&](const int& v) { events.push_back(v); }));
    CenterBlurKnobView knob(center);
    placeView(knob, 1.0);
    knob.mousePressed(pressAt(0, 0));
    knob.mouseReleased(pressAt(0, 0));
    knob.mousePressed(pressAt(0, 0, 2));
    inner->BeginValueChange();
    inner->FinishValueChange();
    // 0 marks the start of an edit and 1 its end. The click, the double click and the direct
    // change of the inner radius give one pair each, so edits of the centre and of a radius both
    // reach the signal.
    EXPECT_EQ(events, (std::vector<int>{0, 1, 0, 1, 0, 1}));
}

// Eight vectors as the factory builds them: the first plus seven that start switched off.
struct MultiBlurTest : ::testing::Test
{
    MultiBlurTest()
    {
        first = makeVector();
        firstView = util::makeShared<SelectableBlurVectorView>(first.vector_center, first.vector_angle,
                                                               first.vector_length, param<2>(), param<2>(), rotation);
        for (int i = 0; i < 7; ++i) {
            BlurVectorRecord r;
            // Assigns only the BlurVector part of the record. The on/off parameter and the view
            // belong to the record itself and are filled in below.
            static_cast<BlurVector&>(r) = makeVector();
            r.onoff = param<1>();
            r.view = util::makeShared<SmallSelectableVectorView>(r.vector_center, r.vector_angle, r.vector_length);
            records.push_back(r);
        }
        auto fv = firstView;
        // The two callbacks are the overlay's way to select the first vector and to hear of its
        // selection. They hold the view by shared pointer, so it lives as long as they do.
        overlay = std::make_unique<MultiDirectionalBlurOverlay>(
            protect, transition, rotation, first, records, [fv](const bool& on) { fv->setSelected(on); },
            [fv](util::Function0<void> slot) { return fv->connectSelected(std::move(slot)); });
        overlay->addView(firstView, true);
        // The container comes before the range update, as the ranges need its zoom and image size.
        // The overlay is made active last, when undo and its texts are in place.
        overlay->setContainer(&container);
        overlay->updateParameterRanges();
        overlay->setUndoManager(undo);
        overlay->setUndoTexts(text::FastString("Add vector"), text::FastString("Remove vector"));
        overlay->setActive(true);
    }
    BlurVector makeVector()
    {
        BlurVector v{param<2>(), param<1>(), param<1>()};
        // One full turn in radians, so a percentage of 0.5 is half a turn.
        v.vector_angle->SetAbsoluteRange(0.0f, 6.2831853f);
        return v;
    }
    size_t viewCount() const { return overlay->views().size(); }

    FakeOicContainer container;
    util::SharedPtr<undo::CommandManager> undo = util::makeShared<undo::CommandManager>();
    util::SharedPtr<OnImageParameter<2>> protect = param<2>(), transition = param<2>();
    util::SharedPtr<OnImageParameter<1>> rotation = param<1>();
    BlurVector first;
    util::SharedPtr<SelectableBlurVectorView> firstView;
    std::vector<BlurVectorRecord> records;
    std::unique_ptr<MultiDirectionalBlurOverlay> overlay;
};

TEST_F(MultiBlurTest, LengthRangesDependOnTheZoom)
{
    EXPECT_FLOAT_EQ(first.vector_length->GetAbsoluteRangeMin().x, 70);
    EXPECT_FLOAT_EQ(records[0].vector_length->GetAbsoluteRangeMin().x, 40);
    // The minimum lengths are multiplied by the zoom: 70 x 0.5 = 35 for the first vector and 40 x
    // 0.5 = 20 for the others. The inner radius minimum of the zoom overlay is divided by it
    // instead.
    container.zoom = 0.5;
    overlay->refresh();
    EXPECT_FLOAT_EQ(first.vector_length->GetAbsoluteRangeMin().x, 35);
    EXPECT_FLOAT_EQ(records[3].vector_length->GetAbsoluteRangeMin().x, 20);

    protect->SetAbsoluteValue(OverlayVector<2>(300, 200));
    // The transition range hangs on the value the parameter really holds, so it is read back
    // instead of assuming 300 and 200. If those are kept, the lower x bound is 450 and the upper y
    // bound 1000.
    const OverlayVector<2> p = protect->GetAbsoluteValue();
    EXPECT_FLOAT_EQ(transition->GetAbsoluteRangeMin().x, 1.5f * p.x);
    EXPECT_FLOAT_EQ(transition->GetAbsoluteRangeMax().y, 5 * p.y);
}

TEST_F(MultiBlurTest, PlacementAddsAndSelectsAVectorInOneUndoStep)
{
    EXPECT_TRUE(firstView->isSelected());
    EXPECT_TRUE(overlay->beginVectorPlacement());
    // A placement is already running, so a second one is refused and adds no further view.
    EXPECT_FALSE(overlay->beginVectorPlacement());
    EXPECT_EQ(viewCount(), 2u);
    gui::MouseButtonEvent press(gui::GuiVec2(1000, 800), gui::ButtonLeft, 1, 1);
    overlay->mouseDown(press);
    gui::MouseButtonEvent up(gui::GuiVec2(1000, 800), gui::ButtonLeft, 1, 0);
    overlay->mouseUp(up);
    EXPECT_FALSE(overlay->isPlacing());
    EXPECT_EQ(viewCount(), 2u); // the first vector's view and the new one; the placement view is gone
    EXPECT_EQ(records[0].vector_center->GetAbsoluteValue(), OverlayVector<2>(1000, 800));
    EXPECT_TRUE(records[0].view->isSelected());
    EXPECT_FALSE(firstView->isSelected());
    // Index 0 is the first vector, so records[i] has index i + 1.
    EXPECT_EQ(overlay->selectedVectorIndex(), 1u);
}

TEST_F(MultiBlurTest, VectorSwitchedOnByOtherMeansEndsPlacementAndItsView)
{
    EXPECT_TRUE(overlay->beginVectorPlacement());
    records[4].onoff->SetAbsoluteValue(1.0f); // an undo, say
    EXPECT_FALSE(overlay->isPlacing());
    EXPECT_EQ(viewCount(), 2u);
    // The next press hits only what is there: no stale placement view catches it.
    gui::MouseButtonEvent press(gui::GuiVec2(3000, 2500), gui::ButtonLeft, 1, 1);
    overlay->mouseDown(press);
    EXPECT_FLOAT_EQ(records[0].onoff->GetAbsoluteValue().x, 0.0f);
    // Only one of the seven optional vectors is on, so there is still a free one to place.
    EXPECT_TRUE(overlay->beginVectorPlacement());
}

TEST_F(MultiBlurTest, DeleteRemovesTheSelectedFurtherVectorOnly)
{
    // The first vector is selected here and cannot be removed, so the key changes nothing.
    overlay->handleKey(46);
    EXPECT_EQ(viewCount(), 1u);
    records[2].vector_center->SetDefaultPercentage(OverlayVector<2>(0.5f, 0.5f));
    records[2].onoff->SetAbsoluteValue(1.0f); // switched on from outside: not selected
    EXPECT_FALSE(records[2].view->isSelected());
    records[2].view->setSelected(true);
    EXPECT_EQ(overlay->selectedVectorIndex(), 3u);
    records[2].vector_center->SetAbsoluteValue(OverlayVector<2>(100, 100));
    overlay->handleKey(8);
    EXPECT_FLOAT_EQ(records[2].onoff->GetAbsoluteValue().x, 0.0f);
    // Removal also returns the centre to its default. Half of the 4000 x 3000 range is (2000,
    // 1500), and the (100, 100) set above is gone.
    EXPECT_EQ(records[2].vector_center->GetAbsoluteValue(), OverlayVector<2>(2000, 1500));
    EXPECT_EQ(viewCount(), 1u);
    // With the selected vector gone, the selection falls back to the first one, the only vector
    // that is left.
    EXPECT_TRUE(firstView->isSelected());
}

TEST_F(MultiBlurTest, NoFreeVectorNoPlacement)
{
    for (auto& r : records)
        r.onoff->SetAbsoluteValue(1.0f);
    EXPECT_FALSE(overlay->beginVectorPlacement());
    // The first vector and the seven others make eight views. The refused placement must not leave
    // a ninth behind.
    EXPECT_EQ(viewCount(), 8u);
}

} // namespace
