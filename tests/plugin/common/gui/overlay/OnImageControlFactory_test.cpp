/*
 * Checks the factory that makes on-image controls from id strings, along with the click controls
 * it produces. The click tests put a real control into a fake viewport, send mouse presses at
 * control coordinates and collect what the click signals report for two images shown side by side.
 * The factory tests create controls by id and compare the class of the result and the line written
 * to the log, including the refusals. Captured log lines come from a writer that is registered for
 * as long as the capture object lives.
 */
#include "plugin/common/gui/overlay/OnImageControlFactoryImplementation.h"

#include "debug/ILogWriter.h"
#include "debug/Log.h"
#include "debug/LogDispatcher.h"
#include "gui/testkit/FakeViewport.h"
#include "plugin/common/gui/overlay/BlurZoomRotateOverlay.h"
#include "plugin/common/gui/overlay/BokehEllipseOverlay.h"
#include "plugin/common/gui/overlay/CombinedControl.h"
#include "plugin/common/gui/overlay/DragToRotateOverlay.h"
#include "plugin/common/gui/overlay/DummyOverlay.h"
#include "plugin/common/gui/overlay/LensFlareOverlay.h"
#include "plugin/common/gui/overlay/MouseClickPositionOverlay.h"
#include "plugin/common/gui/overlay/MoveAndScaleOverlay.h"
#include "plugin/common/gui/overlay/MultiDirectionalBlurOverlay.h"
#include "plugin/common/gui/overlay/MultilensSimpleOverlay.h"
#include "plugin/common/gui/overlay/TextureMoveOverlay.h"
#include "plugin/common/gui/overlay/TiltShiftOverlay.h"
#include "plugin/common/gui/overlay/VignetteOverlay.h"
#include "plugin/common/gui/overlay/OicUtil.h"
#include "plugin/common/gui/overlay/PerImageMouseClickPositionView.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace oru::plugin_common {
namespace {

using gui::GuiRect;
using gui::GuiTransform;
using gui::GuiVec2;

// A container showing a 3000 x 2000 image at 1/5 scale: the filtered image at (100, 50) in the
// control, the second image beside it at (800, 50).
struct SideBySideContainer : guiext::IOnImageControlContainer
{
    GuiVec2 imageSize() override { return GuiVec2(3000, 2000); }
    GuiRect visibleImageRect() override { return GuiRect(GuiVec2(100, 50), GuiVec2(700, 450)); }
    GuiRect viewRect() override { return GuiRect(GuiVec2(800, 50), GuiVec2(1400, 450)); }
    GuiTransform imageToControlTransform(guiext::IOnImageControl*) override
    {
        GuiTransform t = GuiTransform::makeTranslation(GuiVec2(100, 50));
        // Points are scaled before they are moved: image (1500, 1000) becomes (300, 200) and then
        // (400, 250). The translation itself is not scaled.
        t.postScale(GuiVec2(0.2, 0.2));
        return t;
    }
    GuiTransform unfilteredImageToControlTransform(guiext::IOnImageControl*) override
    {
        GuiTransform t = GuiTransform::makeTranslation(GuiVec2(800, 50));
        t.postScale(GuiVec2(0.2, 0.2));
        return t;
    }
};

struct ClickControlTest : ::testing::Test
{
    // Builds the control for an id, puts it into the viewport and connects the recorders. It can
    // be called again within a test: the new control replaces the old one, but the recorded clicks
    // stay until the test clears them. It returns void because ASSERT_TRUE needs that.
    void make(const char* id)
    {
        // Local on purpose or not, the factory is gone when make returns, so the control has to
        // work without it.
        OnImageControlFactoryImplementation factory;
        control.reset(dynamic_cast<MouseClickPositionOverlay*>(factory.CreateControl(text::FastString(id))));
        ASSERT_TRUE(control);
        vp.root()->addChild(control.get());
        // Widths that floats hold exactly, so the rectangle edges stay where they are.
        control->resize(1600, 500);
        // Geometry and ranges are taken from the container, so it is set before refresh and
        // updateParameterRanges.
        control->setContainer(&container);
        control->refresh();
        control->updateParameterRanges();
        control->setActive(true);
        control->connectImageClickRelative([this](const ClickPosition& p) { imageRelative.push_back(p); });
        control->connectSecondImageClickRelative([this](const ClickPosition& p) { secondRelative.push_back(p); });
        // The position signals only leave a number, 1 for image and 2 for control coordinates,
        // because the test is about their order and not their values.
        control->connectImageClickPosition([this](const ClickPosition& p) { order.push_back(1); (void)p; });
        control->connectControlClickPosition([this](const ClickPosition& p) { order.push_back(2); (void)p; });
    }
    // A press and a release at the same point, which the tests expect to be reported as one click.
    void click(GuiVec2 p)
    {
        vp.mouseDown(p);
        vp.mouseUp(p);
    }

    gui::testkit::FakeViewport vp{GuiVec2(1600, 500)};
    SideBySideContainer container;
    // Declared after the viewport and the container, so it is destroyed before both of them.
    std::unique_ptr<MouseClickPositionOverlay> control;
    std::vector<ClickPosition> imageRelative, secondRelative;
    std::vector<int> order;
};

TEST_F(ClickControlTest, CrossHairClickAtTheImageCentreGivesOneHalf)
{
    make("CrossHairControl");
    click(GuiVec2(400, 250));
    ASSERT_EQ(imageRelative.size(), 1u);
    // Control (400, 250) is 300 of 600 pixels across and 200 of 400 down, hence 0.5 on both axes.
    EXPECT_NEAR(imageRelative[0].x, 0.5, 1e-6);
    EXPECT_NEAR(imageRelative[0].y, 0.5, 1e-6);
    // The relative signal comes before the control-coordinate ones.
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // The same point again is reported again.
    click(GuiVec2(400, 250));
    EXPECT_EQ(imageRelative.size(), 2u);
}

TEST_F(ClickControlTest, RectangleEdgesAndTheImagesEachControlServes)
{
    make("CrossHairControl");
    // x = 100 is the left edge and still belongs to the image.
    click(GuiVec2(100, 60));
    EXPECT_EQ(imageRelative.size(), 1u);
    // x = 700 is the right edge and no longer counts, so the number of reports stays at one. The
    // range is half open, 100 up to but not including 700.
    click(GuiVec2(700, 60));
    EXPECT_EQ(imageRelative.size(), 1u);
    // The cross-hair takes no click on the second image.
    click(GuiVec2(900, 100));
    EXPECT_TRUE(secondRelative.empty());
    EXPECT_EQ(imageRelative.size(), 1u);

    make("PinToolControl");
    // Drops the click reported by the first control, so that an entry seen below can only come
    // from the second.
    imageRelative.clear();
    click(GuiVec2(1100, 250));
    ASSERT_EQ(secondRelative.size(), 1u);
    // 1100 lies 300 pixels into the second image, which is 600 wide.
    EXPECT_NEAR(secondRelative[0].x, 0.5, 1e-6);
    EXPECT_TRUE(imageRelative.empty());
}

// Collects log lines while it is in scope. It hands its own address to the global dispatcher, so
// it has to be taken out again on destruction and must not be copied.
struct LogCapture : debug::ILogWriter
{
    LogCapture() { debug::LogDispatcher::instance().addWriter(this); }
    ~LogCapture() override { debug::LogDispatcher::instance().removeWriter(this); }
    void write(const char*, int, int level, const char* text) override
    {
        // Critical lines are left out, so saw() cannot be used to look for them.
        if (level != debug::LogCritical)
            records.push_back(std::to_string(level) + ":" + text);
    }
    // Matches from the start of a record, level number included: "2:Creating" finds a line of
    // level 2 and not the same text at another level.
    bool saw(const std::string& record) const
    {
        for (const std::string& r : records)
            if (r.find(record) == 0)
                return true;
        return false;
    }
    std::vector<std::string> records;
};

// Accepts derived classes as well, so the zoom and rotate case has to exclude the double exposure
// control explicitly.
template <class T>
bool isA(OICInterface* c)
{
    return dynamic_cast<T*>(c) != nullptr;
}

// Every id of the lookup, through the factory: the control's class and its log line.
TEST(OnImageControlFactory, EveryIdOfTheLookupMakesItsControl)
{
    struct Case
    {
        const char* id;
        bool (*is)(OICInterface*);
    };
    const Case cases[] = {
        {"CrossHairControl", isA<MouseClickPositionOverlay>},
        {"DoubleExposureBlurControl", isA<DoubleExposureBlurOverlay>},
        {"DummyControl", isA<DummyOverlay>},
        {"EllipseControlRectangularGrab", isA<BokehEllipseOverlay>},
        {"EllipseControlRoundedGrab", isA<BokehEllipseOverlay>},
        {"LensFlareControl", isA<LensFlareOverlay>},
        {"MotionBlurControl", isA<MultiDirectionalBlurOverlay>},
        {"MultiLensControl", isA<MultilensSimpleOverlay>},
        {"MultiShapeVignetteControl", isA<VignetteOverlay>},
        {"PinToolControl", isA<MouseClickPositionOverlay>},
        {"PipetteControl", isA<MouseClickPositionOverlay>},
        {"TiltShiftControl", isA<TiltShiftOverlay>},
        {"TextureMoveControl", isA<TextureMoveOverlay>},
        {"ZoomRotateControl",
         [](OICInterface* c) { return isA<BlurZoomRotateOverlay>(c) && !isA<DoubleExposureBlurOverlay>(c); }},
    };
    OnImageControlFactoryImplementation factory;
    for (const Case& c : cases) {
        // A new capture for each id, set up before the control is created, so a line from an
        // earlier pass cannot satisfy the check.
        LogCapture log;
        std::unique_ptr<OICInterface> control(factory.CreateControl(text::FastString(c.id)));
        ASSERT_TRUE(control) << c.id;
        EXPECT_TRUE(c.is(control.get())) << c.id;
        // The text is compared up to the closing quote and full stop, so a longer id that starts
        // the same way does not match.
        EXPECT_TRUE(log.saw("2:Creating on-image control with id '" + std::string(c.id) + "'.")) << c.id;
    }
}

TEST(OnImageControlFactory, MakesTheMoveRotateScalePairOnlyAsACombinedControl)
{
    OnImageControlFactoryImplementation factory;
    LogCapture log;
    // The plain function refuses the combined id with a null result and a line of level 4.
    EXPECT_EQ(factory.CreateControl(text::FastString("MoveRotateScaleCombinedControl")), nullptr);
    EXPECT_TRUE(log.saw("4:Unable to create on-image control with id 'MoveRotateScaleCombinedControl': id is invalid."));

    std::unique_ptr<on_image_control::CombinedControl> combined(
        factory.CreateCombinedControl(text::FastString("MoveRotateScaleCombinedControl")));
    auto* pair = dynamic_cast<on_image_control::MoveRotateScaleControl*>(combined.get());
    ASSERT_TRUE(pair);
    EXPECT_TRUE(log.saw("2:Creating combined on-image control with id 'MoveRotateScaleCombinedControl'."));
    // The pair only names its controls: the receiver owns them.
    std::unique_ptr<OnImageControl> moveAndScale(pair->moveAndScaleControl());
    std::unique_ptr<OnImageControl> dragToRotate(pair->dragToRotateControl());
    EXPECT_TRUE(dynamic_cast<MoveAndScaleOverlay*>(moveAndScale.get()));
    EXPECT_TRUE(dynamic_cast<DragToRotateOverlay*>(dragToRotate.get()));
    // Activating one control activates the other, although the test now owns them separately.
    moveAndScale->setActive(true);
    EXPECT_TRUE(dragToRotate->isActive());

    for (const char* id : {"ZoomRotateControl", "moveRotateScaleCombinedControl", ""}) {
        EXPECT_EQ(factory.CreateCombinedControl(text::FastString(id)), nullptr) << id;
        // One capture serves the whole loop; the id inside the message keeps the lines apart.
        EXPECT_TRUE(log.saw("4:Unable to create combined on-image control with id '" + std::string(id) +
                            "': id is invalid."))
            << id;
    }
}

TEST(OnImageControlFactory, MakesTheProductsControlsByExactName)
{
    OnImageControlFactoryImplementation factory;
    std::unique_ptr<OICInterface> dummy(factory.CreateControl(text::FastString("DummyControl")));
    // Fatal, because the next line uses the result of the same cast.
    ASSERT_TRUE(dynamic_cast<DummyOverlay*>(dummy.get()));
    EXPECT_TRUE(dynamic_cast<DummyOverlay*>(dummy.get())->views().empty());
    for (const char* id : {"crosshaircontrol", "", "NoSuchControl"})
        EXPECT_EQ(factory.CreateControl(text::FastString(id)), nullptr) << id;
    // An id that CreateControl accepts is still refused here: the two functions do not share their
    // ids.
    EXPECT_EQ(factory.CreateCombinedControl(text::FastString("CrossHairControl")), nullptr);
}

TEST(OnImageControlFactory, TypedCreationRefusesAndDeletesAControlOfAnotherClass)
{
    test::AssertionRecorder assertions;
    // Asks for one class with the id of another. The caller gets null instead of a pointer of the
    // wrong type, and one assertion is recorded. The test keeps no pointer to the new factory, so
    // its deletion is left to the called function.
    auto* wrong = createTypedControl<DummyOverlay>(new OnImageControlFactoryImplementation,
                                                   text::FastString("CrossHairControl"));
    EXPECT_EQ(wrong, nullptr);
    EXPECT_EQ(assertions.count(), 1u);
    // The same id with the matching class gives the control, which the caller then owns.
    std::unique_ptr<MouseClickPositionOverlay> right(createTypedControl<MouseClickPositionOverlay>(
        new OnImageControlFactoryImplementation, text::FastString("CrossHairControl")));
    EXPECT_TRUE(right);
}

} // namespace
} // namespace oru::plugin_common
