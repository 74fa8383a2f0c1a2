// What the five drawers put on the canvas: geometry, colours, tints, the choice of a resolution and
// the debug highlight, recorded call by call.

#include "gui/StyleDrawers.h"

#include "StyleTestSupport.h"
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
using styletest::StyleCanvas;
using text::FastString;

namespace {

// Takes two corners, not a corner and a size: rect(10, 10, 110, 40) is 100 wide and 30 high.
GuiRect rect(double x0, double y0, double x1, double y1) { return GuiRect(GuiVec2(x0, y0), GuiVec2(x1, y1)); }

// GoogleTest builds a new fixture for each test, so the files, the recorded calls and the canvas
// transform start fresh every time. Members are built in the order written and destroyed in
// reverse, so the application and the font manager are in place before the canvas exists and
// outlive it.
struct StyleDrawersTest : ::testing::Test
{
    testkit::ScopedTestApplication app;
    styletest::ScopedFixedFonts fonts;
    styletest::StyleFolder dir;
    StyleCanvas canvas;

    StyleDrawersTest()
    {
        // The sizes matter to the expected strings: star2.png is exactly twice star.png, so it can
        // serve as the factor 2 variant of the same 24 by 24 icon.
        dir.writePng("frame.png", 16, 16);
        dir.writePng("tile.png", 10, 10);
        dir.writePng("star.png", 24, 24);
        dir.writePng("star2.png", 48, 48);
    }
    // The switch is static and would outlive the fixture. Resetting it here also covers a test
    // that leaves early through a failed ASSERT.
    ~StyleDrawersTest() override { XmlStyle::setDrawRetinaError(false); }

    // Each call overwrites style.xml and parses it anew. The preamble gives every style the font
    // 'f' and three icons that differ in their variants: 'star' has factors 1 and 2, 'plain' has
    // no factor 2 picture, and 'dense' has nothing but factor 2. The body is placed after them,
    // still inside the root element.
    std::unique_ptr<XmlStyle> load(const std::string& body)
    {
        dir.write("style.xml", "<style><font name='f' family='Sans' size='9'/>"
                               "<icon name='star'><v img='star.png' subrect='0;0;24;24'/>"
                               "<v img='star2.png' subrect='0;0;48;48' factor='2'/></icon>"
                               "<icon name='plain' img='star.png' subrect='0;0;24;24'/>"
                               "<icon name='dense' img='star2.png' subrect='0;0;48;48' factor='2'/>" +
                                   body + "</style>");
        return std::make_unique<XmlStyle>(FastString(dir.path("style.xml")));
    }
    // The part "p" with one state "n" holding the drawer element.
    std::vector<std::string> drawOne(const std::string& drawer, const GuiRect& r, const std::string& text = "",
                                     const std::string& tint = "")
    {
        // An empty tint leaves the attribute out altogether, so those cases exercise the default
        // and not an empty value.
        auto style = load("<part name='p'><state name='n'" + (tint.empty() ? "" : " tinting='" + tint + "'") + ">" +
                          drawer + "</state></part>");
        // Clearing first means the returned list holds this one draw, even when a test calls
        // drawOne several times on the same canvas.
        canvas.ops.clear();
        style->drawPart(canvas, r, "p", "n", FastString(text));
        return canvas.ops;
    }
    // Switches the canvas to double density: resolution scale 2 and a transform scaling by 2.
    void doubleDensity()
    {
        // Both settings are needed: the resolution scale decides which variant is chosen, while
        // the transform decides where the picture lands in device pixels. The transform is never
        // popped, so the depth stays at 1 afterwards.
        canvas.setResolutionScale(2.0);
        canvas.pushTransform(GuiTransform(2, 0, 0, 2, GuiVec2(0, 0)));
    }
};

// Keeps the calls that start with the prefix, in their order. The prefix "image" also lets
// "imageAA" calls through, so an unexpected antialiased draw would show up in the comparison.
std::vector<std::string> only(const std::vector<std::string>& ops, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& op : ops)
        if (op.rfind(prefix, 0) == 0)
            out.push_back(op);
    return out;
}

} // namespace

// Borders of 4 cut the 16 by 16 picture into three columns and three rows, hence nine calls.
// Offsets of -2 on each side grow the part from 10,10,110,40 to 8,8,112,42. The corners stay 4 by
// 4, and the 8 by 8 middle stretches to 96 by 26.
TEST_F(StyleDrawersTest, AFrameKeepsItsCornersAndNegativeOffsetsDrawOutsideThePart)
{
    const auto ops = drawOne("<xrect img='frame.png' subrect='0;0;16;16' border='4;4;4;4' offsets='-2;-2;-2;-2'/>",
                             rect(10, 10, 110, 40), "", "0.5;0.5;0.5;1");
    const auto images = only(ops, "image");
    // An ASSERT, because the lines below index into the list.
    ASSERT_EQ(images.size(), 9u);
    EXPECT_EQ(images.front(), "image 0,0,4,4 -> 8,8,12,12 f1 factor 0.5,0.5,0.5,1");
    // Index 4 is the middle piece whether the nine are drawn by rows or by columns.
    EXPECT_EQ(images[4], "image 4,4,12,12 -> 12,12,108,38 f1 factor 0.5,0.5,0.5,1");
    EXPECT_EQ(images.back(), "image 12,12,16,16 -> 108,38,112,42 f1 factor 0.5,0.5,0.5,1");
    // The tint reached the images as a colour factor, so a depth of 0 shows that whatever was
    // pushed for it has been popped again.
    EXPECT_EQ(canvas.colorFactorDepth(), 0u);
    EXPECT_EQ(canvas.transformDepth(), 0u);
}

// With no border there is nothing to keep unstretched, so one call covers the whole part instead
// of nine. The source is the subrect 2,2,10,10, not the full 16 by 16 file.
TEST_F(StyleDrawersTest, AFrameWithoutBordersStretchesItsWholeRegion)
{
    const auto ops = drawOne("<xrect img='frame.png' subrect='2;2;10;10'/>", rect(0, 0, 50, 20));
    EXPECT_EQ(only(ops, "image"), (std::vector<std::string>{"image 2,2,10,10 -> 0,0,50,20 f1 factor 1,1,1,1"}));
}

// Steps of 10 across a width of 25 start at 0, 10 and 20. The last tile keeps its full size and
// ends at 30, beyond the part. The tint would turn the factor into 0,0,0,1 if it were applied.
TEST_F(StyleDrawersTest, APatternRepeatsPastTheRightEdgeAndIgnoresTheTint)
{
    const auto ops = drawOne("<pattern img='tile.png' subrect='0;0;10;10'/>", rect(0, 0, 25, 10), "", "0;0;0;1");
    EXPECT_EQ(only(ops, "image"), (std::vector<std::string>{"image 0,0,10,10 -> 0,0,10,10 f1 factor 1,1,1,1",
                                                            "image 0,0,10,10 -> 10,0,20,10 f1 factor 1,1,1,1",
                                                            "image 0,0,10,10 -> 20,0,30,10 f1 factor 1,1,1,1"}));
}

TEST_F(StyleDrawersTest, PatternsWithoutAPictureDrawNothing)
{
    // Records assertions raised while it lives, so the test can check for them after the draws.
    test::AssertionRecorder asserts;
    // No subrect leaves the variant empty: the tiling must not spin on a step of 0.
    EXPECT_TRUE(only(drawOne("<pattern img='tile.png'/>", rect(0, 0, 25, 10)), "image").empty());
    EXPECT_TRUE(only(drawOne("<pattern icon='nothing'/>", rect(0, 0, 25, 10)), "image").empty());
    EXPECT_TRUE(asserts.saw("img"));
    // The counterpart with a usable icon: 24 by 24 tiles over 30 by 20 need columns at 0 and 24
    // and a single row, so two images.
    EXPECT_EQ(only(drawOne("<pattern icon='plain'/>", rect(0, 0, 30, 20)), "image").size(), 2u);
}

TEST_F(StyleDrawersTest, IconsSitWhereTheirPositionSays)
{
    struct Case
    {
        const char* pos;
        const char* expected;
    };
    // The last two numbers of a position are distances inward from the named edges: right gives
    // 100 - 24 - 2 = 74 and bottom gives 50 - 24 - 3 = 23. Centring gives (100 - 24) / 2 = 38 and
    // (50 - 24) / 2 = 13, which is also the result when no position is written.
    const Case cases[] = {
        {" pos='right;bottom;2;3'", "image 0,0,24,24 -> 74,23,98,47 f1 factor 1,1,1,1"},
        {" pos='left;top;2;3'", "image 0,0,24,24 -> 2,3,26,27 f1 factor 1,1,1,1"},
        {"", "image 0,0,24,24 -> 38,13,62,37 f1 factor 1,1,1,1"},
        {" pos='center;center;0;0'", "image 0,0,24,24 -> 38,13,62,37 f1 factor 1,1,1,1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pos);
        EXPECT_EQ(only(drawOne(std::string("<icon name='plain'") + c.pos + "/>", rect(0, 0, 100, 50)), "image"),
                  (std::vector<std::string>{c.expected}));
    }
    // A drawer's own picture, not a style icon.
    EXPECT_EQ(only(drawOne("<icon img='star.png' subrect='4;4;14;14' pos='left;top;0;0'/>", rect(0, 0, 100, 50)), "image"),
              (std::vector<std::string>{"image 4,4,14,14 -> 0,0,10,10 f1 factor 1,1,1,1"}));
}

TEST_F(StyleDrawersTest, ColourRectanglesFillOrOutlineWithTheColourTimesTheTint)
{
    struct Case
    {
        const char* drawer;
        const char* expected;
    };
    // The tint multiplies channel by channel: 1;0.5;1;1 times 0.5;0.5;0.5;1 is 0.5,0.25,0.5,1.
    // Margins run left, top, right, bottom, so 1;2;3;4 leaves 1, 2, 40 - 3 = 37 and 20 - 4 = 16.
    // Outline and corner radius together select one of four canvas calls, and a missing colour
    // means opaque black.
    const Case cases[] = {
        {"<colorrect color='1;0.5;1;1'/>", "fillRect 0,0,40,20 0.5,0.25,0.5,1"},
        {"<colorrect color='1;0.5;1;1' margin='1;2;3;4'/>", "fillRect 1,2,37,16 0.5,0.25,0.5,1"},
        {"<colorrect color='1;0.5;1;1' outline='1' cornerradius='3'/>", "roundedOutline 0,0,40,20 r3 w1 0.5,0.25,0.5,1"},
        {"<colorrect color='1;0.5;1;1' outline='2'/>", "outline 0,0,40,20 w2 0.5,0.25,0.5,1"},
        {"<colorrect color='1;0.5;1;1' cornerradius='4.0'/>", "roundedFill 0,0,40,20 r4 0.5,0.25,0.5,1"},
        {"<colorrect/>", "fillRect 0,0,40,20 0,0,0,1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drawer);
        const auto ops = drawOne(c.drawer, rect(0, 0, 40, 20), "", "0.5;0.5;0.5;1");
        // The list is not filtered here, so this also rules out any second recorded call.
        ASSERT_EQ(ops.size(), 1u);
        EXPECT_EQ(ops[0], c.expected);
    }
}

TEST_F(StyleDrawersTest, TextIsDrawnInsideItsMarginWithItsAlignmentAndWrapMode)
{
    // The margin 2;1;2;1 shrinks 0,0,80,20 to 2,1,78,19. The white text is multiplied by the tint
    // and arrives as 0.5 grey in the style's own colour.
    EXPECT_EQ(drawOne("<text font='f' flags='center;middle' color='1;1;1;1' margin='2;1;2;1' wrapmode='WrapWord'/>",
                      rect(0, 0, 80, 20), "Open", "0.5;0.5;0.5;1"),
              (std::vector<std::string>{"text 2,1,78,19 'Open' 0.5,0.5,0.5,1 align 15 wrap 2"}));
    EXPECT_EQ(drawOne("<text font='f' flags='right;bottom;bold'/>", rect(0, 0, 80, 20), "x"),
              (std::vector<std::string>{"text 0,0,80,20 'x' 0,0,0,1 align 10 wrap 0"}));
    // Even with a valid font, an empty text produces no call at all.
    EXPECT_TRUE(drawOne("<text font='f'/>", rect(0, 0, 80, 20), "").empty());
    // A font the style lacks draws nothing.
    EXPECT_TRUE(drawOne("<text font='absent'/>", rect(0, 0, 80, 20), "x").empty());
    EXPECT_EQ(wrapModeFromName("WrapWordEllipsis"), 7);
}

// Both pictures fill the same 48 by 48 device pixels, but 'star' takes them one to one from its
// factor 2 file, while 'plain' has 24 by 24 pixels stretched to that size. The position loses its
// fraction before the transform: 10.7 becomes 10 and then 20, whereas doubling first would give
// 21.4.
TEST_F(StyleDrawersTest, ADoubleDensityCanvasUsesTheFactorTwoPicturePixelForPixel)
{
    auto style = load("");
    doubleDensity();
    style->drawIcon(canvas, GuiVec2(10.7, 5.2), "star");
    style->drawIcon(canvas, GuiVec2(10.7, 5.2), "plain");
    EXPECT_EQ(only(canvas.ops, "image"), (std::vector<std::string>{"image 0,0,48,48 -> 20,10,68,58 f1 factor 1,1,1,1",
                                                                   "image 0,0,24,24 -> 20,10,68,58 f1 factor 1,1,1,1"}));
    // The one remaining transform is that of doubleDensity; drawIcon leaves none of its own
    // behind.
    EXPECT_EQ(canvas.transformDepth(), 1u);

    // A second canvas without the doubling. 'dense' has no variant for it, so the lookup throws
    // instead of falling back to the factor 2 picture.
    StyleCanvas single;
    try {
        style->drawIcon(single, GuiVec2(0, 0), "dense");
        FAIL();
    } catch (const StyleException& e) {
        EXPECT_EQ(std::string(e.what()), "Resource not found in map");
    }
}

TEST_F(StyleDrawersTest, DrawersChooseTheirVariantByTheCanvasScale)
{
    auto style = load("<part name='p'><state name='n'>"
                      "<xrect><v img='frame.png' subrect='0;0;16;16' border='4;4;4;4'/>"
                      "<v img='frame.png' subrect='0;0;16;16' border='4;4;4;4' factor='2'/></xrect>"
                      "<icon name='star' pos='left;top;1;1'/></state></part>");
    doubleDensity();
    style->drawPart(canvas, rect(0, 0, 50, 20), "p", "n", "");
    const auto images = only(canvas.ops, "image");
    // Nine pieces of the frame, then the icon, in the order the drawers stand in the state.
    ASSERT_EQ(images.size(), 10u);
    // Device pixels: the frame's 4-pixel corners stay 4 pixels on the doubled canvas.
    EXPECT_EQ(images.front(), "image 0,0,4,4 -> 0,0,4,4 f1 factor 1,1,1,1");
    // The part of 50 by 20 covers 100 by 40 device pixels, so the last corner starts at 96,36. The
    // factor 1 variant would have given corners of 8 device pixels.
    EXPECT_EQ(images[8], "image 12,12,16,16 -> 96,36,100,40 f1 factor 1,1,1,1");
    EXPECT_EQ(images.back(), "image 0,0,48,48 -> 2,2,50,50 f1 factor 1,1,1,1");
}

TEST_F(StyleDrawersTest, TheRetinaSwitchTintsResourcesWithoutADoubleDensityVariantPink)
{
    // Static, so it applies to every style that drawOne loads below.
    XmlStyle::setDrawRetinaError(true);
    const std::string pink = "factor 1,0.411,0.705,1";
    EXPECT_NE(only(drawOne("<icon name='plain'/>", rect(0, 0, 30, 30)), "image")[0].find(pink), std::string::npos);
    // The canvas is at single density here and draws the factor 1 picture, yet no tint appears:
    // having a factor 2 variant is what counts, not using it.
    EXPECT_EQ(only(drawOne("<icon name='star'/>", rect(0, 0, 30, 30)), "image")[0].find(pink), std::string::npos);
    EXPECT_NE(only(drawOne("<pattern img='tile.png' subrect='0;0;10;10'/>", rect(0, 0, 10, 10)), "image")[0].find(pink),
              std::string::npos);
    EXPECT_NE(only(drawOne("<xrect img='frame.png' subrect='0;0;16;16'/>", rect(0, 0, 10, 10)), "image")[0].find(pink),
              std::string::npos);
    // drawIcon leaves colouring to its caller.
    auto style = load("");
    canvas.ops.clear();
    style->drawIcon(canvas, GuiVec2(0, 0), "plain");
    EXPECT_EQ(only(canvas.ops, "image")[0].find(pink), std::string::npos);
    EXPECT_EQ(canvas.colorFactorDepth(), 0u);
}

TEST_F(StyleDrawersTest, PartSizesComeFromTheDrawersThatKnowTheirSize)
{
    auto style = load("<part name='icon'><state name='a'><icon name='plain' pos='left;top;3;2'/></state>"
                      "<state name='b'><colorrect/></state></part>"
                      "<part name='flat'><state name='a'><colorrect/><xrect img='frame.png' subrect='0;0;16;16'/></state></part>"
                      "<part name='dense'><state name='a'><icon name='dense'/></state></part>");
    // The colour rectangle reports the available size, the icon its own size plus its offset.
    EXPECT_EQ(style->partSize("icon", GuiVec2(5, 5), ""), GuiVec2(27, 26));
    // The colour rectangle hands back 50 by 60, and the 16 by 16 frame picture does not reduce it.
    EXPECT_EQ(style->partSize("flat", GuiVec2(50, 60), ""), GuiVec2(50, 60));
    // The failure shows up twice, as a recorded assertion and as an exception, and both are
    // checked.
    test::AssertionRecorder asserts;
    try {
        style->partSize("dense", GuiVec2(5, 5), "");
        FAIL();
    } catch (const StyleException& e) {
        EXPECT_EQ(std::string(e.what()), "Icon drawer does not have Icon Image");
    }
    EXPECT_TRUE(asserts.saw("iconIt != _iconMap.end()"));
}

TEST_F(StyleDrawersTest, IconLookupsReportMissingIconsAndEmptyPictures)
{
    test::TestLogWriter log;
    auto style = load("<icon name='hollow' img='star.png'/>");
    // An unknown name is logged and the draw returns normally. The count reaches 2 after the next
    // lookup, so the message is repeated for each request and not reported once per name.
    style->drawIcon(canvas, GuiVec2(0, 0), "ghost");
    EXPECT_EQ(log.countContaining("Icon resource ghost not found."), 1u);
    EXPECT_FALSE(style->icon("ghost"));
    EXPECT_EQ(log.countContaining("Icon resource ghost not found."), 2u);
    try {
        // 'hollow' is known to the style but has no subrect and therefore an empty picture, which
        // throws where an unknown name does not.
        style->drawIcon(canvas, GuiVec2(0, 0), "hollow");
        FAIL();
    } catch (const StyleException& e) {
        EXPECT_EQ(std::string(e.what()), "could not found icon to draw. name = hollow");
    }
    // Neither the missing icon nor the exception leaves a transform on the canvas.
    EXPECT_EQ(canvas.transformDepth(), 0u);
}
