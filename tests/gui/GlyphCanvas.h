#pragma once
// A recording canvas that keeps every glyph quad the fonts draw: its rectangle in device pixels, the
// blend mode, the colour factor and whether it had an image.

#include "gui/testkit/RecordingCanvas.h"

#include <vector>

namespace oru::gui::testkit {

class GlyphCanvas : public RecordingCanvas
{
public:
    struct Quad
    {
        GuiRect device;
        int blendMode;
        ColorRGBAf factor;
        bool image;
    };
    struct Line
    {
        GuiVec2 from, to; // device
        double width;
        int blendMode;
    };

    void drawImageTiles(const util::SharedPtr<imaging::Image>& image, const GuiRect& rect, bool,
                        const CornerColors&, int) override
    {
        quads.push_back({transform().mapRect(rect), blendMode(), colorFactor(), bool(image)});
    }
    void drawImage(const GuiRect& rect, const CornerColors&, unsigned, const util::SharedPtr<imaging::Image>& image,
                   bool, int) override
    {
        quads.push_back({transform().mapRect(rect), blendMode(), colorFactor(), bool(image)});
    }
    void drawLine(const GuiVec2& from, const GuiVec2& to, const LineStyle& style) override
    {
        lines.push_back({transform().map(from), transform().map(to), style.width, blendMode()});
    }

    std::vector<Quad> quads;
    std::vector<Line> lines;
};

} // namespace oru::gui::testkit
