/*
 * Pairs a font at the nominal size, which answers the measurements, with further fonts made on
 * demand for the scales at which text is drawn. Each font asks the platform manager directly for
 * its base and scaled fonts and holds them itself. drawText picks the font for the canvas scale,
 * cancels the transform's scale and converts the position to match. When the platform manager
 * shuts down, its signal makes the fonts drop those references; measurements then return zeros and
 * nothing is drawn.
 */
#include "gui/FontMultiRes.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "exception/Exception.h"
#include "gui/Canvas.h"
#include "gui/FontGDI.h"
#include "gui/FontSingleGlyph.h"
#include "text/Utf.h"

namespace oru::gui {

// Manager

FontManagerMultiRes::FontManagerMultiRes() : FontManagerMultiRes(new FontManagerGDI()) {}

// The pointer must not be null: the forwarding calls, createFont and the destructor all
// dereference it.
FontManagerMultiRes::FontManagerMultiRes(FontManager* baseManager) : _baseManager(baseManager) {}

FontManagerMultiRes::~FontManagerMultiRes()
{
    // Every font here releases its platform fonts, so the platform manager's pages are empty when it
    // goes; the registry of this manager, which holds those fonts, is cleared after that.
    _baseManager->shutdown();
    _baseManager.reset();
}

bool FontManagerMultiRes::includeFontFile(const text::FastString& path)
{
    return _baseManager->includeFontFile(path);
}

bool FontManagerMultiRes::includeFontData(const void* data, std::int32_t size)
{
    return _baseManager->includeFontData(data, size);
}

Font::Ref FontManagerMultiRes::createFont(const FontDescription& description)
{
    try {
        // The constructor throws when no base font can be had; the exception ends here, so
        // callers, getFont among them, see only a null font.
        return Font::Ref(new FontMultiRes(*_baseManager, description));
    } catch (const Exception& e) {
        ORU_LOG(debug::LogTrace, "FontManagerMultiRes::createFont(%*): failed with '%*'") %
            description.family % e.what();
        return {};
    }
}

FontManager* fontManager()
{
    if (!installedFontManager())
        setFontManager(new FontManagerMultiRes());
    return installedFontManager();
}

// Font

FontMultiRes::FontMultiRes(FontManager& manager, const FontDescription& description)
    : _baseManager(&manager), _description(description)
{
    _baseFont = manager.createFont(description);
    if (!_baseFont)
        throw Exception("Could not load base font in FontMultiRes");
    // Base and scaled fonts both go, since either may have glyph images in pages of the manager
    // that is shutting down.
    auto release = [this] {
        _scaledFonts.clear();
        _baseFont.reset();
    };
    _shutdownConnection = util::ScopedConnection(manager.OnShutdown.connect(release), manager.lifeToken());
}

FontMultiRes::~FontMultiRes()
{
    // Disconnected first, so that the handler, which captures this, cannot run while the members
    // are being torn down.
    _shutdownConnection.reset();
    _description = FontDescription();
    _scaledFonts.clear();
    _baseFont.reset();
}

// After the manager's shutdown no font is left; measuring then answers as an empty font would.

double FontMultiRes::ascent() const
{
    return _baseFont ? _baseFont->ascent() : 0.0;
}
double FontMultiRes::descent() const
{
    return _baseFont ? _baseFont->descent() : 0.0;
}
double FontMultiRes::emAscent() const
{
    return _baseFont ? _baseFont->emAscent() : 0.0;
}
double FontMultiRes::lineGap() const
{
    return _baseFont ? _baseFont->lineGap() : 0.0;
}
double FontMultiRes::underlinePosition() const
{
    return _baseFont ? _baseFont->underlinePosition() : 0.0;
}
double FontMultiRes::underlineThickness() const
{
    return _baseFont ? _baseFont->underlineThickness() : 0.0;
}
bool FontMultiRes::canDisplay(const text::FastString& text)
{
    return _baseFont ? _baseFont->canDisplay(text) : false;
}
GuiRect FontMultiRes::boundingBox(const text::FastString16& text)
{
    return _baseFont ? _baseFont->boundingBox(text) : GuiRect();
}
GuiRect FontMultiRes::boundingBox(const text::FastString& text)
{
    return _baseFont ? _baseFont->boundingBox(text) : GuiRect();
}
GuiRect FontMultiRes::boundingBox(const text::FastString32& text)
{
    return _baseFont ? _baseFont->boundingBox(text) : GuiRect();
}
GuiVec2 FontMultiRes::textExtent(const text::FastString16& text)
{
    return _baseFont ? _baseFont->textExtent(text) : GuiVec2();
}
GuiVec2 FontMultiRes::textExtent(const text::FastString& text)
{
    return _baseFont ? _baseFont->textExtent(text) : GuiVec2();
}
GuiVec2 FontMultiRes::textExtent(const text::FastString32& text)
{
    return _baseFont ? _baseFont->textExtent(text) : GuiVec2();
}
void FontMultiRes::characterPositions(const text::FastString16& text, Positions& positions)
{
    characterPositions(text::utf16ToUtf32(text), positions);
}
void FontMultiRes::characterPositions(const text::FastString32& text, Positions& positions)
{
    if (!_baseFont) {
        // One entry per code point and one for the end, as a live font gives, so callers can index
        // the result without checking for shutdown.
        positions.assign(text.length() + 1, GuiVec2(0.0, 0.0));
        return;
    }
    _baseFont->characterPositions(text, positions);
}
std::uint64_t FontMultiRes::characterIndexAt(const text::FastString16& text, double x, bool nearest)
{
    return _baseFont ? _baseFont->characterIndexAt(text, x, nearest) : 0;
}
std::uint64_t FontMultiRes::characterIndexAt(const text::FastString32& text, double x, bool nearest)
{
    return _baseFont ? _baseFont->characterIndexAt(text, x, nearest) : 0;
}

Font::Ref FontMultiRes::onScaleChanged(double scale)
{
    if (scale == 0.0) {
        ORU_ASSERT(scale != 0);
        return {};
    }
    if (scale == 1.0)
        return _baseFont;
    // Keyed by the exact double: two scales that differ in the last bit get separate fonts.
    auto it = _scaledFonts.find(scale);
    if (it != _scaledFonts.end())
        return it->second;
    // Checked before _baseManager is touched: a missing base font means that manager has shut down
    // and may already be deleted.
    if (!_baseFont)
        return {};
    FontDescription d = _description;
    // Truncated to whole units: size 11 at scale 1.25 is 13.75 and becomes 13. The letter spacing
    // is left as it is, because the single-glyph layout multiplies it by the font size.
    d.size = static_cast<std::int32_t>(static_cast<double>(_description.size) * scale);
    d.leadingOffset = static_cast<std::int32_t>(static_cast<double>(_description.leadingOffset) * scale);
    Font::Ref font = _baseManager->createFont(d);
    if (font) {
        _scaledFonts[scale] = font;
        return font;
    }
    ORU_LOG(debug::LogDebug,
            "Could not create Higer/Lower resolution font with size %* Scale %* in onScaleChanged") %
        _description.size % scale;
    ORU_LOG(debug::LogDebug, "Reverting back to normal font");
    return _baseFont;
}

void FontMultiRes::drawText(Canvas& canvas, const GuiVec2& position, const text::FastString32& text,
                            const ColorRGBAf& color, int flags)
{
    const double s = canvas.resolutionScale();
    const GuiVec2 k = canvas.transform().scale();
    GuiTransform unscale;
    // With a transform scale of 2, unscale is 0.5 and position (10, 5) maps to (20, 10), which the
    // pushed transform brings back to (10, 5). The place stays the same while the glyphs of the
    // larger font are not enlarged again.
    unscale.preScale(GuiVec2(1.0 / k.x, 1.0 / k.y));
    canvas.pushTransform(unscale);
    const Font::Ref f = onScaleChanged(s);
    if (!f) {
        ORU_ASSERT(f != Font::Ref());
        canvas.popTransform();
        return;
    }
    f->drawText(canvas, unscale.inverted().map(position), text, color, flags);
    canvas.popTransform();
}

void FontMultiRes::drawTextInRect(Canvas& canvas, const GuiRect& rect, const text::FastString32& text,
                                  const ColorRGBAf& color, int alignment)
{
    // A null base font, as after shutdown, also fails the cast, so nothing is drawn. The position
    // comes from the nominal font, in the same units as the rectangle.
    auto* base = dynamic_cast<FontSingleGlyph*>(_baseFont.get());
    if (!base)
        return;
    drawText(canvas, base->alignedPosition(rect, text, alignment), text, color, alignment);
}

} // namespace oru::gui
