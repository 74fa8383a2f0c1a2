#include "gui/FontManager.h"

namespace oru::gui {

namespace {
FontManager* s_fontManager = nullptr;
}

FontManager::~FontManager() = default;

void setFontManager(FontManager* manager)
{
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
    s_fontManager = nullptr;
    m->shutdown();
    delete m;
}

} // namespace oru::gui
