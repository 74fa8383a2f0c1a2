#pragma once
// Fonts that stay sharp at every resolution scale: measured by a font made at the nominal size,
// drawn by a font made at the nominal size times the canvas's resolution scale, under a transform
// without that scale. The process-wide font manager makes these.

#include "gui/Font.h"
#include "gui/FontManager.h"

#include <map>
#include <memory>

namespace oru::gui {

class FontManagerMultiRes : public FontManager
{
public:
    FontManagerMultiRes();
    // A platform manager of the caller's (the tests' fakes); taken over.
    explicit FontManagerMultiRes(FontManager* baseManager);
    // Shuts the platform manager down first, so that every font here lets go of its platform fonts
    // before their glyph pages go, then deletes it.
    ~FontManagerMultiRes() override;

    bool includeFontFile(const text::FastString& path) override;
    bool includeFontData(const void* data, std::int32_t size) override;
    Font::Ref createFont(const FontDescription& description) override;

    FontManager& baseManager() { return *_baseManager; }

private:
    std::unique_ptr<FontManager> _baseManager;
};

class FontMultiRes : public Font
{
public:
    using Font::boundingBox;
    using Font::characterIndexAt;
    using Font::characterPositions;
    using Font::drawText;
    using Font::drawTextInRect;
    using Font::textExtent;

    // Throws oru::Exception "Could not load base font in FontMultiRes" when the manager cannot make
    // the font of the description.
    FontMultiRes(FontManager& manager, const FontDescription& description);
    ~FontMultiRes() override;

    double ascent() const override;
    double descent() const override;
    double emAscent() const override;
    double lineGap() const override;
    double underlinePosition() const override;
    double underlineThickness() const override;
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

    // The font to draw with at a resolution scale; the base font when none can be made for it.
    Font::Ref onScaleChanged(double scale);

    const Font::Ref& baseFont() const { return _baseFont; }
    const std::map<double, Font::Ref>& scaledFonts() const { return _scaledFonts; }
    const FontDescription& description() const { return _description; }

private:
    Font::Ref _baseFont;
    std::map<double, Font::Ref> _scaledFonts;
    FontManager* _baseManager;
    FontDescription _description;
    // Dropped with the font; never outlives the manager's signal.
    util::ScopedConnection _shutdownConnection;
};

} // namespace oru::gui
