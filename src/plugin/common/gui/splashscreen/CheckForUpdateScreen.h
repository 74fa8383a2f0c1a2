#pragma once
// Tells the user that a newer version of the product family exists and offers to download it:
// "Install now" opens the download address in the browser, "Later" only closes. Nothing about the
// answer is stored; the update check's once-a-day rule decides whether the screen comes again.
// The address comes from the network, so only an https address is ever opened.

#include "plugin/common/gui/splashscreen/MessageScreen.h"
#include "util/Function.h"

#include <string>

namespace oru::gui {
class Pusher;
} // namespace oru::gui

namespace oru::plugin_common {

class CheckForUpdateScreen : public MessageScreen
{
public:
    // Opens a web address in the browser; true when the desktop took it.
    using LinkOpener = util::Function1<bool, const text::FastString&>;

    // An empty opener uses the application's checked openUrl.
    static CheckForUpdateScreen* create(const WindowCreator& windowCreator, const text::FastString& styleName,
                                        const std::string& newVersion, const std::string& downloadURL,
                                        const LinkOpener& opener = LinkOpener());
    ~CheckForUpdateScreen() override;

    // Opens the download address (https only), then closes; nothing while the button is disabled.
    void installNow();
    void later();

    gui::Pusher* installButton() const { return _installButton; }
    gui::Pusher* laterButton() const { return _laterButton; }
    const std::string& newVersion() const { return _newVersion; }
    const std::string& downloadURL() const { return _downloadURL; }

    // Whether an address from the network may be opened: an absolute https URL with a host.
    static bool isSafeDownloadAddress(const std::string& address);

protected:
    CheckForUpdateScreen(const WindowCreator& windowCreator, const text::FastString& styleName,
                         const std::string& newVersion, const std::string& downloadURL, const LinkOpener& opener);

    void declareOwnStyleFields(StyleWidget& styleWidget) override;
    text::FastString headlineText() const override;
    void fillContent(StyleWidget& styleWidget, gui::FrameLayout& column, gui::FrameLayout& buttons) override;
    void openLink(const text::FastString& address) override;

private:
    std::string _newVersion;
    std::string _downloadURL;
    LinkOpener _opener;
    gui::Pusher* _installButton = nullptr;
    gui::Pusher* _laterButton = nullptr;
};

} // namespace oru::plugin_common
