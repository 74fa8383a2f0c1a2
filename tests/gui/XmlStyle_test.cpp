// Loading the style sheet: its grammar, what the tables hold afterwards, and every error text.

#include "gui/XmlStyle.h"

#include "StyleTestSupport.h"
#include "gui/StyleException.h"
#include "gui/testkit/TestApplication.h"
#include "imaging/Image.h"
#include "support/TestLogWriter.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace oru;
using namespace oru::gui;
using styletest::StyleFolder;
using text::FastString;

namespace {

// Writes style sheets into a fixture folder, loads them through XmlStyle and checks the resulting
// tables, the recorded drawing calls or the text of the exception. A test passes the inside of a
// sheet to load, which wraps it, saves it as style.xml and constructs the style from that path;
// errorOf does the same but turns a StyleException into its message. The images written by the
// constructor and the fake font manager are shared by the tests, so sheets can name them without
// further set-up. The language is a static setting of XmlStyle that outlives any single style, so
// tests choose it before loading.
struct XmlStyleTest : ::testing::Test
{
    // The application and the fonts are set up before any sheet is loaded and are torn down after
    // the folder, because members are destroyed in reverse order.
    testkit::ScopedTestApplication app;
    styletest::ScopedFixedFonts fonts;
    StyleFolder dir;

    XmlStyleTest()
    {
        // The size matters to the sheets below: '0;0;16;16' covers the whole picture, while a
        // subrect that reaches to 20 lies outside it and must be rejected.
        dir.writePng("frame.png", 16, 16);
        dir.writePng("icons/star.png", 24, 24);
        // Twice the size of star.png, so it can serve as the variant with factor 2.
        dir.writePng("icons/star@2x.png", 48, 48);
    }
    // Sets the language again after each test, so that a choice made in one test does not carry
    // over into the next.
    ~XmlStyleTest() override { XmlStyle::setLanguage(""); }

    std::string styleXml(const std::string& body) const { return "<style>\n" + body + "\n</style>\n"; }
    // Each call overwrites the previous style.xml. Paths in the sheet are relative to the fixture
    // folder, where the images lie. Errors in the sheet leave the constructor as exceptions, so a
    // returned style has loaded completely.
    std::unique_ptr<XmlStyle> load(const std::string& body)
    {
        dir.write("style.xml", styleXml(body));
        return std::make_unique<XmlStyle>(FastString(dir.path("style.xml")));
    }
    // The message of the StyleException that loading raises, "" when it loads.
    std::string errorOf(const std::string& body)
    {
        // Only StyleException is turned into text. An exception of another type passes through and
        // makes the test fail, which is wanted, since broken sheets must be reported with this one
        // type.
        try {
            load(body);
        } catch (const StyleException& e) {
            return e.what();
        }
        return "";
    }
};

// Copies the names into plain strings, so that a whole list can be compared in one check and
// printed when it differs.
std::vector<std::string> names(const StyleNameList& list)
{
    std::vector<std::string> out;
    for (const FastString& n : *list)
        out.push_back(n.toStdString());
    return out;
}

// Gives access to the description that the fake manager was asked for. The pointer must not be
// null, and a font of another type makes the reference cast throw std::bad_cast.
const styletest::FixedFont& fixed(const util::SharedPtr<Font>& f) { return dynamic_cast<const styletest::FixedFont&>(*f); }

} // namespace

TEST_F(XmlStyleTest, EveryBrokenSheetFailsWithItsOwnText)
{
    // Exists and can be read but holds no picture, which separates the loader's error from the
    // error for a missing file.
    dir.write("notpng.png", "this is text");
    // Includes itself by name. The case that uses it enters through style.xml, so the repetition
    // shows up one level further down.
    dir.write("loop.xml", "<style><include href=\"loop.xml\"/></style>");
    struct Case
    {
        // Becomes the content of the style element. Single quotes around the attributes avoid
        // escapes in the C++ literals.
        const char* body;
        const char* message; // "$DIR" stands for the fixture folder
    };
    // Rows about a redefinition contain two definitions with the same name, because the first one
    // alone is valid. The messages are compared in full, so a change of wording, even of a final
    // period, has to be repeated here.
    const Case cases[] = {
        {"<bogus/>", "unknown tag in the skin file"},
        {"<font name='a' inherits='b' family='F' size='9'/>",
         "Font 'a' inherits from 'b' which does not exist at this point. Please check the initialization order."},
        {"<font name='a' family='F'/>", "Font 'a' does not have a size"},
        {"<font name='a' family='F' size='9'><bold/></font>", "Font 'a' has an invalid subnode."},
        {"<font name='a' family='F' size='9'/><font name='a' family='G' size='9'/>",
         "Trying to redefine font 'a' without 'action=\"replace\"'"},
        {"<font name='a' family='Nope;Nada' size='9'/>", "cannot load font Nope;Nada"},
        {"<font name='a' family='F' size='nine'/>", "XmlStyle failed to parse file"},
        {"<font name='a' family='F' size='9'><lang family='G'/></font>", "XmlStyle failed to parse file"},
        {"<widget name='w'/><widget name='w'/>", "Trying to redefine widget 'w' without 'action=\"modify\"'"},
        {"<widget name='w'><metric name='m' value='1' unit='px'/></widget>", "Unknown attribute in metrics: unit"},
        {"<widget name='w'><metrics name='m' value='1'/></widget>", "Unknown tag in widgets: metrics"},
        {"<widget name='w'><metric name='m' value='wide'/></widget>", "Invalid format of widget."},
        {"<widget><metric name='m' value='1'/></widget>", "Invalid format of widget."},
        {"<widget name='w'><margins name='m' value='1;2;3'/></widget>", "invalid margins format"},
        {"<template><colorrect/></template>", "XmlStyle failed to parse file"},
        {"<part name='p'><state name='n'/></part><part name='p'><state name='n'/></part>",
         "Trying to redefine part 'p' without 'action=\"replace\"'"},
        {"<part name='p'><state name='n'/><group><colorrect/></group></part>", "Invalid format of part."},
        {"<part><state name='n'/></part>", "Invalid format of part."},
        {"<part name='p'><state/></part>", "Invalid format of part."},
        {"<part name='p'><state name='n'><use foo='bar'/></state></part>", "Cannot 'use' foo=bar"},
        {"<part name='p'><state name='n'><use/></state></part>", "Cannot parse state: Attribute is not valid"},
        {"<part name='p'><state name='n'><blob/></state></part>", "Unknown drawer: blob"},
        {"<part name='p'><state name='n'><colorrect outline='thin'/></state></part>",
         "Cannot parse state: Cannot convert to int"},
        {"<part name='p'><state name='n'><colorrect cornerradius='round'/></state></part>",
         "Cannot parse state: Cannot convert to double"},
        {"<part name='p'><state name='n'><colorrect size='3'/></state></part>", "Invalid attribute in 'ColorRect': size"},
        {"<part name='p'><state name='n'><text color='0;0;0;1'/></state></part>", "No font identifier given."},
        {"<part name='p'><state name='n'><text font='f' size='3'/></state></part>", "Unknown attribute in 'text': size"},
        {"<part name='p'><state name='n'><text font='f' wrapmode='WrapAll'/></state></part>",
         "Unknown text wrap mode: WrapAll"},
        {"<part name='p'><state name='n'><xrect img='frame.png' subrect='0;0;16;16' scale='2'/></state></part>",
         "Invalid attribute in xrect."},
        {"<part name='p'><state name='n'><xrect border='4;4;4;4'/></state></part>", "Invalid xrect format."},
        {"<part name='p'><state name='n'><pattern img='frame.png' border='1;1;1;1'/></state></part>",
         "Invalid attribute in xrect."},
        {"<part name='p'><state name='n'><icon img='frame.png' size='3'/></state></part>", "Invalid attribute in icon.size"},
        {"<part name='p'><state name='n'><icon img='frame.png' subrect='0;0;4;4' pos='left;top;2'/></state></part>",
         "invalid pos format"},
        {"<part name='p'><state name='n'><icon name='ghost'/></state></part>", "Invalid icon format for icon: ghost"},
        {"<part name='p'><state name='n' tinting='1;1;1'/></part>", "invalid color format."},
        {"<icon name='i' img='frame.png' subrect='0;0;4;4' size='3'/>", "Invalid attribute in icon. size"},
        {"<icon name='i'><v factor='2'/></icon>", "Invalid icon format."},
        {"<icon img='frame.png' subrect='0;0;4;4'/>", "XmlStyle failed to parse file"},
        {"<icon name='i' img='frame.png' subrect='0;0;4'/>", "invalid rect format"},
        {"<color name='c' value='1;1;1;1'/><color name='c' value='0;0;0;1'/>",
         "Trying to redefine color 'c' without 'action=\"replace\"'"},
        {"<color name='c'/>", "Cannot parse color."},
        {"<color name='c' value='1;1;1'/>", "invalid color format."},
        {"<include/>", "Invalid include format."},
        {"<include href='missing.xml'/>", "Cannot open XmlDocument: $DIR/missing.xml"},
        {"<include href='sub/'/>", "Cannot open XmlDocument: $DIR/sub/"},
        {"<include href='loop.xml'/>", "Style file includes itself: $DIR/loop.xml"},
        {"<template name='t'><use template='t'/></template><part name='p'><state name='n'><use template='t'/></state></part>",
         "Template 't' uses itself"},
        {"<icon name='i' img='nothere.png' subrect='0;0;4;4'/>", "cannot load image $DIR/nothere.png"},
        {"<icon name='i' img='notpng.png' subrect='0;0;4;4'/>", "Cannot create/init image loader for $DIR/notpng.png"},
        {"<icon name='i' img='frame.png' subrect='8;8;20;20'/>", "invalid subrect for image $DIR/frame.png"},
    };
    // Both families of the list "Nope;Nada" have to be unavailable. If the manager could make
    // either of them, the font would load and that row would get no error.
    fonts.manager->missing = {"Nope", "Nada"};
    const std::string folder = dir.path("");
    for (const Case& c : cases) {
        // Adds the sheet's body to any failure message, since otherwise all rows would fail at the
        // same source line.
        SCOPED_TRACE(c.body);
        // A new recorder for each row, in place before the sheet is loaded. What it records is not
        // compared here; the row is judged by the exception's text.
        test::AssertionRecorder asserts;
        std::string expected = c.message;
        const auto at = expected.find("$DIR/");
        // Replaces the five characters of "$DIR/", slash included, with the folder's path, so
        // "$DIR/missing.xml" becomes the folder followed by "missing.xml". One replacement is
        // enough, because no message contains the mark twice.
        if (at != std::string::npos)
            expected.replace(at, 5, folder);
        EXPECT_EQ(errorOf(c.body), expected);
    }
}

TEST_F(XmlStyleTest, AFileThatIsNoXmlOrIsMissingCannotBeOpened)
{
    // The text breaks off inside an element, so the file can be read but not parsed. The error is
    // the same as for a file that cannot be opened.
    dir.write("style.xml", "<style><font name='a'");
    try {
        XmlStyle style(FastString(dir.path("style.xml")));
        // Reached only if the constructor did not throw.
        FAIL();
    } catch (const StyleException& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open XmlDocument: " + dir.path("style.xml"));
    }
    EXPECT_THROW(XmlStyle(FastString(dir.path("absent.xml"))), StyleException);
}

TEST_F(XmlStyleTest, AFullSheetWithIncludesFontsWidgetsPartsIconsAndColoursLoads)
{
    dir.writePng("more/inner.png", 8, 8, 200);
    // Lies in a subfolder and names its image without a path, so the image is found only if paths
    // are resolved from the included file's own folder. It also builds on the including sheet: the
    // font inherits from base, and the widget changes button.
    dir.write("more/extra.xml", styleXml("<font name='small' inherits='base' size='8'/>"
                                         "<icon name='inner' img='inner.png' subrect='0;0;8;8'/>"
                                         "<widget name='button' action='modify'><metric name='height' value='30'/>"
                                         "<string name='label' value='OK'/></widget>"));
    // Chosen before loading, so that the variant of heading for 'zh;ja' applies and the one for
    // 'ru' does not.
    XmlStyle::setLanguage("ja");
    // The order inside the sheet matters: base comes before heading, and both base and button come
    // before the include that refers to them. The template precedes the part that uses it, and
    // "normal" precedes the state that reuses it.
    auto style = load(
        "<color name='accent' value='0.9;0.6;0.1;1'/>"
        "<font name='base' family='Sans' size='9' bold='1'/>"
        "<font name='heading' inherits='base' size='12' italic='1' bold='0'>"
        "  <lang code='zh;ja' family='Meiryo'/><lang code='ru' size='30'/></font>"
        "<widget name='button'><metric name='height' value='24'/><metric name='pad' value='3'/>"
        "  <margins name='m1' value='2'/><margins name='m2' value='2;4'/><margins name='m4' value='1;2;3;4'/></widget>"
        "<include href='more/extra.xml'/>"
        "<icon name='star'><v img='icons/star.png' subrect='0;0;24;24'/>"
        "  <v img='icons/star@2x.png' subrect='0;0;48;48' factor='2'/></icon>"
        "<template name='frame'><xrect img='frame.png' subrect='0;0;16;16' border='4;4;4;4'/></template>"
        "<part name='Button'>"
        "  <state name='normal'><use template='frame'/></state>"
        "  <state name='disabled' tinting='accent'><use state='normal'/><colorrect color='accent'/></state>"
        "  <group><state name='hover'><colorrect/></state><state name='pressed'><icon name='star'/></state></group>"
        "</part>"
        "<part name='Bare'/>");

    EXPECT_EQ(names(style->fontNames()), (std::vector<std::string>{"base", "heading", "small"}));
    const auto& heading = fixed(style->font("heading"));
    // The matching variant replaces only the family. The size of 12 comes from heading itself, and
    // bold='0' switches off the bold inherited from base, so italic is the only flag left.
    EXPECT_EQ(heading.description.family, "Meiryo");
    EXPECT_EQ(heading.description.size, 12);
    EXPECT_EQ(heading.description.flags, unsigned(FontItalic));
    const auto& small = fixed(style->font("small"));
    // Inherits across the file boundary: family and bold come from base in the including sheet,
    // and only the size is its own.
    EXPECT_EQ(small.description.family, "Sans");
    EXPECT_EQ(small.description.size, 8);
    EXPECT_EQ(small.description.flags, unsigned(FontBold));
    // An unknown font name gives a null pointer, not an exception.
    EXPECT_FALSE(style->font("nothing"));

    // The include changed the height from 24 to 30 and left pad, which it does not mention, at 3.
    EXPECT_EQ(style->metric("button", "height", -1), 30);
    EXPECT_EQ(style->metric("button", "pad", -1), 3);
    // The caller's default comes back both for an unknown metric of a known widget and for a
    // widget that does not exist.
    EXPECT_EQ(style->metric("button", "gap", -1.5), -1.5);
    EXPECT_EQ(style->metric("slider", "height", 7), 7);
    EXPECT_EQ(style->string("button", "label"), "OK");
    EXPECT_EQ(style->string("button", "nothing"), "");
    // One value applies to all four margins. Two values are repeated as a pair, so '2;4' becomes
    // 2, 4, 2, 4, and four values are taken in their order.
    EXPECT_EQ(style->margins("button", "m1", {}), (Margins{2, 2, 2, 2}));
    EXPECT_EQ(style->margins("button", "m2", {}), (Margins{2, 4, 2, 4}));
    EXPECT_EQ(style->margins("button", "m4", {}), (Margins{1, 2, 3, 4}));
    EXPECT_EQ(style->margins("button", "m3", Margins{9, 9, 9, 9}), (Margins{9, 9, 9, 9}));

    // The names come sorted, not in the order of the sheet, where Button is defined before Bare.
    EXPECT_EQ(names(style->partNames()), (std::vector<std::string>{"Bare", "Button"}));
    EXPECT_EQ(names(style->iconNames()), (std::vector<std::string>{"inner", "star"}));
    EXPECT_EQ(names(style->widgetNames()), (std::vector<std::string>{"button"}));
    EXPECT_EQ(names(style->colorNames()), (std::vector<std::string>{"accent"}));
    // Each file decoded once, the included file's image relative to its own folder.
    EXPECT_EQ(style->imageNames()->size(), 4u);
    // The size is that of the variant without a factor, so the larger picture does not change the
    // space the icon takes.
    EXPECT_EQ(style->iconSize("star"), math::Vec2i(24, 24));
    EXPECT_EQ(style->iconSize("inner"), math::Vec2i(8, 8));
    EXPECT_EQ(style->iconSize("ghost"), math::Vec2i(0, 0));
    // A scale of 2 selects the picture with factor 2, whereas icon() without a scale returns the
    // ordinary one.
    EXPECT_EQ(style->iconForScale("star", 2.0)->size(), math::Vec2i(48, 48));
    EXPECT_EQ(style->icon("star")->size(), math::Vec2i(24, 24));
    const ColorRGBAf accent = style->color("accent");
    EXPECT_FLOAT_EQ(accent.g, 0.6f);
    const ColorRGBAf none = style->color("none");
    // An unknown colour is fully transparent.
    EXPECT_EQ(none.a, 0.0f);

    // The group combines with the states before it, never with its own siblings.
    styletest::StyleCanvas canvas;
    // Two plain states, and each of the two group states combined with each of them, make six
    // names that must exist.
    for (const char* state : {"normal", "disabled", "normal.hover", "disabled.hover", "normal.pressed",
                              "disabled.pressed"}) {
        canvas.ops.clear();
        style->drawPart(canvas, GuiRect(GuiVec2(0, 0), GuiVec2(40, 20)), "Button", state, "");
        // A fill of the whole rectangle in 1,0,0,1 is what drawPart leaves for a missing state, so
        // finding none shows that the name was resolved.
        EXPECT_EQ(canvas.opsStartingWith("fillRect 0,0,40,20 1,0,0,1").size(), 0u) << state;
    }
    // "disabled" reuses normal's frame, then its own colour, under its tint.
    canvas.ops.clear();
    style->drawPart(canvas, GuiRect(GuiVec2(0, 0), GuiVec2(40, 20)), "Button", "disabled.hover", "");
    // The nine images are the pieces of the frame, taken over from "normal". The two fills are the
    // accent rectangle of "disabled" and the rectangle of "hover", so a combined state draws the
    // content of both.
    EXPECT_EQ(canvas.opsStartingWith("image").size(), 9u);
    EXPECT_EQ(canvas.opsStartingWith("fillRect").size(), 2u);
    // A part without states has no size of its own and gives zero, whereas an unknown part returns
    // the size that was passed in.
    EXPECT_EQ(style->partSize("Bare", GuiVec2(50, 60), ""), GuiVec2(0, 0));
    EXPECT_EQ(style->partSize("Absent", GuiVec2(50, 60), ""), GuiVec2(50, 60));
}

TEST_F(XmlStyleTest, FontVariantsFollowTheLanguageAndRedefinitionsNeedTheirAction)
{
    const std::string body = "<font name='ui' family='Sans' size='9'><lang code='zh;ja' family='Meiryo'/></font>";
    XmlStyle::setLanguage("de");
    // No variant lists "de", so the font keeps the family from its own attribute.
    EXPECT_EQ(fixed(load(body)->font("ui")).description.family, "Sans");
    XmlStyle::setLanguage("ja");
    // The code attribute is a list, and "ja" matches as its second entry. The variant sets no
    // size, so the 9 of the font itself remains.
    EXPECT_EQ(fixed(load(body)->font("ui")).description.family, "Meiryo");
    EXPECT_EQ(fixed(load(body)->font("ui")).description.size, 9);

    // The first family the manager can make wins; every family is offered the whole list as fallbacks.
    fonts.manager->missing = {"Nope"};
    // The loads above have asked for families as well. Without this the list compared below would
    // contain them too.
    fonts.manager->asked.clear();
    const auto& a = fixed(load("<font name='a' family='Nope;Sans' size='11'/>")->font("a"));
    EXPECT_EQ(a.description.family, "Sans");
    EXPECT_EQ(a.description.fallbackFamilies, "Nope;Sans");
    // The families are tried in the order of the list, and the search ends with the first success.
    EXPECT_EQ(fonts.manager->asked, (std::vector<std::string>{"Nope", "Sans"}));

    // Each kind of redefinition follows its own rule: the font needs 'replace', the widget is
    // extended with 'modify', and a template or an icon may be defined again without an action.
    auto style = load("<font name='a' family='Sans' size='9'/><font name='a' family='Serif' size='10' action='replace'/>"
                      "<widget name='w'><metric name='a' value='1'/></widget>"
                      "<widget name='w' action='modify'><metric name='b' value='2'/></widget>"
                      "<template name='t'><colorrect/></template><template name='t'><colorrect/><colorrect/></template>"
                      "<icon name='i' img='frame.png' subrect='0;0;4;4'/>"
                      "<icon name='i'><v img='frame.png' subrect='0;0;8;8'/><v img='frame.png' subrect='0;0;16;16' factor='2'/></icon>"
                      "<icon name='i' img='frame.png' subrect='0;0;2;2'/>"
                      "<part name='p'><state name='n'><use template='t'/></state></part>");
    EXPECT_EQ(fixed(style->font("a")).description.family, "Serif");
    // 'modify' adds to the widget, so the metric from the first definition is still there beside
    // the new one.
    EXPECT_EQ(style->metric("w", "a", 0), 1);
    EXPECT_EQ(style->metric("w", "b", 0), 2);
    // An icon is replaced only by a definition with more variants.
    EXPECT_EQ(style->iconSize("i"), math::Vec2i(8, 8));
    styletest::StyleCanvas canvas;
    style->drawPart(canvas, GuiRect(GuiVec2(0, 0), GuiVec2(10, 10)), "p", "n", "");
    // The later template replaced the earlier one: its two rectangles are drawn, not one and not
    // three.
    EXPECT_EQ(canvas.opsStartingWith("fillRect").size(), 2u);
}

TEST_F(XmlStyleTest, ATemplateUsedBeforeItIsDefinedIsReportedAndLeftOut)
{
    test::TestLogWriter log;
    test::AssertionRecorder asserts;
    // Two references cannot be resolved here: a template that is defined only further down and a
    // state that does not exist. The rectangle between them shows that the rest of the state is
    // still read.
    auto style = load("<part name='p'><state name='n'><use template='late'/><colorrect/>"
                      "<use state='missing'/></state></part><template name='late'><colorrect/></template>");
    // One assertion belongs to each unresolved reference, the first to the template and the second
    // to the state.
    EXPECT_TRUE(asserts.saw("templateValid"));
    EXPECT_TRUE(asserts.saw("found != part.states.end()"));
    EXPECT_EQ(log.countContaining("template not found: late"), 1u);
    styletest::StyleCanvas canvas;
    style->drawPart(canvas, GuiRect(GuiVec2(0, 0), GuiVec2(10, 10)), "p", "n", "");
    // Only the state's own rectangle is drawn. The late definition of the template does not fill
    // the gap afterwards.
    EXPECT_EQ(canvas.opsStartingWith("fillRect").size(), 1u);
}

TEST_F(XmlStyleTest, ReplacingAColourChangesTheTintOfStatesThatNamedIt)
{
    // The state names the colour while it is still red, and the replacement follows after the
    // part. The tint therefore has to be looked up again later and must not be fixed when the part
    // is read.
    auto style = load("<color name='c' value='1;0;0;1'/>"
                      "<part name='p'><state name='n' tinting='c'><colorrect color='1;1;1;1'/></state></part>"
                      "<color name='c' value='0;0;1;0.5' action='replace'/>");
    styletest::StyleCanvas canvas;
    style->drawPart(canvas, GuiRect(GuiVec2(0, 0), GuiVec2(10, 10)), "p", "n", "");
    // The rectangle is white, so the recorded fill shows the tint itself, including its alpha of
    // 0.5.
    EXPECT_EQ(canvas.opsStartingWith("fillRect"), (std::vector<std::string>{"fillRect 0,0,10,10 0,0,1,0.5"}));
}

TEST_F(XmlStyleTest, MissingPartsAndStatesAreDrawnRedAndLogged)
{
    test::TestLogWriter log;
    test::AssertionRecorder asserts;
    auto style = load("<part name='p'><state name='n'/></part>");
    styletest::StyleCanvas canvas;
    // Three different situations: an unknown part, a known part with an unknown state, and a state
    // that exists but is empty.
    style->drawPart(canvas, GuiRect(GuiVec2(1, 2), GuiVec2(11, 12)), "q", "n", "");
    style->drawPart(canvas, GuiRect(GuiVec2(1, 2), GuiVec2(11, 12)), "p", "hover", "");
    style->drawPart(canvas, GuiRect(GuiVec2(1, 2), GuiVec2(11, 12)), "p", "n", "");
    // Two fills for three calls: an empty state is valid and draws nothing, while the other two
    // cover the whole rectangle in red.
    EXPECT_EQ(canvas.opsStartingWith("fillRect"),
              (std::vector<std::string>{"fillRect 1,2,11,12 1,0,0,1", "fillRect 1,2,11,12 1,0,0,1"}));
    // One failed assertion for the missing part and one for the missing state. The log lines below
    // tell the two apart.
    EXPECT_EQ(asserts.countOf("\"0\""), 2u);
    EXPECT_EQ(log.countContaining("Missing Stylepart q"), 1u);
    EXPECT_EQ(log.countContaining("Warning: xml style state hover not found for part p"), 1u);
}

TEST_F(XmlStyleTest, TheStoredResolutionScaleIgnoresZero)
{
    auto style = load("");
    style->setResolutionScale(2.0);
    // Zero is not a usable scale, so the call is ignored and the earlier value of 2 stays.
    style->setResolutionScale(0.0);
    EXPECT_EQ(style->resolutionScale(), 2.0);
}
