#pragma once

// Tells listeners when something changes inside a folder. One object per watched folder; all of
// them are served by one worker thread (FSWatcherWorker). Slots run on that thread and must not
// create, destroy or re-enable watchers themselves.

#include "util/Signal.h"

#include <cstdint>
#include <string>

namespace oru::eos {

struct FileSystemChange
{
    std::string path; // the watched folder, or for a recursive watch the folder holding the entry
    int32_t code;     // 1 something changed, 0 the watched folder is gone
};

class FileSystemWatcher
{
public:
    // A missing folder is reported and never signals.
    FileSystemWatcher(const std::string& path, bool recursive);
    ~FileSystemWatcher();
    FileSystemWatcher(const FileSystemWatcher&) = delete;
    FileSystemWatcher& operator=(const FileSystemWatcher&) = delete;

    void setEnabled(bool enabled);

    static std::string describeWatchers();

    util::Signal<FileSystemChange> OnChange;
};

} // namespace oru::eos
