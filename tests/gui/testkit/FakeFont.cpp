/*
 * Supplies glyphs with predictable numbers and records what was asked for. The manager's
 * createFont logs each description and hands its displacementSteps to the new font, which answers
 * from constants and from the kerning and missing sets that a test fills in.
 */
#include "gui/testkit/FakeFont.h"

#include "imaging/ImageData.h"

#include <algorithm>

namespace oru::gui::testkit {

FakeGlyphFont::FakeGlyphFont(FontManagerSingleGlyph& manager, const FontDescription& d, std::int32_t steps)
    : FontSingleGlyph(manager, steps)
{
    _name = d.family;
    _size = d.size;
    _flags = d.flags;
    _letterSpacing = d.letterSpacing;
    _ascent = 8.0;
    _descent = 2.0;
    _emAscent = 7.0;
    // Only the line gap follows the description's leading: an offset of 2 gives 3.
    _lineGap = 1.0 + d.leadingOffset;
    _underlinePosition = 2.0;
    _underlineThickness = 1.0;
}

double FakeGlyphFont::advanceOf(std::uint32_t c)
{
    return c == U'i' ? 4.0 : (c == U'W' ? 14.0 : 10.0);
}

std::int32_t FakeGlyphFont::kerningPair(std::uint32_t first, std::uint32_t second)
{
    // Pairs are ordered, so kerning set for (A, V) does not apply to (V, A).
    auto it = kerningPairs.find({first, second});
    return it == kerningPairs.end() ? 0 : it->second;
}

bool FakeGlyphFont::renderCodePoint(std::uint32_t c, double subPosition, GlyphInfo& info)
{
    ++renders;
    subPositions.push_back(subPosition);
    info.width = 8;
    info.height = 10;
    info.offsetX = 1;
    info.offsetY = 8;
    info.advance = advanceOf(c);
    auto data = imaging::ImageData<std::uint8_t, 4>::create(8, 10);
    for (std::int32_t y = 0; y < 10; ++y)
        std::fill_n(data->line(y), 8 * 4, std::uint8_t(255));
    info.imageData = data;
    return true;
}

bool FakeGlyphFont::glyphIndex(std::uint32_t c, std::uint32_t& index)
{
    if (missing.find(static_cast<char32_t>(c)) != std::u32string::npos)
        return false;
    index = c;
    return true;
}

Font::Ref FakeGlyphManager::createFont(const FontDescription& d)
{
    // Logged before the fail check, so a refused request still shows in requests while created
    // stays unchanged.
    requests.push_back(d);
    if (fail)
        return {};
    ++created;
    return Font::Ref(new FakeGlyphFont(*this, d, displacementSteps));
}

} // namespace oru::gui::testkit
