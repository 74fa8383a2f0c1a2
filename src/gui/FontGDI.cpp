/*
 * Finds, sizes and rasterises fonts with fontconfig and FreeType. The manager owns one FreeType
 * library, one fontconfig set and a list of faces loaded from memory, and hands these to the fonts
 * it creates. A font's constructor picks a face, a memory face before an installed one, sizes it
 * to a character cell and derives the line metrics from it. Drawing then goes from code point to
 * glyph index to an RGBA image of coverage; a character the face lacks sends the search to other
 * faces, and both the faces opened and the answers per character are cached in the font.
 */
#include "gui/FontGDI.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "exception/Exception.h"
#include "imaging/ImageData.h"
#include "text/Format.h"
#include "text/Parse.h"
#include "text/Utf.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_LCD_FILTER_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace oru::gui {

namespace detail {

// Ties the library's lifetime to this object. FT_Done_FreeType also destroys faces still open in
// the library, so a font's faces have to be closed before the last hold on the library goes.
struct FreeTypeLibrary
{
    FT_Library library = nullptr;
    FreeTypeLibrary()
    {
        // FreeType calls answer 0 for success. Throwing here leaves the object unconstructed, so
        // the destructor does not run on a null library.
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
    {"Meiryo", "IPAexGothic"},
    {"MS PGothic", "IPAexGothic"},
    {"MS UI Gothic", "IPAexGothic"},
};

// The process's own fontconfig set: the system's configuration and fonts, our family mapping and
// the private font files of one manager. The user's configuration is only read.
struct FontConfigSet
{
    FcConfig* config = nullptr;
    FontConfigSet()
    {
        // The configuration is returned as a separate object and is not made the current one.
        // Later calls therefore have to pass it along; a null configuration would mean
        // fontconfig's current set, without the mapping and the private files.
        config = FcInitLoadConfigAndFonts();
        if (!config)
            throw Exception("Cannot load the font configuration");
        // Each row of the table becomes one rule. The test looks at the first family of a request,
        // and the edit puts the replacement in its place with a strong binding, so "Arial" turns
        // into "Liberation Sans" before any matching starts.
        std::string xml = "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\"><fontconfig>";
        for (const auto& m : FamilyMapping) {
            xml += "<match target=\"pattern\"><test name=\"family\" qual=\"first\"><string>";
            xml += m[0];
            xml += "</string></test><edit name=\"family\" mode=\"assign\" binding=\"strong\"><string>";
            xml += m[1];
            xml += "</string></edit></match>";
        }
        xml += "</fontconfig>";
        // Loaded after the system's configuration, so the rules test a request as the system's own
        // rules have left it.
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

// Owns a pattern for one scope, so that the throws and early returns below release it. Null is
// allowed because matching may yield nothing. Strings and character sets read from a pattern point
// into it and are valid only while it lives.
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

// Builds the request that matching starts from; the caller owns it. The order matters: the family
// and style go in first, FcConfigSubstitute then applies the configuration's rules to them, and
// FcDefaultSubstitute fills in what is still unset. FcFontMatch and FcFontSort expect a pattern
// prepared in this way.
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

// On a request pattern this is the family in effect after substitution, not the one passed in: the
// mapping makes "Tahoma" read back as "DejaVu Sans". Empty when the pattern has no family.
text::FastString firstFamily(FcPattern* p)
{
    FcChar8* s = nullptr;
    if (FcPatternGetString(p, FC_FAMILY, 0, &s) != FcResultMatch || !s)
        return text::FastString();
    return text::FastString(reinterpret_cast<const char*>(s));
}

// A font may list several family names, such as one per language, so the loop goes through the
// indexes until fontconfig reports no further value.
bool hasFamily(FcPattern* p, const text::FastString& family)
{
    FcChar8* s = nullptr;
    for (int i = 0; FcPatternGetString(p, FC_FAMILY, i, &s) == FcResultMatch; ++i)
        if (s && family == reinterpret_cast<const char*>(s))
            return true;
    return false;
}

// FreeType's 26.6 fixed point has 64 units to the pixel: 96 gives 1.5.
double fromFixed(FT_Long v)
{
    return static_cast<double>(v) / 64.0;
}

std::string formatted(text::FormatStream&& f)
{
    return f.str().toStdString();
}

// The face of the family that best matches bold and italic, or null.
const FontManagerGDI::MemoryFace* findMemoryFace(const std::vector<FontManagerGDI::MemoryFace>& faces,
                                                 const text::FastString& family, std::uint32_t flags)
{
    const FontManagerGDI::MemoryFace* best = nullptr;
    // Below the lowest possible score, so a face of the family with neither style right is still
    // preferred to none.
    int bestScore = -1;
    for (const auto& m : faces) {
        if (m.family != family)
            continue;
        // One point for the right weight and one for the right slant. For a bold upright request,
        // a bold italic face and a regular upright one both score 1, and the strict comparison
        // below keeps the one that was added first.
        const int score = int(m.bold == ((flags & FontBold) != 0)) + int(m.italic == ((flags & FontItalic) != 0));
        if (score > bestScore) {
            best = &m;
            bestScore = score;
        }
    }
    return best;
}

// The Japanese UI face under its English and Japanese names, and the Japanese one as its Shift-JIS
// bytes read in Windows-1252.
bool isPGothic(const text::FastString& face)
{
    return face == "MS PGothic" || face == "\xef\xbc\xad\xef\xbc\xb3 \xef\xbc\xb0\xe3\x82\xb4\xe3\x82\xb7\xe3\x83\x83\xe3\x82\xaf" ||
           face == "\xe2\x80\x9a\x6c\xe2\x80\x9a\x72 \xe2\x80\x9a\x6f\xc6\x92\x53\xc6\x92\x56\xc6\x92\x62\x4e";
}

} // namespace

// Manager

FontManagerGDI::FontManagerGDI()
    : _library(std::make_shared<detail::FreeTypeLibrary>()), _fontSet(std::make_shared<detail::FontConfigSet>())
{
}

FontManagerGDI::~FontManagerGDI()
{
    clearFonts();
    // Fonts that live on keep the configuration, but no longer the private files.
    FcConfigAppFontClear(_fontSet->config);
    _fontFiles.clear();
    // A face opened from memory holds its own share of the bytes, so emptying this list does not
    // take the buffer from a font still in use.
    _memoryFaces.clear();
}

// The file joins the set that existing fonts share, so their later fallback searches can find it
// too, except for characters whose answer they have already cached. The path is recorded after
// fontconfig has accepted it, and a std::exception is logged and reported as false.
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

// Registers the faces of one font file held in memory, which may be a collection of several. The
// first open reads just the number of faces; the loop then opens them by index and skips any that
// FreeType refuses. False means that the manager's list is unchanged.
bool FontManagerGDI::addMemoryFaces(const std::shared_ptr<const std::vector<std::uint8_t>>& bytes)
{
    FT_Face first = nullptr;
    if (FT_New_Memory_Face(_library->library, bytes->data(), static_cast<FT_Long>(bytes->size()), 0, &first) != 0)
        return false;
    const FT_Long count = first->num_faces;
    FT_Done_Face(first);
    std::vector<MemoryFace> added;
    for (FT_Long i = 0; i < count; ++i) {
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(_library->library, bytes->data(), static_cast<FT_Long>(bytes->size()), i, &face) != 0)
            continue;
        // Memory faces are looked up by family name and sized as outlines, so a face missing
        // either is passed over.
        if (face->family_name && FT_IS_SCALABLE(face))
            added.push_back(MemoryFace{bytes, i, text::FastString(face->family_name),
                                       (face->style_flags & FT_STYLE_FLAG_BOLD) != 0,
                                       (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0});
        FT_Done_Face(face);
    }
    if (added.empty())
        return false;
    _memoryFaces.insert(_memoryFaces.end(), added.begin(), added.end());
    return true;
}

bool FontManagerGDI::includeFontData(const void* data, std::int32_t size)
{
    try {
        // Missing input leaves the same three log lines as three failed attempts further down.
        if (!data || size <= 0) {
            for (int attempt = 1; attempt <= 3; ++attempt)
                ORU_LOG(debug::LogDebug, "%*: Could not load raw font!") % attempt;
            return false;
        }
        const auto* begin = static_cast<const std::uint8_t*>(data);
        // The caller's bytes are copied, so they may be released after this call. The copy is
        // shared by the faces found in it, because FreeType reads from the buffer for as long as a
        // face is open.
        auto bytes = std::make_shared<const std::vector<std::uint8_t>>(begin, begin + size);
        for (int attempt = 1; attempt <= 3; ++attempt) {
            if (addMemoryFaces(bytes))
                return true;
            ORU_LOG(debug::LogDebug, "%*: Could not load raw font!") % attempt;
        }
        return false;
    } catch (const std::exception& e) {
        ORU_LOG(debug::LogError, "Cannot include font: %*") % e.what();
        return false;
    }
}

// An Exception thrown while the font is constructed, for instance because the family is not
// installed or has no outlines, is logged and becomes an empty reference, which the caller has to
// test for. Exceptions of other types pass through.
Font::Ref FontManagerGDI::createFont(const FontDescription& description)
{
    try {
        return Font::Ref(new FontGDI(*this, description));
    } catch (const Exception& e) {
        ORU_LOG(debug::LogDebug, "FontManagerGDI::loadFont(%*): failed with '%*'") % description.family %
            e.what();
        return {};
    }
}

// Runs the substitution without a match, so the result is the name that would be looked for and
// does not tell whether such a font is installed.
text::FastString FontManagerGDI::mappedFamily(const text::FastString& family) const
{
    PatternHolder p(requestPattern(_fontSet->config, family, 0));
    return firstFamily(p.p);
}

// Font

struct FontGDI::Face
{
    FT_Face face = nullptr;
    // Bold has to be synthesised when a glyph is rendered, because the face itself is not bold.
    bool embolden = false;
    // One coverage value per pixel in place of the three of an LCD rendering.
    bool grey = false;
    // The bytes of a memory face, kept while FreeType reads them.
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    text::FastString family;
    // This body runs before the members are destroyed, so FreeType closes the face while bytes
    // still holds its buffer.
    ~Face()
    {
        if (face)
            FT_Done_Face(face);
    }
};

std::unique_ptr<FontGDI::Face> FontGDI::openMemoryFace(const FontManagerGDI::MemoryFace& m, std::uint32_t flags) const
{
    auto f = std::make_unique<Face>();
    // Taken before the face is opened: FreeType does not copy the buffer but reads from it in
    // place.
    f->bytes = m.bytes;
    if (FT_New_Memory_Face(_library->library, m.bytes->data(), static_cast<FT_Long>(m.bytes->size()), m.index,
                           &f->face) != 0)
        return nullptr;
    // A regular face asked for bold is emboldened, as the system's fonts do.
    f->embolden = (flags & FontBold) && !m.bold;
    f->grey = (flags & FontNoSubpixel) != 0;
    f->family = m.family;
    return f;
}

// Leaves embolden false, unlike openMemoryFace. For a file that decision is fontconfig's, so
// callers follow up with applyMatch. The index selects a face within a collection file.
std::unique_ptr<FontGDI::Face> FontGDI::openFileFace(const char* file, int index, std::uint32_t flags) const
{
    auto f = std::make_unique<Face>();
    if (FT_New_Face(_library->library, file, index, &f->face) != 0)
        return nullptr;
    f->grey = (flags & FontNoSubpixel) != 0;
    f->family = f->face->family_name ? text::FastString(f->face->family_name) : text::FastString();
    return f;
}

namespace {

// Applies what fontconfig decided for a match: synthetic bold and a slant matrix.
void applyMatch(FT_Face face, FcPattern* match, bool& embolden)
{
    FcBool e = FcFalse;
    // Without a value in the match, embolden keeps what the caller had.
    if (FcPatternGetBool(match, FC_EMBOLDEN, 0, &e) == FcResultMatch)
        embolden = e == FcTrue;
    FcMatrix* m = nullptr;
    if (FcPatternGetMatrix(match, FC_MATRIX, 0, &m) == FcResultMatch && m) {
        // FreeType wants 16.16 fixed point: a slant factor of 0.2 becomes 13107.
        FT_Matrix ft{static_cast<FT_Fixed>(m->xx * 65536.0), static_cast<FT_Fixed>(m->xy * 65536.0),
                     static_cast<FT_Fixed>(m->yx * 65536.0), static_cast<FT_Fixed>(m->yy * 65536.0)};
        // The transform stays with the face and acts on glyphs as they are loaded, so setting it
        // once after opening is enough.
        FT_Set_Transform(face, &ft, nullptr);
    }
}

// A face name holds at most 31 characters.
constexpr std::size_t LF_FACESIZE = 32;

// The face's character cell in font units: what the Windows metrics (OS/2 winAscent and
// winDescent) span, else the ascender and descender.
void cellUnits(FT_Face face, double& ascent, double& descent)
{
    ascent = face->ascender;
    // The descender is negative below the baseline; the cell needs a positive distance.
    descent = -face->descender;
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // Version 0xFFFF marks a missing OS/2 table, and two zero values would make an empty cell. In
    // both cases the ascender and descender stand.
    if (os2 && os2->version != 0xFFFFu && os2->usWinAscent + os2->usWinDescent > 0) {
        ascent = os2->usWinAscent;
        descent = os2->usWinDescent;
    }
}

} // namespace

// The steps depend on each other: the face decides the units, the units and the cell height decide
// the scale, and the scale decides the metrics in pixels. Failure to find, open or size a face
// throws, so a finished font has a scalable face with its size set, which the rendering and
// kerning methods rely on.
FontGDI::FontGDI(FontManagerGDI& manager, const FontDescription& description)
    : FontSingleGlyph(manager, SubPixelSteps), _fontSet(manager._fontSet), _memoryFaces(manager._memoryFaces),
      _library(manager._library)
{
    _name = description.family;
    _size = description.size;
    _flags = description.flags;
    _letterSpacing = description.letterSpacing;
    for (const text::FastString& f : text::split(description.fallbackFamilies, text::FastString(";")))
        if (!f.empty())
            _fallbackFamilies.push_back(f);

    // The limit counts UTF-16 units, not UTF-8 bytes; the converted name serves this check alone.
    const std::u16string name = text::toWString(description.family);
    ORU_ASSERT(name.length() < LF_FACESIZE);

    // Memory faces are compared with the name as given, before any mapping. A memory face called
    // "Arial" is therefore used although the mapping would send that name to "Liberation Sans".
    if (const auto* m = findMemoryFace(_memoryFaces, description.family, description.flags)) {
        _face = openMemoryFace(*m, description.flags);
        if (!_face)
            throw Exception(formatted(text::FormatStream("Error CreatingFontIndirect with Error Code %*") % 0));
        _obtainedFamily = m->family;
    } else {
        FcConfig* config = _fontSet->config;
        PatternHolder request(requestPattern(config, description.family, description.flags));
        const text::FastString asked = firstFamily(request.p);
        FcResult result = FcResultNoMatch;
        PatternHolder match(FcFontMatch(config, request.p, &result));
        if (!match.p || !hasFamily(match.p, asked))
            throw Exception(formatted(text::FormatStream("Requested font (%*) is different than the obtained font (%*)!") %
                                      description.family % (match.p ? firstFamily(match.p) : text::FastString())));
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(match.p, FC_FILE, 0, &file) != FcResultMatch || !file)
            throw Exception(formatted(text::FormatStream("Error CreatingFontIndirect with Error Code %*") % 0));
        // Stays 0, the first face of the file, when the match has no index.
        FcPatternGetInteger(match.p, FC_INDEX, 0, &index);
        _faceFile = text::FastString(reinterpret_cast<const char*>(file));
        _face = openFileFace(reinterpret_cast<const char*>(file), index, description.flags);
        if (!_face)
            throw Exception(formatted(text::FormatStream("Error CreatingFontIndirect with Error Code %*") % 1));
        applyMatch(_face->face, match.p, _face->embolden);
        // The name after mapping, by which findFallbackFace recognises this font's own family and
        // skips it.
        _obtainedFamily = asked;
    }

    FT_Face face = _face->face;
    // Outline metrics are what the glyph boxes and the layout are built from.
    if (!FT_IS_SCALABLE(face)) {
        const bool success = false;
        ORU_ASSERT(success);
        throw Exception(formatted(text::FormatStream("GetOutlineTextMetrcisW failed with error code: %*") %
                                  int(FT_Err_Invalid_Outline)));
    }

    // The size is the height of the character cell, which the Windows metrics (OS/2 winAscent and
    // winDescent) span; the Liberation families match the Windows faces by exactly those.
    const std::int32_t cell = cellHeight(description.size);
    const TT_HoriHeader* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    double unitsAscent = 0.0, unitsDescent = 0.0;
    cellUnits(face, unitsAscent, unitsDescent);
    _cell = cell;
    // The floor of 1 keeps the division defined for a face that reports no height.
    const double unitsCell = std::max(1.0, unitsAscent + unitsDescent);
    // Example: a cell of 20 pixels and a face of 1900 + 500 units with 2000 units per em give 20 /
    // 2400 pixels per unit, so the em is 16.67 pixels.
    const double scale = cell / unitsCell; // pixels per font unit
    _ppem = scale * face->units_per_EM;
    FT_Size_RequestRec req{};
    req.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
    req.width = 0;
    // The nominal height is the em in 1/64 pixel, 1067 for an em of 16.67 pixels; the zero width
    // makes it follow the height.
    req.height = static_cast<FT_Long>(std::lround(_ppem * 64.0));
    if (const FT_Error error = FT_Request_Size(face, &req)) {
        const bool success = false;
        ORU_ASSERT(success);
        throw Exception(formatted(text::FormatStream("GetOutlineTextMetrcisW failed with error code: %*") % int(error)));
    }

    // In the example above the ascent is 15.83, rounded to 16, and the descent 4.17, rounded to 4.
    // With an em of 17 that leaves 3 pixels of internal leading and an em ascent of 13. Both parts
    // are rounded separately, so their sum can differ from the cell by a pixel: 10.5 and 4.5 give
    // 16, not 15.
    _ascent = std::round(unitsAscent * scale);
    _descent = std::round(unitsDescent * scale);
    const double internalLeading = _ascent + _descent - std::round(_ppem);
    _emAscent = _ascent - internalLeading;
    double externalUnits = 0.0;
    if (hhea)
        externalUnits = hhea->Line_Gap - ((unitsAscent + unitsDescent) - (hhea->Ascender - hhea->Descender));
    // Where the cell is taller than the span of the hhea table, it already contains part of the
    // line gap. A gap of 100 units with a cell of 2400 and a span of 2200 comes to -100 and is
    // clamped to 0. The description's offset is added after the clamp, so it can still make the
    // gap negative.
    _lineGap = description.leadingOffset + std::max(0.0, std::round(externalUnits * scale));
    // At small sizes the face's position rounds onto the baseline, through the letters: keep it a
    // pixel below.
    _underlinePosition = std::max(1.0, std::round(-face->underline_position * scale));
    // At least one pixel, or a thin line would vanish: 50 units at 1/120 pixel per unit round to
    // 0.
    _underlineThickness = std::max(1.0, std::round(face->underline_thickness * scale));

    _kerning = FT_HAS_KERNING(face);

    // The face's whole file, for the glyph cache's use; nothing of it is kept here.
    FT_ULong length = 0;
    std::vector<std::uint8_t> blob;
    // Tag 0 stands for the whole file. The first call has no buffer and a length of 0, which asks
    // for the size; the second fills the buffer. A failure leaves the blob empty and ends in a
    // warning, not in an exception.
    if (FT_Load_Sfnt_Table(face, 0, 0, nullptr, &length) == 0 && length > 0) {
        blob.resize(length);
        if (FT_Load_Sfnt_Table(face, 0, 0, blob.data(), &length) != 0 || length != blob.size())
            blob.clear();
    }
    if (blob.empty())
        ORU_LOG(debug::LogWarning, "Cannot load font blob.");
    else if (!setFontData(blob))
        ORU_LOG(debug::LogWarning, "Cannot set font blob.");
    else
        ORU_LOG(debug::LogDebug, "Succesfully created font: %*") % _obtainedFamily;
}

// Defined here because deleting the owned faces requires the complete Face type, which this source
// file defines.
FontGDI::~FontGDI() = default;

// Looks in the own face alone. FreeType answers 0, the glyph for missing characters, when there is
// none; index is then left untouched.
bool FontGDI::glyphIndex(std::uint32_t codePoint, std::uint32_t& index)
{
    const FT_UInt i = FT_Get_Char_Index(_face->face, codePoint);
    if (i == 0)
        return false;
    index = i;
    return true;
}

// Both indexes have to come from the own face. The result is in pixels, and 0 when the face has no
// kerning or the lookup fails.
double FontGDI::kerningByIndex(std::uint32_t first, std::uint32_t second)
{
    if (!_kerning)
        return 0.0;
    FT_Vector v{0, 0};
    if (FT_Get_Kerning(_face->face, first, second, FT_KERNING_DEFAULT, &v) != 0)
        return 0.0;
    return fromFixed(v.x);
}

// Takes characters, not glyph indexes. If either is missing from the own face the pair gets 0, so
// a fallback glyph is not kerned against its neighbours.
std::int32_t FontGDI::kerningPair(std::uint32_t first, std::uint32_t second)
{
    std::uint32_t a = 0, b = 0;
    if (!glyphIndex(first, a) || !glyphIndex(second, b))
        return 0;
    const double r = kerningByIndex(a, b);
    // Rounds halves away from zero on both sides: 1.5 gives 2 and -1.5 gives -2, where the cast by
    // itself would cut both towards zero.
    return static_cast<std::int32_t>(r >= 0.0 ? r + 0.5 : r - 0.5);
}

bool FontGDI::sizeFallback(Face& f) const
{
    if (!FT_IS_SCALABLE(f.face))
        return false;
    // The same character cell as the own face, as a font of the same cell height made for the
    // character would have: mixed text keeps one line height, and an ideograph gets the pixels
    // its strokes need. An em as small as a Latin face's draws many-stroked ones as blots.
    double ascent = 0.0, descent = 0.0;
    cellUnits(f.face, ascent, descent);
    // For a cell of 20 pixels, a face with 1000 units per em that spans 1000 units gets an em of
    // 20 pixels, and one that spans 1400 units gets 14.29.
    const double ppem = _cell * f.face->units_per_EM / std::max(1.0, ascent + descent);
    FT_Size_RequestRec req{};
    req.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
    req.height = static_cast<FT_Long>(std::lround(ppem * 64.0));
    return FT_Request_Size(f.face, &req) == 0;
}

// Tries the installed fonts in order of likeness first, then the description's families by name,
// and finally may exchange the result for another Japanese face. The lambdas open faces through
// keep, which stores them in _fallbackFaces; the pointer returned is borrowed from that map. Null
// when no candidate has the character.
FontGDI::Face* FontGDI::findFallbackFace(std::uint32_t codePoint)
{
    FcConfig* config = _fontSet->config;
    // Opens a face once and keeps it; null when it cannot be used.
    const auto keep = [&](const std::string& key, const std::function<std::unique_ptr<Face>()>& open) -> Face* {
        auto it = _fallbackFaces.find(key);
        if (it == _fallbackFaces.end()) {
            std::unique_ptr<Face> f = open();
            if (f && !sizeFallback(*f))
                f.reset();
            // A face that cannot be opened or sized is stored as null, so the next character does
            // not try it again.
            it = _fallbackFaces.emplace(key, std::move(f)).first;
        }
        Face* f = it->second.get();
        // The stored face serves many characters, so whether it has this one is tested on every
        // call and not stored with it.
        return f && FT_Get_Char_Index(f->face, codePoint) != 0 ? f : nullptr;
    };
    const auto fromPattern = [&](FcPattern* font) -> Face* {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file)
            return nullptr;
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        const std::string path(reinterpret_cast<const char*>(file));
        // The path and the face index together form the key, since one collection file can supply
        // several faces. The opener runs inside keep, while path and font are still alive, so
        // capturing them by reference holds.
        Face* f = keep(path + "#" + std::to_string(index), [&]() {
            std::unique_ptr<Face> opened = openFileFace(path.c_str(), index, _flags);
            if (opened)
                applyMatch(opened->face, font, opened->embolden);
            return opened;
        });
        return f;
    };
    // A family by name: memory faces first, then fontconfig's when it has exactly that family.
    const auto byFamily = [&](const text::FastString& family) -> Face* {
        // The "memory:" prefix keeps these keys apart from those built from a file's path.
        if (const auto* m = findMemoryFace(_memoryFaces, family, _flags))
            return keep("memory:" + family.toStdString() + "#" + std::to_string(m->index),
                        [&]() { return openMemoryFace(*m, _flags); });
        PatternHolder request(requestPattern(config, family, _flags));
        const text::FastString asked = firstFamily(request.p);
        FcResult result = FcResultNoMatch;
        PatternHolder match(FcFontMatch(config, request.p, &result));
        // The same test as in the constructor: a font of another family is turned down, which
        // gives the next name in the list its turn.
        if (!match.p || !hasFamily(match.p, asked))
            return nullptr;
        return fromPattern(match.p);
    };

    Face* found = nullptr;
    // 1. The best installed face that has the character, nearest to this font's family and style.
    {
        PatternHolder request(requestPattern(config, _name, _flags));
        FcCharSet* chars = FcCharSetCreate();
        FcCharSetAddChar(chars, codePoint);
        FcPatternAddCharSet(request.p, FC_CHARSET, chars);
        // The pattern has its own hold on the set by now, so this one can be released.
        FcCharSetDestroy(chars);
        FcResult result = FcResultNoMatch;
        // Sorted by closeness to the request. FcTrue trims fonts that add no characters to those
        // before them.
        FcFontSet* sorted = FcFontSort(config, request.p, FcTrue, nullptr, &result);
        for (int i = 0; sorted && i < sorted->nfont && !found; ++i) {
            FcPattern* font = sorted->fonts[i];
            FcCharSet* has = nullptr;
            // The pattern's character set answers without opening the font file.
            if (FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch || !FcCharSetHasChar(has, codePoint))
                continue;
            // renderCodePoint arrives here after the own face has turned out to lack the
            // character, so the search moves on to other families.
            if (hasFamily(font, _obtainedFamily))
                continue;
            // Combines the request with the font found, which is where the synthetic bold and
            // slant that applyMatch reads are decided. The unprepared entry serves if this fails.
            PatternHolder rendered(FcFontRenderPrepare(config, request.p, font));
            found = fromPattern(rendered.p ? rendered.p : font);
        }
        if (sorted)
            FcFontSetDestroy(sorted);
    }
    // 2. The description's own fallback families, in order.
    for (size_t i = 0; i < _fallbackFamilies.size() && !found; ++i)
        if (_fallbackFamilies[i] != _name)
            found = byFamily(_fallbackFamilies[i]);
    // The Japanese UI face is replaced by its successor where that is present.
    if (found && isPGothic(found->family)) {
        // The name goes through the mapping too, so an installed IPAexGothic can answer for it.
        // The replacement must also have the character; otherwise the face already found stays and
        // a warning is logged.
        Face* meiryo = byFamily(text::FastString("Meiryo"));
        if (meiryo)
            found = meiryo;
        else
            ORU_LOG(debug::LogWarning, "Font: '%*' is selected instead of 'Meiryo'") % found->family;
    }
    return found;
}

// Remembers the answer for each character, null included, so that text repeating a character no
// font has costs one full search and not one per glyph.
FontGDI::Face* FontGDI::fallbackFace(std::uint32_t codePoint)
{
    const auto it = _fallbackFor.find(codePoint);
    if (it != _fallbackFor.end())
        return it->second;
    Face* f = findFallbackFace(codePoint);
    _fallbackFor.emplace(codePoint, f);
    return f;
}

text::FastString FontGDI::fallbackFile(std::uint32_t codePoint)
{
    std::uint32_t index = 0;
    if (glyphIndex(codePoint, index))
        return _faceFile;
    const Face* fallback = fallbackFace(codePoint);
    // The map is searched by the face's address, and the key is cut at its last "#", so a path
    // that contains one survives: "a#b.ttc#1" gives "a#b.ttc". A memory face gives "memory:" and
    // its family. The test for null keeps a failed search from matching the entries stored as
    // null.
    for (const auto& [key, face] : _fallbackFaces)
        if (fallback && face.get() == fallback)
            return text::FastString(key.substr(0, key.rfind('#')));
    return text::FastString();
}

// Tries the own face, then a fallback, then the question mark. False means that even the question
// mark is missing, or that FreeType could not load or render the glyph.
bool FontGDI::renderCodePoint(std::uint32_t codePoint, double subPosition, GlyphInfo& info)
{
    std::uint32_t index = 0;
    if (glyphIndex(codePoint, index))
        return renderFromFace(*_face, index, subPosition, info);
    // Glyph indexes have meaning only within their own face, so the character is looked up again
    // in the fallback. The result is not 0, because keep has already checked that the face has it.
    if (Face* fallback = fallbackFace(codePoint))
        return renderFromFace(*fallback, FT_Get_Char_Index(fallback->face, codePoint), subPosition, info);
    // No face has the character: a question mark of the own face stands in.
    if (!glyphIndex(U'?', index))
        return false;
    return renderFromFace(*_face, index, subPosition, info);
}

// The index must be one of the own face's; no fallback is consulted.
bool FontGDI::renderGlyphIndex(std::uint32_t glyphIndex, double subPosition, GlyphInfo& info)
{
    return renderFromFace(*_face, glyphIndex, subPosition, info);
}

// Works on the face's single glyph slot, which the next load overwrites, so the pixels are copied
// into a new image before returning. On failure info is left as it was. subPosition is the
// fraction of a pixel by which the pen stands to the right of a whole one.
bool FontGDI::renderFromFace(Face& f, std::uint32_t glyphIndex, double subPosition, GlyphInfo& info)
{
    FT_Face face = f.face;
    const bool grey = f.grey;
    // The hinting target is chosen by the same flag as the render mode below, and the two have to
    // agree.
    if (FT_Load_Glyph(face, glyphIndex, grey ? FT_LOAD_TARGET_LIGHT : FT_LOAD_TARGET_LCD) != 0) {
        ORU_LOG(debug::LogError, "Can't call GetGlyphOutlineW on glyph index %*") % glyphIndex;
        return false;
    }
    FT_GlyphSlot slot = face->glyph;
    if (f.embolden && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        // Synthetic bold thickens the stems sideways only: grown downwards as well, the horizontal
        // strokes of a many-stroked glyph (an ideograph at a dialog's size) close up into a blot.
        const FT_Pos strength = FT_MulFix(face->units_per_EM, face->size->metrics.y_scale) / 24;
        // The strength is a 24th of the em in 1/64 pixel: an em of 16 pixels is 1024 units, which
        // gives 42, about two thirds of a pixel.
        FT_Outline_EmboldenXY(&slot->outline, strength, 0);
    } else if (f.embolden) {
        // A glyph that is not an outline, such as an embedded bitmap, is left to FreeType's own
        // emboldening.
        FT_GlyphSlot_Embolden(slot);
    }
    // Horizontally the outline is not hinted: it moves by the pen's fraction of a pixel.
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE && subPosition > 0.0)
        FT_Outline_Translate(&slot->outline, static_cast<FT_Pos>(std::lround(subPosition * 64.0)), 0);
    // Rendering replaces the outline in the slot with a bitmap, so the thickening and the shift
    // have to come before it.
    if (FT_Render_Glyph(slot, grey ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_LCD) != 0) {
        ORU_LOG(debug::LogError, "Could not Draw Glyph Data to Buffer for glyph index %*") % glyphIndex;
        return false;
    }
    const FT_Bitmap& bm = slot->bitmap;
    // Read from the bitmap and not from the flag, since an embedded bitmap can arrive in another
    // format than the one requested.
    const bool lcd = bm.pixel_mode == FT_PIXEL_MODE_LCD;
    // An LCD bitmap has three bytes per pixel in its width: 30 bytes are 10 pixels.
    const std::int32_t w = static_cast<std::int32_t>(lcd ? bm.width / 3 : bm.width);
    const std::int32_t h = static_cast<std::int32_t>(bm.rows);

    // The unrounded advance: text measured at one density and drawn at another keeps its width.
    info.advance = static_cast<double>(slot->linearHoriAdvance) / 65536.0;
    // This advance has 6 fraction bits, while the linear one above has 16, hence the different
    // divisors.
    info.advanceY = fromFixed(slot->advance.y);
    // The origin and box describe the glyph as FreeType measured it, the size and offset further
    // down describe the image. For a space they differ: the box is empty, the image one pixel.
    info.originX = slot->bitmap_left;
    info.originY = slot->bitmap_top;
    info.boxWidth = w;
    info.boxHeight = h;
    using Data = imaging::ImageData<std::uint8_t, 4>;
    // Pixel formats other than grey and LCD take this branch as well, because the copy loop below
    // reads just those two.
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
        // Rows are stepped by the pitch, since FreeType may pad them beyond the visible width.
        const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
        std::uint8_t* dst = data->line(y);
        for (std::int32_t x = 0; x < w; ++x, dst += 4) {
            // An LCD pixel takes three neighbouring values as red, green and blue; a grey one
            // repeats its single value, so later stages see one layout.
            const unsigned r = lcd ? src[3 * x] : src[x];
            const unsigned g = lcd ? src[3 * x + 1] : src[x];
            const unsigned b = lcd ? src[3 * x + 2] : src[x];
            dst[0] = static_cast<std::uint8_t>(r);
            dst[1] = static_cast<std::uint8_t>(g);
            dst[2] = static_cast<std::uint8_t>(b);
            // The mean of the three coverages, cut to a whole number: 255, 128 and 0 give 127. For
            // a grey glyph it equals the other channels.
            dst[3] = static_cast<std::uint8_t>((r + g + b) / 3);
        }
    }
    info.imageData = data;
    return true;
}

} // namespace oru::gui
