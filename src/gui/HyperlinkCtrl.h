#pragma once
// A link: a left click opens its address with the desktop's program for it, a right click offers
// "Copy Link Location". Only web addresses open, and file paths the program itself marked as such.

#include "gui/Pusher.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"

#include <functional>
#include <memory>

namespace oru::gui {

class Clipboard;
class Menu;
class MenuItem;

class HyperlinkCtrl : public Pusher
{
public:
    // (address, is a file path) -> whether the desktop took it; openUrl unless replaced.
    using Opener = std::function<bool(const text::FastString&, bool)>;

    HyperlinkCtrl();
    ~HyperlinkCtrl() override;

    void setLinkAddress(const text::FastString& address) { _linkAddress = address; }
    const text::FastString& linkAddress() const { return _linkAddress; }
    // Set only by the program for paths it chose itself, never for an address from outside.
    void setIsFile(bool isFile) { _isFile = isFile; }
    bool isFile() const { return _isFile; }
    void setOpener(Opener opener) { _opener = std::move(opener); }
    // The system clipboard unless replaced.
    void setClipboard(const util::SharedPtr<Clipboard>& clipboard);
    Menu* contextMenu() const { return _contextMenu.get(); }
    MenuItem* copyItem() const { return _copyItem; }

    // http and https addresses; any path when it is marked as a file.
    static bool isOpenableAddress(const text::FastString& address, bool isFile);

    bool mouseUp(MouseButtonEvent& e) override;
    void viewportChanged(GenericViewport* viewport) override;

protected:
    // The viewport's native pop-up menu for this control; null when it offers none.
    virtual Menu* createContextMenu();

private:
    void openLink();
    void copyLink();

    std::unique_ptr<Menu> _contextMenu;
    MenuItem* _copyItem = nullptr;
    text::FastString _linkAddress;
    bool _isFile = false;
    Opener _opener;
    util::SharedPtr<Clipboard> _clipboard;
};

} // namespace oru::gui
