#include "gui/XRect.h"

#include "assert/Assert.h"
#include "gui/Canvas.h"
#include "imaging/Image.h"

#include <algorithm>
#include <cmath>

namespace oru::gui {

namespace {

int roundHalfUp(double v) { return int(std::floor(v + 0.5)); }

} // namespace

XRect::XRect() = default;
XRect::XRect(const XRect&) = default;
XRect& XRect::operator=(const XRect&) = default;
XRect::~XRect() = default;

XRect::XRect(const ImagePtr& image, const GuiRect& outerRect, const GuiRect& innerRect, bool includeCenter)
{
    if (!ORU_VERIFY(image))
        return;
    const math::Vec2i size = image->size();
    ORU_ASSERT(GuiRect(GuiVec2(size.x, size.y)).contains(outerRect));
    ORU_ASSERT(outerRect.contains(innerRect));

    _borders = {innerRect.xmin() - outerRect.xmin(), innerRect.ymin() - outerRect.ymin(),
                outerRect.xmax() - innerRect.xmax(), outerRect.ymax() - innerRect.ymax()};
    const int xs[4] = {roundHalfUp(outerRect.xmin()), roundHalfUp(innerRect.xmin()), roundHalfUp(innerRect.xmax()),
                       roundHalfUp(outerRect.xmax())};
    const int ys[4] = {roundHalfUp(outerRect.ymin()), roundHalfUp(innerRect.ymin()), roundHalfUp(innerRect.ymax()),
                       roundHalfUp(outerRect.ymax())};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            if (row == 1 && col == 1 && !includeCenter)
                continue;
            // Rectangles that disagree with the image are reported above; the pieces still never
            // reach outside it.
            const math::Vec2i mins(std::clamp(xs[col], 0, size.x), std::clamp(ys[row], 0, size.y));
            const math::Vec2i maxs(std::clamp(xs[col + 1], 0, size.x), std::clamp(ys[row + 1], 0, size.y));
            if (maxs.x > mins.x && maxs.y > mins.y)
                _pieces[std::size_t(row * 3 + col)] = image->subImage(math::Recti(mins, maxs));
        }
    }
}

void XRect::draw(Canvas& canvas, const GuiRect& r, double k, bool edgeMode) const
{
    const double xs[4] = {r.xmin(), r.xmin() + k * _borders[0], r.xmax() - k * _borders[2], r.xmax()};
    const double ys[4] = {r.ymin(), r.ymin() + k * _borders[1], r.ymax() - k * _borders[3], r.ymax()};
    const ColorRGBAf white(1.0f, 1.0f, 1.0f, 1.0f);
    const CornerColors colors{white, white, white, white};
    static constexpr unsigned columnEdges[3] = {1, 0, 2};
    static constexpr unsigned rowEdges[3] = {4, 0, 8};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const ImagePtr& piece = _pieces[std::size_t(row * 3 + col)];
            // A destination smaller than the frame leaves cells of negative extent: skipped.
            if (!piece || xs[col + 1] <= xs[col] || ys[row + 1] <= ys[row])
                continue;
            const GuiRect cell(GuiVec2(xs[col], ys[row]), GuiVec2(xs[col + 1], ys[row + 1]));
            if (edgeMode)
                canvas.drawImageAntialiased(piece, cell, false, colors, columnEdges[col] | rowEdges[row]);
            else
                canvas.drawImageTiles(piece, cell, false, colors, 1);
        }
    }
}

} // namespace oru::gui
