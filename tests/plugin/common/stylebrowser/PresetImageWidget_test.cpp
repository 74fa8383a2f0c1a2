/*
 * Drives a preset tile, its overlay and its click helper through fake viewport, style and canvas
 * objects and checks the results through signals and recorded drawing. The fixture loads the
 * controller, then hands presets to tiles placed under the viewport root. User presets come from
 * the controller, so renames and favourite marks travel between tile and controller. Built-in ones
 * are made straight from a file on disk. Plain clicks on the click helper are only queued, so a
 * test must run the pending main-thread calls before it counts them.
 */
#include "plugin/common/stylebrowser/PresetImageWidget.h"

#include "gui/Button.h"
#include "gui/EditableLabel.h"
#include "gui/Event.h"
#include "gui/GuiTransform.h"
#include "gui/LineEdit.h"
#include "gui/Pusher.h"
#include "gui/testkit/FakeStyle.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/RecordingCanvas.h"
#include "imaging/ImageData.h"
#include "plugin/common/gui/PresetImageOverlay.h"
#include "plugin/common/stylebrowser/PresetFixture.h"

#include <gtest/gtest.h>

using namespace oru;
using namespace oru::plugin_common;
using gui::GuiVec2;
using oru::test::str;
using text::FastString;

namespace {

// Smallest widget that can host Clickable: the area spans (10,10) to (20,20), away from the
// origin, so the press and release points are tested against the rectangle and not against the
// widget's own size.
struct ClickArea : gui::Widget, Clickable
{
    ClickArea() : gui::Widget(false, true) {}
    gui::GuiRect clickableArea() const override { return gui::GuiRect(GuiVec2(10, 10), GuiVec2(20, 20)); }
};

// The %* in the first text is where the tile puts the preset name: a tile whose name is typed as
// "Taken" shows the tooltip "Apply Preset Taken".
PresetEntryTexts texts()
{
    return {FastString("Apply Preset %*"), FastString("Add to Favorites"), FastString("Rename this preset."),
            FastString("update"), FastString("delete"), FastString("export")};
}

class TileTest : public test::PresetFixture
{
protected:
    void SetUp() override
    {
        test::PresetFixture::SetUp();
        viewport.setStyle(&style);
        load();
    }
    // The returned pointer owns the tile while the viewport root gets a raw pointer, so the tile
    // must be kept in a local that dies before the fixture's viewport. The size 214 by 148 is what
    // sizeForThumbnail gives for a 210 by 126 thumbnail.
    std::unique_ptr<PresetImageWidget> tile(const util::SharedPtr<Preset>& preset, bool favorite = true)
    {
        auto w = std::make_unique<PresetImageWidget>(preset, texts(), favorite, app);
        viewport.root()->addChild(w.get());
        w->resize(214, 148);
        return w;
    }
    // Goes through the controller, which keeps names unique among its presets. The rename test
    // depends on this, since its second preset occupies the name "Taken".
    util::SharedPtr<Preset> custom(const char* name)
    {
        return controller->createUserPreset(FastString(name), util::makeShared<FilterModuleXMLConfiguration>(), false);
    }
    // Bypasses the controller: the file has to be written before load() reads it, and the type
    // argument 0 is what makes the tile treat the preset as built in.
    util::SharedPtr<Preset> builtIn(const char* name)
    {
        test::writePresetFile(resources() + "/presets/" + name + ".op", name);
        auto c = util::makeShared<FilterModuleXMLConfiguration>();
        c->load(FastString(resources() + "/presets/" + name + ".op"));
        return util::makeShared<TypedPreset<0>>(c);
    }

    // Declared before the viewport, which holds a pointer to it. Members are destroyed in reverse
    // order, so the style outlives the viewport.
    gui::testkit::FakeStyle style;
    gui::testkit::FakeViewport viewport{GuiVec2(1000, 1000)};
};

} // namespace

// Each case gets a fresh area, because a left press that is not released inside stays pressed. The
// area is half-open: a release at x 20 lies on the maximum edge and gives no click, while 15 does.
TEST(Clickable, ALeftPressAndReleaseInsideIsOneQueuedClick)
{
    gui::testkit::claimMainThread();
    gui::testkit::ScopedTestApplication app;
    struct Case
    {
        const char* name;
        GuiVec2 press, release;
        int button;
        int clicks;
    } cases[] = {
        {"inside", {12, 12}, {15, 15}, gui::ButtonLeft, 1},
        {"released outside", {12, 12}, {25, 15}, gui::ButtonLeft, 0},
        {"released on the maximum edge", {12, 12}, {20, 15}, gui::ButtonLeft, 0},
        {"right button", {12, 12}, {15, 15}, gui::ButtonRight, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClickArea area;
        int clicks = 0;
        area.clicked.connect(util::Function0<void>([&] { ++clicks; }));
        gui::MouseButtonEvent down(c.press, c.button), up(c.release, c.button);
        EXPECT_EQ(area.handleButtonDown(down), c.button == gui::ButtonLeft);
        area.handleButtonUp(up);
        // Checked before the queue is drained; a direct emit from handleButtonUp would already
        // have counted here.
        EXPECT_EQ(clicks, 0) << "queued, not direct";
        gui::testkit::runPendingMainThreadCalls();
        EXPECT_EQ(clicks, c.clicks);
        EXPECT_EQ(area.isPressed(), c.button == gui::ButtonLeft && c.clicks == 0);
    }
}

// The last argument is a set of bits, one per button. 7 gives all three and 0 none, while 6 lacks
// the lowest bit and so has no update button but keeps delete and export.
TEST(PresetImageOverlay, ButtonsFollowTheFlagsAndTheCorners)
{
    PresetImageOverlay imported(FastString("u"), FastString("d"), FastString("e"), 6);
    EXPECT_FALSE(imported.updateButton());
    ASSERT_TRUE(imported.deleteButton() && imported.exportButton());
    PresetImageOverlay none(FastString("u"), FastString("d"), FastString("e"), 0);
    EXPECT_FALSE(none.updateButton() || none.deleteButton() || none.exportButton());

    PresetImageOverlay all(FastString("u"), FastString("d"), FastString("e"), 7);
    all.resize(210, 126);
    // Buttons stick to the corners by their top-left point: 210 - 19 = 191 across and 126 - 19 =
    // 107 down for the bottom right, with 0 for the left and top edges.
    EXPECT_EQ(all.updateButton()->position(), GuiVec2(191, 107));
    EXPECT_EQ(all.exportButton()->position(), GuiVec2(191, 0));
    EXPECT_EQ(all.deleteButton()->position(), GuiVec2(0, 0));

    int updates = 0;
    all.updateClicked.connect(util::Function0<void>([&] { ++updates; }));
    // OnClick carries a number and the overlay forwards only some values: the two emits of 1
    // count, the 2 in between is dropped.
    all.updateButton()->OnClick.emit(1);
    all.updateButton()->OnClick.emit(2);
    all.updateButton()->OnClick.emit(1);
    EXPECT_EQ(updates, 2);
}

TEST_F(TileTest, TheKindDecidesOverlayAndEditing)
{
    auto mine = tile(custom("Mine"));
    ASSERT_TRUE(mine->overlay());
    EXPECT_TRUE(mine->overlay()->updateButton());
    EXPECT_TRUE(mine->caption()->isEditable());
    EXPECT_EQ(str(mine->caption()->text()), "Mine");

    auto shipped = tile(builtIn("Classic"));
    EXPECT_FALSE(shipped->overlay());
    EXPECT_FALSE(shipped->caption()->isEditable());
    // The tile adds 4 to the width and 22 to the height of its thumbnail.
    EXPECT_EQ(PresetImageWidget::sizeForThumbnail(GuiVec2(210, 126)), GuiVec2(214, 148));
}

TEST_F(TileTest, ThumbnailsAreDrawnAtLeastTheBoxHigh)
{
    struct Case
    {
        // Image size, then expected drawn size. 100 by 60 is scaled up by 2.1 to 210 by 126, and
        // 300 by 200 stays as it is although it exceeds the box. 60 by 200 becomes 103 by 126, so
        // proportions are not kept in every case.
        double iw, ih, w, h;
    } cases[] = {{100, 60, 210, 126}, {60, 200, 103, 126}, {210, 126, 210, 126}, {300, 200, 300, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iw);
        const GuiVec2 m = PresetImageWidget::drawnThumbnailSize(c.iw, c.ih, 1, 1);
        EXPECT_DOUBLE_EQ(m.x, c.w);
        EXPECT_DOUBLE_EQ(m.y, c.h);
    }
}

// Painting is what triggers loading: while an image is available and the preset is not marked as
// requested, each paint emits thumbnailWanted again. The receiver has to mark the preset, or the
// requests go on.
TEST_F(TileTest, PaintAsksForTheThumbnailUntilRequestedAndOutlinesThePlaceholder)
{
    auto preset = custom("Look");
    auto w = tile(preset);
    int wanted = 0;
    w->thumbnailWanted.connect(util::Function0<void>([&] { ++wanted; }));
    gui::testkit::RecordingCanvas canvas;
    w->paint(canvas);
    EXPECT_EQ(wanted, 0) << "no image loaded";
    app->imageAvailable.set(true);
    w->paint(canvas);
    w->paint(canvas);
    EXPECT_EQ(wanted, 2);
    preset->markThumbnailRequested();
    w->paint(canvas);
    EXPECT_EQ(wanted, 2);
    ASSERT_FALSE(canvas.shapes.empty());
    bool corner = false, opposite = false;
    for (const auto& s : canvas.shapes) {
        if (s.kind != "line")
            continue;
        // The outline may be drawn from either end, so both points of each line are compared. The
        // box starts at (2,2) and ends at 2 + 210 = 212 and 2 + 126 = 128.
        corner |= s.points[0] == GuiVec2(2, 2) || s.points[1] == GuiVec2(2, 2);
        opposite |= s.points[0] == GuiVec2(212, 128) || s.points[1] == GuiVec2(212, 128);
    }
    EXPECT_TRUE(corner && opposite);
    app->imageAvailable.set(false);
}

TEST_F(TileTest, TheSelectedFrameWinsOverTheHoverFrame)
{
    auto w = tile(custom("Look"));
    // Paints on a new canvas each time, so frames from an earlier state cannot leak into the
    // result. The offset 9 skips "drawPart " and the part name runs to the next space.
    auto parts = [&] {
        gui::testkit::RecordingCanvas canvas;
        w->paint(canvas);
        std::string found;
        for (const auto& op : canvas.ops)
            if (op.rfind("drawPart PresetImageBorder", 0) == 0)
                found += op.substr(9, op.find(' ', 9) - 9) + ";";
        return found;
    };
    EXPECT_EQ(parts(), "");
    w->hoverEntered();
    EXPECT_EQ(parts(), "PresetImageBorderHover;");
    w->setSelected(true);
    EXPECT_EQ(parts(), "PresetImageBorderSelected;");
    // Leaving with the pointer must not take the selected frame away, since selection and hover
    // are separate states.
    w->hoverLeft();
    EXPECT_EQ(parts(), "PresetImageBorderSelected;");
}

TEST_F(TileTest, RenamingGoesThroughTheControllerAndAnEmptyNameRestores)
{
    auto preset = custom("Old");
    custom("Taken");
    auto w = tile(preset);
    // The edit has to be started before the text is set and then finished with true, which accepts
    // it. An empty text is refused even then, and both caption and preset keep "Old".
    w->caption()->startEditing();
    w->caption()->lineEdit()->setText(FastString(""));
    w->caption()->finishEditing(true);
    EXPECT_EQ(str(w->caption()->text()), "Old");
    EXPECT_EQ(str(preset->name()), "Old");

    w->caption()->startEditing();
    w->caption()->lineEdit()->setText(FastString("Taken"));
    w->caption()->finishEditing(true);
    // The controller resolves the clash by adding _1 to the preset's name, while the tooltip is
    // filled with the text as typed.
    EXPECT_EQ(str(preset->name()), "Taken_1");
    EXPECT_EQ(str(w->toolTip()), "Apply Preset Taken");
}

TEST_F(TileTest, TheNameEditorKeepsEveryKey)
{
    auto w = tile(custom("Look"));
    auto* edit = w->caption()->lineEdit();
    for (int key : {int('X'), int('Z'), int('A'), 8, 46})
        EXPECT_TRUE(edit->filterKey(gui::KeyEvent(key, gui::ModCtrl))) << key;
    edit->setText(FastString("Look"));
    // Ctrl with A followed by Ctrl with key 46 empties the field, which shows that the keys are
    // acted on by the editor and not just reported as handled.
    edit->filterKey(gui::KeyEvent('A', gui::ModCtrl));
    edit->filterKey(gui::KeyEvent(46, gui::ModCtrl));
    EXPECT_EQ(str(edit->text()), "");
}

TEST_F(TileTest, TheFavouriteButtonFollowsTheMark)
{
    auto preset = custom("Look");
    auto w = tile(preset);
    std::vector<int> toggled;
    w->favoriteToggled.connect(util::Function1<void, const int&>([&](const int& v) { toggled.push_back(v); }));
    // The mark is set on the controller, not on the button, and still reaches the tile: the button
    // becomes checked and favoriteToggled reports 1. Unchecking the button then reports 0 through
    // the same signal.
    controller->setFavorite(preset, true);
    EXPECT_TRUE(w->favoriteButton()->isChecked());
    w->favoriteButton()->setChecked(false);
    EXPECT_EQ(toggled, (std::vector<int>{1, 0}));
}
