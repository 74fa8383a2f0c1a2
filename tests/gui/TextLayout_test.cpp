#include "gui/TextLayout.h"

#include "gui/Canvas.h"
#include "gui/testkit/FakeFont.h"
#include "text/Utf.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <string>

using namespace oru;
using namespace oru::gui;
using testkit::FakeGlyphManager;

namespace {

// The fake font: 10 per character ("i" 4, "W" 14), ink box of a line 10 high from 8 above the
// baseline, line advance 11, line gap 1; the ellipsis is 30 wide.
struct TextLayoutTest : ::testing::Test
{
    FakeGlyphManager manager;
    TextStyle style{manager.getFont("Fake", 10), ColorRGBAf(1, 1, 1, 1), AlignLeft | AlignTop};

    std::vector<std::string> wrap(const char* text, double width, int mode, double height = 1000)
    {
        std::vector<TextLine> lines;
        layoutText(GuiRect(GuiVec2(0, 0), GuiVec2(width, height)), text::FastString(text), style, mode,
                   lines);
        std::vector<std::string> out;
        for (const auto& l : lines)
            out.push_back(l.second.toStdString());
        return out;
    }
};

using V = std::vector<std::string>;

} // namespace

TEST_F(TextLayoutTest, LinesSplitAtLineFeedsKeepingEmptyOnes)
{
    EXPECT_EQ(wrap("", 100, WrapNone), V{""});
    EXPECT_EQ(wrap("a\n\nb", 100, WrapNone), (V{"a", "", "b"}));
    EXPECT_EQ(wrap("a\n", 100, WrapNone), (V{"a", ""}));
    EXPECT_EQ(wrap("abcdefgh", 30, 42), V{"abcdefgh"}); // unknown modes wrap nothing
}

TEST_F(TextLayoutTest, WrapModes)
{
    struct Case
    {
        const char* text;
        double width;
        int mode;
        V lines;
    } cases[] = {
        {"ab cd", 35, WrapWord, {"ab", "cd"}},
        {"ab cd", 50, WrapWord, {"ab cd"}},
        {"abcdefgh", 35, WrapWord, {"abc", "def", "gh"}},
        {"abc de", 5, WrapWord, {"abc de"}}, // not one character fits: the line overflows whole
        {"aa bb cc", 25, WrapWord, {"aa", "bb", "cc"}},
        {"abc", 5, WrapChar, {"a", "b", "c"}},
        {"abcde", 20, WrapChar, {"ab", "cd", "e"}},
        {"abcdefgh", 80, WrapBackEllipsis, {"abcdefgh"}},
        {"abcdefgh", 55, WrapBackEllipsis, {"ab..."}},
        {"abcdefgh\nxyz", 30, WrapBackEllipsis, {"..."}},
        {"abcdefgh", 55, WrapFrontEllipsis, {"...gh"}},
        {"abcdefgh", 25, WrapFrontEllipsis, {"..."}},
        {"abcdefghij", 70, WrapCenterEllipsis, {"a...ij"}},
        {"abcdefghij", 100, WrapCenterEllipsis, {"abcdefghij"}},
        {"usr/local/share/file.txt", 150, WrapPathEllipsis, {".../file.txt"}},
        {"usr/local/share/file.txt", 200, WrapPathEllipsis, {".../share/file.txt"}},
        {"usr/local/share/file.txt", 60, WrapPathEllipsis, {"usr/local/share/file.txt"}},
        {"usr/local", 20, WrapPathEllipsis, {"..."}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wrap(c.text, c.width, c.mode), c.lines) << c.text << " " << c.width << " mode " << c.mode;
}

// Japanese has no spaces between words: a line ends between any two of its characters (a Latin
// name's space is no better a place), never before closing punctuation or after an opening bracket.
TEST_F(TextLayoutTest, JapaneseTextBreaksBetweenItsCharacters)
{
    struct Case
    {
        const char* text;
        double width;
        V lines;
    } cases[] = {
        {"Tonvale 2 \u306E\u8A2D\u5B9A\u3092\u958B\u304D\u307E\u3059\uFF1A\u8A00\u8A9E",
         150,
         {"Tonvale 2 \u306E\u8A2D\u5B9A\u3092\u958B", "\u304D\u307E\u3059\uFF1A\u8A00\u8A9E"}},
        {"\u3042\u3044\u3046\u3048\u3002\u304B\u304D",
         40,
         {"\u3042\u3044\u3046", "\u3048\u3002\u304B\u304D"}},
        {"\u3042\u3044\u3046\u300C\u3048\u304A\u300D",
         40,
         {"\u3042\u3044\u3046", "\u300C\u3048\u304A\u300D"}},
        {"\u3042\u3044Tonvale", 50, {"\u3042\u3044", "Tonva", "le"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wrap(c.text, c.width, WrapWord), c.lines) << c.text << " " << c.width;
}

TEST_F(TextLayoutTest, CenterEllipsisNeverGrowsTheLine)
{
    // No character starts far enough right for the tail: nothing follows the ellipsis.
    EXPECT_EQ(wrap("abcdW", 50, WrapCenterEllipsis), V{"..."});
}

TEST_F(TextLayoutTest, WordEllipsisDropsLinesBelowTheRectangle)
{
    // Two lines need 2 x 11 - 1 = 21; the text wraps to four.
    EXPECT_EQ(wrap("aa bb cc dd", 45, WrapWordEllipsis, 25), (V{"aa", "b..."}));
    EXPECT_EQ(wrap("aa bb", 45, WrapWordEllipsis, 25), (V{"aa", "bb"}));
    EXPECT_EQ(wrap("aa bb", 45, WrapWordEllipsis, 5), V{});
    // Other modes let lines overflow below.
    EXPECT_EQ(wrap("aa bb cc dd", 45, WrapWord, 25).size(), 4u);
}

TEST_F(TextLayoutTest, LinesArePlacedByTheAlignment)
{
    struct Case
    {
        unsigned alignment;
        GuiRect first, second;
    } cases[] = {
        // Block of two lines: 2 x 11 - 1 = 21 high; "ab" 20 wide, "abc" 30 wide.
        {AlignLeft | AlignTop, {{10, 20}, {30, 30}}, {{10, 31}, {40, 41}}},
        {AlignRight | AlignBottom, {{90, 99}, {110, 109}}, {{80, 110}, {110, 120}}},
        {AlignHCenter | AlignVCenter, {{50, 59.5}, {70, 69.5}}, {{45, 70.5}, {75, 80.5}}},
        {0, {{50, 20}, {70, 30}}, {{45, 31}, {75, 41}}},
    };
    for (const auto& c : cases) {
        style.alignment = c.alignment;
        std::vector<TextLine32> lines;
        layoutText(GuiRect(GuiVec2(10, 20), GuiVec2(110, 120)), text::FastString32(U"ab\nabc"), style,
                   WrapNone, lines);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].first, c.first) << c.alignment;
        EXPECT_EQ(lines[1].first, c.second) << c.alignment;
        EXPECT_EQ(lines[1].second, text::FastString32(U"abc"));
    }
}

TEST_F(TextLayoutTest, AStyleWithoutFontReports)
{
    test::AssertionRecorder asserts;
    std::vector<TextLine> lines;
    layoutText(GuiRect(GuiVec2(0, 0), GuiVec2(10, 10)), text::FastString("a"), TextStyle(), WrapNone, lines);
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(asserts.saw("style.font"));
}
