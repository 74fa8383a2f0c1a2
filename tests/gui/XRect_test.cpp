// The nine-piece frame image: how a region is cut and how the pieces fill a destination.

#include "gui/XRect.h"

#include "StyleTestSupport.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace oru;
using namespace oru::gui;
using styletest::StyleCanvas;

namespace {

// A 16 x 16 picture placed at (10, 20) of a larger source, so piece regions show the offset.
util::SharedPtr<imaging::Image> region16()
{
    // The pixel values do not matter here, because the tests compare only the regions that are cut
    // and drawn.
    auto data = imaging::ImageData<std::uint8_t, 4>::create(40, 40);
    return imaging::Image::fromImageData(data)->subImage(math::Recti(math::Vec2i(10, 20), math::Vec2i(26, 36)));
}

// Takes two corners, not a position and a size: rect(4, 4, 12, 12) is 8 wide and 8 high.
GuiRect rect(double x0, double y0, double x1, double y1) { return GuiRect(GuiVec2(x0, y0), GuiVec2(x1, y1)); }

// Goes through the pieces row by row from the top left, so index 4 is the centre. A piece that
// does not exist is a null pointer and shows up as "-".
std::vector<std::string> pieceRegions(const XRect& x)
{
    std::vector<std::string> out;
    for (const auto& p : x.pieces())
        out.push_back(p ? testkit::RecordingCanvas::rectText(p->subrect()) : "-");
    return out;
}

} // namespace

TEST(XRect, BordersCutCornersEdgesAndCentreAndCornersKeepTheirSize)
{
    const XRect x(region16(), rect(0, 0, 16, 16), rect(4, 4, 12, 12), true);
    EXPECT_EQ(x.borders(), (std::array<double, 4>{4, 4, 4, 4}));
    // The borders of 4 cut the 16 units at 4 and 12. With the picture's offset of (10, 20), this
    // gives columns at 10, 14, 22, 26 and rows at 20, 24, 32, 36.
    EXPECT_EQ(pieceRegions(x), (std::vector<std::string>{"10,20,14,24", "14,20,22,24", "22,20,26,24",
                                                         "10,24,14,32", "14,24,22,32", "22,24,26,32",
                                                         "10,32,14,36", "14,32,22,36", "22,32,26,36"}));

    StyleCanvas canvas;
    // Only the middle column and row stretch: the corners stay 4 by 4, while the top edge grows
    // from 8 to 96 - 4 = 92 units.
    x.draw(canvas, rect(0, 0, 100, 30), 1.0, false);
    // The prefix also matches "imageAA" lines, so comparing the complete list shows as well that
    // none of those were drawn.
    EXPECT_EQ(canvas.opsStartingWith("image"),
              (std::vector<std::string>{
                  "image 10,20,14,24 -> 0,0,4,4 f1 factor 1,1,1,1", "image 14,20,22,24 -> 4,0,96,4 f1 factor 1,1,1,1",
                  "image 22,20,26,24 -> 96,0,100,4 f1 factor 1,1,1,1", "image 10,24,14,32 -> 0,4,4,26 f1 factor 1,1,1,1",
                  "image 14,24,22,32 -> 4,4,96,26 f1 factor 1,1,1,1", "image 22,24,26,32 -> 96,4,100,26 f1 factor 1,1,1,1",
                  "image 10,32,14,36 -> 0,26,4,30 f1 factor 1,1,1,1", "image 14,32,22,36 -> 4,26,96,30 f1 factor 1,1,1,1",
                  "image 22,32,26,36 -> 96,26,100,30 f1 factor 1,1,1,1"}));
}

TEST(XRect, EdgeModeFringesTheOuterEdgesAndTheBorderScaleWidensTheFrame)
{
    const XRect x(region16(), rect(0, 0, 16, 16), rect(4, 4, 12, 12), true);
    StyleCanvas canvas;
    // The border scale of 2 turns the borders of 4 into 8 in the destination, while the source
    // regions stay the same.
    x.draw(canvas, rect(0, 0, 100, 30), 2.0, true);
    // The edges value is a sum: 1 for the left column, 2 for the right, 4 for the top row and 8
    // for the bottom. The top left corner has 4 + 1 = 5, the bottom right 8 + 2 = 10, and the
    // centre has no outer edge and gets 0.
    EXPECT_EQ(canvas.opsStartingWith("imageAA"),
              (std::vector<std::string>{"imageAA 10,20,14,24 -> 0,0,8,8 edges 5", "imageAA 14,20,22,24 -> 8,0,92,8 edges 4",
                                        "imageAA 22,20,26,24 -> 92,0,100,8 edges 6",
                                        "imageAA 10,24,14,32 -> 0,8,8,22 edges 1", "imageAA 14,24,22,32 -> 8,8,92,22 edges 0",
                                        "imageAA 22,24,26,32 -> 92,8,100,22 edges 2",
                                        "imageAA 10,32,14,36 -> 0,22,8,30 edges 9",
                                        "imageAA 14,32,22,36 -> 8,22,92,30 edges 8",
                                        "imageAA 22,32,26,36 -> 92,22,100,30 edges 10"}));
    // The trailing space in the prefix keeps "imageAA" lines out, so this looks for plain image
    // calls alone.
    EXPECT_TRUE(canvas.opsStartingWith("image ").empty());
}

TEST(XRect, ZeroBordersLeaveOnlyTheCentreWhichCoversTheWholeRectangle)
{
    const XRect x(region16(), rect(0, 0, 16, 16), rect(0, 0, 16, 16), true);
    // The outer columns and rows have no extent, so their eight pieces are null and the centre
    // takes the whole picture.
    EXPECT_EQ(pieceRegions(x), (std::vector<std::string>{"-", "-", "-", "-", "10,20,26,36", "-", "-", "-", "-"}));
    StyleCanvas canvas;
    x.draw(canvas, rect(5, 5, 55, 25), 1.0, false);
    EXPECT_EQ(canvas.opsStartingWith("image"), (std::vector<std::string>{"image 10,20,26,36 -> 5,5,55,25 f1 factor 1,1,1,1"}));

    // The last argument decides whether there is a centre piece. With false it is null even though
    // the borders leave 8 by 8 units for it.
    const XRect hollow(region16(), rect(0, 0, 16, 16), rect(4, 4, 12, 12), false);
    EXPECT_EQ(pieceRegions(hollow)[4], "-");
    EXPECT_EQ(XRect().pieces()[4], nullptr);
}

TEST(XRect, BoundsRoundHalvesUpAndPiecesThatRoundToNothingAreEmpty)
{
    // Column bounds 0, 3.5 -> 4, 12.4 -> 12, 16; row bounds 0, 0.4 -> 0 (row 0 empty), 12, 16.
    const XRect x(region16(), rect(0, 0, 16, 16), rect(3.5, 0.4, 12.4, 12), true);
    // The empty first row leaves three null pieces, and the second row starts at the picture's top
    // edge: 20 to 32.
    EXPECT_EQ(pieceRegions(x), (std::vector<std::string>{"-", "-", "-", "10,20,14,32", "14,20,22,32", "22,20,26,32",
                                                         "10,32,14,36", "14,32,22,36", "22,32,26,36"}));
    // Rounding applies only to the cut regions. The left border is still reported as 3.5.
    EXPECT_DOUBLE_EQ(x.borders()[0], 3.5);
}

TEST(XRect, ADestinationSmallerThanTheFrameSkipsTheCellsOfNegativeExtent)
{
    const XRect x(region16(), rect(0, 0, 16, 16), rect(4, 4, 12, 12), true);
    StyleCanvas canvas;
    // Two borders of 4 need 8 units, but the destination is only 6 wide, so the middle column
    // would run backwards.
    x.draw(canvas, rect(0, 0, 6, 30), 1.0, false);
    // Columns 0..4, 4..2 (skipped), 2..6.
    EXPECT_EQ(canvas.opsStartingWith("image").size(), 6u);
    // Source regions of the middle column start at x = 14, so their lines would contain "image
    // 14,".
    for (const std::string& op : canvas.opsStartingWith("image"))
        EXPECT_EQ(op.find("image 14,"), std::string::npos) << op;
}

TEST(XRect, RectanglesOutsideThePictureAreReportedAndThePiecesStayInsideIt)
{
    test::AssertionRecorder asserts;
    // Breaks both rules at once: the outer rectangle reaches x = 20 in a picture 16 wide, and the
    // inner one reaches 24, beyond the outer.
    const XRect x(region16(), rect(0, 0, 20, 16), rect(4, 4, 24, 12), true);
    EXPECT_TRUE(asserts.saw("GuiRect(GuiVec2(size.x, size.y)).contains(outerRect)"));
    EXPECT_TRUE(asserts.saw("outerRect.contains(innerRect)"));
    // The picture ends at (26, 36) in its source, and no piece may reach past that even after the
    // failed checks. Null pieces are skipped because they have no region.
    for (const auto& p : x.pieces())
        if (p) {
            EXPECT_LE(p->subrect().xmax(), 26);
            EXPECT_LE(p->subrect().ymax(), 36);
        }
}
