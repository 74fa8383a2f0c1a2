/*
 * Lays text out as glyphs along a pen, caches the glyphs by cluster and sub-pixel step, and makes
 * their images only when asked. Boxes, extents and positions come from running layout with
 * different callbacks; layout cuts the text into clusters and fetches each from glyph, which
 * measures on a miss. UTF-8 and UTF-16 variants convert and forward, so indexes count code points.
 * A glyph's image comes later through makeImage, which renders again and stores small bitmaps in
 * pages owned by the manager.
 */
#include "gui/FontSingleGlyph.h"

#include "assert/Assert.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/SmallImageAllocator.h"
#include "text/Utf.h"

#include <cmath>

namespace oru::gui {

using text::FastString32;

Glyph::Glyph(const GlyphInfo& info_, ImageMaker maker) : info(info_), _imageMaker(std::move(maker)) {}

util::SharedPtr<imaging::Image> Glyph::image()
{
    if (_image)
        return _image;
    if (_imageMaker.empty())
        return {};
    bool keep = false;
    // makeImage sets keep for images placed in a shared page; any other image goes to the caller
    // alone and is made again at the next call.
    util::SharedPtr<imaging::Image> image = _imageMaker(keep);
    if (keep)
        _image = image;
    return image;
}

FontManagerSingleGlyph::FontManagerSingleGlyph()
    : _imageAllocator(new imaging::SmallImageAllocator(math::Vec2i(PageSize, PageSize)))
{
}

FontManagerSingleGlyph::~FontManagerSingleGlyph()
{
    // The fonts' glyph images live in the allocator's pages: they go first.
    clearFonts();
    _imageAllocator.reset();
}

FontSingleGlyph::FontSingleGlyph(FontManagerSingleGlyph& manager, std::int32_t displacementSteps)
    : _manager(&manager), _imageAllocator(&manager.imageAllocator()), _dispSteps(displacementSteps)
{
    ORU_ASSERT(_dispSteps >= 1);
    // At least one step is needed: the count divides the sub-position and sizes each row of the
    // glyph table.
    if (_dispSteps < 1)
        _dispSteps = 1;
}

FontSingleGlyph::~FontSingleGlyph()
{
    _tabGlyph.reset();
    _codePointGlyphs.clear();
    _clusterGlyphs.clear();
    _glyphTable.clear();
}

// Laying out

void FontSingleGlyph::layout(const FastString32& text, const GlyphCallback& onGlyph, GuiVec2 start,
                             const LineCallback* onLine)
{
    const bool kern = usesKerning();
    GuiVec2 pen = start;
    const double startX = start.x;
    bool havePrevious = false;
    std::uint32_t previous = 0;
    const std::uint64_t n = text.length();
    std::uint64_t i = 0;
    // onGlyph gets the index of a cluster's first code point and the pen before its advance.
    // onLine runs at each line feed and once after the text, so two feeds give three lines and
    // empty text gives one.
    while (i < n) {
        const std::uint32_t c = text[i];
        if (c == U'\n') {
            if (onLine)
                (*onLine)(GuiVec2(startX, pen.y), pen);
            pen.x = startX;
            pen.y += descent() + ascent() + lineGap();
            ++i;
            continue;
        }
        std::uint64_t j = i + 1;
        // Marks stay with their base character. A mark that joins two characters takes in the
        // following one as well: letter, double mark, letter makes one cluster of three code
        // points.
        while (j < n && text::isCombiningMark(text[j])) {
            const bool joinsTwo = text::isDoubleCombiningMark(text[j]);
            ++j;
            if (joinsTwo && j < n)
                ++j;
        }
        const FastString32 cluster = text.substr(i, j - i);
        // Kerning stays with the previous cluster across a line feed.
        if (kern && havePrevious)
            pen.x += kerning(previous, c);
        const Glyph::Ptr g = glyph(cluster, 0.0);
        if (g) {
            onGlyph(i, cluster, pen, g);
            // Letter spacing is a fraction of the font size: 0.25 at size 20 adds 5 after each
            // cluster, the last included. A cluster without a glyph is not reported and adds no
            // advance.
            pen.x += g->info.advance + static_cast<double>(static_cast<float>(_size) * _letterSpacing);
            previous = c;
            havePrevious = true;
        }
        i = j;
    }
    if (onLine)
        (*onLine)(GuiVec2(startX, pen.y), pen);
}

Glyph::Ptr FontSingleGlyph::glyph(const FastString32& cluster, double fraction)
{
    if (cluster.length() == 1 && cluster[0] == U'\t') {
        // The tab is a copy of the space with another advance; the space itself stays unchanged in
        // the table for ordinary spaces.
        if (!_tabGlyph) {
            const Glyph::Ptr spaceGlyph = glyph(FastString32(U" "), 0.0);
            ORU_ASSERT(spaceGlyph);
            if (!spaceGlyph)
                return {};
            _tabGlyph = util::makeShared<Glyph>(*spaceGlyph);
            _tabGlyph->info.advance = TabAdvance;
        }
        return _tabGlyph;
    }
    // The fraction is expected from 0 up to but not including 1: with 4 steps, 0.6 gives step 2,
    // rendered at 0.5, while 1.0 would give step 4, past the row's end, and is refused below.
    const std::int32_t subPos = static_cast<std::int32_t>(std::floor(_dispSteps * fraction));
    if (cluster.empty())
        return {};
    const bool single = cluster.length() == 1;
    std::size_t row = _glyphTable.size();
    if (single) {
        auto it = _codePointGlyphs.find(cluster[0]);
        if (it != _codePointGlyphs.end())
            row = it->second;
    } else {
        auto it = _clusterGlyphs.find(cluster);
        if (it != _clusterGlyphs.end())
            row = it->second;
    }
    if (row < _glyphTable.size() && subPos >= 0 && subPos < displacements() && _glyphTable[row][subPos])
        return _glyphTable[row][subPos];
    ORU_ASSERT(subPos >= 0 && subPos < displacements());
    if (!(subPos >= 0 && subPos < displacements()))
        return {};

    // The key outlives the caller's text.
    const FastString32 key(cluster.data(), cluster.length(), FastString32::Copy);
    const double subPosition = static_cast<double>(subPos) / _dispSteps;
    GlyphInfo info;
    if (single)
        measureCodePoint(key[0], subPosition, info);
    else
        measureCluster(key, subPosition, info);
    // Only drawing asks for the bitmap, through the glyph's image maker.
    info.imageData.reset();
    // The maker holds a plain pointer to this font, so a glyph's image must first be asked for
    // while the font lives.
    Glyph::Ptr glyph = util::makeShared<Glyph>(
        info, Glyph::ImageMaker([this, key, subPos](bool& keep) { return makeImage(key, subPos, keep); }));
    ORU_ASSERT(glyph);
    if (row == _glyphTable.size()) {
        _glyphTable.emplace_back(static_cast<std::size_t>(_dispSteps));
        if (single)
            _codePointGlyphs[key[0]] = row;
        else
            _clusterGlyphs[key] = row;
    }
    _glyphTable[row][subPos] = glyph;
    return glyph;
}

util::SharedPtr<imaging::Image> FontSingleGlyph::makeImage(const FastString32& key, std::int32_t step, bool& keep)
{
    keep = false;
    GlyphInfo glyph;
    const double subPosition = static_cast<double>(step) / _dispSteps;
    if (key.length() == 1)
        renderCodePoint(key[0], subPosition, glyph);
    else
        renderCluster(key, subPosition, glyph);
    ORU_ASSERT(glyph.imageData);
    if (!glyph.imageData)
        return {};
    const auto& data = glyph.imageData;
    const std::int32_t page = FontManagerSingleGlyph::PageSize;
    // Large fonts and bitmaps bigger than a page get an image of their own, and keep stays false.
    // The same happens when the allocator returns nothing.
    if (_size > MaxCachedSize || data->width() > page || data->height() > page)
        return imaging::Image::fromImageData(data);
    imaging::Image::Ptr image = _imageAllocator->allocate(data);
    if (!image)
        return imaging::Image::fromImageData(data);
    keep = true;
    return image;
}

// Measuring

bool FontSingleGlyph::canDisplay(const text::FastString& text)
{
    const FastString32 t = text::utf8ToUtf32(text);
    for (std::uint64_t i = 0; i < t.length(); ++i) {
        std::uint32_t index = 0;
        if (!glyphIndex(t[i], index))
            return false;
    }
    return true;
}

GuiRect FontSingleGlyph::boundingBox(const text::FastString16& text)
{
    return boundingBox(text::utf16ToUtf32(text));
}

GuiRect FontSingleGlyph::boundingBox(const text::FastString& text)
{
    return boundingBox(text::utf8ToUtf32(text));
}

GuiRect FontSingleGlyph::boundingBox(const FastString32& text)
{
    // The box starts at the origin and only grows, so empty text gives an empty box there.
    // Vertical bounds come from the font and not from the glyph: with an ascent of 10.2 and a
    // descent of 2.5, a glyph on the first line spans -11 to 3.
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    const std::int32_t top = static_cast<std::int32_t>(std::floor(-_ascent));
    const std::int32_t bottom = static_cast<std::int32_t>(std::ceil(_descent));
    layout(text, [&](std::uint64_t, const FastString32&, const GuiVec2& pen, const Glyph::Ptr& g) {
        const std::int32_t gx = static_cast<std::int32_t>(std::floor(pen.x));
        const std::int32_t gy = static_cast<std::int32_t>(std::floor(pen.y));
        const GlyphInfo& info = g->info;
        x0 = std::min(x0, gx + info.offsetX);
        x1 = std::max(x1, gx + info.offsetX + info.width);
        x1 = std::max(x1, static_cast<std::int32_t>(std::ceil(pen.x + info.advance)));
        y0 = std::min(y0, gy + top);
        y1 = std::max(y1, gy + bottom);
    });
    return GuiRect(GuiVec2(x0, y0), GuiVec2(x1, y1));
}

GuiVec2 FontSingleGlyph::textExtent(const text::FastString16& text)
{
    return textExtent(text::utf16ToUtf32(text));
}

GuiVec2 FontSingleGlyph::textExtent(const text::FastString& text)
{
    return textExtent(text::utf8ToUtf32(text));
}

GuiVec2 FontSingleGlyph::textExtent(const FastString32& text)
{
    const std::uint64_t end = text.length();
    GuiVec2 result(0.0, 0.0);
    GuiVec2 lineEnd(0.0, 0.0);
    bool placed = false;
    const LineCallback onLine = [&](const GuiVec2&, const GuiVec2& to) { lineEnd = to; };
    // The pen of the added x is the result, so it includes the last letter spacing, the kerning
    // against x and line feeds. The y is the last line's baseline, 0 for a single line, and not a
    // height.
    layout(
        text + U"x",
        [&](std::uint64_t index, const FastString32&, const GuiVec2& pen, const Glyph::Ptr&) {
            if (index == end) {
                result = pen;
                placed = true;
            }
        },
        GuiVec2(0.0, 0.0), &onLine);
    // Without an "x" glyph the end of the text stands in for it.
    if (!placed)
        result = lineEnd;
    return GuiVec2(std::trunc(result.x), std::trunc(result.y));
}

void FontSingleGlyph::characterPositions(const text::FastString16& text, Positions& positions)
{
    characterPositions(text::utf16ToUtf32(text), positions);
}

void FontSingleGlyph::characterPositions(const FastString32& text, Positions& out)
{
    Positions* positions = &out;
    positions->assign(text.length() + 1, GuiVec2(0.0, 0.0));
    std::vector<bool> marked(positions->size(), false);
    layout(text + U"x", [&](std::uint64_t index, const FastString32&, const GuiVec2& pen, const Glyph::Ptr&) {
        const std::int64_t charIndex = static_cast<std::int64_t>(index);
        ORU_ASSERT(charIndex >= 0 && (size_t)charIndex < positions->size());
        if (!(charIndex >= 0 && static_cast<std::size_t>(charIndex) < positions->size()))
            return;
        (*positions)[charIndex] = pen;
        marked[charIndex] = true;
    });
    // Entries that start no reported cluster, such as marks and line feeds, repeat the position
    // before them. For a letter of advance 8, a mark and a letter, without kerning or spacing, the
    // result starts with x at 0, 0, 8.
    GuiVec2 current(0.0, 0.0);
    for (std::size_t i = 0; i < positions->size(); ++i) {
        if (marked[i])
            current = (*positions)[i];
        else
            (*positions)[i] = current;
    }
}

std::uint64_t FontSingleGlyph::characterIndexAt(const text::FastString16& text, double x, bool nearest)
{
    return characterIndexAt(text::utf16ToUtf32(text), x, nearest);
}

std::uint64_t FontSingleGlyph::characterIndexAt(const FastString32& text, double x, bool nearest)
{
    std::uint64_t result = 0;
    layout(text, [&](std::uint64_t index, const FastString32&, const GuiVec2& pen, const Glyph::Ptr& g) {
        const double a = g->info.advance;
        // nearest moves the switch from a glyph's end to its middle. With two glyphs of advance
        // 10, x = 16 gives 1 without it and 2 with it, as the second glyph's end at 20 is not
        // beyond 16 + 5.
        const double t = nearest ? x + a / 2.0 : x;
        if (!(pen.x + a > t))
            result = index + 1;
    });
    return result;
}

GuiVec2 FontSingleGlyph::alignedPosition(const GuiRect& rect, const FastString32& text, int alignment)
{
    const GuiRect box = boundingBox(text);
    const double boxWidth = box.xmax() - box.xmin();
    double left;
    // Bits 0 and 1 select the horizontal place, bits 2 and 3 the vertical one; values other than 1
    // and 2 centre. Alignment 6 has 2 in the low bits and 1 above them, so right and top.
    switch (alignment & 3) {
    case 1:
        left = rect.xmin();
        break;
    case 2:
        left = rect.xmax() - boxWidth;
        break;
    default:
        left = (rect.xmin() + rect.xmax()) / 2.0 - boxWidth / 2.0;
        break;
    }
    double y;
    switch ((alignment >> 2) & 3) {
    case 1:
        y = rect.ymin() + _ascent;
        break;
    case 2:
        y = rect.ymax() - _descent;
        break;
    default:
        y = (rect.ymin() + rect.ymax()) / 2.0 + _emAscent / 2.0;
        break;
    }
    // Text whose box begins left of the pen is moved right by that much: with xmin at -2 and left
    // at 100 the pen starts at 102.
    return GuiVec2(left - box.xmin(), y);
}

// Platform hooks

double FontSingleGlyph::kerning(std::uint32_t first, std::uint32_t second)
{
    return static_cast<double>(kerningPair(first, second));
}

bool FontSingleGlyph::renderCluster(const FastString32& cluster, double subPosition, GlyphInfo& info)
{
    // By default only the cluster's first code point is drawn, without its marks; a font that
    // composes them has to override this. An empty cluster is drawn as code point 0.
    return renderCodePoint(cluster.empty() ? 0u : static_cast<std::uint32_t>(cluster[0]), subPosition, info);
}

bool FontSingleGlyph::renderGlyphIndex(std::uint32_t, double, GlyphInfo&)
{
    ORU_ASSERT(false);
    return false;
}

bool FontSingleGlyph::measureCluster(const FastString32& cluster, double subPosition, GlyphInfo& info)
{
    return measureCodePoint(cluster.empty() ? 0u : static_cast<std::uint32_t>(cluster[0]), subPosition, info);
}

bool FontSingleGlyph::measureCodePoint(std::uint32_t codePoint, double subPosition, GlyphInfo& info)
{
    // Rendering fills in the metrics too, and glyph then drops the bitmap, so a font needs no
    // separate measuring path.
    return renderCodePoint(codePoint, subPosition, info);
}

bool FontSingleGlyph::measureGlyphIndex(std::uint32_t glyphIndex, double subPosition, GlyphInfo& info)
{
    return renderGlyphIndex(glyphIndex, subPosition, info);
}

bool FontSingleGlyph::shapeText(const FastString32&, std::vector<std::uint32_t>& glyphIndices,
                                std::vector<double>& advances, std::vector<GuiVec2>& offsets,
                                std::vector<std::uint32_t>& clusterStarts)
{
    // Cleared even though shaping fails here, so the caller is not left with the results of an
    // earlier text.
    glyphIndices.clear();
    advances.clear();
    offsets.clear();
    clusterStarts.clear();
    ORU_ASSERT(false);
    return false;
}

bool FontSingleGlyph::glyphIndex(std::uint32_t, std::uint32_t&)
{
    ORU_ASSERT(false);
    return false;
}

double FontSingleGlyph::kerningByIndex(std::uint32_t, std::uint32_t)
{
    ORU_ASSERT(false);
    return 0.0;
}

bool FontSingleGlyph::setFontData(const std::vector<std::uint8_t>&)
{
    return true;
}

} // namespace oru::gui
