#include "plugin/common/gui/splashscreen/CheckForUpdateScreen.h"

#include "debug/Log.h"
#include "gui/Label.h"
#include "gui/Pusher.h"
#include "plugin/common/gui/StyleWidget.h"
#include "plugin/common/gui/helpsystem/OpenWebHelp.h"
#include "text/Format.h"

#include <cctype>

namespace oru::plugin_common {

using gui::FrameLayout;
using text::FastString;

namespace {

const char* const UpdateScreenStringFields[] = {"ButtonDrawPart", "ButtonStylePart"};

// Enabled itself and in every ancestor: a click on a button of a disabled screen does nothing.
bool enabledWithAncestors(const gui::Widget* widget)
{
    for (; widget; widget = widget->parent())
        if (!widget->isEnabled())
            return false;
    return true;
}

} // namespace

CheckForUpdateScreen::CheckForUpdateScreen(const WindowCreator& windowCreator, const FastString& styleName,
                                           const std::string& newVersion, const std::string& downloadURL,
                                           const LinkOpener& opener)
    : MessageScreen(windowCreator, styleName, 2),
      _newVersion(newVersion),
      _downloadURL(downloadURL),
      _opener(opener)
{
}

CheckForUpdateScreen::~CheckForUpdateScreen() = default;

CheckForUpdateScreen* CheckForUpdateScreen::create(const WindowCreator& windowCreator, const FastString& styleName,
                                                   const std::string& newVersion, const std::string& downloadURL,
                                                   const LinkOpener& opener)
{
    auto* screen = new CheckForUpdateScreen(windowCreator, styleName, newVersion, downloadURL, opener);
    screen->initialize();
    return screen;
}

bool CheckForUpdateScreen::isSafeDownloadAddress(const std::string& address)
{
    if (address.size() <= 8)
        return false;
    std::string scheme = address.substr(0, 8);
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "https://")
        return false;
    // A host must follow, and nothing in the text may be a control character or a blank, which a
    // program receiving the text could read as the end of the address.
    const char first = address[8];
    if (first == '/' || first == '?' || first == '#' || first == '@' || first == ':')
        return false;
    for (unsigned char c : address)
        if (c <= ' ' || c == 0x7F)
            return false;
    return true;
}

void CheckForUpdateScreen::declareOwnStyleFields(StyleWidget& styleWidget)
{
    for (const char* name : UpdateScreenStringFields)
        styleWidget.addString(FastString(name));
}

FastString CheckForUpdateScreen::headlineText() const
{
    return tr("Oru Collection - Update available");
}

void CheckForUpdateScreen::fillContent(StyleWidget& sw, FrameLayout& column, FrameLayout& buttons)
{
    auto str = [&sw](const char* key) { return sw.getString(FastString(key)); };
    // The version is put in after translating, so it is never translated itself.
    addParagraph(sw, column, 0,
                 (text::FormatStream(tr("New version available (Build %*)").c_str()) % FastString(_newVersion)).str(),
                 true);
    addParagraph(sw, column, 1, tr("Would you like to download this new version now?"), true);
    column.addOwned(new gui::Label, FrameLayout::Top);

    _installButton = addButton(buttons, tr("Install now"), str("ButtonDrawPart"), str("ButtonStylePart"),
                               FrameLayout::Right, 10, 0, [this] { installNow(); });
    _laterButton = addButton(buttons, tr("Later"), str("ButtonDrawPart"), str("ButtonStylePart"), FrameLayout::Right,
                             10, 0, [this] { later(); });
}

void CheckForUpdateScreen::installNow()
{
    if (!enabledWithAncestors(_installButton))
        return;
    openLink(FastString(_downloadURL));
    close();
}

void CheckForUpdateScreen::later()
{
    if (!enabledWithAncestors(_laterButton))
        return;
    close();
}

void CheckForUpdateScreen::openLink(const FastString& address)
{
    // The address came from the network: a file, a program or another scheme is never opened.
    if (!isSafeDownloadAddress(address.toStdString())) {
        ORU_LOG(debug::LogWarning, "Ignoring a download address that is not an https address: '%*'") % address;
        return;
    }
    if (!_opener.empty())
        _opener(address);
    else
        openWebAddress(address);
}

} // namespace oru::plugin_common
