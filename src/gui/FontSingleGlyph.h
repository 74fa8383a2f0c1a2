#pragma once
// Fonts that lay text out themselves and draw it from single glyphs that a platform font renders
// one at a time. Glyph records are cached per code point or cluster and sub-pixel step; glyph
// bitmaps live in pages shared by every font of the manager and are drawn as one textured rectangle
// per glyph, on whole device pixels.

#include "gui/Font.h"
#include "gui/FontManager.h"
#include "util/Function.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace oru::imaging {
class Image;
class SmallImageAllocator;
template <class T, int C> class ImageData;
} // namespace oru::imaging

namespace oru::gui {

class FontManagerSingleGlyph;

// What a platform font fills for one glyph. The bitmap is 8-bit RGBA: red, green and blue hold the
// per-channel coverage in white, alpha the grey coverage.
struct GlyphInfo
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Pen position to the bitmap's left edge.
    std::int32_t offsetX = 0;
    // Baseline up to the bitmap's top edge.
    std::int32_t offsetY = 0;
    double advance = 0.0;
    double advanceY = 0.0;
    double originX = 0.0;
    double originY = 0.0;
    double boxWidth = 0.0;
    double boxHeight = 0.0;
    util::SharedPtr<imaging::ImageData<std::uint8_t, 4>> imageData;
};

class Glyph
{
public:
    using Ptr = util::SharedPtr<Glyph>;
    // Renders the glyph's image; sets the flag when the image may be kept in the glyph.
    using ImageMaker = util::Function1<util::SharedPtr<imaging::Image>, bool&>;

    Glyph(const GlyphInfo& info, ImageMaker maker);

    // The cached image, or a newly rendered one; null when the platform gave no bitmap.
    util::SharedPtr<imaging::Image> image();

    GlyphInfo info;

private:
    util::SharedPtr<imaging::Image> _image;
    ImageMaker _imageMaker;
};

class FontManagerSingleGlyph : public FontManager
{
public:
    FontManagerSingleGlyph();
    // Clears the registry first, so that the fonts and their glyph images are gone before the pages.
    ~FontManagerSingleGlyph() override;

    imaging::SmallImageAllocator& imageAllocator() { return *_imageAllocator; }

    static constexpr std::int32_t PageSize = 512;

private:
    std::unique_ptr<imaging::SmallImageAllocator> _imageAllocator;
};

class FontSingleGlyph : public Font
{
public:
    using Font::boundingBox;
    using Font::characterIndexAt;
    using Font::characterPositions;
    using Font::drawText;
    using Font::drawTextInRect;
    using Font::textExtent;

    // Per glyph: index of the cluster's first character, the cluster, the pen position, the glyph.
    using GlyphCallback =
        std::function<void(std::uint64_t, const text::FastString32&, const GuiVec2&, const Glyph::Ptr&)>;
    // Per line: its start and end on the baseline.
    using LineCallback = std::function<void(const GuiVec2&, const GuiVec2&)>;

    // Tabs advance by this many pixels, whatever the size: there are no tab stops.
    static constexpr double TabAdvance = 16.0;
    // Glyph images of larger fonts are not kept, they are rendered at every draw.
    static constexpr std::int32_t MaxCachedSize = 50;

    FontSingleGlyph(FontManagerSingleGlyph& manager, std::int32_t displacementSteps);
    ~FontSingleGlyph() override;

    double ascent() const override { return _ascent; }
    double descent() const override { return _descent; }
    double emAscent() const override { return _emAscent; }
    double lineGap() const override { return _lineGap; }
    double underlinePosition() const override { return _underlinePosition; }
    double underlineThickness() const override { return _underlineThickness; }
    bool canDisplay(const text::FastString& text) override;

    GuiRect boundingBox(const text::FastString16& text) override;
    GuiRect boundingBox(const text::FastString& text) override;
    GuiRect boundingBox(const text::FastString32& text) override;
    GuiVec2 textExtent(const text::FastString16& text) override;
    GuiVec2 textExtent(const text::FastString& text) override;
    GuiVec2 textExtent(const text::FastString32& text) override;
    void characterPositions(const text::FastString16& text, Positions& positions) override;
    void characterPositions(const text::FastString32& text, Positions& positions) override;
    std::uint64_t characterIndexAt(const text::FastString16& text, double x, bool nearest) override;
    std::uint64_t characterIndexAt(const text::FastString32& text, double x, bool nearest) override;

    void drawText(Canvas& canvas, const GuiVec2& position, const text::FastString32& text,
                  const ColorRGBAf& color, int flags) override;
    void drawTextInRect(Canvas& canvas, const GuiRect& rect, const text::FastString32& text,
                        const ColorRGBAf& color, int alignment) override;

    // Whether kerning pairs apply, and a pair's adjustment in whole pixels (negative moves the
    // second glyph left).
    virtual bool usesKerning() = 0;
    virtual std::int32_t kerningPair(std::uint32_t first, std::uint32_t second) = 0;
    virtual double kerning(std::uint32_t first, std::uint32_t second);
    // Render routines give a record whose imageData becomes the glyph's image; measure routines the
    // record with which a glyph enters the cache. By default all end in renderCodePoint.
    virtual bool renderCluster(const text::FastString32& cluster, double subPosition, GlyphInfo& info);
    virtual bool renderCodePoint(std::uint32_t codePoint, double subPosition, GlyphInfo& info) = 0;
    virtual bool renderGlyphIndex(std::uint32_t glyphIndex, double subPosition, GlyphInfo& info);
    virtual bool measureCluster(const text::FastString32& cluster, double subPosition, GlyphInfo& info);
    virtual bool measureCodePoint(std::uint32_t codePoint, double subPosition, GlyphInfo& info);
    virtual bool measureGlyphIndex(std::uint32_t glyphIndex, double subPosition, GlyphInfo& info);
    // Hooks for platforms that shape text or kern by glyph index; unused by the layout here.
    virtual bool shapeText(const text::FastString32& text, std::vector<std::uint32_t>& glyphIndices,
                           std::vector<double>& advances, std::vector<GuiVec2>& offsets,
                           std::vector<std::uint32_t>& clusterStarts);
    virtual bool glyphIndex(std::uint32_t codePoint, std::uint32_t& index);
    virtual double kerningByIndex(std::uint32_t first, std::uint32_t second);

    // The platform font hands over its face's file data once; nothing is kept.
    bool setFontData(const std::vector<std::uint8_t>& bytes);

    std::int32_t displacements() const { return _dispSteps; }
    const text::FastString& name() const { return _name; }
    std::int32_t size() const { return _size; }
    std::uint32_t flags() const { return _flags; }
    float letterSpacing() const { return _letterSpacing; }

    // The pen position at which drawTextInRect puts the text.
    GuiVec2 alignedPosition(const GuiRect& rect, const text::FastString32& text, int alignment);

    // Runs the layout every measuring and drawing operation shares.
    void layout(const text::FastString32& text, const GlyphCallback& onGlyph,
                GuiVec2 start = GuiVec2(0.0, 0.0), const LineCallback* onLine = nullptr);
    // The glyph of a cluster at a fractional pixel offset in [0, 1); null when there is none.
    Glyph::Ptr glyph(const text::FastString32& cluster, double fraction);

    // Number of distinct code points and clusters looked up so far (rows of the glyph table).
    std::size_t glyphRows() const { return _glyphTable.size(); }

protected:
    text::FastString _name;
    std::int32_t _size = 0;
    std::uint32_t _flags = 0;
    double _ascent = 0.0;
    double _descent = 0.0;
    double _emAscent = 0.0;
    double _lineGap = 0.0;
    float _letterSpacing = 0.0f;
    double _underlinePosition = 0.0;
    double _underlineThickness = 0.0;
    FontManagerSingleGlyph* _manager;
    imaging::SmallImageAllocator* _imageAllocator;

private:
    util::SharedPtr<imaging::Image> makeImage(const text::FastString32& key, std::int32_t step, bool& keep);
    void drawGlyphs(Canvas& canvas, const GuiVec2& position, const text::FastString32& text, int blendMode,
                    const ColorRGBAf& color);

    std::vector<std::vector<Glyph::Ptr>> _glyphTable;
    Glyph::Ptr _tabGlyph;
    std::int32_t _dispSteps;
    std::map<std::uint32_t, std::size_t> _codePointGlyphs;
    std::map<text::FastString32, std::size_t> _clusterGlyphs;
};

} // namespace oru::gui
