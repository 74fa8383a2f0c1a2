#pragma once
// The platform source of glyphs: faces found through fontconfig in the manager's own configuration
// (Windows family names map there to metric-compatible free families), rasterised one glyph at a
// time by FreeType with per-channel or grey coverage.

#include "gui/FontSingleGlyph.h"

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace oru::gui {

namespace detail {
struct FreeTypeLibrary;
struct FontConfigSet;
} // namespace detail

class FontManagerGDI : public FontManagerSingleGlyph
{
public:
    FontManagerGDI();
    // Drops the fonts, then the private font files and memory fonts of this manager.
    ~FontManagerGDI() override;

    // Adds a font file for this process only (the user's font set stays as it is).
    bool includeFontFile(const text::FastString& path) override;
    // Adds the faces of a font file held in memory; the manager keeps a copy of the bytes. Their
    // families are found before installed ones of the same name.
    bool includeFontData(const void* data, std::int32_t size) override;
    Font::Ref createFont(const FontDescription& description) override;

    const std::vector<text::FastString>& fontFiles() const { return _fontFiles; }
    // The family fontconfig is asked for after the manager's own mapping ("Arial" gives
    // "Liberation Sans"); the family itself when no mapping applies.
    text::FastString mappedFamily(const text::FastString& family) const;

    // A face added from memory.
    struct MemoryFace
    {
        std::shared_ptr<const std::vector<std::uint8_t>> bytes;
        long index = 0;
        text::FastString family;
        bool bold = false;
        bool italic = false;
    };
    const std::vector<MemoryFace>& memoryFaces() const { return _memoryFaces; }

private:
    friend class FontGDI;
    bool addMemoryFaces(const std::shared_ptr<const std::vector<std::uint8_t>>& bytes);

    std::vector<text::FastString> _fontFiles;
    std::vector<MemoryFace> _memoryFaces;
    std::shared_ptr<detail::FreeTypeLibrary> _library;
    std::shared_ptr<detail::FontConfigSet> _fontSet;
};

class FontGDI : public FontSingleGlyph
{
public:
    // Throws oru::Exception when the face cannot be had; "Requested font (%*) is different than the
    // obtained font (%*)!" when fontconfig can only offer another family.
    FontGDI(FontManagerGDI& manager, const FontDescription& description);
    ~FontGDI() override;

    bool usesKerning() override { return _kerning; }
    std::int32_t kerningPair(std::uint32_t first, std::uint32_t second) override;
    bool renderCodePoint(std::uint32_t codePoint, double subPosition, GlyphInfo& info) override;
    bool renderGlyphIndex(std::uint32_t glyphIndex, double subPosition, GlyphInfo& info) override;
    bool glyphIndex(std::uint32_t codePoint, std::uint32_t& index) override;
    double kerningByIndex(std::uint32_t first, std::uint32_t second) override;

    // The file the face was loaded from; empty for a face added from memory.
    const text::FastString& faceFile() const { return _faceFile; }
    // The file of the face that draws a code point ("memory:" and the family for a face added from
    // memory); empty when no face has it and this font's question mark stands in.
    text::FastString fallbackFile(std::uint32_t codePoint);

    // Horizontal sub-pixel positions of the glyph bitmaps: advances are not rounded to whole
    // pixels, so glyphs are rendered for the pen's fraction of a pixel.
    static constexpr std::int32_t SubPixelSteps = 4;

    // Pixel height of the character cell for a size in points (96 pixels per inch).
    static std::int32_t cellHeight(std::int32_t size) { return size * 96 / 72; }

private:
    struct Face;
    std::unique_ptr<Face> openMemoryFace(const FontManagerGDI::MemoryFace& m, std::uint32_t flags) const;
    std::unique_ptr<Face> openFileFace(const char* file, int index, std::uint32_t flags) const;
    // Sizes a fallback face to this font's em height.
    bool sizeFallback(Face& face) const;
    // The face for a code point the own face lacks, opened once; null: none has it.
    Face* fallbackFace(std::uint32_t codePoint);
    Face* findFallbackFace(std::uint32_t codePoint);
    bool renderFromFace(Face& face, std::uint32_t glyphIndex, double subPosition, GlyphInfo& info);

    // Shared with the manager, so that a font that outlives it still finds fallback faces.
    std::shared_ptr<detail::FontConfigSet> _fontSet;
    std::vector<FontManagerGDI::MemoryFace> _memoryFaces;
    std::shared_ptr<detail::FreeTypeLibrary> _library;
    std::unique_ptr<Face> _face;
    text::FastString _faceFile;
    text::FastString _obtainedFamily;
    std::vector<text::FastString> _fallbackFamilies;
    // Pixels per em of the own face.
    double _ppem = 0.0;
    // The character cell's height in pixels; fallback faces are sized to the same.
    double _cell = 0.0;
    bool _kerning = false;
    // Fallback faces by file (and face index), and the face found for each code point.
    std::map<std::string, std::unique_ptr<Face>> _fallbackFaces;
    std::unordered_map<std::uint32_t, Face*> _fallbackFor;
};

} // namespace oru::gui
