#pragma once
// The process-wide font manager, as far as the application's shut-down needs it. The font layer
// widens this class and creates the manager on first use.

namespace oru::gui {

class FontManager
{
public:
    virtual ~FontManager();
    // Drops every font before the manager goes.
    virtual void shutdown() {}
};

// Takes the manager over; the one installed before is released first.
void setFontManager(FontManager* manager);
FontManager* installedFontManager();
// Shuts the manager down and deletes it; nothing when none exists.
void releaseFontManager();

} // namespace oru::gui
