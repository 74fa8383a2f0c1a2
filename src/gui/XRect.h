#pragma once
// A nine-piece frame image: a region of a picture cut into corners, edges and centre, drawn into a
// rectangle of any size with fixed corners, edges stretched along their side and the centre both ways.

#include "gui/GuiGeometry.h"
#include "util/SharedPtr.h"

#include <array>

namespace oru::imaging {
class Image;
}

namespace oru::gui {

class Canvas;

class XRect
{
public:
    using ImagePtr = util::SharedPtr<imaging::Image>;

    // Nine empty pieces and zero borders.
    XRect();
    // outerRect and innerRect are in the image's pixels; the frame lies between them.
    XRect(const ImagePtr& image, const GuiRect& outerRect, const GuiRect& innerRect, bool includeCenter);
    XRect(const XRect&);
    XRect& operator=(const XRect&);
    ~XRect();

    // borderScale multiplies the frame widths in the destination; edgeMode gives the outer edges of
    // the frame an anti-aliased fringe.
    void draw(Canvas& canvas, const GuiRect& dest, double borderScale, bool edgeMode) const;

    // Row by row from the top, each row from the left; any piece may be null.
    const std::array<ImagePtr, 9>& pieces() const { return _pieces; }
    // Left, top, right, bottom in source pixels.
    const std::array<double, 4>& borders() const { return _borders; }

private:
    std::array<ImagePtr, 9> _pieces;
    std::array<double, 4> _borders{};
};

} // namespace oru::gui
