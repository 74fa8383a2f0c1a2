#pragma once

#include "thread/Condition.h"
#include "sync/Mutex.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace oru::thread {
class Thread;
}

namespace oru::eos {

class FileSystemWatcher;

// The registry of all watchers and the thread that polls the system for their changes.
class FSWatcherWorker
{
public:
    virtual ~FSWatcherWorker();

    static FSWatcherWorker& instance();
    static bool hasInstance();
    static void destroyInstance();

    void registerWatcher(FileSystemWatcher* watcher, const std::string& path, bool recursive);
    void unregisterWatcher(FileSystemWatcher* watcher);
    void setEnabled(FileSystemWatcher* watcher, bool enabled);
    size_t registeredWatcherCount();

    virtual std::string describe() { return std::string(); }

protected:
    FSWatcherWorker();
    // Derived constructors call this once their own state is ready.
    void start();
    // Derived destructors call this before tearing their own state down.
    void stop();

    virtual bool addWatch(const std::string& path, bool recursive) = 0;
    virtual void removeWatch(const std::string& path) = 0;
    // Called on the worker thread with the registry mutex held.
    virtual void poll() = 0;
    virtual void setWatchEnabled(bool enabled, const std::string& path) = 0;
    virtual void cleanUp() {}
    virtual std::string normalizePath(const std::string& path) { return path; }

    // Emits to every watcher of the watched path; code 0 also unregisters them.
    void notify(const std::string& watchedPath, const std::string& changedPath, int32_t code);

    sync::Mutex _registryMutex;

private:
    void run();

    std::map<FileSystemWatcher*, std::string> _registry;
    sync::Mutex _wakeMutex;
    thread::Condition _wakeCondition;
    bool _wakeRequested = false;
    std::unique_ptr<thread::Thread> _thread;
    std::atomic<bool> _running{false};
};

} // namespace oru::eos
