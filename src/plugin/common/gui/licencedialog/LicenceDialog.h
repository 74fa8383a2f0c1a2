#pragma once
// The end-user licence agreement at start-up: the agreement text (an HTML file installed with the
// product family) in a scrolled view, a box about anonymous usage statistics, a privacy link and
// ACCEPT / DECLINE. Accepting records the installed agreement version as accepted; declining, or an
// agreement that cannot be read, ends the run with the Cancel result. Whether the agreement is due
// is the application's start-up rule (installed version above the accepted one).

#include "gui/FrameLayout.h"
#include "text/FastString.h"
#include "util/Function.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <functional>
#include <memory>
#include <vector>

namespace oru::gui {
class Checkbox;
class HyperlinkCtrl;
class Pusher;
class Window;
} // namespace oru::gui

namespace oru::plugin_common {

class Configuration;
class SimpleHTMLView;

class LicenceDialogFrame : public gui::FrameLayout
{
public:
    using WindowCreator = util::Function1<gui::Window*, unsigned>;
    // 0 read-only, 1 written back when released.
    using SharedConfigurationOpener = util::Function1<util::SharedPtr<Configuration>, int>;
    // Shows the error message when the agreement cannot be read.
    using ErrorReporter = std::function<void(const text::FastString&, const text::FastString&)>;

    enum Result : int
    {
        Accepted = 1,
        Declined = 2,
    };

    // Without an error reporter the message shows in a message dialog made with the window creator.
    LicenceDialogFrame(const WindowCreator& windowCreator, const SharedConfigurationOpener& openSharedConfiguration,
                       const ErrorReporter& reportError = ErrorReporter());
    ~LicenceDialogFrame() override;

    // Loads the agreement and runs the window: 1 accepted, 2 declined or no agreement text.
    int exec();
    void accept();
    void decline();

    bool mouseDown(gui::MouseButtonEvent& e) override;
    void styleChanged() override {}

    // The agreement file's text up to its first zero byte; empty (and logged) when it cannot be read.
    static text::FastString readLicenceFile(const text::FastString& path);
    // "LicensePath" joined with "License.html"; empty without a folder, which counts as no file.
    static text::FastString licenceFilePath(const text::FastString& folder);
    // The maker's privacy page.
    static text::FastString privacyAddress();

    gui::Window* window() const { return _window.get(); }
    gui::FrameLayout* contentPanel() const { return _contentPanel.get(); }
    gui::Checkbox* usageStatisticsBox() const { return _usageStatisticsBox.get(); }
    gui::HyperlinkCtrl* privacyLink() const { return _privacyLink.get(); }
    gui::Pusher* acceptButton() const { return _acceptButton.get(); }
    gui::Pusher* declineButton() const { return _declineButton.get(); }
    SimpleHTMLView* htmlView() const { return _htmlView.get(); }
    int result() const { return _result; }

private:
    std::unique_ptr<gui::FrameLayout> _contentPanel;
    std::unique_ptr<gui::FrameLayout> _bottomBar;
    std::unique_ptr<gui::Checkbox> _usageStatisticsBox;
    std::unique_ptr<gui::HyperlinkCtrl> _privacyLink;
    std::unique_ptr<gui::Pusher> _acceptButton;
    std::unique_ptr<gui::Pusher> _declineButton;
    std::unique_ptr<SimpleHTMLView> _htmlView;
    std::unique_ptr<gui::Window> _window;
    WindowCreator _windowCreator;
    SharedConfigurationOpener _openSharedConfiguration;
    ErrorReporter _reportError;
    std::vector<util::ScopedConnection> _connections;
    int _result = Declined;
};

class LicenceDialog
{
public:
    LicenceDialog(const LicenceDialogFrame::WindowCreator& windowCreator,
                  const LicenceDialogFrame::SharedConfigurationOpener& openSharedConfiguration,
                  const LicenceDialogFrame::ErrorReporter& reportError = LicenceDialogFrame::ErrorReporter());
    LicenceDialog(const LicenceDialog&) = delete;
    LicenceDialog& operator=(const LicenceDialog&) = delete;
    virtual ~LicenceDialog();

    // 1 accepted, 2 declined or no agreement text.
    int show();

    LicenceDialogFrame* frame() const { return _frame.get(); }

private:
    util::SharedPtr<LicenceDialogFrame> _frame;
};

} // namespace oru::plugin_common
