// The product's own style sheet, as built: it loads, every part the widgets draw exists in every
// state they draw it in, every icon has both densities, and the surround stays neutral grey.

#include "gui/XmlStyle.h"

#include "BuildPaths.h"
#include "StyleTestSupport.h"
#include "gui/testkit/TestApplication.h"
#include "imaging/Image.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

using namespace oru;
using namespace oru::gui;
using text::FastString;

namespace {

struct ProductStyle : ::testing::Test
{
    testkit::ScopedTestApplication app;
    styletest::ScopedFixedFonts fonts;
    XmlStyle style{FastString(ORU_BUILT_STYLE_DIR "/style.xml")};
};

// What a pusher's state can be; "activated" only when it can be checked.
std::vector<std::string> pusherStates(bool checkable)
{
    std::vector<std::string> out;
    for (const char* base : {"normal", "activated"})
        if (checkable || base == std::string("normal"))
        for (const char* sub : {"", ".hover", ".pressed", ".pressed.hover", ".focused", ".focused.hover", ".disabled"})
            out.push_back(std::string(base) + sub);
    return out;
}

} // namespace

TEST_F(ProductStyle, EveryPartIsThereInEveryStateItIsDrawnIn)
{
    const std::vector<std::string> checkable = {
        "Button", "PushButton", "ToggleButton", "ToolbarButton", "Checkbox", "TopBarToggleGroupButtonLeft",
        "TopBarToggleGroupButtonCenter", "TopBarToggleGroupButtonRight", "SliderHousing"};
    const std::vector<std::string> pushers = {
        "HyperlinkCtrl", "SmallCancelButton", "VScrollBarThumb", "HScrollBarThumb", "VScrollBarButtonUp", "VScrollBarButtonDown",
        "HScrollBarButtonLeft", "HScrollBarButtonRight", "VScrollBarBack", "HScrollBarBack"};
    const std::vector<std::string> plain = {"WindowBackground", "LineEdit", "LineEditSelectedText", "StaticWidget",
                                            "ListCtrl", "VScrollBarBackground", "HScrollBarBackground",
                                            "ProgressBarBackground", "ProgressBarBar", "WaitIconDefaultBG",
                                            "ComboBoxGenericItem"};
    test::AssertionRecorder asserts;
    for (double scale : {1.0, 2.0}) {
        styletest::StyleCanvas canvas;
        canvas.setResolutionScale(scale);
        canvas.pushTransform(GuiTransform(scale, 0, 0, scale, GuiVec2(0, 0)));
        const auto draw = [&](const std::string& part, const std::string& state) {
            canvas.ops.clear();
            style.drawPart(canvas, GuiRect(GuiVec2(0, 0), GuiVec2(80, 22)), FastString(part), FastString(state), "Caption");
            EXPECT_FALSE(canvas.ops.empty()) << part << " " << state;
            for (const std::string& op : canvas.ops)
                EXPECT_EQ(op.find(" 1,0,0,1"), std::string::npos) << part << " " << state << ": " << op;
        };
        for (const std::string& part : checkable)
            for (const std::string& state : pusherStates(true))
                draw(part, state);
        for (const std::string& part : pushers)
            for (const std::string& state : pusherStates(false))
                draw(part, state);
        for (const std::string& part : plain)
            for (const char* state : {"normal", "disabled"})
                draw(part, state);
        for (const char* state : {"normal.focused", "normal.hover"})
            draw("LineEdit", state);
    }
    // A missing part or state would have reported "0" and drawn red.
    EXPECT_EQ(asserts.count(), 0u);
}

TEST_F(ProductStyle, IconsComeAtBothDensitiesAndFontsAtNinePoints)
{
    const StyleNameList icons = style.iconNames();
    for (const FastString& name : *icons) {
        SCOPED_TRACE(name.toStdString());
        const ImagePtr one = style.iconForScale(name, 1.0);
        const ImagePtr two = style.iconForScale(name, 2.0);
        ASSERT_TRUE(one && two);
        EXPECT_EQ(two->size(), math::Vec2i(one->size().x * 2, one->size().y * 2));
    }
    for (const char* name : {"windows-cursor-plus", "WaitIcon", "Attention-Normal"})
        EXPECT_NE(style.iconSize(name), math::Vec2i(0, 0)) << name;
    for (const char* name : {"Default", "Bold"}) {
        const auto& font = dynamic_cast<const styletest::FixedFont&>(*style.font(name));
        EXPECT_EQ(font.description.size, 9);
    }
    EXPECT_EQ(dynamic_cast<const styletest::FixedFont&>(*style.font("Bold")).description.flags, unsigned(FontBold));
}

TEST_F(ProductStyle, EveryColourButTheAccentIsANeutralGrey)
{
    const ColorRGBAf accent = style.color("Accent");
    const StyleNameList colors = style.colorNames();
    for (const FastString& name : *colors) {
        const ColorRGBAf c = style.color(name);
        if (c == accent)
            continue;
        EXPECT_TRUE(c.r == c.g && c.g == c.b) << name.toStdString();
    }
    // Text stands well clear of the surround.
    EXPECT_GT(style.color("DialogText").r - style.color("WindowBackground").r, 0.6f);
}

// Every part that answers the pointer (it has a hover look) gives a look to every state a pusher
// can draw it in, checked or open ("activated") included: the sheet never falls back to its red.
TEST_F(ProductStyle, EveryInteractivePartHasALookInEveryState)
{
    test::AssertionRecorder asserts;
    styletest::StyleCanvas canvas;
    const auto drawsRed = [&](const FastString& part, const std::string& state) {
        canvas.ops.clear();
        style.drawPart(canvas, GuiRect(GuiVec2(0, 0), GuiVec2(80, 22)), part, FastString(state), "Caption");
        return std::any_of(canvas.ops.begin(), canvas.ops.end(),
                           [](const std::string& op) { return op.find(" 1,0,0,1") != std::string::npos; });
    };
    // A part without a hover look is not one the pointer changes; asking for it reports.
    std::vector<FastString> interactive;
    const auto names = style.partNames();
    for (const FastString& part : *names)
        if (!drawsRed(part, "normal.hover"))
            interactive.push_back(part);
    asserts.clear();
    EXPECT_GT(interactive.size(), 50u);
    for (const FastString& part : interactive)
        for (const std::string& state : pusherStates(true))
            EXPECT_FALSE(drawsRed(part, state)) << part << " " << state;
    EXPECT_EQ(asserts.count(), 0u);
}
