/*
 * Maps an identity string to a finished font, and holds the single pointer to the process-wide
 * manager. getFont builds the identity, looks it up and goes to createFont only on a miss, so
 * equal requests share a font. The pointer functions own the manager they are given: it is
 * unhooked, told to shut down and then deleted, in that order.
 */
#include "gui/FontManager.h"

#include "assert/Assert.h"
#include "text/Format.h"

namespace oru::gui {

namespace {
FontManager* s_fontManager = nullptr;
}

FontManager::FontManager() : _lifeToken(new int(0)) {}

FontManager::~FontManager()
{
    clearFonts();
    // The token goes with the signal (members are destroyed after this body).
}

void FontManager::clearFonts()
{
    // Fonts may be released while the map is being emptied; move it out first.
    Registry fonts;
    fonts.swap(_fonts);
    fonts.clear();
}

void FontManager::shutdown()
{
    OnShutdown.emit();
}

bool FontManager::includeFontFile(const text::FastString&)
{
    return false;
}

bool FontManager::includeFontData(const void*, std::int32_t)
{
    return false;
}

Font::Ref FontManager::getFont(const text::FastString& family, std::int32_t size, std::uint32_t flags,
                               std::int32_t leadingOffset, float letterSpacing,
                               const text::FastString& fallbackFamilies)
{
    FontDescription d;
    d.family = family;
    d.size = size;
    d.flags = flags;
    d.leadingOffset = leadingOffset;
    d.letterSpacing = letterSpacing;
    d.fallbackFamilies = fallbackFamilies;
    return getFont(d);
}

Font::Ref FontManager::getFont(const FontDescription& description)
{
    const text::FastString id = fontId(description);
    auto it = _fonts.find(id);
    if (it != _fonts.end())
        return it->second.font;
    // A null font is returned without being registered, so the next request with this identity
    // tries again.
    Font::Ref font = createFont(description);
    if (font)
        registerFont(font, description);
    return font;
}

text::FastString FontManager::fontId(const FontDescription& d)
{
    return (text::FormatStream("%1@%2:%3:%4:%5") % d.family % d.size % d.flags % d.leadingOffset
            % text::toString(static_cast<double>(d.letterSpacing), 0))
        .str();
}

void FontManager::registerFont(const Font::Ref& font, const FontDescription& description)
{
    ORU_ASSERT(font);
    const text::FastString id = fontId(description);
    ORU_ASSERT(_fonts.find(id) == _fonts.end());
    _fonts[id] = Entry{description, font};
}

void setFontManager(FontManager* manager)
{
    // Installing the current manager again must stop here, as the release below would delete it
    // and leave the pointer dangling.
    if (manager == s_fontManager)
        return;
    releaseFontManager();
    s_fontManager = manager;
}

FontManager* installedFontManager()
{
    return s_fontManager;
}

void releaseFontManager()
{
    FontManager* m = s_fontManager;
    if (!m)
        return;
    // Cleared before shutdown, so handlers of OnShutdown already see no installed manager, and a
    // nested release returns at once.
    s_fontManager = nullptr;
    m->shutdown();
    delete m;
}

} // namespace oru::gui
