/*
 * Follows HTML text from raw string to label rows. The first tests call the markup functions one
 * by one: the normalising of the text, the reading of sizes, declarations and style sheets, and
 * the merging of styles. The ViewTest cases then give whole documents to a SimpleHTMLView and read
 * back its rows, their geometry and their links. The link opener and the font family check are set
 * through free or static functions, so whatever a test installs has to be put back before its
 * objects go.
 */
#include "plugin/common/gui/SimpleHTMLView.h"

#include "gui/FontManager.h"
#include "gui/FrameLayout.h"
#include "gui/Label.h"
#include "plugin/common/gui/SimpleHTMLStyle.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace oru::plugin_common {

namespace simple_html_view_test {
namespace test = oru::test;
namespace {

using text::FastString;

std::string normalised(const char* html)
{
    return preprocessHtml(FastString(html)).toStdString();
}

TEST(SimpleHTMLMarkup, NormalisationRewritesLineEndsBreaksAndNamedEntities)
{
    // A line end with the blanks after it folds into one space, and a run of tabs into one tab.
    EXPECT_EQ(normalised("a\r\n   b\t\t\tc"), "a b\tc");
    // The rewriting of breaks looks at letter case: the upper-case tag passes through as it is.
    EXPECT_EQ(normalised("<p>x<br>y<hr></p><BR>"), "<p>x<br/>y<hr/></p><BR>");
    // Known names become decimal references, while &rArr; and &lang; are left as written.
    EXPECT_EQ(normalised("&nbsp;&euro;&thetasym;&rArr;&lang;&apos;"), "&#160;&#8364;&#977;&rArr;&lang;&#39;");
    // The ampersand is rewritten first in effect: a following entity name stays text.
    EXPECT_EQ(normalised("&amp;copy;"), "&#38;copy;");
}

TEST(SimpleHTMLMarkup, SizesFromPointsPixelsAndBareNumbers)
{
    test::AssertionRecorder asserts;
    // A decimal comma locale must not change how points are read.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied into a string because a later setlocale call may overwrite the text that the pointer
    // refers to.
    std::string saved = previous ? previous : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // Points count 4/3 of a pixel and are rounded: 14pt is 18.67 and gives 19, 7pt is 9.33 and
    // gives 9. Blanks and the case of the unit do not matter. A negative size, em and percent fall
    // back to 16.
    const std::vector<std::pair<const char*, int>> cases{
        {"12pt", 16}, {"10.5pt", 14}, {"14pt", 19}, {"11.25pt", 15}, {"20px", 20}, {"20", 20},
        {" 7 PT ", 9}, {"-3px", 16},  {"2em", 16},   {"50%", 16},
    };
    for (const auto& [text, px] : cases)
        EXPECT_EQ(parseCssSize(FastString(text)), px) << text;
    std::setlocale(LC_NUMERIC, saved.c_str());
    // One report for each of the refused sizes: -3px, 2em and 50%.
    EXPECT_EQ(asserts.count(), 3u);
}

TEST(SimpleHTMLMarkup, DeclarationsAndTheirRefusals)
{
    test::AssertionRecorder asserts;
    // Accepting just the upper-case name shows that the family reaches the check upper-cased and
    // without its quotes.
    setFontFamilyCheck([](const FastString& family) { return family == "DEJAVU SANS"; });
    const SimpleHTMLStyle s = parseDeclarations(
        FastString("font-weight: bold; font-style:italic; color:#FF8000; padding: 1px 2px 3px 4px; "
                   "font-family: \"DejaVu Sans\"; height: 30px"));
    // Bold and italic together make 3.
    EXPECT_EQ(s.fontFlags, 3);
    // Hex 80 is 128, so the green part is 128/255; the alpha is 1 although the declaration names
    // none.
    EXPECT_FLOAT_EQ(s.color.g, 128.0f / 255.0f);
    EXPECT_EQ(s.color.a, 1.0f);
    // Four padding values are read in the CSS order top, right, bottom, left.
    EXPECT_EQ((std::vector<int>{s.paddingTop, s.paddingRight, s.paddingBottom, s.paddingLeft}),
              (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(s.fontFamily.toStdString(), "DEJAVU SANS");
    EXPECT_EQ(s.height, 30);
    EXPECT_EQ(asserts.count(), 0u);

    // Neither a colour name nor the three-digit form is taken, so the colour stays unset. The
    // margin lands in the padding fields, and a family that the check refuses is replaced by
    // Arial. Four reports come from these seven declarations.
    const SimpleHTMLStyle r = parseDeclarations(
        FastString("color: red; color: #FFF; font-weight: normal; text-decoration: underline; "
                   "text-decoration: inherit; margin: 5px; font-family: Nowhere"));
    EXPECT_TRUE(r.colorIsUnset());
    EXPECT_EQ(r.fontFlags, SimpleHTMLStyle::InheritFlags);
    EXPECT_EQ(r.paddingLeft, 5);
    EXPECT_EQ(r.fontFamily.toStdString(), "Arial");
    EXPECT_EQ(asserts.count(), 4u);
    EXPECT_TRUE(parseDeclarations(FastString("no declaration here")).colorIsUnset());
    // An empty check replaces the lambda, so that later tests do not run with this one's family
    // rule.
    setFontFamilyCheck(FontFamilyCheck());
}

TEST(SimpleHTMLMarkup, StyleSheetsClassesAndMerging)
{
    // Selectors are stored upper-cased, which is why the lookups below use .A and .OPEN.
    const SimpleHTMLStyleMap map = parseStyleSheet(FastString(".a{font-weight:bold; font-size:20px}.b{font-style:"
                                                              "italic;font-size:10px} p {color:#000000}.open{color:inherit"));
    EXPECT_TRUE(map.count(FastString(".A")));
    // Selectors keep their blanks: " P " never matches a tag.
    EXPECT_TRUE(map.count(FastString(" P ")));
    // An unterminated block still ends the sheet.
    EXPECT_TRUE(map.at(FastString(".OPEN")).colorIsInherit());
    // The blank separates two class names that are merged in order: the flags add up, while the
    // size of B, 10, replaces the 20 of A.
    const SimpleHTMLStyle both = classStyle(FastString("A B"), map);
    EXPECT_EQ(both.fontFlags, 3);
    EXPECT_EQ(both.fontSize, 10);

    SimpleHTMLStyle link = defaultTagStyles().at(FastString("A"));
    // Merging a colour of inherit leaves the link's colour unset; applyDefaults then fills the
    // gaps with Arial, size 12 and a full alpha.
    link.merge(map.at(FastString(".OPEN")), true);
    EXPECT_TRUE(link.colorIsUnset());
    link.applyDefaults();
    EXPECT_EQ(link.fontFamily.toStdString(), "Arial");
    EXPECT_EQ(link.fontSize, 12);
    EXPECT_EQ(link.color.a, 1.0f);
}

struct ViewTest : ::testing::Test
{
    ViewTest()
    {
        // The lambda holds a pointer to this fixture. The destructor must replace it, or a later
        // openLink would write to a vector that is gone.
        SimpleHTMLView::setLinkOpener([this](const FastString& url) {
            opened.push_back(url.toStdString());
            return true;
        });
    }
    ~ViewTest() override
    {
        SimpleHTMLView::setLinkOpener(SimpleHTMLView::LinkOpener());
        // The rows' fonts came from the process's font manager; its font configuration goes with it.
        gui::releaseFontManager();
    }
    // Returns the row captions in order, or an empty list when there is no content. The cast to
    // Label is unchecked, so this fits only content made up entirely of labels.
    std::vector<std::string> captions(const SimpleHTMLView& view)
    {
        std::vector<std::string> out;
        gui::FrameLayout* content = view.content();
        for (size_t i = 0; content && i < content->itemCount(); ++i)
            out.push_back(static_cast<gui::Label*>(content->itemWidget(i))->caption().toStdString());
        return out;
    }
    std::vector<std::string> opened;
};

TEST_F(ViewTest, ABoldWordInAParagraphIsARowOfItsOwnWithTheParagraphsPadding)
{
    SimpleHTMLView view;
    view.resize(400.0, 300.0);
    ASSERT_TRUE(view.setText(FastString("<html><body><p>a <b>b</b> c</p></body></html>")));
    EXPECT_EQ(captions(view), (std::vector<std::string>{"a ", "b", " c"}));
    gui::FrameLayout* content = view.content();
    content->resize(400.0, 600.0);
    const gui::GuiRect first = content->itemWidget(0)->geometry();
    const gui::GuiRect second = content->itemWidget(1)->geometry();
    EXPECT_EQ(first.mins.y, 16.0);
    // Each row carries the paragraph's padding of 16 above and below, so the gap between two rows
    // is 16 + 16 = 32.
    EXPECT_EQ(second.mins.y, first.maxs.y + 32.0);
    // The same text again builds nothing.
    EXPECT_TRUE(view.setText(FastString("<html><body><p>a <b>b</b> c</p></body></html>")));
    EXPECT_EQ(view.content(), content);
}

TEST_F(ViewTest, BrokenOrBodilessTextKeepsThePreviousContent)
{
    test::AssertionRecorder asserts;
    SimpleHTMLView view;
    EXPECT_TRUE(view.setText(FastString()));
    ASSERT_TRUE(view.setText(FastString("<html><body>kept</body></html>")));
    gui::FrameLayout* content = view.content();
    // Refused in turn are a document without a body, an unclosed paragraph, blanks alone and a
    // body that is not inside an html element. After all four the content is still the same
    // object.
    EXPECT_FALSE(view.setText(FastString("<html><head/><p>no body</p></html>")));
    EXPECT_FALSE(view.setText(FastString("<html><body><p>unclosed</body>")));
    EXPECT_FALSE(view.setText(FastString("   ")));
    EXPECT_FALSE(view.setText(FastString("<body>top level</body>")));
    EXPECT_EQ(view.content(), content);
    EXPECT_EQ(captions(view), std::vector<std::string>{"kept"});
}

TEST_F(ViewTest, LinksOpenOnlyWebAddresses)
{
    // The scheme is compared without regard to letter case.
    for (const char* good : {"http://example.org", "https://example.org/a?b=c#d", "HTTPS://example.org"})
        EXPECT_TRUE(SimpleHTMLView::isOpenableAddress(FastString(good))) << good;
    for (const char* bad : {"", "file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm", "http://", "https:///x",
                            "mailto:a@b", "http://exa mple.org", "ftp://example.org", "x-scheme-handler://a"})
        EXPECT_FALSE(SimpleHTMLView::isOpenableAddress(FastString(bad))) << bad;
    EXPECT_TRUE(SimpleHTMLView::openLink(FastString("https://example.org")));
    // openLink applies the same address test before it calls the opener, so the recorded list
    // keeps just the first address.
    EXPECT_FALSE(SimpleHTMLView::openLink(FastString("file:///tmp/x.desktop")));
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.org"});

    SimpleHTMLView view;
    // The address is tested when a link is opened, not when the text is built: the file link still
    // gets its row and shows its target as a tool tip. An anchor without an address becomes a row
    // too.
    ASSERT_TRUE(view.setText(FastString("<html><body><a href=\"https://example.org\">site</a>"
                                        "<a href=\"file:///bin/sh\">shell</a><a>none</a></body></html>")));
    EXPECT_EQ(captions(view), (std::vector<std::string>{"site", "shell", "none"}));
    EXPECT_EQ(view.content()->itemWidget(1)->toolTip().toStdString(), "file:///bin/sh");
}

} // namespace
} // namespace simple_html_view_test

} // namespace oru::plugin_common
