#pragma once
// What the plug-in needs on disc before any window exists, and its clean-up: the per-user folder,
// the product configuration, the log file and its writer, the crash handler with its per-run dump
// folder, and later the resource and swap folders. Created by the filter instance right after the
// constants store and held for its lifetime.

#include "text/FastString.h"
#include "util/SharedPtr.h"

#include <vector>

namespace oru::debug {
class ILogWriter;
}

namespace oru::plugin_common {

class Configuration;
class LanguageControl;

class InitCleanupBase
{
public:
    // Does nothing.
    InitCleanupBase();
    // Either folder may be empty: the defaults are derived (see init).
    InitCleanupBase(const text::FastString& userFolder, const text::FastString& dumpFolder);
    InitCleanupBase(const InitCleanupBase&) = delete;
    InitCleanupBase& operator=(const InitCleanupBase&) = delete;
    // Removes the crash handler (and its dump folder when empty) and the log writers.
    virtual ~InitCleanupBase();

    // Creates and registers the product configuration.
    virtual util::SharedPtr<Configuration> createConfiguration();
    // Under which the per-user folder is made: the local application-data folder.
    virtual text::FastString baseFolder();

    // True when every step succeeded; a failed step is logged or reported and the rest still runs.
    bool init(const text::FastString& userFolder, const text::FastString& dumpFolder);
    bool init();
    // Resource folder, swap folder and language; only when a GUI application exists.
    void initApplicationFolders();
    void installCrashHandler();
    // Takes ownership and registers the writer with the log.
    void addLogWriter(debug::ILogWriter* writer);

    const text::FastString& userFolder() const { return _userFolder; }
    const text::FastString& logFilePath() const { return _logFilePath; }
    const text::FastString& dumpFolder() const { return _dumpFolder; }

    // "2018-10-30t142501_5124": local time and process id.
    static text::FastString startStamp();
    // The first existing of the module-relative, parent-relative and all-users resource folders;
    // empty when none exists.
    static text::FastString findResourceFolder(const text::FastString& moduleFolder,
                                               const text::FastString& allUsersFolder);

private:
    std::vector<util::SharedPtr<debug::ILogWriter>> _logWriters;
    text::FastString _userFolder;
    text::FastString _logFilePath;
    text::FastString _dumpFolder;
    util::SharedPtr<Configuration> _configuration;
    // Registered over the product configuration when nobody else registered one.
    util::SharedPtr<LanguageControl> _language;
};

} // namespace oru::plugin_common
