// The application's side of the web services: the update check and the usage report run on the
// default pool against the family's shared configuration, and the update check's answer comes back
// to the GUI thread as the update screen.

#include "plugin/common/base/BaseApplication.h"

#include "debug/Log.h"
#include "gui/Application.h"
#include "plugin/common/base/BaseApplicationController.h"
#include "plugin/common/checkforupdate/CheckForUpdate.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/core/PluginConstantsStore.h"
#include "plugin/common/core/SharedConfigFile.h"
#include "plugin/common/gui/splashscreen/CheckForUpdateScreen.h"
#include "plugin/common/io/ConfigurationFileLock.h"
#include "plugin/common/mixpanel/SessionReport.h"

#include <memory>

namespace oru::plugin_common {

using text::FastString;

namespace {

// Feeds the update check and the usage report with values copied from the application and settings
// read from the shared configuration file. Each service gets a context object that is also kept in
// a member, so cancelWebServices can reach it later. The update check's answer does not carry a
// pointer to the application: it is posted to the main thread, which finds the application through
// the live controller and hands it the new version.
const FastString CheckForUpdateGroup("Checkforupdate");
const FastString Instrumentation("Instrumentation");

// The shared file's path, made (empty) when there is none yet.
FastString sharedFilePath()
{
    // Opened just for its name; the temporary is closed again at the end of the statement.
    FastString path = SharedConfigFile(SharedConfigFile::ReadOnly).name();
    if (path.empty()) {
        { SharedConfigFile create(SharedConfigFile::WriteBack); }
        // The inner braces above end the writing object's life before this line, so the file is
        // opened for reading only after that object has finished with it.
        path = SharedConfigFile(SharedConfigFile::ReadOnly).name();
    }
    return path;
}

// Everything the pool thread needs of the application is copied here on the GUI thread.
class SharedFileUpdateContext : public checkforupdate::UpdateCheckContext
{
public:
    SharedFileUpdateContext(std::string version, std::string language)
        : _version(std::move(version)), _language(std::move(language))
    {
    }

    // Reads the three values through one open file, so they belong together. Without stored values
    // the check is enabled and the last check is "0".
    Settings readSettings() override
    {
        SharedConfigFile shared(SharedConfigFile::ReadOnly);
        Settings settings;
        settings.isEnabled = shared.getBool(CheckForUpdateGroup, FastString("IsEnabled"), true);
        settings.lastCheck = shared.getString(CheckForUpdateGroup, FastString("LastCheck"), FastString("0")).toStdString();
        settings.server = shared.getString(CheckForUpdateGroup, FastString("Server"), FastString()).toStdString();
        return settings;
    }

    void storeLastCheck(const std::string& seconds) override
    {
        // The callback changes a single key and leaves the rest of the shared file to
        // updateConfigurationFile. It holds seconds by reference, so it is valid only as long as
        // this call.
        updateConfigurationFile(sharedFilePath(), [&seconds](Configuration& c) {
            c.setString(CheckForUpdateGroup, FastString("LastCheck"), FastString(seconds), true);
        });
    }

    std::string installedVersion() override { return _version; }
    std::string languageCode() override { return _language; }

private:
    std::string _version;
    std::string _language;
};

// Mixes two kinds of answers: product, version, build and host are fixed at construction, while
// consent, sandbox, server and token are read from the shared file at each call. A changed consent
// therefore shows at the next question.
class SharedFileSessionContext : public mixpanel::SessionReportContext
{
public:
    SharedFileSessionContext(std::string product, std::string version, std::string build, std::string host)
        : _product(std::move(product)), _version(std::move(version)), _build(std::move(build)), _host(std::move(host))
    {
    }

    bool allowSending() override
    {
        // False when the key is missing: without a stored consent nothing may be sent.
        return SharedConfigFile(SharedConfigFile::ReadOnly).getBool(Instrumentation, FastString("AllowSending"), false);
    }
    bool useSandbox() override
    {
        return SharedConfigFile(SharedConfigFile::ReadOnly).getBool(Instrumentation, FastString("MixpanelSandbox"), false);
    }
    std::string serviceHost() override
    {
        return SharedConfigFile(SharedConfigFile::ReadOnly)
            .getString(Instrumentation, FastString("AnalyticsServer"), FastString())
            .toStdString();
    }
    std::string projectToken(bool sandbox) override
    {
        // Each mode has its own key, so sandbox reports do not use the token of the real project.
        return SharedConfigFile(SharedConfigFile::ReadOnly)
            .getString(Instrumentation, FastString(sandbox ? "AnalyticsSandboxToken" : "AnalyticsToken"), FastString())
            .toStdString();
    }
    std::string productName() override { return _product; }
    std::string version() override { return _version; }
    std::string buildNumber() override { return _build; }
    std::string applicationHost() override { return _host; }

private:
    std::string _product;
    std::string _version;
    std::string _build;
    std::string _host;
};

// The application that owns the live controller; null once the editor is gone.
BaseApplication* liveApplication()
{
    // The cast gives null for no controller as well as for one of another type. The returned
    // pointer is not owned and should be used at once, on the main thread.
    auto controller = util::dynamicPointerCast<BaseApplicationController>(ApplicationController::instance());
    return controller ? controller->application() : nullptr;
}

} // namespace

// Does nothing without the constants store or a GUI application, since version and default
// language come from the one and the update screen needs the other.
void BaseApplication::launchUpdateCheck()
{
    if (!_constantsStore || !gui::hasApplication())
        return;
    // The product's default language, replaced by the user's setting where there is one.
    FastString language = _constantsStore->defaultLanguage();
    if (auto configuration = GlobalConfiguration::Instance().lock())
        language = configuration->getString(FastString("General Settings"), FastString("Language"), language);
    auto context = std::make_shared<SharedFileUpdateContext>(_constantsStore->collectionVersionOrOwn().toStdString(),
                                                             language.toStdString());
    // Kept before the check starts, so cancelWebServices can already reach it.
    _updateCheck = context;
    checkforupdate::startCheckForUpdate(
        context, [](bool found, const std::string& downloadURL, const std::string& newVersion) {
            // Both strings are needed for the screen: a find without an address or a version is
            // dropped silently.
            if (!found || downloadURL.empty() || newVersion.empty())
                return;
            // The application may be gone by the time the network answered: it is looked up again there.
            gui::callOnMainThread(util::Function0<void>([downloadURL, newVersion] {
                // The order turns round here: the check reports the address before the version,
                // while the application takes the version first. Both are strings, so a mix-up
                // would still compile.
                if (BaseApplication* application = liveApplication())
                    application->onUpdateCheckFinished(true, FastString(newVersion), FastString(downloadURL));
            }));
        });
}

void BaseApplication::showUpdateScreen(const FastString& version, const FastString& address)
{
    ORU_LOG(debug::LogInfo, "A newer version is available: %*") % version;
    // Owned by this function, so the screen is destroyed as soon as show returns.
    std::unique_ptr<ModalScreen> screen(CheckForUpdateScreen::create(
        dialogWindowCreator(), FastString("CheckForUpdateScreen"), version.toStdString(), address.toStdString()));
    screen->show();
}

void BaseApplication::startUsageReport()
{
    // The report itself sends nothing unless the user agreed on the usage-statistics screen.
    if (!_constantsStore)
        return;
    // Four strings in the order product, version, build, host, with the revision passed as the
    // build. The compiler would not notice two of them swapped.
    _usageReport = std::make_shared<SharedFileSessionContext>(
        _constantsStore->productName().toStdString(), _constantsStore->version().toStdString(),
        _constantsStore->revision().toStdString(), hostName().toStdString());
    mixpanel::startSessionReport(_usageReport);
}

// Asks both services to stop and does no waiting of its own. Either pointer is null when its
// service was never started.
void BaseApplication::cancelWebServices()
{
    if (_updateCheck)
        _updateCheck->cancel();
    if (_usageReport)
        _usageReport->cancel();
}

} // namespace oru::plugin_common
