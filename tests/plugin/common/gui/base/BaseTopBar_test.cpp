/*
 * Checks how BaseTopBar and the controller keep each other up to date: panel toggles, preview
 * modes, the compare and background buttons, and the optional zoom buttons. Each test calls
 * makeBar() after setting whatever the bar must find at construction. From then on a button action
 * should show up in a controller property, and a property change should show up in the buttons.
 * Counters on OnChange signals catch updates that would bounce back and forth. The fake zoom
 * control logs what the bar tells it.
 */
#include "plugin/common/gui/base/BaseTopBar.h"

#include "plugin/common/gui/PreviewMode.h"
#include "plugin/common/gui/zoomandpan/ZoomAndPanControl.h"
#include "plugin/common/gui/zoomandpan/ZoomAndPanControlButtonInterface.h"
#include "plugin/common/gui/base/ShellFixture.h"

namespace oru::plugin_common {
namespace {

// The zoom buttons as the top bar sees them: what it was told.
struct FakeZoomButtons : ZoomAndPanControlButtonInterface
{
    void setToggleButtonStyle(const text::FastString& n) override
    {
        calls.push_back("toggle " + n.toStdString());
    }
    void setComboBoxStyle(const text::FastString& n) override { calls.push_back("list " + n.toStdString()); }
    int currentStageIndex() const override { return 0; }
    void selectStage(int) override {}
    double currentStageFactor() const override { return 1; }
    void toggleZoom() override {}
    void setToolTips(const text::FastString& t, const text::FastString& l) override
    {
        calls.push_back("tips " + t.toStdString() + " / " + l.toStdString());
    }
    void resizeComboBox(double w, double h) override
    {
        // The sizes are cut to whole numbers for the log, so 15.0 by 18.0 is recorded as "size
        // 15x18".
        calls.push_back("size " + std::to_string(int(w)) + "x" + std::to_string(int(h)));
    }
    std::vector<std::string> calls;
};

struct FakeZoomAndPan : ZoomAndPanControlInterface
{
    // Puts the fake into the interface's static slot, where a top bar built afterwards finds it. A
    // bar that already exists is not expected to pick it up.
    static void install(const util::SharedPtr<ZoomAndPanControlInterface>& c) { _sref = c; }
    // The zoom buttons are the one part the fake provides; the other accessors return empty
    // pointers.
    util::SharedPtr<ZoomAndPanControlButtonInterface> buttons() override { return zoomButtons; }
    util::SharedPtr<ImageNavigator> navigator() override { return {}; }
    util::SharedPtr<FullOverlay> mouseOverlay() override { return {}; }
    util::SharedPtr<gui::Widget> keyWidget() override { return {}; }
    util::SharedPtr<FakeZoomButtons> zoomButtons{new FakeZoomButtons};
};

struct BaseTopBarTest : test::ShellFixture
{
    ~BaseTopBarTest() override
    {
        // A test may already have removed and released its bar, so the pointer is checked before
        // the root is asked to remove it.
        if (bar)
            viewport.root()->removeChild(bar.get());
    }
    void makeBar()
    {
        bar = util::SharedPtr<BaseTopBar>(new BaseTopBar(controller));
        viewport.root()->addChild(bar.get());
        bar->resize(1000, 26);
    }

    util::SharedPtr<BaseTopBar> bar;
};

TEST_F(BaseTopBarTest, PanelTogglesMirrorTheControllersFlags)
{
    // Set before the bar exists, so the first check covers the initial state read from the
    // controller. The toggles are inverted against the flags: checked means the panel is open, so
    // collapsed = true gives an unchecked toggle.
    controller->rightPanelCollapsed = true;
    makeBar();
    EXPECT_FALSE(bar->rightPanelToggle().isChecked());
    EXPECT_TRUE(bar->leftPanelToggle().isChecked());

    bar->rightPanelToggle().toggle();
    EXPECT_FALSE(controller->rightPanelCollapsed.value());
    EXPECT_TRUE(bar->rightPanelToggle().isChecked());

    // A change made elsewhere (the Tab key) flips the toggle and comes back as no second change.
    int changes = 0;
    // The connection is declared after the counter it captures by reference, so it is cut before
    // the counter goes out of scope.
    util::ScopedConnection counting(controller->leftPanelCollapsed.OnChange.connect([&] { ++changes; }));
    controller->leftPanelCollapsed = true;
    EXPECT_FALSE(bar->leftPanelToggle().isChecked());
    EXPECT_EQ(changes, 1);
}

TEST_F(BaseTopBarTest, PreviewFamiliesReplaceTheModeAndCompareOnlyInSingleView)
{
    makeBar();
    // The button ids 0, 1 and 2 are the same numbers that family() returns for the mode each
    // button selects.
    auto& group = bar->previewModeGroup();
    EXPECT_TRUE(group.isChecked(0));

    group.button(1)->toggle();
    EXPECT_EQ(controller->previewMode.value()->family(), 1);
    EXPECT_FALSE(bar->compareButton().isEnabled());
    group.button(2)->toggle();
    EXPECT_EQ(controller->previewMode.value()->family(), 2);
    EXPECT_FALSE(bar->compareButton().isEnabled());

    // The button that is on stays on; a new mode of the same family replaces the current one.
    const util::SharedPtr<PreviewMode> before = controller->previewMode.value();
    group.button(2)->toggle();
    EXPECT_TRUE(group.isChecked(2));
    EXPECT_NE(controller->previewMode.value().get(), before.get());
    EXPECT_EQ(controller->previewMode.value()->family(), 2);

    group.button(0)->toggle();
    EXPECT_TRUE(bar->compareButton().isEnabled());
}

TEST_F(BaseTopBarTest, AModeSetElsewhereChecksItsFamilyAndIsReplacedOnce)
{
    makeBar();
    int changes = 0;
    util::ScopedConnection counting(controller->previewMode.OnChange.connect([&] { ++changes; }));
    const util::SharedPtr<PreviewMode> split = controller->previewMode.value()->modeOfFamily(1);
    controller->previewMode = split;
    EXPECT_TRUE(bar->previewModeGroup().isChecked(1));
    EXPECT_FALSE(bar->previewModeGroup().isChecked(0));
    // The first change is the assignment above. It checks button 1, which makes the bar install
    // its own new mode of family 1, and that is the second. The count must stop there: the button
    // is already checked, so no third change follows.
    EXPECT_EQ(changes, 2);
    EXPECT_NE(controller->previewMode.value().get(), split.get());
    EXPECT_EQ(controller->previewMode.value()->family(), 1);
}

TEST_F(BaseTopBarTest, CompareHoldsWhilePressedAndBackgroundCyclesInThreeClicks)
{
    makeBar();
    // Showing the original lasts exactly from press to release, so the two signals are emitted
    // separately instead of as one click.
    bar->compareButton().OnPress.emit(1);
    EXPECT_TRUE(controller->showOriginal.value());
    bar->compareButton().OnRelease.emit();
    EXPECT_FALSE(controller->showOriginal.value());

    const auto start = controller->backgroundColor.value();
    for (int i = 0; i < 3; ++i) {
        bar->backgroundColorButton().OnClick.emit(1);
        // Compares two truth values: after clicks one and two the colour must differ from the
        // start, and after the third it must be the starting colour again.
        EXPECT_EQ(controller->backgroundColor.value() == start, i == 2);
    }
}

TEST_F(BaseTopBarTest, ZoomButtonsOnlyWithAZoomAndPanControl)
{
    makeBar();
    EXPECT_FALSE(bar->zoomButtons());
    // The first bar is taken out and released before the control is installed, because the bar
    // looks for the control when it is built.
    viewport.root()->removeChild(bar.get());
    bar.reset();

    util::SharedPtr<FakeZoomAndPan> control(new FakeZoomAndPan);
    FakeZoomAndPan::install(control);
    makeBar();
    ASSERT_TRUE(bar->zoomButtons());
    EXPECT_EQ(bar->zoomButtons()->parent(), bar.get());
    // The whole log is compared, so the order of the calls matters as well as their texts, and an
    // extra call would fail too.
    EXPECT_EQ(
        control->zoomButtons->calls,
        (std::vector<std::string>{"toggle ToolbarZoomButtonLeft", "list ToolbarZoomButtonRight",
                                  "tips Click to toggle between Zoom and Fit To Screen (Space) / Click to "
                                  "select a zoom percentage",
                                  "size 15x18"}));
    // Right side, inside the background button and the right-panel toggle.
    const double zoomRight = bar->zoomButtons()->position().x + bar->zoomButtons()->width();
    // From left to right come the zoom buttons, the background button and the right panel toggle.
    // The zoom buttons may touch the background button but not overlap it.
    EXPECT_LE(zoomRight, bar->backgroundColorButton().position().x);
    EXPECT_LT(bar->backgroundColorButton().position().x, bar->rightPanelToggle().position().x);
    // Releases the bar while the local control is still held, and leaves the pointer null so that
    // the fixture's destructor has nothing left to remove.
    viewport.root()->removeChild(bar.get());
    bar.reset();
}

} // namespace
} // namespace oru::plugin_common
