// A history row's two texts in the product's bold font: whatever the language, each stays inside
// the row and clear of the other, shortened with an ellipsis where both do not fit.

#include "plugin/common/gui/HistoryItem.h"

#include "BuildPaths.h"
#include "gui/Font.h"
#include "gui/FontManager.h"
#include "gui/XmlStyle.h"
#include "gui/testkit/RecordingCanvas.h"
#include "gui/testkit/TestApplication.h"
#include "gui/TextLayout.h"
#include "i18n/GettextParser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace oru::plugin_common {
namespace historyitem_test {
namespace {

using text::FastString;

// The glyphs of each text a paint draws, as their left and right edges in row coordinates.
struct TextCanvas : gui::testkit::RecordingCanvas
{
    using RecordingCanvas::drawText;
    void drawText(const gui::GuiRect& rect, const FastString& text, const gui::TextStyle& style,
                  int wrapMode) override
    {
        note("text");
        // What the box shows of the text: its lines as laid out.
        std::vector<gui::TextLine> lines;
        gui::layoutText(rect, text, style, wrapMode, lines);
        std::string line;
        for (const gui::TextLine& l : lines)
            line += l.second.toStdString();
        shown.push_back(line);
        RecordingCanvas::drawText(rect, text, style, wrapMode);
    }
    void drawText(const gui::GuiRect& rect, const FastString& text, const gui::TextStyle& style) override
    {
        note("text");
        RecordingCanvas::drawText(rect, text, style);
    }

    struct Span
    {
        double left = 1e9, right = -1e9;
    };
    std::vector<Span> texts() const
    {
        std::vector<Span> spans;
        for (const std::string& op : ops) {
            if (op == "text") {
                spans.emplace_back();
                continue;
            }
            const std::size_t arrow = op.find(" -> ");
            double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            if (op.rfind("drawTile ", 0) != 0 || arrow == std::string::npos || spans.empty() ||
                std::sscanf(op.c_str() + arrow + 4, "%lf,%lf,%lf,%lf", &x0, &y0, &x1, &y1) != 4)
                continue;
            spans.back().left = std::min(spans.back().left, x0);
            spans.back().right = std::max(spans.back().right, x1);
        }
        return spans;
    }

    std::vector<std::string> shown;
};

// The translation of a text in a catalogue; empty when it has none.
FastString translated(const i18n::TranslationTable& table, const char* text)
{
    for (const auto& [key, translations] : table)
        if (key.second == FastString(text) && !translations.empty())
            return translations.front();
    return FastString();
}

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Every text of a language file: the translations, or the source texts of the English one, which
// has none. Only one-line texts can be a row's.
std::vector<FastString> textsOf(const std::string& file, const i18n::TranslationTable& reference)
{
    const i18n::TranslationTable table = i18n::readCatalogue(FastString(file.c_str()));
    std::vector<FastString> texts;
    for (const auto& [key, translations] : table.empty() ? reference : table) {
        const FastString text = table.empty() ? key.second : translations.front();
        if (!text.empty() && text.find(FastString("\n")) == FastString::npos &&
            text.find(FastString("\t")) == FastString::npos)
            texts.push_back(text);
    }
    return texts;
}

} // namespace

TEST(HistoryItem, TwoTextsTooWideShareTheRowWithAGap)
{
    struct Case
    {
        double w1, w2, fitted1, fitted2;
    };
    // Room in a 248-wide row: 248 - 1 - 8 = 239 for two texts, 247 for one.
    const Case cases[] = {
        {100, 50, 100, 50},     // both fit
        {200, 39, 200, 39},     // exactly
        {200, 100, 139, 100},   // the second needs no more than half: the first gives way
        {100, 200, 100, 139},   // the first needs no more than half: the second gives way
        {400, 300, 119.5, 119.5}, // both need more: half each
        {300, 0, 247, 0},       // one text: the whole row
    };
    for (const Case& c : cases) {
        double w1 = c.w1, w2 = c.w2;
        HistoryItem::fitTexts(248.0, w1, w2);
        EXPECT_EQ(w1, c.fitted1) << c.w1 << " " << c.w2;
        EXPECT_EQ(w2, c.fitted2) << c.w1 << " " << c.w2;
    }
}

// The longest texts of each language file as one row's two texts, and the French row of a vignette
// preset, in the widths the browser gives its rows: nothing drawn past the row's edges and a gap
// between the two texts.
TEST(HistoryItem, TheLongestRowOfEachLanguageStaysInItsRowAndClearOfItsOtherText)
{
    gui::testkit::ScopedTestApplication app;
    // Its fontconfig set goes with the test.
    struct ReleaseFonts
    {
        ~ReleaseFonts() { gui::releaseFontManager(); }
    } releaseFonts;
    gui::XmlStyle style{FastString(ORU_BUILT_STYLE_DIR "/style.xml")};
    const util::SharedPtr<gui::Font> font = style.font(FastString("Bold"));
    ASSERT_TRUE(font);

    const std::string folder = ORU_LNG_DIR;
    const i18n::TranslationTable french = i18n::readCatalogue(FastString((folder + "/fr.po").c_str()));
    ASSERT_FALSE(french.empty());
    std::vector<std::pair<std::string, FastString>> rows = {
        {"fr vignette preset", FastString("Préréglage de vignettage\tVignettage d'objectif 2")}};
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".po")
            continue;
        const std::vector<FastString> texts = textsOf(entry.path().string(), french);
        ASSERT_FALSE(texts.empty()) << entry.path();
        FastString longest;
        for (const FastString& text : texts)
            if (font->textExtent(text).x > font->textExtent(longest).x)
                longest = text;
        rows.emplace_back(entry.path().stem().string() + " longest", longest + "\t" + longest);
    }
    ASSERT_GE(rows.size(), 6u);

    const gui::ColorRGBAf grey{0.62f, 0.62f, 0.62f, 1.0f};
    for (const auto& [name, caption] : rows)
        for (double width : {192.0, 227.0, 248.0}) {
            SCOPED_TRACE(name + " in " + std::to_string(int(width)));
            HistoryItem row(caption, 3, true, FastString("Bold"), grey);
            row.setFont(font);
            row.resize(width, 18.0);
            TextCanvas canvas;
            row.paint(canvas);
            const std::vector<TextCanvas::Span> texts = canvas.texts();
            ASSERT_EQ(texts.size(), 2u);
            // A glyph may reach a pixel past its pen position; no more.
            EXPECT_GE(texts[0].left, -1.0);
            EXPECT_LE(texts[1].right, width + 1.0);
            EXPECT_GE(texts[1].left - texts[0].right, 4.0);
        }

}

} // namespace historyitem_test
} // namespace oru::plugin_common

namespace oru::plugin_common {
namespace historyitem_test {

// The French rows of the three lens falloff vignettes, in the widths the browser gives its rows:
// where they are cut, each keeps the number that tells it from the others, the ellipsis before it. A text
// without a number, or whose last word is wider than half its box, is cut at its end.
TEST(HistoryItem, ACutRowKeepsTheNumberThatTellsItFromItsNeighbours)
{
    gui::testkit::ScopedTestApplication app;
    struct ReleaseFonts
    {
        ~ReleaseFonts() { gui::releaseFontManager(); }
    } releaseFonts;
    gui::XmlStyle style{FastString(ORU_BUILT_STYLE_DIR "/style.xml")};
    const util::SharedPtr<gui::Font> font = style.font(FastString("Bold"));
    ASSERT_TRUE(font);
    const i18n::TranslationTable french = i18n::readCatalogue(FastString(ORU_LNG_DIR "/fr.po"));
    const FastString preset = translated(french, "Vignette Preset");
    ASSERT_FALSE(preset.empty());

    const gui::ColorRGBAf grey{0.62f, 0.62f, 0.62f, 1.0f};
    for (double width : {192.0, 227.0, 248.0}) {
        SCOPED_TRACE(int(width));
        std::set<std::string> values;
        for (const char* falloff : {"Lens Falloff 1", "Lens Falloff 2", "Lens Falloff 3"}) {
            const FastString value = translated(french, falloff);
            ASSERT_FALSE(value.empty()) << falloff;
            HistoryItem row(preset + "\t" + value, 3, true, FastString("Bold"), grey);
            row.setFont(font);
            row.resize(width, 18.0);
            TextCanvas canvas;
            row.paint(canvas);
            ASSERT_EQ(canvas.shown.size(), 2u);
            // Ending in its own number, whole or cut; in the browser's narrowest rows both texts
            // are cut.
            const std::string number = " " + std::string(1, falloff[13]);
            EXPECT_TRUE(endsWith(canvas.shown[1], number)) << canvas.shown[1];
            if (width == 192.0) {
                EXPECT_TRUE(endsWith(canvas.shown[1], "..." + number)) << canvas.shown[1];
                EXPECT_TRUE(endsWith(canvas.shown[0], "...")) << canvas.shown[0];
            }
            values.insert(canvas.shown[1]);
        }
        EXPECT_EQ(values.size(), 3u);
    }

    // Left to the box's ellipsis at the end: no number, or a last word too wide to keep.
    for (const char* text : {"Vignettage d’objectif sans numéro", "Kodak P3200 TMAX Pro Professional Film"})
        EXPECT_EQ(HistoryItem::shortened(font, FastString(text), 90.0).toStdString(), text);
    EXPECT_EQ(HistoryItem::shortened(font, FastString("Vignettage 2"), 248.0).toStdString(), "Vignettage 2");
}

} // namespace historyitem_test
} // namespace oru::plugin_common
