#include "eos/FSWatcherWorker.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "eos/FSWatcherWorkerLinux.h"
#include "eos/FileSystemWatcher.h"
#include "thread/Thread.h"
#include "thread/ThreadInterruptedException.h"

#include <exception>
#include <mutex>
#include <vector>

namespace oru::eos {

namespace {
std::mutex& instanceMutex()
{
    static std::mutex m;
    return m;
}
FSWatcherWorker* s_instance = nullptr;
} // namespace

FSWatcherWorker::FSWatcherWorker() = default;

FSWatcherWorker::~FSWatcherWorker()
{
    stop();
}

FSWatcherWorker& FSWatcherWorker::instance()
{
    std::lock_guard<std::mutex> lock(instanceMutex());
    if (!s_instance)
        s_instance = new FSWatcherWorkerLinux;
    return *s_instance;
}

bool FSWatcherWorker::hasInstance()
{
    std::lock_guard<std::mutex> lock(instanceMutex());
    return s_instance != nullptr;
}

void FSWatcherWorker::destroyInstance()
{
    FSWatcherWorker* worker;
    {
        std::lock_guard<std::mutex> lock(instanceMutex());
        worker = s_instance;
        s_instance = nullptr;
    }
    delete worker;
}

void FSWatcherWorker::start()
{
    _running = true;
    try {
        _thread = std::make_unique<thread::Thread>([this] { run(); });
    } catch (const std::exception& e) {
        // Folders are then not watched: their changes show at the next look, not at once.
        _running = false;
        ORU_LOG(debug::LogWarning,
                "The system refused the folder watcher's thread (%*): folders are not watched") %
            e.what();
    }
}

void FSWatcherWorker::stop()
{
    if (!_thread)
        return;
    {
        sync::ScopedLock lock(_wakeMutex);
        _running = false;
        _wakeRequested = true;
    }
    _wakeCondition.notifyAll();
    _thread->interrupt();
    _thread->join();
    _thread.reset();
}

void FSWatcherWorker::registerWatcher(FileSystemWatcher* watcher, const std::string& rawPath, bool recursive)
{
    sync::ScopedLock lock(_registryMutex);
    const std::string path = normalizePath(rawPath);
    bool watched = false;
    for (const auto& [w, p] : _registry)
        if (p == path)
            watched = true;
    _registry.emplace(watcher, path);
    if (watched)
        return;
    if (!addWatch(path, recursive)) {
        _registry.erase(watcher);
        return;
    }
    // The flag closes the gap between the thread's count check and its wait.
    {
        sync::ScopedLock wake(_wakeMutex);
        _wakeRequested = true;
    }
    _wakeCondition.notifyAll();
}

void FSWatcherWorker::unregisterWatcher(FileSystemWatcher* watcher)
{
    sync::ScopedLock lock(_registryMutex);
    auto it = _registry.find(watcher);
    if (it == _registry.end())
        return;
    const std::string path = it->second;
    _registry.erase(it);
    for (const auto& [w, p] : _registry)
        if (p == path)
            return;
    removeWatch(path);
    // Without its thread (the system refused it) nothing else lets go of the watch.
    if (!_thread)
        cleanUp();
}

void FSWatcherWorker::setEnabled(FileSystemWatcher* watcher, bool enabled)
{
    sync::ScopedLock lock(_registryMutex);
    auto it = _registry.find(watcher);
    if (it != _registry.end())
        setWatchEnabled(enabled, it->second);
}

size_t FSWatcherWorker::registeredWatcherCount()
{
    sync::ScopedLock lock(_registryMutex);
    return _registry.size();
}

void FSWatcherWorker::notify(const std::string& watchedPath, const std::string& changedPath, int32_t code)
{
    std::vector<FileSystemWatcher*> collected;
    for (const auto& [w, p] : _registry) {
        if (p != watchedPath)
            continue;
        if (_running)
            w->OnChange.emit({changedPath.empty() ? watchedPath : changedPath, code});
        collected.push_back(w);
    }
    if (code == 0)
        for (FileSystemWatcher* w : collected)
            _registry.erase(w);
}

void FSWatcherWorker::run()
{
    for (;;) {
        try {
            size_t count;
            {
                sync::ScopedLock lock(_registryMutex);
                count = _registry.size();
            }
            if (count == 0) {
                sync::ScopedLock wake(_wakeMutex);
                while (!_wakeRequested && _running)
                    _wakeCondition.wait(wake);
                _wakeRequested = false;
            }
            {
                sync::ScopedLock lock(_registryMutex);
                if (!_running)
                    break;
                // A slot or the system may throw; the watcher thread must never take the host down.
                try {
                    poll();
                } catch (const std::exception& e) {
                    ORU_LOG(debug::LogWarning, "Folder watcher: a poll failed: %*") % e.what();
                } catch (...) {
                    ORU_LOG(debug::LogWarning, "Folder watcher: a poll failed");
                }
                cleanUp();
            }
            thread::sleep(0.1);
        } catch (const thread::ThreadInterruptedException&) {
            // Only a stop interrupts; the running flag decides.
        }
        if (!_running)
            break;
    }
    sync::ScopedLock lock(_registryMutex);
    cleanUp();
}

} // namespace oru::eos
