#include "eos/FileSystemWatcher.h"

#include "assert/Assert.h"
#include "eos/FSWatcherWorker.h"
#include "filesystem/FSOperations.h"

namespace oru::eos {

FileSystemWatcher::FileSystemWatcher(const std::string& path, bool recursive)
{
    const bool present = oru::filesystem::exists(path.c_str());
    ORU_ASSERT(oru::filesystem::exists(path.c_str()));
    if (present)
        FSWatcherWorker::instance().registerWatcher(this, path, recursive);
}

FileSystemWatcher::~FileSystemWatcher()
{
    if (!FSWatcherWorker::hasInstance())
        return;
    FSWatcherWorker& worker = FSWatcherWorker::instance();
    worker.unregisterWatcher(this);
    if (worker.registeredWatcherCount() == 0)
        FSWatcherWorker::destroyInstance();
}

void FileSystemWatcher::setEnabled(bool enabled)
{
    FSWatcherWorker::instance().setEnabled(this, enabled);
}

std::string FileSystemWatcher::describeWatchers()
{
    if (!FSWatcherWorker::hasInstance())
        return " - no instance\n";
    FSWatcherWorker& worker = FSWatcherWorker::instance();
    return " - Instance exists - registeredWatcherCount: " + std::to_string(worker.registeredWatcherCount()) + " " +
           worker.describe() + "\n";
}

} // namespace oru::eos
