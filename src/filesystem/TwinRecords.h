#pragma once
// A folder this user may write in but not list (a drop box, mode 0333) hides the twins that saves
// killed there left: the next save cannot find them by their names. A save there records its twin's
// path in a file of its own in the user's state folder ($XDG_STATE_HOME/Ferrow/twins, else
// ~/.local/state/Ferrow/twins), which it holds locked while it lives, so that the next save of the
// same file knows the names of the twins that killed saves left. Nothing here waits for a lock.

#include <functional>
#include <string>

namespace oru::filesystem {

class TwinRecord
{
public:
    // Records `twin`; without a state folder that can be made, nothing is recorded.
    explicit TwinRecord(const std::string& twin);
    // Removes the record.
    ~TwinRecord();
    TwinRecord(const TwinRecord&) = delete;
    TwinRecord& operator=(const TwinRecord&) = delete;

    bool recorded() const { return _fd >= 0; }

private:
    std::string _path;
    int _fd = -1;
};

// Calls `removeDead` with the twin of each record of this user's whose save has ended (nobody holds
// it); a record goes once `removeDead` says its twin is gone.
void sweepTwinRecords(const std::function<bool(const std::string& twin)>& removeDead);

// Where the records lie; empty without a home or state folder.
std::string twinRecordsFolder();

} // namespace oru::filesystem
