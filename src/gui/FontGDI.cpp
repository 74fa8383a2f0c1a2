#include "gui/FontGDI.h"

#include "debug/Log.h"
#include "exception/Exception.h"
#include "imaging/ImageData.h"
#include "text/Format.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_LCD_FILTER_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <string>

namespace oru::gui {

namespace detail {

struct FreeTypeLibrary
{
    FT_Library library = nullptr;
    FreeTypeLibrary()
    {
        if (FT_Init_FreeType(&library) != 0)
            throw Exception("Cannot initialise FreeType");
        // Without ClearType-style filtering compiled in this fails harmlessly: the LCD rendering
        // then spreads coverage by itself.
        FT_Library_SetLcdFilter(library, FT_LCD_FILTER_DEFAULT);
    }
    ~FreeTypeLibrary() { FT_Done_FreeType(library); }
    FreeTypeLibrary(const FreeTypeLibrary&) = delete;
    FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;
};

// Families the style sheet names after Windows fonts, and the free families installed in their
// place (metric-compatible where one exists). Applied on top of the system's configuration.
const char* const FamilyMapping[][2] = {
    {"Arial", "Liberation Sans"},
    {"Helvetica", "Liberation Sans"},
    {"Microsoft Sans Serif", "Liberation Sans"},
    {"MS Shell Dlg", "Liberation Sans"},
    {"MS Shell Dlg 2", "Liberation Sans"},
    {"Times New Roman", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
    {"Segoe UI", "Roboto"},
    {"Tahoma", "DejaVu Sans"},
    {"Verdana", "DejaVu Sans"},
    {"Consolas", "DejaVu Sans Mono"},
};

// The process's own fontconfig set: the system's configuration and fonts, our family mapping and
// the private font files of one manager. The user's configuration is only read.
struct FontConfigSet
{
    FcConfig* config = nullptr;
    FontConfigSet()
    {
        config = FcInitLoadConfigAndFonts();
        if (!config)
            throw Exception("Cannot load the font configuration");
        std::string xml = "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\"><fontconfig>";
        for (const auto& m : FamilyMapping) {
            xml += "<match target=\"pattern\"><test name=\"family\" qual=\"first\"><string>";
            xml += m[0];
            xml += "</string></test><edit name=\"family\" mode=\"assign\" binding=\"strong\"><string>";
            xml += m[1];
            xml += "</string></edit></match>";
        }
        xml += "</fontconfig>";
        FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.c_str()), FcTrue);
    }
    ~FontConfigSet()
    {
        FcConfigAppFontClear(config);
        FcConfigDestroy(config);
    }
    FontConfigSet(const FontConfigSet&) = delete;
    FontConfigSet& operator=(const FontConfigSet&) = delete;
};

} // namespace detail

namespace {

struct PatternHolder
{
    FcPattern* p;
    explicit PatternHolder(FcPattern* pattern) : p(pattern) {}
    ~PatternHolder()
    {
        if (p)
            FcPatternDestroy(p);
    }
    PatternHolder(const PatternHolder&) = delete;
    PatternHolder& operator=(const PatternHolder&) = delete;
};

FcPattern* requestPattern(FcConfig* config, const text::FastString& family, std::uint32_t flags)
{
    FcPattern* p = FcPatternCreate();
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(p, FC_WEIGHT, (flags & FontBold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(p, FC_SLANT, (flags & FontItalic) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(p, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    return p;
}

text::FastString firstFamily(FcPattern* p)
{
    FcChar8* s = nullptr;
    if (FcPatternGetString(p, FC_FAMILY, 0, &s) != FcResultMatch || !s)
        return text::FastString();
    return text::FastString(reinterpret_cast<const char*>(s));
}

bool hasFamily(FcPattern* p, const text::FastString& family)
{
    FcChar8* s = nullptr;
    for (int i = 0; FcPatternGetString(p, FC_FAMILY, i, &s) == FcResultMatch; ++i)
        if (s && family == reinterpret_cast<const char*>(s))
            return true;
    return false;
}

double fromFixed(FT_Long v)
{
    return static_cast<double>(v) / 64.0;
}

} // namespace

// Manager

FontManagerGDI::FontManagerGDI()
    : _library(std::make_shared<detail::FreeTypeLibrary>()), _fontSet(new detail::FontConfigSet())
{
}

FontManagerGDI::~FontManagerGDI()
{
    clearFonts();
    _fontFiles.clear();
}

bool FontManagerGDI::includeFontFile(const text::FastString& path)
{
    try {
        if (!FcConfigAppFontAddFile(_fontSet->config, reinterpret_cast<const FcChar8*>(path.c_str())))
            return false;
        _fontFiles.push_back(path);
        return true;
    } catch (const std::exception& e) {
        ORU_LOG(debug::LogError, "Cannot include font file \"%*\", exception: %*") % path % e.what();
        return false;
    }
}

Font::Ref FontManagerGDI::createFont(const FontDescription& description)
{
    try {
        return Font::Ref(new FontGDI(*this, description));
    } catch (const Exception& e) {
        ORU_LOG(debug::LogDebug, "FontManagerGDI::loadFont(%*): failed with '%*'") % description.family % e.what();
        return {};
    }
}

text::FastString FontManagerGDI::mappedFamily(const text::FastString& family) const
{
    PatternHolder p(requestPattern(_fontSet->config, family, 0));
    return firstFamily(p.p);
}

// Font

struct FontGDI::Face
{
    FT_Face face = nullptr;
    bool embolden = false;
    bool grey = false;
    ~Face()
    {
        if (face)
            FT_Done_Face(face);
    }
};

FontGDI::FontGDI(FontManagerGDI& manager, const FontDescription& description)
    : FontSingleGlyph(manager, 1), _library(manager._library), _face(new Face)
{
    _name = description.family;
    _size = description.size;
    _flags = description.flags;
    _letterSpacing = description.letterSpacing;
    _face->grey = (description.flags & FontNoSubpixel) != 0;

    FcConfig* config = manager._fontSet->config;
    PatternHolder request(requestPattern(config, description.family, description.flags));
    const text::FastString asked = firstFamily(request.p);
    FcResult result = FcResultNoMatch;
    PatternHolder match(FcFontMatch(config, request.p, &result));
    if (!match.p || !hasFamily(match.p, asked))
        throw Exception((text::FormatStream("Requested font (%*) is different than the obtained font (%*)!")
                         % description.family % (match.p ? firstFamily(match.p) : text::FastString()))
                            .str()
                            .toStdString());

    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(match.p, FC_FILE, 0, &file) != FcResultMatch || !file)
        throw Exception((text::FormatStream("No font file for %*") % description.family).str().toStdString());
    FcPatternGetInteger(match.p, FC_INDEX, 0, &index);
    _faceFile = text::FastString(reinterpret_cast<const char*>(file));
    if (FT_New_Face(_library->library, reinterpret_cast<const char*>(file), index, &_face->face) != 0)
        throw Exception((text::FormatStream("Cannot open font file %*") % _faceFile).str().toStdString());
    FcBool embolden = FcFalse;
    if (FcPatternGetBool(match.p, FC_EMBOLDEN, 0, &embolden) == FcResultMatch)
        _face->embolden = embolden == FcTrue;
    FcMatrix* m = nullptr;
    if (FcPatternGetMatrix(match.p, FC_MATRIX, 0, &m) == FcResultMatch && m) {
        FT_Matrix ft{static_cast<FT_Fixed>(m->xx * 65536.0), static_cast<FT_Fixed>(m->xy * 65536.0),
                     static_cast<FT_Fixed>(m->yx * 65536.0), static_cast<FT_Fixed>(m->yy * 65536.0)};
        FT_Set_Transform(_face->face, &ft, nullptr);
    }

    FT_Face face = _face->face;
    if (!FT_IS_SCALABLE(face))
        throw Exception((text::FormatStream("Font %* is not scalable") % _faceFile).str().toStdString());

    // The size is the height of the character cell, which the Windows metrics (OS/2 winAscent and
    // winDescent) span; the Liberation families match the Windows faces by exactly those.
    const std::int32_t cell = cellHeight(description.size);
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const TT_HoriHeader* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    double unitsAscent = face->ascender;
    double unitsDescent = -face->descender;
    if (os2 && os2->version != 0xFFFFu && os2->usWinAscent + os2->usWinDescent > 0) {
        unitsAscent = os2->usWinAscent;
        unitsDescent = os2->usWinDescent;
    }
    const double unitsCell = std::max(1.0, unitsAscent + unitsDescent);
    const double scale = cell / unitsCell; // pixels per font unit
    const double ppem = scale * face->units_per_EM;
    FT_Size_RequestRec req{};
    req.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
    req.width = 0;
    req.height = static_cast<FT_Long>(std::lround(ppem * 64.0));
    if (FT_Request_Size(face, &req) != 0)
        throw Exception((text::FormatStream("Cannot size font %* to %*") % _faceFile % cell).str().toStdString());

    _ascent = std::round(unitsAscent * scale);
    _descent = std::round(unitsDescent * scale);
    const double internalLeading = _ascent + _descent - std::round(ppem);
    _emAscent = _ascent - internalLeading;
    double externalUnits = 0.0;
    if (hhea)
        externalUnits = hhea->Line_Gap - ((unitsAscent + unitsDescent) - (hhea->Ascender - hhea->Descender));
    _lineGap = description.leadingOffset + std::max(0.0, std::round(externalUnits * scale));
    // At small sizes the face's position rounds onto the baseline, through the letters: keep it a
    // pixel below.
    _underlinePosition = std::max(1.0, std::round(-face->underline_position * scale));
    _underlineThickness = std::max(1.0, std::round(face->underline_thickness * scale));

    _kerning = FT_HAS_KERNING(face);
    ORU_LOG(debug::LogDebug, "Succesfully created font: %*") % _name;
}

FontGDI::~FontGDI() = default;

bool FontGDI::glyphIndex(std::uint32_t codePoint, std::uint32_t& index)
{
    const FT_UInt i = FT_Get_Char_Index(_face->face, codePoint);
    if (i == 0)
        return false;
    index = i;
    return true;
}

double FontGDI::kerningByIndex(std::uint32_t first, std::uint32_t second)
{
    if (!_kerning)
        return 0.0;
    FT_Vector v{0, 0};
    if (FT_Get_Kerning(_face->face, first, second, FT_KERNING_DEFAULT, &v) != 0)
        return 0.0;
    return fromFixed(v.x);
}

std::int32_t FontGDI::kerningPair(std::uint32_t first, std::uint32_t second)
{
    std::uint32_t a = 0, b = 0;
    if (!glyphIndex(first, a) || !glyphIndex(second, b))
        return 0;
    const double r = kerningByIndex(a, b);
    return static_cast<std::int32_t>(r >= 0.0 ? r + 0.5 : r - 0.5);
}

bool FontGDI::renderCodePoint(std::uint32_t codePoint, double subPosition, GlyphInfo& info)
{
    std::uint32_t index = 0;
    // A character the face lacks shows as a question mark.
    if (!glyphIndex(codePoint, index) && !glyphIndex(U'?', index))
        return false;
    return renderGlyphIndex(index, subPosition, info);
}

bool FontGDI::renderGlyphIndex(std::uint32_t glyphIndex, double, GlyphInfo& info)
{
    FT_Face face = _face->face;
    const bool grey = _face->grey;
    if (FT_Load_Glyph(face, glyphIndex, grey ? FT_LOAD_TARGET_LIGHT : FT_LOAD_TARGET_LCD) != 0) {
        ORU_LOG(debug::LogError, "Can't load glyph index %*") % glyphIndex;
        return false;
    }
    FT_GlyphSlot slot = face->glyph;
    if (_face->embolden)
        FT_GlyphSlot_Embolden(slot);
    if (FT_Render_Glyph(slot, grey ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_LCD) != 0) {
        ORU_LOG(debug::LogError, "Could not Draw Glyph Data to Buffer for glyph index %*") % glyphIndex;
        return false;
    }
    const FT_Bitmap& bm = slot->bitmap;
    const bool lcd = bm.pixel_mode == FT_PIXEL_MODE_LCD;
    const std::int32_t w = static_cast<std::int32_t>(lcd ? bm.width / 3 : bm.width);
    const std::int32_t h = static_cast<std::int32_t>(bm.rows);

    info.advance = fromFixed(slot->advance.x);
    info.advanceY = fromFixed(slot->advance.y);
    info.originX = slot->bitmap_left;
    info.originY = slot->bitmap_top;
    info.boxWidth = w;
    info.boxHeight = h;
    using Data = imaging::ImageData<std::uint8_t, 4>;
    if (w <= 0 || h <= 0 || (bm.pixel_mode != FT_PIXEL_MODE_GRAY && !lcd)) {
        // Blank glyphs (a space) still get a clear pixel, so that drawing them needs no special case.
        info.width = info.height = 1;
        info.offsetX = info.offsetY = 0;
        auto data = Data::create(1, 1);
        std::fill_n(data->line(0), 4, std::uint8_t(0));
        info.imageData = data;
        return true;
    }
    info.width = w;
    info.height = h;
    info.offsetX = slot->bitmap_left;
    info.offsetY = slot->bitmap_top;
    auto data = Data::create(w, h);
    for (std::int32_t y = 0; y < h; ++y) {
        const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
        std::uint8_t* dst = data->line(y);
        for (std::int32_t x = 0; x < w; ++x, dst += 4) {
            const unsigned r = lcd ? src[3 * x] : src[x];
            const unsigned g = lcd ? src[3 * x + 1] : src[x];
            const unsigned b = lcd ? src[3 * x + 2] : src[x];
            dst[0] = static_cast<std::uint8_t>(r);
            dst[1] = static_cast<std::uint8_t>(g);
            dst[2] = static_cast<std::uint8_t>(b);
            dst[3] = static_cast<std::uint8_t>((r + g + b) / 3);
        }
    }
    info.imageData = data;
    return true;
}

} // namespace oru::gui
