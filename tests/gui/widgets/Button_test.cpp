/*
 * Checks the widgets that carry a caption: what toggle buttons emit, how buttons and labels
 * measure themselves, and when a label turns font and colour names into real ones. The fixture
 * supplies a fake style sheet through the viewport, so a widget gets its fonts, colours and
 * metrics once it is added to the root. Tests therefore fill in the style's tables first and
 * attach the widget afterwards. Expected sizes are computed from the widget's own font, and
 * painting is checked through the operations a recording canvas lists.
 */
#include "gui/Button.h"
#include "gui/Label.h"

#include "CaptionTestStyle.h"
#include "gui/Font.h"
#include "gui/TextLayout.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/RecordingCanvas.h"
#include "gui/testkit/TestApplication.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace oru;
using namespace oru::gui;
using testkit::FakeViewport;
using text::FastString;

namespace {

// The viewport is given a plain pointer to the style. Members are destroyed in reverse order, so
// the style has to stay declared before the viewport to outlive it.
struct CaptionWidgets : ::testing::Test
{
    CaptionWidgets() { viewport.setStyle(&style); }

    testkit::ScopedTestApplication app;
    testkit::CaptionTestStyle style;
    FakeViewport viewport{GuiVec2(1000, 1000)};
    std::vector<std::string> log;
};

} // namespace

TEST_F(CaptionWidgets, ToggleButtonEmitsOnlyOnChangeAndNeverAsTheUser)
{
    ToggleButton b(FastString("On"));
    viewport.root()->addChild(&b);
    b.OnCheckedChanged.connect([this](const bool& c) { log.push_back(c ? "checked 1" : "checked 0"); });
    b.OnUserChecked.connect([this](const bool& c) { log.push_back(c ? "user 1" : "user 0"); });

    // The button starts unchecked, so this is no change and emits nothing.
    b.setChecked(false);
    EXPECT_TRUE(log.empty());
    // Of these four calls two change the state: the first check() and the toggle(). The second
    // check() and the uncheck() find it already as asked.
    b.check();
    b.check();
    b.toggle();
    b.uncheck();
    EXPECT_EQ(log, (std::vector<std::string>{"checked 1", "checked 0"}));
    EXPECT_FALSE(b.isChecked());
    b.toggle();
    EXPECT_EQ(b.stateName(), "activated");

    log.clear();
    // The button is checked at this point, so the click unchecks it. The user signal comes before
    // the change signal, and the log fixes that order.
    viewport.mouseDown(GuiVec2(1, 1));
    viewport.mouseUp(GuiVec2(1, 1));
    EXPECT_EQ(log, (std::vector<std::string>{"user 0", "checked 0"}));
}

TEST_F(CaptionWidgets, ButtonsSizeThemselvesToTheirCaption)
{
    // The keys must match the names the button looks up letter for letter, including the spelling
    // of the height key.
    style.metrics = {{"Button/LeftMargin", 6}, {"Button/RightMargin", 6}, {"Button/MinHeigth", 22}};
    Button b(FastString("OK"));
    viewport.root()->addChild(&b);
    const GuiRect t = b.font()->boundingBox(FastString("OK"));
    // The margins add 6 + 6 = 12 to the text's width. The text is lower than 22, so the minimum
    // sets the height.
    EXPECT_EQ(b.size(), GuiVec2(12 + t.width(), 22));
    EXPECT_EQ(b.metricsName(), "Button");
    b.setCaption("Cancel");
    EXPECT_EQ(b.size().x, 12 + b.font()->boundingBox(FastString("Cancel")).width());
}

TEST_F(CaptionWidgets, MultiLineButtonWrapsItsCaptionIntoWholeLines)
{
    style.metrics = {{"M/LeftMargin", 1.5}, {"M/RightMargin", 2}};
    MultiLineTextButton b(FastString("aaa bbbb cc"), FastString("Button"), FastString("M"), false);
    viewport.root()->addChild(&b);
    const auto font = b.font();
    std::vector<TextLine> lines;
    layoutText(GuiRect(GuiVec2(0, 0), GuiVec2(45, 100)), FastString("aaa bbbb cc"),
               TextStyle(font, ColorRGBAf(0, 0, 0, 1), AlignLeft | AlignTop), WrapWord, lines);
    // At 10 a character "bbbb" is 40 wide and fits into 45, but "aaa bbbb" would need 80, so each
    // word gets its own line.
    ASSERT_EQ(lines.size(), 3u);
    const double widest = font->boundingBox(FastString("bbbb")).width();
    // The width is rounded up to a whole pixel: 40 for the widest line plus margins of 1.5 + 2
    // gives 43.5, so 44. It is not the 45 offered.
    EXPECT_EQ(b.sizeHintFor(GuiVec2(45, 100)), GuiVec2(std::ceil(widest + 3.5), 3 * (font->ascent() + font->descent())));
    EXPECT_FALSE(b.isAutoSize());
}

TEST_F(CaptionWidgets, LabelMeasuresByItsWrapMode)
{
    Label label;
    viewport.root()->addChild(&label);
    label.setCaption("aaa bbbb cc");
    ASSERT_TRUE(label.font());
    const GuiRect whole = label.font()->boundingBox(FastString("aaa bbbb cc"));

    // Character wrap (the default) measures the caption as one line.
    EXPECT_EQ(label.size(), GuiVec2(whole.width(), whole.height()));

    // Word wrap: whole pixels, no wider than the longest line.
    label.setWrapMode(WrapWord);
    EXPECT_EQ(label.size(), GuiVec2(whole.width(), whole.height())) << "no re-measure on setWrapMode";
    const GuiVec2 wrapped = label.sizeHintFor(GuiVec2(45, 100));
    EXPECT_EQ(wrapped.x, std::ceil(label.font()->boundingBox(FastString("bbbb")).width()));
    EXPECT_LE(wrapped.x, 45);
    EXPECT_EQ(wrapped.y, std::floor(wrapped.y));
    // More than two lines high, which shows that the caption was broken into three.
    EXPECT_GT(wrapped.y, 2 * (label.font()->ascent() + label.font()->descent()));

    for (int mode : {WrapFrontEllipsis, WrapBackEllipsis, WrapCenterEllipsis, WrapPathEllipsis, WrapWordEllipsis}) {
        label.setWrapMode(mode);
        // An ellipsis mode keeps one line: a caption too long for 45 takes all of the width
        // offered, while with 500 on offer it asks just for its own width.
        EXPECT_EQ(label.sizeHintFor(GuiVec2(45, 100)), GuiVec2(45, whole.height())) << mode;
        EXPECT_EQ(label.sizeHintFor(GuiVec2(500, 100)).x, whole.width()) << mode;
    }
}

TEST_F(CaptionWidgets, StyledLabelMeasuresThroughTheSheetOnlyWithoutAFont)
{
    // Has to be listed before the label meets the sheet, so that its font lookup fails.
    style.missingFonts.insert("Default");
    Label label;
    label.setStyleName("LabelPart");
    label.setCaption("ab");
    viewport.root()->addChild(&label);
    EXPECT_FALSE(label.font());
    // The fake sheet's parts need exactly the space offered.
    EXPECT_EQ(label.sizeHintFor(GuiVec2(70, 30)), GuiVec2(70, 30));

    style.missingFonts.clear();
    // Naming the style again makes the label look its font up anew, now with success. From here on
    // the text decides the size, though the label still has a style part.
    label.setFontStyle("Default");
    ASSERT_TRUE(label.font());
    const GuiRect t = label.font()->boundingBox(FastString("ab"));
    EXPECT_EQ(label.sizeHintFor(GuiVec2(70, 30)), GuiVec2(t.width(), t.height()));
    label.setStateName("selected");
    testkit::RecordingCanvas canvas;
    label.paint(canvas);
    // The part fills the label's own rectangle, now as large as the text, and is drawn in the
    // state set above.
    EXPECT_EQ(canvas.opsStartingWith("drawPart"),
              (std::vector<std::string>{"drawPart LabelPart selected 0,0," + std::to_string(int(t.width())) + "," +
                                        std::to_string(int(t.height()))}));
}

TEST_F(CaptionWidgets, DetachedLabelKeepsFontAndColourNamesUntilItMeetsASheet)
{
    style.colors["Text"] = ColorRGBAf(0.1f, 0.2f, 0.3f, 1.0f);
    const auto own = style.font("Own");
    // The first argument names a font style; it is not the caption.
    Label named(FastString("Bold"), ColorRGBAf(1, 1, 1, 1));
    named.setTextColorName("Text");
    Label direct;
    direct.setFont(own);
    // Without a sheet even a font set directly is not reported yet; it shows up once the label is
    // attached.
    EXPECT_FALSE(named.font());
    EXPECT_FALSE(direct.font());
    EXPECT_EQ(named.textColorName(), "Text");

    viewport.root()->addChild(&named);
    viewport.root()->addChild(&direct);
    // Compares the pointers: the label must hold the very font object the sheet gives out, not an
    // equal one.
    EXPECT_EQ(named.font().get(), style.font("Bold").get());
    // The named colour replaces the white passed to the constructor.
    EXPECT_EQ(named.textColor(), ColorRGBAf(0.1f, 0.2f, 0.3f, 1.0f));
    EXPECT_EQ(direct.font().get(), own.get());
    EXPECT_TRUE(direct.fontStyle().empty());

    // Attached: names resolve at once and are dropped.
    named.setTextColorName("Text");
    EXPECT_TRUE(named.textColorName().empty());
    named.setFontStyle("Other");
    EXPECT_TRUE(named.fontStyle().empty());
    EXPECT_EQ(named.font().get(), style.font("Other").get());
}

TEST_F(CaptionWidgets, PlainLabelDrawsItsCaptionWithItsOwnFont)
{
    Label label(FastString("Default"), ColorRGBAf(1, 0, 0, 1));
    viewport.root()->addChild(&label);
    label.setCaption("ab");
    testkit::RecordingCanvas canvas;
    label.paint(canvas);
    // No style name was set, so no part is drawn behind the caption, but the caption itself must
    // still leave operations on the canvas.
    EXPECT_TRUE(canvas.opsStartingWith("drawPart").empty());
    EXPECT_FALSE(canvas.ops.empty());
}
