#include "eos/FSWatcherWorkerLinux.h"

#include "assert/Assert.h"
#include "filesystem/FSOperations.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace oru::eos {

namespace {

constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB |
                           IN_DELETE_SELF | IN_MOVE_SELF;

int actionOf(uint32_t mask)
{
    if (mask & IN_CREATE)
        return 1;
    if (mask & IN_DELETE)
        return 2;
    if (mask & IN_MOVED_FROM)
        return 4;
    if (mask & IN_MOVED_TO)
        return 5;
    return 3;
}

bool isFolder(const std::string& path)
{
    // An entry that vanished or cannot be read is no folder; the change is still reported.
    try {
        return filesystem::isDirectory(path.c_str());
    } catch (...) {
        return false;
    }
}

} // namespace

FSWatcherWorkerLinux::FSWatcherWorkerLinux()
{
    _fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    start();
}

FSWatcherWorkerLinux::~FSWatcherWorkerLinux()
{
    stop();
    ORU_ASSERT(!_files.size());
    for (auto& record : _files)
        closeRecord(*record);
    _files.clear();
    if (_fd >= 0)
        ::close(_fd);
}

std::string FSWatcherWorkerLinux::describe()
{
    std::string text = "- watched files: ";
    for (const auto& record : _files)
        text += record->path + " ";
    return text;
}

void FSWatcherWorkerLinux::addFolder(Record& record, const std::string& folder)
{
    const int wd = ::inotify_add_watch(_fd, folder.c_str(), kMask | IN_ONLYDIR);
    if (wd < 0)
        return;
    record.folders[wd] = folder;
    if (!record.recursive)
        return;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec))
            addFolder(record, it->path().string());
}

bool FSWatcherWorkerLinux::addWatch(const std::string& path, bool recursive)
{
    if (_files.size() >= MaxRecords || _fd < 0)
        return false;
    auto record = std::make_unique<Record>();
    record->path = path;
    record->recursive = recursive;
    addFolder(*record, path);
    if (!ORU_VERIFY(!record->folders.empty()))
        return false;
    _files.push_back(std::move(record));
    return true;
}

void FSWatcherWorkerLinux::closeRecord(Record& record)
{
    for (const auto& [wd, folder] : record.folders)
        ::inotify_rm_watch(_fd, wd);
    record.folders.clear();
}

void FSWatcherWorkerLinux::removeWatch(const std::string& path)
{
    for (auto it = _files.begin(); it != _files.end(); ++it) {
        if ((*it)->path != path)
            continue;
        if ((*it)->folders.empty()) {
            _files.erase(it);
            return;
        }
        (*it)->removalRequested = true;
    }
}

void FSWatcherWorkerLinux::setWatchEnabled(bool enabled, const std::string& path)
{
    for (auto& record : _files)
        if (record->path == path)
            record->enabled = enabled;
}

void FSWatcherWorkerLinux::cleanUp()
{
    for (auto it = _files.begin(); it != _files.end();) {
        if ((*it)->removalRequested) {
            closeRecord(**it);
            it = _files.erase(it);
        } else {
            ++it;
        }
    }
}

void FSWatcherWorkerLinux::readEvents()
{
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            if (e->len == 0 || (e->mask & IN_Q_OVERFLOW))
                continue; // events of the folder itself: the existence check reports them
            for (auto& record : _files) {
                auto folder = record->folders.find(e->wd);
                if (folder == record->folders.end())
                    continue;
                Event event{actionOf(e->mask), folder->second + "/" + e->name};
                if (record->recursive && (e->mask & (IN_CREATE | IN_MOVED_TO)) && (e->mask & IN_ISDIR))
                    addFolder(*record, event.fullPath);
                if (record->enabled && !record->removalRequested)
                    record->events.push_back(std::move(event));
                break;
            }
        }
    }
}

void FSWatcherWorkerLinux::poll()
{
    readEvents();
    for (auto& recordPtr : _files) {
        Record& record = *recordPtr;
        if (record.removalRequested || !record.enabled)
            continue;
        if (!filesystem::exists(record.path.c_str())) {
            const std::string path = record.path;
            notify(path, record.recursive ? path : std::string(), 0);
            removeWatch(path);
            return;
        }
        if (record.events.empty())
            continue;
        // One change per pass; the rest of what one read delivered goes, as one buffer would.
        const Event event = record.events.front();
        record.events.clear();
        if (!record.recursive && isFolder(event.fullPath) && event.action == 3)
            return;
        notify(record.path, record.recursive ? filesystem::parentPath(event.fullPath.c_str()).toStdString() : std::string(),
               1);
        return;
    }
}

} // namespace oru::eos
