#include "plugin/common/gui/licencedialog/LicenceDialog.h"

#include "debug/Log.h"
#include "filesystem/FSOperations.h"
#include "gui/Checkbox.h"
#include "gui/GenericViewport.h"
#include "gui/HyperlinkCtrl.h"
#include "gui/Window.h"
#include "i18n/Translate.h"
#include "plugin/common/gui/MessageDialog.h"
#include "plugin/common/gui/SimpleHTMLView.h"
#include "plugin/common/io/Configuration.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace oru::plugin_common {

using gui::FrameLayout;
using text::FastString;

namespace {

const FastString Eula("EULA");

FastString tr(const char* text)
{
    return i18n::translate(FastString(text));
}

struct FileCloser
{
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

LicenceDialogFrame::LicenceDialogFrame(const WindowCreator& windowCreator,
                                       const SharedConfigurationOpener& openSharedConfiguration,
                                       const ErrorReporter& reportError)
    : _contentPanel(new FrameLayout),
      _bottomBar(new FrameLayout),
      _usageStatisticsBox(new gui::Checkbox(FastString(), FastString("Checkbox"), FastString("Checkbox"), true)),
      _privacyLink(new gui::HyperlinkCtrl),
      _acceptButton(new gui::Pusher(tr("Accept").toUpper(), FastString("BottomBarButtonFocus"), FastString("Button"),
                                    true)),
      _declineButton(new gui::Pusher(tr("Decline").toUpper(), FastString("BottomBarButton"), FastString("Button"),
                                     true)),
      _htmlView(new SimpleHTMLView),
      _windowCreator(windowCreator),
      _openSharedConfiguration(openSharedConfiguration),
      _reportError(reportError)
{
    _contentPanel->setAutoSize(true);
    _contentPanel->setStyleName(FastString("MessageDialogPanel"));
    _bottomBar->setAutoSize(false);
    _bottomBar->resize(500, 33);
    _bottomBar->setStyleName(FastString("BottomBarBGNoSizeBtn"));

    _usageStatisticsBox->setCaption(tr("Send anonymous usage statistics to Ferrow"));
    // Dark text on the light message body.
    _usageStatisticsBox->setStyleName(FastString("LicenceCheckbox"));
    _usageStatisticsBox->setAutoSize(true);
    _usageStatisticsBox->setToolTip(tr("Click to agree/disagree with sending anonymous usage statistics to Ferrow"));
    _usageStatisticsBox->setChecked(true, true);

    _privacyLink->setCaption(tr("Learn more about our privacy policy..."));
    _privacyLink->setAutoSize(true);
    _privacyLink->setStyleName(FastString("LicenceHyperlink"));
    _privacyLink->setLinkAddress(privacyAddress());
    _privacyLink->setIsFile(false);

    for (gui::Pusher* button : {_acceptButton.get(), _declineButton.get()}) {
        button->setAutoSize(false);
        button->resize(88, 26);
    }
    _connections.emplace_back(_acceptButton->OnClick.connect([this](const int&) { accept(); }));
    _connections.emplace_back(_declineButton->OnClick.connect([this](const int&) { decline(); }));

    if (!windowCreator.empty())
        _window.reset(windowCreator(MessageDialog::hostPlugin() ? 0x100u : 0x9Fu));
    if (_window) {
        _window->setMinimumSize(math::Vec2i(200, 200));
        _window->setSize(math::Vec2i(500, 800), true);
        if (gui::GenericViewport* vp = _window->viewport())
            vp->rootWidget()->addChild(_contentPanel.get());
    }

    _contentPanel->add(_htmlView.get(), FrameLayout::Fill, 5, 5, 5, 0, 0);
    _contentPanel->add(_bottomBar.get(), FrameLayout::Bottom);
    _bottomBar->add(_acceptButton.get(), FrameLayout::Right, 0, 3, 0, 0, 12);
    _bottomBar->add(_declineButton.get(), FrameLayout::Right, 0, 1, 0, 0, 12);
    _contentPanel->add(_privacyLink.get(), FrameLayout::Bottom, 15, 15, 0, 25, 0);
    _contentPanel->add(_usageStatisticsBox.get(), FrameLayout::Bottom, 15, 15, 15, 15, 0);
}

LicenceDialogFrame::~LicenceDialogFrame()
{
    _connections.clear();
    _bottomBar->removeAllChildren();
    _contentPanel->removeAllChildren();
    if (_contentPanel->parent())
        _contentPanel->parent()->removeChild(_contentPanel.get());
    _window.reset();
}

FastString LicenceDialogFrame::privacyAddress()
{
    return FastString("https://www.ferrow.com/privacy");
}

FastString LicenceDialogFrame::licenceFilePath(const FastString& folder)
{
    if (folder.empty())
        return FastString();
    return filesystem::join(folder, FastString("License.html"));
}

FastString LicenceDialogFrame::readLicenceFile(const FastString& path)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rbe"));
    if (!file) {
        ORU_LOG(debug::LogError, "Filesystem error: '%*'") % (FastString("failed to open file ") + path);
        return FastString();
    }
    if (::fseeko(file.get(), 0, SEEK_END) != 0) {
        ORU_LOG(debug::LogError, "Filesystem error: Size()");
        return FastString();
    }
    const off_t size = ::ftello(file.get());
    if (size < 0) {
        ORU_LOG(debug::LogError, "Filesystem error: Size()");
        return FastString();
    }
    if (::fseeko(file.get(), 0, SEEK_SET) != 0) {
        ORU_LOG(debug::LogError, "Filesystem error: Seek()");
        return FastString();
    }
    std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
    if (std::fread(buffer.data(), 1, static_cast<size_t>(size), file.get()) != static_cast<size_t>(size)) {
        ORU_LOG(debug::LogError, "Filesystem error: Read");
        return FastString();
    }
    // The text ends at its first zero byte.
    return FastString(buffer.data());
}

int LicenceDialogFrame::exec()
{
    _result = Declined;
    util::SharedPtr<Configuration> shared =
        _openSharedConfiguration.empty() ? util::SharedPtr<Configuration>() : _openSharedConfiguration(0);
    const FastString folder = shared ? shared->getString(FastString("Installer"), FastString("LicensePath"), FastString())
                                     : FastString();
    const FastString path = licenceFilePath(folder);
    ORU_LOG(debug::LogDebug, "Trying to load license file: '%*'") %
        (path.empty() ? FastString("License.html") : path);
    const FastString text = path.empty() ? FastString() : readLicenceFile(path);
    if (!text.empty() && _window) {
        _htmlView->setText(text);
        // Only the accept button makes this a yes; closing the window otherwise declines.
        _result = _window->showModal() == Accepted ? Accepted : Declined;
    } else {
        if (_window)
            _window->endModal(Declined);
        const FastString title = tr("Error");
        const FastString message =
            tr("Could not load the End User License Agreement file. Cannot proceed without, so need to quit.");
        if (_reportError) {
            _reportError(title, message);
        } else if (!_windowCreator.empty()) {
            std::unique_ptr<MessageDialog> dialog(MessageDialog::create(_windowCreator, title, message, 0));
            if (dialog)
                dialog->exec();
        }
    }
    shared.reset();
    return _result;
}

void LicenceDialogFrame::accept()
{
    if (!_openSharedConfiguration.empty()) {
        if (util::SharedPtr<Configuration> shared = _openSharedConfiguration(1)) {
            const FastString installed = shared->getString(Eula, FastString("Installed"), FastString());
            // The installer made the group: neither value creates it.
            shared->setString(Eula, FastString("Accepted"), installed, false);
            shared->setBool(Eula, FastString("Sending"), _usageStatisticsBox->isChecked(), false);
        }
    }
    _result = Accepted;
    if (_window)
        _window->endModal(Accepted);
}

void LicenceDialogFrame::decline()
{
    _result = Declined;
    if (_window)
        _window->endModal(Declined);
}

bool LicenceDialogFrame::mouseDown(gui::MouseButtonEvent&)
{
    return true;
}

LicenceDialog::LicenceDialog(const LicenceDialogFrame::WindowCreator& windowCreator,
                             const LicenceDialogFrame::SharedConfigurationOpener& openSharedConfiguration,
                             const LicenceDialogFrame::ErrorReporter& reportError)
    : _frame(new LicenceDialogFrame(windowCreator, openSharedConfiguration, reportError))
{
}

LicenceDialog::~LicenceDialog() = default;

int LicenceDialog::show()
{
    return _frame->exec();
}

} // namespace oru::plugin_common
