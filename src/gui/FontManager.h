#pragma once
// Font managers create each distinct font once and hand the same font to every later request with
// its identity. The process-wide manager is a multi-resolution one (gui/FontMultiRes.h).

#include "gui/Font.h"
#include "text/FastString.h"
#include "util/Signal.h"

#include <cstdint>
#include <map>

namespace oru::gui {

class FontManager
{
public:
    struct Entry
    {
        FontDescription description;
        Font::Ref font;
    };
    using Registry = std::map<text::FastString, Entry>;

    FontManager();
    FontManager(const FontManager&) = delete;
    FontManager& operator=(const FontManager&) = delete;
    // Drops the registry's references first, then the signal.
    virtual ~FontManager();

    // Emitted by shutdown: holders of fonts that depend on this manager let go of them.
    util::Signal<> OnShutdown;

    // The owner calls it just before deleting the manager.
    virtual void shutdown();
    // Makes a font file or a font in memory available to this manager's fonts; false when the
    // manager cannot.
    virtual bool includeFontFile(const text::FastString& path);
    virtual bool includeFontData(const void* data, std::int32_t size);
    // A new font, or null when it cannot be made (the manager logs why).
    virtual Font::Ref createFont(const FontDescription& description) = 0;

    // The font for this description, from the registry or newly made; null when it cannot be made,
    // and then nothing is stored. A request differing only in the fallbacks gets the first font.
    Font::Ref getFont(const text::FastString& family, std::int32_t size, std::uint32_t flags = 0,
                      std::int32_t leadingOffset = 0, float letterSpacing = 0.0f,
                      const text::FastString& fallbackFamilies = text::FastString());
    Font::Ref getFont(const FontDescription& description);
    // "family@size:flags:leadingOffset:letterSpacing".
    static text::FastString fontId(const FontDescription& description);
    void registerFont(const Font::Ref& font, const FontDescription& description);

    const Registry& fonts() const { return _fonts; }

    // Lives exactly as long as OnShutdown: a scoped connection tracking it never disconnects from
    // a signal that is gone.
    util::WeakPtr<const void> lifeToken() const { return util::WeakPtr<const void>(_lifeToken); }

protected:
    // Releases the registry's references (a derived manager whose fonts hold its resources clears
    // it before those resources go).
    void clearFonts();

private:
    Registry _fonts;
    util::SharedPtr<int> _lifeToken;
};

// The process-wide manager: created on first use (a multi-resolution manager), shut down and deleted
// by releaseFontManager. A later fontManager() call makes a new one.
FontManager* fontManager();
void releaseFontManager();
// Takes the manager over as the process-wide one (the one installed before is released first).
void setFontManager(FontManager* manager);
// The process-wide manager, or null when none exists; never creates one.
FontManager* installedFontManager();

} // namespace oru::gui
