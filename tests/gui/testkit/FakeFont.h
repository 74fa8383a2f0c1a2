#pragma once
// A glyph-cache font with fixed metrics, for exact layout numbers: every character is 10 wide
// (advance 10, bitmap 8 x 10 from one pixel right of the pen, its top 8 above the baseline), except
// "i" (advance 4) and "W" (advance 14); ascent 8, descent 2, emAscent 7, line gap 1. Kerning pairs
// and missing characters are set by the test. Its manager counts the fonts it makes.

#include "gui/FontSingleGlyph.h"

#include <map>
#include <utility>

namespace oru::gui::testkit {

class FakeGlyphFont : public FontSingleGlyph
{
public:
    FakeGlyphFont(FontManagerSingleGlyph& manager, const FontDescription& d, std::int32_t displacementSteps = 1);

    bool usesKerning() override { return !kerningPairs.empty(); }
    std::int32_t kerningPair(std::uint32_t first, std::uint32_t second) override;
    bool renderCodePoint(std::uint32_t codePoint, double subPosition, GlyphInfo& info) override;
    bool glyphIndex(std::uint32_t codePoint, std::uint32_t& index) override;

    static double advanceOf(std::uint32_t codePoint);

    void setUnderline(double position, double thickness)
    {
        _underlinePosition = position;
        _underlineThickness = thickness;
    }

    std::map<std::pair<std::uint32_t, std::uint32_t>, std::int32_t> kerningPairs;
    // Characters without a glyph in the face (canDisplay), still rendered.
    std::u32string missing;
    int renders = 0;
    // Sub-pixel positions asked for, in order.
    std::vector<double> subPositions;
};

class FakeGlyphManager : public FontManagerSingleGlyph
{
public:
    Font::Ref createFont(const FontDescription& d) override;

    int created = 0;
    bool fail = false;
    std::int32_t displacementSteps = 1;
    // Descriptions asked of createFont, in order.
    std::vector<FontDescription> requests;
};

} // namespace oru::gui::testkit
