/*
 * Turns mouse releases on a link into opening its address or showing a menu that copies it.
 * Opening passes through one address check before the replaceable opener is called. The menu is
 * built when the control first gets a viewport, since the viewport creates it, and its copy entry
 * calls back into the control.
 */
#include "gui/HyperlinkCtrl.h"

#include "debug/Log.h"
#include "gui/Clipboard.h"
#include "gui/GenericViewport.h"
#include "gui/MenuItem.h"
#include "gui/OpenUrl.h"
#include "i18n/Translate.h"

#include <cctype>
#include <string>

namespace oru::gui {

namespace {

constexpr std::uint32_t CursorHand = 6;

bool hasScheme(const std::string& s, const char* scheme)
{
    size_t i = 0;
    for (; scheme[i]; ++i)
        if (i >= s.size() || std::tolower(static_cast<unsigned char>(s[i])) != scheme[i])
            return false;
    return true;
}

} // namespace

HyperlinkCtrl::HyperlinkCtrl() : Pusher("", "HyperlinkCtrl", "HyperlinkCtrl", true), _opener(&openUrl)
{
    setAutoSize(true);
}

HyperlinkCtrl::~HyperlinkCtrl() = default;

void HyperlinkCtrl::setClipboard(const util::SharedPtr<Clipboard>& clipboard) { _clipboard = clipboard; }

bool HyperlinkCtrl::isOpenableAddress(const text::FastString& address, bool isFile)
{
    if (isFile)
        return !address.empty();
    // Addresses may come from the network: other schemes could start local programs.
    const std::string s = address.toStdString();
    return hasScheme(s, "https://") || hasScheme(s, "http://");
}

bool HyperlinkCtrl::mouseUp(MouseButtonEvent& e)
{
    Pusher::mouseUp(e);
    if (e.button == ButtonLeft) {
        openLink();
        return true;
    }
    if (e.button == ButtonRight) {
        if (_contextMenu)
            _contextMenu->popup(this, Menu::mousePosition());
        return true;
    }
    return false;
}

void HyperlinkCtrl::openLink()
{
    if (!isOpenableAddress(_linkAddress, _isFile)) {
        ORU_LOG(debug::LogWarning, "Link not opened, only web addresses are: '%*'") % _linkAddress;
        return;
    }
    if (_opener)
        _opener(_linkAddress, _isFile);
}

void HyperlinkCtrl::copyLink()
{
    // The clipboard is created on the first copy, unless one was set before. The address is not
    // checked here, so one that openLink() refuses can still be copied.
    if (!_clipboard)
        _clipboard = Clipboard::create();
    _clipboard->setData("text/plain", _linkAddress);
}

void HyperlinkCtrl::viewportChanged(GenericViewport* viewport)
{
    Pusher::viewportChanged(viewport);
    // A later viewport change keeps the existing menu, so the copy entry is connected only once.
    // If no menu could be made, the next viewport change tries again.
    if (_contextMenu || !viewport)
        return;
    _contextMenu.reset(createContextMenu());
    if (_contextMenu) {
        _copyItem = _contextMenu->addItem(i18n::translate("Copy Link Location"), Shortcut());
        _copyItem->OnActivated.connect([this](const MenuEvent&) { copyLink(); });
    }
    setCursor(CursorHand);
}

Menu* HyperlinkCtrl::createContextMenu()
{
    GenericViewport* vp = viewport();
    return vp ? vp->createPopupMenu() : nullptr;
}

} // namespace oru::gui
