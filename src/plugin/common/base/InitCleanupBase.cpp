/*
 * Prepares the disc side of a run and takes it down again. The central init works in a fixed
 * order: user folder, leftover dump folders, configuration, language, log writer, crash handler.
 * Each stage uses results of earlier ones: the log name depends on a configuration setting, and
 * the crash handler is given the log path. Exceptions caught in a stage turn the result to false
 * without stopping the later stages. Resource and swap folders follow in a separate call, which
 * needs the GUI application and the user folder already set by init.
 */
#include "plugin/common/base/InitCleanupBase.h"

#include "assert/Assert.h"
#include "debug/AnonymTextLogWriter.h"
#include "debug/Log.h"
#include "debugext/BreakpadTest.h"
#include "debugext/LoggerImpl.h"
#include "eos/AppFolders.h"
#include "exception/Exception.h"
#include "filesystem/FSOperations.h"
#include "gui/Application.h"
#include "gui/StartupFolders.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/core/PluginConstantsStore.h"
#include "plugin/common/gui/optionsdialog/LanguageControl.h"
#include "thread/JobGraphViewer.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace oru::plugin_common {

using text::FastString;
namespace FSOperations = filesystem::FSOperations;

namespace {

// True the first time a log file is opened in this process. The first filter instance starts the
// file afresh; later ones (the host's apply run after the editor's OK) add to it, so the editing
// session's part is kept.
bool firstOpeningOf(const FastString& path)
{
    // Both statics are shared by all instances in the process, hence the lock; insert reports true
    // just for a path not yet in the set.
    static std::mutex mutex;
    static std::set<std::string> opened;
    std::lock_guard<std::mutex> lock(mutex);
    return opened.insert(path.toStdString()).second;
}

util::SharedPtr<PluginConstantsStore> constants()
{
    // The callers also test the result for null and carry on without the product's names, so keep
    // that test in new callers.
    auto store = PluginConstantsStore::instance();
    ORU_ASSERT(store);
    return store;
}

// A start stamp as startStamp writes it: "2018-10-30t142501_5124".
bool isStartStamp(const std::string& name)
{
    // In the form, 'd' stands for a digit and other characters for themselves. Its 18 characters
    // must be followed by one to ten digits of process id: "2018-10-30t142501_5124" has 22
    // characters and passes, while "2018-10-30t142501_" is too short.
    const std::string form = "dddd-dd-ddtdddddd_";
    if (name.size() <= form.size() || name.size() > form.size() + 10)
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const bool digit = name[i] >= '0' && name[i] <= '9';
        if (i < form.size() ? (form[i] == 'd' ? !digit : name[i] != form[i]) : !digit)
            return false;
    }
    return true;
}

// The dump folders that runs killed before their clean-up left behind, empty and unlocked.
void removeAbandonedDumpFolders(const FastString& userFolder)
{
    // Paths are collected first and removed afterwards, so the folder is not changed while it is
    // being iterated. If listing throws, the paths found so far are still handled.
    std::vector<FastString> stamped;
    try {
        for (FSOperations::DirectoryIterator it(userFolder), end; !(it == end); ++it)
            if (isStartStamp(FSOperations::leafName(it.path()).toStdString()))
                stamped.push_back(it.path());
    } catch (const Exception&) {
    }
    for (const FastString& folder : stamped)
        debugext::BreakpadTest::removeAbandonedFolder(folder);
}

} // namespace

InitCleanupBase::InitCleanupBase() = default;

InitCleanupBase::InitCleanupBase(const FastString& userFolder, const FastString& dumpFolder)
    : _userFolder(userFolder), _dumpFolder(dumpFolder)
{
    // Virtual calls made during construction reach this class's createConfiguration and
    // baseFolder, not a derived override. A derived class that needs its own versions uses the
    // default constructor and calls init later.
    init(userFolder, dumpFolder);
}

InitCleanupBase::~InitCleanupBase()
{
    debugext::BreakpadTest::shutdown();
    // The log was given raw pointers, so each writer is unregistered here before the vector
    // releases it below.
    for (const auto& writer : _logWriters)
        debug::removeLogWriter(writer.get());
    LoggerImpl::shutdown();
    // Another language control may have been registered since; it is cleared only if it is still
    // the one made here.
    if (_language && LanguageControl::instance() == _language)
        LanguageControl::setInstance(util::SharedPtr<LanguageControl>());
    _language.reset();
    _configuration.reset();
    _logWriters.clear();
}

util::SharedPtr<Configuration> InitCleanupBase::createConfiguration()
{
    return GlobalConfiguration::create();
}

FastString InitCleanupBase::baseFolder()
{
    return eos::localAppDataFolder();
}

FastString InitCleanupBase::startStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[64];
    // tm_year counts from 1900 and tm_mon from 0, so 118 and 9 print as "2018-10". The process id
    // separates two processes that start in the same second.
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dt%02d%02d%02d_%lu", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<unsigned long>(::getpid()));
    return FastString(stamp);
}

bool InitCleanupBase::init()
{
    return init(FastString(), FastString());
}

bool InitCleanupBase::init(const FastString& userFolder, const FastString& dumpFolder)
{
    bool ok = true;
    _userFolder = userFolder;
    _dumpFolder = dumpFolder;
    auto store = constants();
    if (_userFolder.empty() && store)
        _userFolder =
            FSOperations::toNativeSeparators(FSOperations::join(baseFolder(), store->productFolder()));

    try {
        if (!FSOperations::exists(_userFolder))
            FSOperations::createDirectories(_userFolder);
    } catch (const Exception&) {
        ok = false;
    }

    removeAbandonedDumpFolders(_userFolder);
    // Taken once, after the old folders are gone through, so that a default dump folder and a log
    // named by date carry the same stamp.
    const FastString stamp = startStamp();
    // Created by the crash handler, which removes it again at the end when no dump landed in it.
    if (_dumpFolder.empty())
        _dumpFolder = FSOperations::join(_userFolder, stamp);

    try {
        _configuration = createConfiguration();
    } catch (const Exception&) {
        ORU_ASSERT(false);
        ok = false;
    }
    // The language chosen in the settings takes effect at the next start only through this one.
    if (_configuration && !LanguageControl::instance()) {
        _language = util::SharedPtr<LanguageControl>(new LanguageControl(util::WeakPtr<Configuration>(_configuration)));
        LanguageControl::setInstance(_language);
    }

    try {
        bool useDateTime = false;
        if (auto configuration = GlobalConfiguration::Instance().lock())
            useDateTime =
                configuration->getBool(FastString("INTERN"), FastString("UseDateTimeForLog"), false);
        // With the setting on, or without a store, each run gets its own file, such as
        // "2018-10-30t142501_5124_log.txt". Otherwise runs share one file named after the product.
        const FastString logName = useDateTime || !store ? stamp : store->productName();
        _logFilePath = FSOperations::join(_userFolder, logName + "_log.txt");
        addLogWriter(new AnonymTextLogWriter(_logFilePath.c_str(), !firstOpeningOf(_logFilePath)));
        // Must come after _logFilePath is set and the configuration is created, because both files
        // are registered with the crash handler for copying.
        installCrashHandler();
        thread::setGraphFolder(_userFolder);
    } catch (const Exception& e) {
        ORU_LOG(debug::LogError, "Couldn't create log and swap directories: %*") % e.what();
        ok = false;
    }
    return ok;
}

void InitCleanupBase::addLogWriter(debug::ILogWriter* writer)
{
    // Wrapped before anything else so that the writer is freed if the vector cannot grow. The
    // vector entry then keeps it alive while the log uses the raw pointer.
    util::SharedPtr<debug::ILogWriter> owned(writer);
    _logWriters.push_back(owned);
    debug::addLogWriter(writer);
}

void InitCleanupBase::installCrashHandler()
{
    debugext::CrashInformation record;
    if (auto store = constants()) {
        record.application = store->productNameWithoutBlanks();
        record.product = store->productName();
        record.version = store->version();
    }
    debugext::BreakpadTest::initialize(_dumpFolder, record);
    debugext::BreakpadTest::addFileToCopy(_logFilePath);
    if (auto configuration = GlobalConfiguration::Instance().lock())
        debugext::BreakpadTest::addFileToCopy(configuration->name());
}

FastString InitCleanupBase::findResourceFolder(const FastString& moduleFolder,
                                               const FastString& allUsersFolder)
{
    auto store = constants();
    if (!store)
        return FastString();
    const FastString codeName = store->codeName();
    // Order is priority. For module folder "/a/b" and code name "x" the first two are
    // "/a/b/x/resource" and "/a/b/../x/resource"; the all-users candidate uses the product folder
    // instead of the code name.
    const FastString candidates[] = {
        FSOperations::join(FSOperations::join(moduleFolder, codeName), FastString("resource")),
        FSOperations::join(FSOperations::join(FSOperations::join(moduleFolder, FastString("..")), codeName),
                           FastString("resource")),
        FSOperations::join(FSOperations::join(allUsersFolder, store->productFolder()),
                           FastString("resource")),
    };
    for (const FastString& candidate : candidates)
        if (FSOperations::exists(candidate))
            return candidate;
    return FastString();
}

void InitCleanupBase::initApplicationFolders()
{
    if (!gui::hasApplication())
        return;
    auto* folders = dynamic_cast<gui::StartupFolders*>(gui::application());
    if (!ORU_VERIFY(folders))
        return;

    const FastString resourceFolder =
        findResourceFolder(FSOperations::parentPath(folders->moduleFileName()), eos::commonAppDataFolder());
    const bool resources_found = !resourceFolder.empty();
    ORU_ASSERT_MSG(resources_found, "Did not find a valid resource path!");
    if (resources_found)
        folders->setResourceFolder(resourceFolder);

    // The "swap" folder under the user folder is passed as the default, so a configured "SwapDir"
    // replaces it and a missing one leaves it in force.
    FastString swapFolder = FSOperations::join(_userFolder, FastString("swap"));
    if (auto configuration = GlobalConfiguration::Instance().lock())
        swapFolder = configuration->getString(FastString("INTERN"), FastString("SwapDir"), swapFolder);
    ORU_LOG(debug::LogDebug, "Setting '%*' as swap dir.") % swapFolder;
    folders->setSwapFolder(swapFolder);

    if (auto language = LanguageControl::instance())
        language->loadConfiguredLanguage();
}

} // namespace oru::plugin_common
