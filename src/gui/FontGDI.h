#pragma once
// The platform source of glyphs: faces found through fontconfig in the manager's own configuration
// (Windows family names map there to metric-compatible free families), rasterised one glyph at a
// time by FreeType with per-channel or grey coverage.

#include "gui/FontSingleGlyph.h"

#include <memory>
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
    // Drops the fonts, then the private font files of this manager.
    ~FontManagerGDI() override;

    // Adds a font file for this process only (the user's font set stays as it is).
    bool includeFontFile(const text::FastString& path) override;
    Font::Ref createFont(const FontDescription& description) override;

    const std::vector<text::FastString>& fontFiles() const { return _fontFiles; }
    // The family fontconfig is asked for after the manager's own mapping ("Arial" gives
    // "Liberation Sans"); the family itself when no mapping applies.
    text::FastString mappedFamily(const text::FastString& family) const;

private:
    friend class FontGDI;
    std::vector<text::FastString> _fontFiles;
    std::shared_ptr<detail::FreeTypeLibrary> _library;
    std::unique_ptr<detail::FontConfigSet> _fontSet;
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

    // The file the face was loaded from.
    const text::FastString& faceFile() const { return _faceFile; }

    // Pixel height of the character cell for a size in points (96 pixels per inch).
    static std::int32_t cellHeight(std::int32_t size) { return size * 96 / 72; }

private:
    struct Face;
    std::shared_ptr<detail::FreeTypeLibrary> _library;
    std::unique_ptr<Face> _face;
    text::FastString _faceFile;
    bool _kerning = false;
};

} // namespace oru::gui
