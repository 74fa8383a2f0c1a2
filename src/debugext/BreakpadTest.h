#pragma once

// The crash-report hook: once installed, a crash writes a small report (signal, address, stack)
// into the crash folder, copies the registered files beside it and says where they are. Installed
// once per run by start-up, removed at clean-up.

#include "text/FastString.h"

namespace oru::debugext {

struct CrashInformation
{
    text::FastString application;
    text::FastString product;
    text::FastString version;
};

class BreakpadTest
{
public:
    virtual ~BreakpadTest();

    // Creates the folder when missing, and holds a lock on a folder it made while installed; a folder
    // that cannot be made leaves the hook off.
    static void initialize(const text::FastString& crashFolder, const CrashInformation& info);
    // Removes `folder` when it is an empty folder of this user's that no hook holds: what a run killed
    // before its shutdown left. True when removed.
    static bool removeAbandonedFolder(const text::FastString& folder);
    static void addFileToCopy(const text::FastString& path);
    // Removes the folder again when the hook made it and nothing landed in it.
    static void shutdown();
    // The same for a run that a signal ends: async-signal-safe, for a program's signal handler.
    static void removeFolderOnSignal();
    static bool isInstalled();
};

} // namespace oru::debugext
