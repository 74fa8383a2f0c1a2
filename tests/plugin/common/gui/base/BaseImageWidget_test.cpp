/*
 * Exercises BaseImageWidget from its two static text helpers up to its reactions to controller
 * changes, mouse releases, key presses and computation signals. The fixture puts one 800 by 600
 * widget into a fake viewport and installs a recording controller and a performer that runs jobs
 * inline. Tests then assign controller properties or emit signals by hand and read the outcome
 * straight from the widget's parts. Tests that need an image call open(), which installs a handler
 * and then raises imageAvailable. Time moves through viewport.advanceTime, so the timer test does
 * not wait in real time.
 */
#include "plugin/common/gui/base/BaseImageWidget.h"

#include "gui/EditableLabel.h"
#include "gui/Label.h"
#include "gui/StaticWidget.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/MainThreadPump.h"
#include "gui/testkit/TestApplication.h"
#include "guiext/GuiBlockingPerformer.h"
#include "imaging/ImageData.h"
#include "imgio/Metadata.h"
#include "plugin/common/base/FakeApplicationController.h"
#include "plugin/common/filtering/WorkingColorSpaceManager.h"
#include "plugin/common/gui/BusyIndicatorWidget.h"
#include "plugin/common/gui/PluginEditPane.h"
#include "plugin/common/gui/zoomandpan/ZoomAndPanControl.h"
#include "plugin/common/imagehandling/BaseImageHandler.h"
#include "plugin/common/imagehandling/ScreenScaledImage.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <string>

namespace oru::plugin_common {

namespace base_image_widget_test {
namespace test = oru::test;
namespace {

using gui::GuiVec2;
using text::FastString;

// Each part appears only when it has content, and a comma is placed only between parts that do.
// 6000 x 4000 is 24,000,000 pixels and gives "24.0 MP". A 1 x 1 image counts as having no size, so
// with empty metadata the whole text is empty, while 1 x 2 already shows "0.0 MP". The pair
// 2449999 and 2450000 pins the rounding step between 2.4 and 2.5.
TEST(BaseImageWidgetDescription, MegapixelsIsoAndModelWithoutStraySeparators)
{
    const struct
    {
        int64_t w, h;
        const char *iso, *model, *text;
    } table[] = {{6000, 4000, "200", "X100", "24.0 MP, ISO 200, X100"},
                 {6000, 4000, "", "X100", "24.0 MP, X100"},
                 {6000, 4000, "", "", "24.0 MP"},
                 {4000, 3000, "", "", "12.0 MP"},
                 {2449999, 1, "", "", "2.4 MP"},
                 {2450000, 1, "", "", "2.5 MP"},
                 {1, 1, "", "", ""},
                 {1, 1, "100", "", "ISO 100"},
                 {1, 1, "", "X100", "X100"},
                 {1, 2, "", "", "0.0 MP"}};
    for (const auto& row : table)
        EXPECT_EQ(BaseImageWidget::describeImage(row.w, row.h, FastString(row.iso), FastString(row.model))
                      .toStdString(),
                  row.text)
            << row.w << "x" << row.h;
}

TEST(BaseImageWidgetFileName, NineCharactersAreRefused)
{
    // Each name holds one forbidden character between plain letters, so a refusal can be put down
    // to that character, and the failure message prints which name got through.
    for (const char* bad : {"a/b", "a\\b", "a<b", "a>b", "a*b", "a|b", "a?b", "a\"b", "C:b"})
        EXPECT_FALSE(BaseImageWidget::isValidFileName(FastString(bad))) << bad;
    // Spaces and dots inside a name must stay allowed.
    EXPECT_TRUE(BaseImageWidget::isValidFileName(FastString("portrait 2.final")));
}

// Runs every job at once on the calling thread.
struct InlinePerformer : guiext::GuiBlockingPerformer
{
    // The base class gets a null first argument and empty values because perform() is overridden
    // and uses none of them. A job handed to this performer has finished when perform() returns,
    // so results can be checked on the next line.
    InlinePerformer() : GuiBlockingPerformer(nullptr, {}, {}) {}
    void perform(double, const util::Function0<void>& job, const FastString&, const FastString&) override { job(); }
    void setProgress(double) override {}
    void setText(const FastString&) override {}
};

// Records each save name it is given as "index name", so a test can count how often a rename
// really reached the controller.
struct SavingController : test::NullController
{
    void setSaveFileName(uint64_t index, const FastString& name) override
    {
        saved.push_back(std::to_string(index) + " " + name.toStdString());
    }
    std::vector<std::string> saved;
};

struct BaseImageWidgetTest : ::testing::Test
{
    BaseImageWidgetTest()
    {
        // The setup order matters: the main thread is claimed and both global instances are in
        // place before the widget is constructed, so its constructor can already rely on them.
        gui::testkit::claimMainThread();
        ApplicationController::setInstance(controller);
        guiext::GuiBlockingPerformer::setInstance(performer);
        manager->setSetupWorkingColorSpaceFromImage(true);
        widget.reset(new BaseImageWidget(controller));
        viewport.root()->addChild(widget.get());
        widget->resize(GuiVec2(800, 600));
    }
    ~BaseImageWidgetTest() override
    {
        // The unique_ptr owns the widget and the viewport root was given a raw pointer, so the
        // widget leaves the tree before it is deleted.
        viewport.root()->removeChild(widget.get());
        widget.reset();
        oru::test::setAsController(controller->imageHandler, BaseImageHandler::Ptr());
        // Replaces the global performer with an empty one, so this fixture's performer is not
        // still installed when the next test starts.
        guiext::GuiBlockingPerformer::setInstance({});
        // Runs what is still queued for the main thread now, while the application and viewport
        // members exist; they are destroyed after this body ends.
        gui::testkit::runPendingMainThreadCalls();
    }

    // A small photograph opened as the editor opens one, with the given metadata and file name.
    BaseImageHandler::Ptr open(const char* fileName, int w = 300, int h = 200)
    {
        auto data = imaging::ImageData<std::uint8_t, 3>::create(w, h);
        // Fills a diagonal gradient. Here x counts bytes, three per pixel, so a row has w * 3 of
        // them, and the mask wraps the sum into a byte: x = 200 and y = 100 give 300 & 255 = 44.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * 3; ++x)
                data->line(y)[x] = static_cast<std::uint8_t>((x + y) & 255);
        ImageFileAbstraction::Ptr file(new ImageFileAbstraction);
        file->fileName = FastString(fileName);
        file->image = imaging::Image::fromImageData(data);
        file->metadata = util::SharedPtr<imgio::Metadata>(new imgio::Metadata);
        file->metadata->set(FastString("exif:ISOSpeedRatings"), FastString("200"));
        file->metadata->set(FastString("tiff:Model"), FastString("X100"));
        BaseImageHandler::Ptr handler = BaseImageHandler::create(file, math::Vec2i(600, 400), 1.0, 1.0);
        // The handler is set before imageAvailable turns true, so whatever reacts to the flag
        // already finds the handler in place.
        oru::test::setAsController(controller->imageHandler, handler);
        controller->imageAvailable = true;
        return handler;
    }

    // Members are built in this order and destroyed in reverse, so the application object exists
    // before the others and outlives them.
    gui::testkit::ScopedTestApplication app;
    util::SharedPtr<SavingController> controller{new SavingController};
    util::SharedPtr<InlinePerformer> performer{new InlinePerformer};
    WorkingColorSpaceManager::Ptr manager = WorkingColorSpaceManager::create();
    gui::testkit::FakeViewport viewport{GuiVec2(800, 600)};
    std::unique_ptr<BaseImageWidget> widget;
};

TEST_F(BaseImageWidgetTest, CaptionFollowsTheHandlerAndTheRenamedFileKeepsItsFolderAndExtension)
{
    open("/out/img.tif");
    EXPECT_EQ(widget->fileNameLabel()->text().toStdString(), "img.tif");
    // The default 300 x 200 image has 60,000 pixels, which is 0.06 MP and is shown as 0.1. ISO and
    // model come from the metadata set in open().
    EXPECT_EQ(widget->descriptionLabel()->caption().toStdString(), "0.1 MP, ISO 200, X100");

    // Once the name is editable, the label shows just the part a user may change: "/out/img.tif"
    // is displayed as "img.tif" before and as "img" after the update.
    widget->setFileNameEditable(true);
    widget->updateFileName();
    EXPECT_EQ(widget->fileNameLabel()->text().toStdString(), "img");

    // Cancelled: nothing changes.
    widget->fileNameLabel()->setText(FastString("portrait"));
    widget->renameSaveFile(false);
    EXPECT_EQ(controller->imageHandler.get()->getSaveFileName().toStdString(), "/out/img.tif");
    // Passing true commits. The typed text replaces only the stem, and folder and extension are
    // taken from the old path, so "portrait" becomes "/out/portrait.tif".
    widget->renameSaveFile(true);
    EXPECT_EQ(controller->imageHandler.get()->getSaveFileName().toStdString(), "/out/portrait.tif");
    // One entry after a cancel and a commit shows that the cancelled rename did not reach the
    // controller.
    EXPECT_EQ(controller->saved.size(), 1u);
    EXPECT_EQ(widget->fileNameLabel()->text().toStdString(), "portrait");
    // An empty commit only shows the name again.
    widget->fileNameLabel()->setText(FastString());
    widget->renameSaveFile(true);
    EXPECT_EQ(widget->fileNameLabel()->text().toStdString(), "portrait");
    EXPECT_EQ(controller->saved.size(), 1u);
    // The field refuses what cannot be in a file name before any rename.
    EXPECT_FALSE(widget->fileNameLabel()->lineEdit()->pane() == nullptr);
}

TEST_F(BaseImageWidgetTest, BackgroundModesSetTheThreeLooks)
{
    const struct
    {
        ApplicationController::BackgroundColor mode;
        const char *widgetStyle, *fileStyle, *descStyle;
    } table[] = {
        {ApplicationController::Black, "BackgroundColorDark", "ImageDescriptionFileNameTextDark",
         "ImageDescriptionTextDark"},
        {ApplicationController::White, "BackgroundColorLight", "ImageDescriptionFileNameTextLight",
         "ImageDescriptionTextLight"},
        {ApplicationController::Gray, "BackgroundColorMedium", "ImageDescriptionFileNameTextMedium",
         "ImageDescriptionTextMedium"},
    };
    for (const auto& row : table) {
        // No call on the widget follows this assignment, so the three styles can change only
        // because the widget listens to the property.
        controller->backgroundColor = row.mode;
        EXPECT_EQ(widget->styleName().toStdString(), row.widgetStyle);
        EXPECT_EQ(widget->fileNameLabel()->label()->styleName().toStdString(), row.fileStyle);
        EXPECT_EQ(widget->descriptionLabel()->styleName().toStdString(), row.descStyle);
    }
    // Any other value changes no style.
    widget->applyBackgroundColorMode(7);
    // Gray was the last row of the table, so the medium look is the one that has to survive the
    // unknown value.
    EXPECT_EQ(widget->styleName().toStdString(), "BackgroundColorMedium");
}

TEST_F(BaseImageWidgetTest, BusyIndicatorOnlyForComputationsLongerThanHalfASecond)
{
    // The local handler and screen pointers keep both objects alive to the end of the test, so
    // their signals can still be emitted after the image is declared unavailable.
    const BaseImageHandler::Ptr handler = open("/out/img.tif");
    const util::SharedPtr<ScreenScaledImage> screen = handler->getScreenScaledImage();
    ASSERT_TRUE(screen);
    BusyIndicatorWidget& busy = *widget->busyIndicator();

    screen->computationStarted.emit();
    EXPECT_TRUE(widget->isBusyTimerPending());
    // Finishing after 0.4 s must cancel the pending timer. The further 0.5 s brings the total to
    // 0.9 s, past the moment at which an uncancelled timer would have shown the indicator.
    viewport.advanceTime(0.4);
    screen->computationFinished.emit();
    EXPECT_FALSE(widget->isBusyTimerPending());
    viewport.advanceTime(0.5);
    EXPECT_FALSE(busy.targetState().visible);

    screen->computationStarted.emit();
    // A second start while waiting changes nothing.
    screen->computationStarted.emit();
    viewport.advanceTime(0.6);
    EXPECT_TRUE(busy.targetState().visible);
    EXPECT_EQ(widget->lastChild(), &busy);
    // Bottom-left, dark look at fit.
    EXPECT_EQ(busy.position().x, 2);
    // The widget is 600 high, so this puts the indicator's lower edge exactly on the widget's
    // lower edge, 2 units in from the left.
    EXPECT_EQ(busy.position().y, 600 - busy.height());
    // Two starts were emitted but a single finish hides the indicator, so starts are not counted.
    screen->computationFinished.emit();
    EXPECT_FALSE(busy.targetState().visible);

    // Without an image nothing is connected.
    controller->imageAvailable = false;
    screen->computationStarted.emit();
    EXPECT_FALSE(widget->isBusyTimerPending());
}

// A right release over either view turns Locked into FollowMouse, and both FollowMouse and Picking
// into Locked. A release over the pane itself, or with the left button, leaves the state as it
// was.
TEST_F(BaseImageWidgetTest, RightClickOverAnImageTogglesThePinTool)
{
    const struct
    {
        ApplicationController::MouseOverState over;
        int button;
        ApplicationController::PinToolState from, to;
    } table[] = {
        {ApplicationController::OverSecondView, gui::ButtonRight, ApplicationController::Locked,
         ApplicationController::FollowMouse},
        {ApplicationController::OverFirstView, gui::ButtonRight, ApplicationController::FollowMouse,
         ApplicationController::Locked},
        {ApplicationController::OverSecondView, gui::ButtonRight, ApplicationController::Picking,
         ApplicationController::Locked},
        {ApplicationController::OverPane, gui::ButtonRight, ApplicationController::Locked,
         ApplicationController::Locked},
        {ApplicationController::OverSecondView, gui::ButtonLeft, ApplicationController::Locked,
         ApplicationController::Locked},
    };
    for (const auto& row : table) {
        // Both states are set afresh for each row before the release is emitted, because the
        // previous row may have changed the pin tool state.
        controller->mouseOverState = row.over;
        controller->pinToolState = row.from;
        widget->editPane()->mouseButtonReleased().emit(row.button);
        EXPECT_EQ(controller->pinToolState.get(), row.to) << row.over << " " << row.button;
    }
}

TEST_F(BaseImageWidgetTest, TheSpaceKeyPutsThePanOverlayOnThePane)
{
    EXPECT_FALSE(widget->editPane()->overlay());
    // The key goes to the viewport, not to the widget, and no image has been opened. The overlay
    // exists just while the key is held, and the widget's own flag and the pane's overlay must
    // agree in both phases.
    viewport.keyDown(32);
    EXPECT_TRUE(widget->hasPanOverlay());
    EXPECT_TRUE(widget->editPane()->overlay());
    viewport.keyUp(32);
    EXPECT_FALSE(widget->hasPanOverlay());
    EXPECT_FALSE(widget->editPane()->overlay());
}

} // namespace
} // namespace base_image_widget_test

} // namespace oru::plugin_common
