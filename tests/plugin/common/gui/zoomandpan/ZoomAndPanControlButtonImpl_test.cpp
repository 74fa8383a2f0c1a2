/*
 * Checks the zoom buttons against a fake controller whose zoom factor of 0 means fit to the pane.
 * The list keeps a stage that a click would go to, and this stage can differ from the zoom in
 * effect; most tests turn on that difference. Stages are indexes into a list of seven, where 0 is
 * 400 %, 1 is 200 %, 2 is 100 %, 3 is 50 % and 4 is 25 %. The stage comes from the user, from the
 * stored configuration or from saved state, and one test adds a real pane to check the caption.
 */
#include "plugin/common/gui/zoomandpan/ZoomAndPanControlButtonImpl.h"

#include "gui/LogicalImage.h"
#include "gui/testkit/FakeViewport.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "plugin/common/base/FakeApplicationController.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/core/UiStateFlags.h"
#include "plugin/common/gui/PluginEditPane.h"
#include "plugin/common/gui/PreviewMode.h"
#include "plugin/common/gui/TwinWidget.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

namespace oru::plugin_common {

namespace zoom_and_pan_control_button_impl_test {
namespace test = oru::test;
namespace {

using text::FastString;

struct RegistryController : test::NullController
{
    // Returns false for an element that is already registered, and unregistering returns false for
    // one that is not there.
    bool registerStatefulUiElement(StatefulUiElement* e) override { return registered.insert(e).second; }
    bool unregisterStatefulUiElement(StatefulUiElement* e) override { return registered.erase(e) == 1; }
    std::set<StatefulUiElement*> registered;
};

struct ZoomButtonsTest : ::testing::Test
{
    ZoomButtonsTest()
    {
        // The controller and the configuration are installed globally before any buttons exist,
        // since the buttons are not given either of them.
        ApplicationController::setInstance(controller);
        // The process id in the name keeps test processes running at the same time out of each
        // other's folder.
        folder = std::filesystem::temp_directory_path() / ("oru_zoombuttons_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        configuration = util::SharedPtr<GlobalConfiguration>(
            new GlobalConfiguration(FastString((folder / "test.cfg").string())));
        GlobalConfiguration::Instance(configuration);
    }
    ~ZoomButtonsTest() override
    {
        configuration.reset();
        std::filesystem::remove_all(folder);
    }

    // Built after the configuration is filled, as at start-up.
    ZoomAndPanControlButtonsImpl& make()
    {
        // The new object is built before the old one is destroyed, and a reference from an earlier
        // call is invalid afterwards. The pane is null, so the caption can give just the stage.
        buttons.reset(new ZoomAndPanControlButtonsImpl(ZoomFactorList(true), util::SharedPtr<PluginEditPane>()));
        return *buttons;
    }
    std::string caption() const { return buttons->toggleButton().caption().toStdString(); }
    double zoom() const { return controller->zoomFactor.get(); }

    util::SharedPtr<RegistryController> controller{new RegistryController};
    std::filesystem::path folder;
    util::SharedPtr<GlobalConfiguration> configuration;
    std::unique_ptr<ZoomAndPanControlButtonsImpl> buttons;
};

TEST_F(ZoomButtonsTest, ToggleBetweenFitAndTheShownStage)
{
    ZoomAndPanControlButtonsImpl& b = make();
    EXPECT_EQ(b.comboBox().count(), 7u);
    EXPECT_EQ(b.currentStageIndex(), 2);
    EXPECT_EQ(caption(), "Zoom (100 %)");
    EXPECT_FALSE(b.toggleButton().isChecked());
    EXPECT_EQ(controller->registered.count(&b), 1u);
    {
        ZoomAndPanControlButtonsImpl gone(ZoomFactorList(true), util::SharedPtr<PluginEditPane>());
        EXPECT_EQ(controller->registered.count(&gone), 1u);
    }
    // The destructor has removed the second object, leaving the first one registered.
    EXPECT_EQ(controller->registered.size(), 1u);
    std::vector<bool> toggles;
    b.zoomToggled.connect([&](bool on) { toggles.push_back(on); });

    // Picking a stage while at fit zooms to it.
    b.comboBox().setCurrentIndex(3);
    EXPECT_TRUE(b.toggleButton().isChecked());
    EXPECT_EQ(zoom(), 0.5);
    EXPECT_EQ(caption(), "Zoom (50 %)");
    EXPECT_EQ(b.checkedStageIndex(), 3);
    // Picking another while zoomed goes there.
    b.comboBox().setCurrentIndex(1);
    EXPECT_EQ(zoom(), 2);

    b.toggleZoom();
    EXPECT_EQ(zoom(), 0);
    // -1 stands for fit: no stage is in effect, though the list still remembers the one to return
    // to.
    EXPECT_EQ(b.checkedStageIndex(), -1);
    b.toggleZoom();
    EXPECT_EQ(zoom(), 2);
    b.switchToFit();
    EXPECT_EQ(zoom(), 0);
    // Going from 50 % to 200 % is not in the list, because the signal reports changes between fit
    // and zoomed.
    EXPECT_EQ(toggles, (std::vector<bool>{true, false, true, false}));
}

TEST_F(ZoomButtonsTest, SelectStageShowsWithoutZoomingAndKeepsIndexesInTheList)
{
    ZoomAndPanControlButtonsImpl& b = make();
    controller->zoomFactor = 2.0;
    b.selectStage(3);
    // The caption and the list move to 50 % while the view stays at 200 %.
    EXPECT_EQ(caption(), "Zoom (50 %)");
    EXPECT_EQ(zoom(), 2.0);
    // -1 is the one negative index with a meaning of its own: it goes to fit and leaves the list
    // alone. Other values outside the list are clamped, so -7 becomes 0 and 99 becomes 6, without
    // an assertion.
    b.selectStage(-1);
    EXPECT_EQ(zoom(), 0.0);
    EXPECT_EQ(b.currentStageIndex(), 3);

    // Out of range from a stored value never reaches the list as an index outside it.
    test::AssertionRecorder asserts;
    b.selectStage(99);
    EXPECT_EQ(b.currentStageIndex(), 6);
    b.selectStage(-7);
    EXPECT_EQ(b.currentStageIndex(), 0);
    EXPECT_EQ(asserts.count(), 0u);
    EXPECT_EQ(b.currentStageFactor(), 4.0);
}

TEST_F(ZoomButtonsTest, StickyStageAndTheDefaultZoomSetting)
{
    // A known stage name wins over the stored index: Z_025 shows 4 although 0 is stored.
    // LAST_SETTING and unknown names use the stored index. An index outside the list gives 2, the
    // 100 % stage, and is not clamped as in selectStage().
    const struct
    {
        const char* defaultState;
        int stored;
        int shown;
    } table[] = {{"Z_025", 0, 4},        {"Z_400", 5, 0},        {"LAST_SETTING", 5, 5}, {"no such name", 1, 1},
                 {nullptr, 6, 6},         {"LAST_SETTING", -5, 2}, {nullptr, 99, 2}};
    for (const auto& row : table) {
        configuration->setInt(FastString("Sticky UI States"), FastString("zoomFactor"), row.stored, true);
        if (row.defaultState)
            configuration->setString(FastString("General Settings"), FastString("def_zoom_state"),
                                     FastString(row.defaultState), true);
        else
            configuration->setString(FastString("General Settings"), FastString("def_zoom_state"),
                                     FastString("LAST_SETTING"), true);
        ZoomAndPanControlButtonsImpl& b = make();
        b.loadStickyState();
        EXPECT_EQ(b.currentStageIndex(), row.shown) << (row.defaultState ? row.defaultState : "") << row.stored;
        // Loading shows the stage; it does not zoom.
        EXPECT_FALSE(b.toggleButton().isChecked());
    }

    ZoomAndPanControlButtonsImpl& b = make();
    b.selectStage(5);
    b.saveStickyState();
    // The fallback of -1 makes sure the 5 was really written.
    EXPECT_EQ(configuration->getInt(FastString("Sticky UI States"), FastString("zoomFactor"), -1), 5);

    UiStateFlags flags;
    b.saveUiState(&flags);
    EXPECT_EQ(flags.zoomFactor, 5);
    controller->zoomFactor = 0.125;
    // Flags that were never filled lead to fit, whatever the zoom was before.
    b.restoreUiState(UiStateFlags());
    EXPECT_EQ(zoom(), 0.0);
    test::AssertionRecorder asserts;
    b.saveUiState(nullptr);
    EXPECT_EQ(asserts.count(), 1u);
}

TEST_F(ZoomButtonsTest, Shortcuts)
{
    gui::testkit::FakeViewport viewport;
    ZoomAndPanControlButtonsImpl& b = make();
    viewport.root()->addChild(&b);
    const int ctrl = gui::ModCtrl, alt = gui::ModAlt, shift = gui::ModShift;

    viewport.keyDown(48, ctrl | alt);
    // Goes to 100 % straight from fit.
    EXPECT_EQ(zoom(), 1.0);
    viewport.keyUp(48, ctrl | alt);
    b.comboBox().setCurrentIndex(3);
    EXPECT_EQ(zoom(), 0.5);
    // Held: the repeats do nothing.
    viewport.keyDown(96, ctrl, true);
    EXPECT_EQ(zoom(), 0.5);
    // The first press without repeat switches from 50 % back to fit.
    viewport.keyDown(96, ctrl);
    EXPECT_EQ(zoom(), 0.0);
    viewport.keyDown(96, ctrl | alt);
    // With the additional modifier the same key goes to 100 %, although the list is at 50 %.
    EXPECT_EQ(zoom(), 1.0);
    // Other modifiers leave it alone.
    controller->zoomFactor = 0.0;
    // The zoom was put back to fit first, so a reaction to either key would be visible.
    viewport.keyDown(96, ctrl | alt | shift);
    viewport.keyDown(48, shift);
    EXPECT_EQ(zoom(), 0.0);
    viewport.root()->removeChild(&b);
}

// The caption names the view's own scale: a fitted photograph reads its fitted scale, not the stage a
// click on the button would go to, however that stage was chosen in an earlier session.
TEST_F(ZoomButtonsTest, TheCaptionGivesTheViewsRealScale)
{
    // The preview mode is set before the pane is created, so the pane starts out with a single
    // view.
    controller->previewMode.set(PreviewMode::makeSinglePreviewMode());
    configuration->setInt(FastString("Sticky UI States"), FastString("zoomFactor"), 1, true);
    util::SharedPtr<PluginEditPane> pane(new PluginEditPane(controller));
    pane->resize(1080.0, 700.0);
    buttons.reset(new ZoomAndPanControlButtonsImpl(ZoomFactorList(true), pane));
    ZoomAndPanControlButtonsImpl& b = *buttons;
    b.loadStickyState();
    // No image yet: the stage a click goes to.
    EXPECT_EQ(caption(), "Zoom (200 %)");

    // A tall photograph fitted at 15.5 %.
    auto data = imaging::ImageData<std::uint8_t, 4>::createShared(2, 2);
    for (TwinImageWidget* half : {pane->originalImageWidget(), pane->filteredImageWidget()})
        half->setImage(gui::SimpleLogicalImage::create(imaging::Image::fromImageData(data), math::Vec2i(3000, 4000)));
    pane->relayout();
    // The height decides: 0.155 * 4000 = 620, which is 80 less than the pane. At a height of 1400
    // the same 80 leave 1320 / 4000 = 0.33, the 33 % expected further down.
    ASSERT_DOUBLE_EQ(pane->fitZoom(), 0.155);
    EXPECT_EQ(caption(), "Zoom (15.5 %)");
    EXPECT_FALSE(b.toggleButton().isChecked());
    EXPECT_EQ(b.currentStageIndex(), 1) << "the stage a click goes to stays";

    // A larger pane fits at another scale.
    pane->resize(2160.0, 1400.0);
    pane->relayout();
    EXPECT_EQ(caption(), "Zoom (33 %)");

    // The toggle uses the remembered stage 1, not a stage near the fitted scale.
    b.toggleZoom();
    EXPECT_EQ(zoom(), 2.0);
    EXPECT_EQ(caption(), "Zoom (200 %)");
    b.switchToFit();
    EXPECT_EQ(caption(), "Zoom (33 %)");

    // Picking the stage that is already the list's own, while fitted, zooms to it.
    b.comboBox().userSelected.emit(1);
    EXPECT_EQ(zoom(), 2.0);
    EXPECT_TRUE(b.toggleButton().isChecked());
}

} // namespace
} // namespace zoom_and_pan_control_button_impl_test

} // namespace oru::plugin_common
