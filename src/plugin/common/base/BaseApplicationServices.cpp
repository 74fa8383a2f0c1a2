// What the application does for the controller, which owns no windows: file dialogs, the error
// box, screenshots, the options dialog and the script executor.

#include "plugin/common/base/BaseApplication.h"
#include "plugin/common/core/ApplicationController.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "eos/AppFolders.h"
#include "exception/Exception.h"
#include "filesystem/FSOperations.h"
#include "filtering/GPUAutoSwitchFilter.h"
#include "filtermodule/ShaderSupportCheck.h"
#include "gui/Application.h"
#include "gui/FileOpenDialog.h"
#include "gui/GenericViewport.h"
#include "gui/Window.h"
#include "i18n/Translate.h"
#include "imaging/Image.h"
#include "plugin/common/base/OptionsDialogAfterOKClickSettingsPage.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/core/PluginConstantsStore.h"
#include "plugin/common/gui/MessageDialog.h"
#include "plugin/common/gui/helpsystem/OpenWebHelp.h"
#include "plugin/common/gui/optionsdialog/OptionsDialog.h"
#include "plugin/common/gui/optionsdialog/OptionsDialogPageFactory.h"
#include "plugin/common/gui/optionsdialog/OptionsDialogSendDataSettingsPage.h"
#include "plugin/common/scripting/ScreenshotWriter.h"
#include "plugin/common/scripting/ScriptExecutor.h"
#include "thread/IThreadPool.h"
#include "thread/ThreadPool.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace oru::plugin_common {

using text::FastString;

namespace {

// Serves the controller's requests that need a window, each reporting failure in its result or the
// log. The two file dialogs share one remembered folder, kept in the same configuration group as
// the window's placement. Screenshots are read on the calling thread and saved on the pool, with a
// shared counter that waitForScreenshots waits on. The options dialog gets its data and its
// callbacks through a context filled in beforehand, and the script executor is held in a member
// once its creation succeeds.
const FastString StickyUiStates("Sticky UI States");
const FastString FileOpenPath("FileOpenPath");
constexpr int ScreenshotPriority = 51;
// One "OK" button.
constexpr unsigned PlainMessage = 0;

// Remembers the folder of a chosen file for the next dialog; only a folder that exists.
void rememberFolderOf(const FastString& path)
{
    auto configuration = GlobalConfiguration::Instance().lock();
    if (!configuration)
        return;
    const FastString folder = filesystem::parentPath(path);
    // A bare file name has no parent folder, and a folder may be gone by now; in both cases the
    // folder remembered earlier stays.
    if (!folder.empty() && filesystem::exists(folder))
        configuration->setString(StickyUiStates, FileOpenPath, folder, true);
}

// Null without a GUI application, which the callers test for. The unique_ptr takes over the raw
// pointer from the application, so the dialog ends with the caller's scope.
std::unique_ptr<gui::FileOpenDialog> fileDialog(gui::Window* parent)
{
    if (!gui::hasApplication())
        return nullptr;
    return std::unique_ptr<gui::FileOpenDialog>(gui::application()->fileDialog(parent, FastString("Open")));
}

} // namespace

// Returns the chosen path, or an empty string when the dialog could not be made or came back
// without a file. Nothing is written here; the file is the caller's business.
FastString BaseApplication::askSaveFileName(const std::vector<gui::FileFilter>& filters,
                                             const FastString& suggestedPath)
{
    FastString folder =
        suggestedPath.empty() ? eos::documentsFolder() : filesystem::parentPath(suggestedPath);
    // The remembered folder wins over the suggested one, which is just the fallback. With "/b"
    // remembered and "/a/photo.jpg" suggested, the dialog starts at "/b/photo.jpg".
    if (auto configuration = GlobalConfiguration::Instance().lock())
        folder = configuration->getString(StickyUiStates, FileOpenPath, folder);
    const FastString startPath =
        suggestedPath.empty() ? folder : filesystem::join(folder, filesystem::fileName(suggestedPath));

    std::unique_ptr<gui::FileOpenDialog> dialog = fileDialog(_window.get());
    if (!dialog) {
        ORU_LOG(debug::LogError, "Could not create the file dialog");
        return FastString();
    }
    dialog->_mode = gui::FileOpenDialog::FOD_FILE;
    dialog->_multiSelect = false;
    dialog->setInitialPath(filesystem::toNativeSeparators(startPath));
    dialog->_filters = filters;
    dialog->showSaveDialog();
    // No file name means nothing was chosen, so the remembered folder is left alone.
    if (dialog->_fileNames.empty())
        return FastString();
    const FastString chosen = dialog->_fileNames.front();
    rememberFolderOf(chosen);
    return chosen;
}

// Like askSaveFileName, but several files may be chosen, and an empty list stands for both no
// choice and no dialog.
std::vector<FastString> BaseApplication::askOpenFileNames(const std::vector<gui::FileFilter>& filters)
{
    FastString folder;
    if (auto configuration = GlobalConfiguration::Instance().lock())
        folder = configuration->getString(StickyUiStates, FileOpenPath, FastString());

    std::unique_ptr<gui::FileOpenDialog> dialog = fileDialog(_window.get());
    if (!dialog) {
        ORU_LOG(debug::LogError, "Could not create the file dialog");
        return {};
    }
    dialog->_mode = gui::FileOpenDialog::FOD_FILE;
    dialog->_multiSelect = true;
    // With no folder remembered the initial path is not set at all, and the dialog begins wherever
    // it does by itself.
    if (!folder.empty())
        dialog->setInitialPath(filesystem::toNativeSeparators(folder));
    dialog->_filters = filters;
    dialog->showOpenDialog();
    const std::vector<FastString> chosen = dialog->_fileNames;
    // One folder is remembered for the whole selection, that of the first file.
    if (!chosen.empty())
        rememberFolderOf(chosen.front());
    return chosen;
}

// Falls back to the log when no message dialog can be made, so the message is not lost without a
// GUI.
void BaseApplication::showError(const FastString& message)
{
    gui::Window* parent = _window.get();
    std::unique_ptr<MessageDialog> dialog(MessageDialog::create(
        MessageDialog::WindowFactory([parent](unsigned flags) -> gui::Window* {
            return gui::hasApplication() ? gui::application()->createWindow(static_cast<int>(flags), parent)
                                         : nullptr;
        }),
        i18n::translate(FastString("Error")), message, PlainMessage));
    if (!dialog) {
        ORU_LOG(debug::LogError, "Could not display error (%*)") % message;
        return;
    }
    dialog->exec();
}

void BaseApplication::showUnopenedAddress(const FastString& address)
{
    gui::Window* parent = _window.get();
    // A copy for the text field, as the address is const. Whatever the field holds afterwards is
    // dropped; it is there to be copied from.
    FastString shown = address;
    MessageDialog::getText(
        MessageDialog::WindowFactory([parent](unsigned flags) -> gui::Window* {
            return gui::hasApplication() ? gui::application()->createWindow(static_cast<int>(flags), parent)
                                         : nullptr;
        }),
        i18n::translate(FastString("Warning")),
        i18n::translate(FastString("No web browser could be opened. Copy this address into a browser:")), shown);
}

// Returns before the file is written, so a caller that needs it finished, or that is about to end
// the process, must call waitForScreenshots.
void BaseApplication::takeScreenshot(const FastString& folder)
{
    gui::GenericViewport* viewport = _window ? _window->viewport() : nullptr;
    // Read back here, where the window's pixels are reachable; encoding and writing take long and
    // run on the pool while the GUI goes on.
    util::SharedPtr<imaging::Image> image =
        viewport ? scripting::screenImageForFile(viewport->screenshot()) : util::SharedPtr<imaging::Image>();
    if (!image) {
        ORU_LOG(debug::LogError, "No screen picture for a screenshot in '%*'") % folder;
        return;
    }
    // The pool task captures this shared pointer and not the application, so counter, mutex and
    // condition stay alive until the task ends.
    std::shared_ptr<PendingScreenshots> pending = _pendingScreenshots;
    {
        std::lock_guard<std::mutex> lock(pending->mutex);
        // Raised before the task is submitted. Counted inside the task instead, a wait started
        // before the pool got to it would see 0 and return too early.
        ++pending->count;
    }
    thread::defaultThreadPool()->submit(util::Function0<void>([image, folder, pending] {
                                            scripting::saveScreenshotImage(image, folder);
                                            // Locked only after the saving, so a long write does
                                            // not hold up other screenshots or the waiting thread.
                                            std::lock_guard<std::mutex> lock(pending->mutex);
                                            --pending->count;
                                            pending->done.notify_all();
                                        }),
                                        ScreenshotPriority);
}

// Blocks the calling thread until each counted screenshot is done, and returns at once when there
// is none. The count is tested under the lock and again after each wake-up, so waking for one of
// several finished pictures does not end the wait.
void BaseApplication::waitForScreenshots()
{
    std::shared_ptr<PendingScreenshots> pending = _pendingScreenshots;
    std::unique_lock<std::mutex> lock(pending->mutex);
    pending->done.wait(lock, [&] { return pending->count == 0; });
}

// Collects what the pages need in a context, builds the page factory from it and runs the dialog.
// Parts that do not exist yet, such as the constants store or the system information, leave their
// context fields at their defaults.
void BaseApplication::showOptionsDialog()
{
    OptionsDialogContext context;
    // Weak, so that neither the context nor a page keeps the configuration alive.
    context.configuration = util::WeakPtr<Configuration>(GlobalConfiguration::Instance().lock());
    if (_constantsStore) {
        context.productName = _constantsStore->productName();
        context.isPhotoshopHost = _constantsStore->isPhotoshopHost();
        context.offersAfterOkChoice = _constantsStore->hostOffersAfterOkChoice();
    }
    context.gpuFilteringPossible = util::Function0<bool>([] { return isGpuFilteringPossible(); });
    if (_systemInformation) {
        // Copied into a local first so that the callback shares ownership and does not depend on
        // the member.
        util::SharedPtr<eos::SystemInformation> information = _systemInformation;
        context.activeGpu = util::Function0<eos::GpuInfo>([information] { return information->activeGpu(); });
    }
    // The filters switch when the dialog's OK stores the page, not at the next start.
    context.applyGpuFiltering = util::Function1<void, bool>([](bool on) {
        // Switching on has no effect where GPU filtering is not possible, whatever the page says;
        // switching off always goes through.
        filtering::GPUAutoSwitchFilter::setGlobalGPUFiltering(on && isGpuFilteringPossible());
    });
    // The pages that need the application: the after-OK choice and the shared file's consent.
    util::WeakPtr<Configuration> configuration = context.configuration;
    // Captures this, and so does the consent page's callback, so neither may be used after the
    // application is gone.
    context.createApplicationPage =
        util::Function1<OptionsDialogPage*, std::int32_t>([this, configuration](std::int32_t id) -> OptionsDialogPage* {
            if (id == AfterOkClickSettingsPageId)
                return new OptionsDialogAfterOKClickSettingsPage(configuration);
            if (id == SendDataSettingsPageId)
                return new OptionsDialogSendDataSettingsPage(
                    [this](int mode) { return openSharedConfigFile(mode); }, usageStatisticsInfoUrl());
            // Ids that are not the application's own give null.
            return nullptr;
        });
    // The dialog gets this object's address. Declared before the dialog, it is still there while
    // exec runs.
    OptionsDialogPageFactory factory(context);
    util::SharedPtr<OptionsDialog> dialog = OptionsDialog::create(
        _window.get(), &factory,
        [](int flags, gui::Window* parent) -> gui::Window* {
            return gui::hasApplication() ? gui::application()->createWindow(flags, parent) : nullptr;
        },
        context.isPhotoshopHost);
    if (dialog)
        dialog->exec();
}

// Afterwards _scriptExecutor holds a new executor if the result is true, and is empty if it is
// false. The old one is released first, and a throwing constructor never reaches the assignment.
bool BaseApplication::createScriptExecutor(const FastString& scriptPath)
{
    ORU_ASSERT(!_scriptExecutor);
    _scriptExecutor.reset();
    if (!_applicationController)
        return false;
    try {
        _scriptExecutor = util::SharedPtr<scripting::ScriptExecutor>(
            new scripting::ScriptExecutor(scriptPath, _applicationController));
    } catch (const Exception& error) {
        // A script that cannot run is the run's failure: said where a person sees it.
        ORU_LOG(debug::LogError, "Creating Script Executor failed: %*") %
            (FastString(error.what()) + FastString(" '") + scriptPath + FastString("'"));
        return false;
    }
    return true;
}

} // namespace oru::plugin_common
