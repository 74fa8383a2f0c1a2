#pragma once
// Fonts measure and draw text for the canvases. Clients never make fonts themselves: they ask a font
// manager (gui/FontManager.h) for a description and share the font it hands out.

#include "gui/GuiGeometry.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"

#include <cstdint>
#include <vector>

namespace oru::gui {

class Canvas;

// Bits of FontDescription::flags.
enum FontFlag : std::uint32_t
{
    FontBold = 0x01,
    FontItalic = 0x02,
    FontUnderline = 0x04,
    // Carried in the description and the identity; no font acts on it.
    FontBlurred = 0x08,
    // Grey-scale anti-aliasing instead of per-channel coverage.
    FontNoSubpixel = 0x20,
};

struct FontDescription
{
    text::FastString family;
    // Points; the platform font turns them into pixels.
    std::int32_t size = 0;
    std::uint32_t flags = 0;
    // Pixels added to the face's external leading (may be negative).
    std::int32_t leadingOffset = 0;
    // Extra advance after every glyph, in units of size.
    float letterSpacing = 0.0f;
    // Faces separated by ";" tried for characters the font's own face lacks. Not part of the identity.
    text::FastString fallbackFamilies;
};

// Alignment word of drawTextInRect: bits 0-1 horizontal (1 left, 2 right, 0 or 3 centred), bits 2-3
// vertical (1 top, 2 bottom, 0 or 3 centred).
enum TextAlignment : int
{
    AlignLeft = 1,
    AlignRight = 2,
    AlignHCenter = 3,
    AlignTop = 4,
    AlignBottom = 8,
    AlignVCenter = 12,
};

// Positions are canvas coordinates, y growing downward; a text position is the pen position on the
// baseline of the first line. The UTF-8 and UTF-16 variants behave exactly like the UTF-32 one on
// the converted text. Measuring fills the font's caches, so it is not const.
class Font
{
public:
    using Ref = util::SharedPtr<Font>;
    using Positions = std::vector<GuiVec2>;

    Font() = default;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    virtual ~Font();

    // Baseline to the top of the line box.
    virtual double ascent() const;
    // Baseline to the bottom of the line box.
    virtual double descent() const;
    // The ascent without internal leading: the part of the em box above the baseline.
    virtual double emAscent() const;
    // External leading plus the description's leading offset.
    virtual double lineGap() const;
    // Distance of the underline below the baseline, and its thickness.
    virtual double underlinePosition() const;
    virtual double underlineThickness() const;
    // Every code point has a glyph in the font's own face.
    virtual bool canDisplay(const text::FastString& text);

    // Box of the laid-out text with the pen starting at (0, 0); always contains (0, 0).
    virtual GuiRect boundingBox(const text::FastString16& text) = 0;
    virtual GuiRect boundingBox(const text::FastString& text) = 0;
    virtual GuiRect boundingBox(const text::FastString32& text) = 0;
    // Pen position, in whole pixels, at which a character appended to the text would go.
    virtual GuiVec2 textExtent(const text::FastString16& text) = 0;
    virtual GuiVec2 textExtent(const text::FastString& text) = 0;
    virtual GuiVec2 textExtent(const text::FastString32& text) = 0;
    // One pen position per character plus one for the end of the text.
    virtual void characterPositions(const text::FastString16& text, Positions& positions) = 0;
    virtual void characterPositions(const text::FastString32& text, Positions& positions) = 0;
    // Number of characters before the caret position that x selects.
    virtual std::uint64_t characterIndexAt(const text::FastString16& text, double x, bool nearest) = 0;
    virtual std::uint64_t characterIndexAt(const text::FastString32& text, double x, bool nearest) = 0;

    // The colour is not premultiplied. drawText puts the first baseline origin at the position;
    // drawTextInRect aligns the text in the rectangle by the alignment word.
    virtual void drawText(Canvas& canvas, const GuiVec2& position, const text::FastString32& text,
                          const ColorRGBAf& color, int flags) = 0;
    virtual void drawTextInRect(Canvas& canvas, const GuiRect& rect, const text::FastString32& text,
                                const ColorRGBAf& color, int alignment) = 0;
    // UTF-16 and UTF-8 text is drawn as its UTF-32 form unless a font knows better.
    virtual void drawText(Canvas& canvas, const GuiVec2& position, const text::FastString16& text,
                          const ColorRGBAf& color, int flags);
    virtual void drawTextInRect(Canvas& canvas, const GuiRect& rect, const text::FastString16& text,
                                const ColorRGBAf& color, int alignment);
    virtual void drawText(Canvas& canvas, const GuiVec2& position, const text::FastString& text,
                          const ColorRGBAf& color, int flags);
    virtual void drawTextInRect(Canvas& canvas, const GuiRect& rect, const text::FastString& text,
                                const ColorRGBAf& color, int alignment);

    // ascent + descent + lineGap: what every new line moves down by.
    double lineHeight() const { return ascent() + descent() + lineGap(); }
};

} // namespace oru::gui
