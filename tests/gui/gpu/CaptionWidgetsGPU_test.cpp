// Buttons, toggles, scroll buttons, labels, a frame layout, snap panels and the caret in their
// states, drawn with the product's style sheet through the GPU canvas. With ORU_SCREENSHOT_DIR set
// the picture is written there as "caption_widgets.png" for a person to look at.

#include "BuildPaths.h"
#include "CanvasGPUTestSupport.h"
#include "gui/Button.h"
#include "gui/Caret.h"
#include "gui/Font.h"
#include "gui/FontManager.h"
#include "gui/FrameLayout.h"
#include "gui/Label.h"
#include "gui/ScrollButton.h"
#include "gui/SnapPanel.h"
#include "gui/TextLayout.h"
#include "gui/XmlStyle.h"
#include "gui/testkit/FakeViewport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace oru;
using namespace oru::gui;
using test::RGBA;
using text::FastString;

namespace {

// The viewport's root refers to the placed widgets, while the owned list deletes them. Members are
// destroyed in reverse order of declaration, so the style sheet outlives the viewport that points
// to it.
class CaptionWidgetsGPU : public test::CanvasGPUTest
{
protected:
    void TearDown() override
    {
        // Widgets are deleted first, while the viewport, the sheet and the fonts still exist. The
        // font manager follows, and the base fixture comes last.
        owned.clear();
        releaseFontManager();
        test::CanvasGPUTest::TearDown();
    }
    // Takes ownership of w, makes it a child of the root and moves it to (x, y). It returns the
    // same pointer with its own type, so callers can go on configuring it. Inside this function W
    // is the widget type and hides the width constant.
    template <class W> W* place(W* w, double x, double y)
    {
        owned.emplace_back(w);
        viewport.root()->addChild(w);
        w->setTransform(GuiTransform::makeTranslation(GuiVec2(x, y)));
        return w;
    }

    // Width and height serve both the viewport and the render target, so a position in the root is
    // also a pixel position in the picture.
    static constexpr int W = 520;
    static constexpr int H = 330;
    XmlStyle style{FastString(ORU_BUILT_STYLE_DIR "/style.xml")};
    testkit::FakeViewport viewport{GuiVec2(W, H)};
    std::vector<std::unique_ptr<Widget>> owned;
};

// Each colour channel may differ by at most 5 from (217, 163, 66), and alpha is ignored. The
// caret's colour below gives the same bytes: 0.85, 0.64 and 0.26 times 255 are about 217, 163 and
// 66.
bool isAccent(const RGBA& p)
{
    return std::abs(p[0] - 217) < 6 && std::abs(p[1] - 163) < 6 && std::abs(p[2] - 66) < 6;
}

} // namespace

TEST_F(CaptionWidgetsGPU, EveryStateDrawsFromTheProductSheet)
{
    // The sheet is set before the first widget is placed, because the code below reads widget
    // sizes back to position their neighbours.
    viewport.setStyle(&style);
    viewport.root()->setStyleName("WindowBackground");

    // Push buttons in their states.
    double x = 10;
    for (const char* state : {"", "normal.hover", "normal.pressed.hover", "focused", "disabled"}) {
        const std::string s = state;
        // Dropping the 7 characters of "normal." leaves the rest as the caption, so
        // "normal.pressed.hover" reads "pressed.hover". The empty, focused and disabled entries
        // get captions of their own, since substr(7) would throw on the empty string.
        Button* b = place(new Button(FastString(s.empty() ? "Open" : s == "focused" ? "Focused"
                                                              : s == "disabled" ? "Disabled"
                                                                                : s.substr(7).c_str()),
                                     FastString("Button"), true),
                          x, 10);
        // Focus and disabling go through the widget's real calls, the hover and pressed looks are
        // forced by name, and the empty entry keeps its default state.
        if (s == "focused")
            b->setFocus();
        else if (s == "disabled")
            b->setEnabled(false);
        else if (!s.empty())
            b->setStateOverride(FastString(s));
        x += b->width() + 8;
    }

    // Toggle buttons, scroll buttons and an icon pusher.
    ToggleButton* off = place(new ToggleButton(FastString("Off")), 10, 44);
    // Each toggle starts 10 pixels after the previous one ends: 10 + the width of the first + 10
    // here, and so on along the row.
    ToggleButton* on = place(new ToggleButton(FastString("Split view")), 20 + off->width(), 44);
    on->check();
    ToggleButton* onDisabled = place(new ToggleButton(FastString("Locked")), 30 + off->width() + on->width(), 44);
    onDisabled->check();
    onDisabled->setEnabled(false);
    x = 40 + off->width() + on->width() + onDisabled->width();
    for (const char* part : {"VScrollBarButtonUp", "VScrollBarButtonDown", "HScrollBarButtonLeft", "HScrollBarButtonRight"}) {
        ScrollButton* sb = place(new ScrollButton(FastString(part), 1), x, 48);
        // The minimum is cleared before the resize so that it cannot hold the button above 14 by
        // 14.
        sb->setMinimumSize(GuiVec2(0, 0));
        sb->resize(14, 14);
        x += 20;
    }
    Pusher* close = place(new Pusher(FastString(), FastString("SmallCancelButton"), FastString("Button"), false), x + 6, 47);
    close->setImage("close");
    close->setMinimumSize(GuiVec2(16, 16));
    close->resize(16, 16);

    // Labels: plain, word-wrapped and drawn by a style part; a caret after the first.
    Label* plain = place(new Label(FastString("Default"), ColorRGBAf(0.86f, 0.86f, 0.86f, 1)), 10, 82);
    plain->setCaption("Brightness 12");
    // The label starts at x = 10, so this puts the caret 2 pixels past its end. The caption must
    // be set before, as it determines the width read here.
    Caret* caret = place(new Caret(ColorRGBAf(0.85f, 0.64f, 0.26f, 1)), 12 + plain->width(), 80);
    // One pixel wide and covering rows 80 to 95. The colour check at the end reads this column at
    // row 88.
    caret->resize(1, 16);
    caret->setActive(true);
    Label* wrapped = place(new Label(FastString("Default"), ColorRGBAf(0.52f, 0.52f, 0.52f, 1), AlignLeft | AlignTop), 140, 80);
    wrapped->setWrapMode(WrapWord);
    // With auto-sizing off, the caption set afterwards has to wrap inside the fixed 170 by 40
    // area.
    wrapped->setAutoSize(false);
    wrapped->resize(170, 40);
    wrapped->setCaption("A label whose caption wraps at word boundaries into the lines it needs.");
    Label* styled = place(new Label, 330, 82);
    styled->setStyleName("StaticWidget");
    styled->setAutoSize(false);
    styled->resize(170, 16);
    styled->setCaption("Drawn by the StaticWidget part");

    // A frame layout: a label on the left, a button on the right, a wrapped label as the client.
    FrameLayout* frame = place(new FrameLayout, 10, 130);
    frame->setStyleName("SnapPanelBackground");
    frame->resize(240, 60);
    frame->setMargins(8, 8, 6, 6);
    frame->setSpacing(8, 0);
    Label* name = new Label(FastString("Bold"), ColorRGBAf(0.86f, 0.86f, 0.86f, 1));
    name->setCaption("Film");
    // The frame layout takes ownership of what addOwned receives, so these children must not go
    // into the owned list as well, or they would be deleted twice.
    frame->addOwned(name, FrameLayout::Left, 0, 0, 0, 0, AlignLeft | AlignVCenter);
    frame->addOwned(new Button(FastString("Reset")), FrameLayout::Right, 0, 0, 0, 0, AlignVCenter);
    Label* body = new Label(FastString("Default"), ColorRGBAf(0.52f, 0.52f, 0.52f, 1), AlignLeft | AlignTop);
    body->setWrapMode(WrapWord);
    body->setCaption("Client of the frame layout, filling what the bands left.");
    frame->setOwnedClient(body);

    // Snap panels: one expanded with content, one collapsed.
    SnapPanel* open = place(new SnapPanel(SnapPanel::HeaderTop, FastString("SnapPanelBackground"),
                                          FastString("SnapPanelHeader"), FastString("SnapPanel")),
                            270, 130);
    // No time is advanced before painting, so the panel has to reach its final state without an
    // animation.
    open->setAnimated(false);
    open->setAutoSize(false);
    // Fixes the width at 240. The height of 10 is provisional: auto-sizing is turned on again once
    // the content is set and then determines it.
    open->resize(240, 10);
    open->setCaption("Tonality");
    FrameLayout* content = new FrameLayout;
    content->setSpacing(6, 4);
    content->addOwned(new Button(FastString("Auto")), FrameLayout::Left);
    ToggleButton* toning = new ToggleButton(FastString("Toning"));
    toning->check();
    content->addOwned(toning, FrameLayout::Left);
    content->setAutoSize(true);
    open->setClientLayout(content);
    open->setAutoSize(true);
    // Placed 6 pixels below the open panel, whose height must therefore be final by now.
    SnapPanel* shut = place(new SnapPanel(SnapPanel::HeaderTop, FastString("SnapPanelBackground"),
                                          FastString("SnapPanelHeader"), FastString("SnapPanel")),
                            270, 130 + open->height() + 6);
    shut->setAnimated(false);
    shut->setAutoSize(false);
    shut->resize(240, 10);
    shut->setCaption("Grain");
    shut->setClient(new Label(FastString("Default"), ColorRGBAf(1, 1, 1, 1)));
    // Unlike the owned variants, setClient leaves the label with the caller, so it is added to the
    // owned list to be deleted in TearDown.
    owned.emplace_back(shut->client());
    // Collapsed before auto-sizing returns, so the height settles on the collapsed 24 that is
    // checked below.
    shut->collapse(false);
    shut->setAutoSize(true);

    EXPECT_TRUE(open->button()->targetState().visible);
    // 22 + 2 equals the collapsed panel's height of 24, so the open panel must be taller than that
    // plus its content.
    EXPECT_GT(open->height(), 22 + 2 + content->height());
    EXPECT_EQ(shut->size(), GuiVec2(240, 24));
    // The label starts at the frame's left margin of 8.
    EXPECT_EQ(name->position().x, 8);

    gui::CanvasGPU c;
    // Replaces the fixture's target with one of the viewport's size, so the whole window fits.
    target = gl().createTextureTarget(math::Vec2i(W, H), imaging::PfRGBA8, gpu::DrawParameters());
    ASSERT_TRUE(target);
    c.beginRender(target);
    c.clear(ColorRGBAf(0, 0, 0, 1));
    viewport.paint(c);
    auto img = readAll(c);
    c.endRender();

    // Nothing drawn red (a missing part), the checked toggle and the caret in the accent.
    for (int py = 0; py < H; ++py)
        for (int px = 0; px < W; ++px) {
            const RGBA p = test::at(*img, px, py);
            // The accent colour passes because its green is 163. FAIL leaves the test at the first
            // red pixel, so the later checks are skipped and no picture is written.
            if (p[0] > 200 && p[1] < 30 && p[2] < 30)
                FAIL() << "red at " << px << "," << py;
        }
    // Both toggles are direct children of the root, so position() gives picture coordinates. The
    // sample lies 3 pixels in from the left edge at half height.
    EXPECT_TRUE(isAccent(test::at(*img, int(on->position().x) + 3, int(on->position().y + on->height() / 2))));
    EXPECT_FALSE(isAccent(test::at(*img, int(off->position().x) + 3, int(off->position().y + off->height() / 2))));
    EXPECT_TRUE(isAccent(test::at(*img, int(caret->position().x), 88)));

    if (const char* out = std::getenv("ORU_SCREENSHOT_DIR")) {
        EXPECT_TRUE(test::writePng(std::string(out) + "/caption_widgets.png", *img));
    }
}
