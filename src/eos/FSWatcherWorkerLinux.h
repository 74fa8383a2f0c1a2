#pragma once

#include "eos/FSWatcherWorker.h"

#include <deque>
#include <vector>

namespace oru::eos {

// inotify stand-in: one descriptor for all folders, one watch per folder (and per sub-folder of a
// recursive watch), drained without blocking on every pass.
class FSWatcherWorkerLinux final : public FSWatcherWorker
{
public:
    static constexpr size_t MaxRecords = 63;

    FSWatcherWorkerLinux();
    ~FSWatcherWorkerLinux() override;

    std::string describe() override;

protected:
    bool addWatch(const std::string& path, bool recursive) override;
    void removeWatch(const std::string& path) override;
    void poll() override;
    void setWatchEnabled(bool enabled, const std::string& path) override;
    void cleanUp() override;

private:
    struct Event
    {
        int action; // 1 added, 2 removed, 3 modified, 4 renamed from, 5 renamed to
        std::string fullPath;
    };
    struct Record
    {
        std::string path;
        std::map<int, std::string> folders; // watch descriptor -> folder; empty once closed
        bool enabled = true;
        bool removalRequested = false;
        bool recursive = false;
        std::deque<Event> events;
    };

    void addFolder(Record& record, const std::string& folder);
    void readEvents();
    void closeRecord(Record& record);

    int _fd = -1;
    std::vector<std::unique_ptr<Record>> _files;
};

} // namespace oru::eos
