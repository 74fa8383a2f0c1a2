#pragma once
// Shared by the style tests: the fixtures, and a recording canvas that also notes image, text and
// shape calls whole.

#include "StyleFixtures.h"
#include "gui/testkit/RecordingCanvas.h"
#include "imaging/Image.h"

#include <string>

namespace oru::gui::styletest {

// Notes image, text and shape calls with their arguments, besides what the recording canvas notes.
class StyleCanvas : public testkit::RecordingCanvas
{
public:
    using RecordingCanvas::RecordingCanvas;

    // "image <subrect of the picture> -> <device rect>"
    static std::string imageText(const util::SharedPtr<imaging::Image>& image)
    {
        return image ? rectText(image->subrect()) : std::string("null");
    }
    void drawImageTiles(const util::SharedPtr<imaging::Image>& image, const GuiRect& rect, bool, const CornerColors& c,
                        int filter) override
    {
        note("image " + imageText(image) + " -> " + rectText(transform().mapRect(rect)) + " f" +
             std::to_string(filter) + " factor " + colorText(colorFactor()) +
             (c == CornerColors() ? "" : " tinted"));
    }
    void drawImageAntialiased(const util::SharedPtr<imaging::Image>& image, const GuiRect& rect, bool,
                              const CornerColors&, unsigned edgeFlags) override
    {
        note("imageAA " + imageText(image) + " -> " + rectText(transform().mapRect(rect)) + " edges " +
             std::to_string(edgeFlags));
    }
    void drawText(const GuiRect& rect, const text::FastString& text, const TextStyle& style, int wrapMode) override
    {
        note("text " + rectText(transform().mapRect(rect)) + " '" + text.toStdString() + "' " +
             colorText(style.color) + " align " + std::to_string(style.alignment) + " wrap " +
             std::to_string(wrapMode));
    }
    void drawRoundedRect(const GuiRect& rect, double radius, const LineStyle& style) override
    {
        note("roundedOutline " + rectText(rect) + " r" + std::to_string(int(radius)) + " w" +
             std::to_string(int(style.width)) + " " + colorText(style.color));
    }
    void drawRect(const GuiRect& rect, const LineStyle& style) override
    {
        note("outline " + rectText(rect) + " w" + std::to_string(int(style.width)) + " " + colorText(style.color));
    }
    void doFillRoundedRect(const GuiRect& rect, double radius, const ColorRGBAf& color) override
    {
        note("roundedFill " + rectText(rect) + " r" + std::to_string(int(radius)) + " " + colorText(color));
    }
    using Canvas::doFillRoundedRect;
};

} // namespace oru::gui::styletest
