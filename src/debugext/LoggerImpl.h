#pragma once
// The one debug logger of the process (see Console.h).

#include "debugext/Console.h"
#include "sync/Mutex.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoggerImpl : public Logger
{
public:
    // Created on first call, and again after shutdown.
    static LoggerImpl* instance();
    static void shutdown();

    ~LoggerImpl() override;

    void flush() override;
    bool hasSettings() override;
    bool isEnabled(const char* name) override;
    void logException(const char* name, const std::exception* exception, const char* format,
                      va_list args) override;
    void log(const char* name, const char* format, va_list args) override;
    void writeTextFile(const char* name, const std::string& text) override;
    void setParameterHandler(ParameterHandler handler) override;

    bool isActive() const { return _active; }
    const std::string& folder() const { return _folder; }
    // The console's Unix-domain socket; empty while the console is off.
    const std::string& socketPath() const { return _socketPath; }
    // One console request in, its reply (ending in LF) out.
    std::string handleRequest(const std::string& request);

private:
    struct Entry
    {
        bool enabled;
        std::string pattern;
    };

    LoggerImpl();
    bool readSettings();
    void startListener();
    void listen();
    void serve(int connection);
    void writeRaw(const std::string& text);

    oru::sync::Mutex _mutex; // the debug log file and the file counters
    std::thread _listener;
    int _listenFd = -1;
    int _wakeFds[2] = {-1, -1};
    std::string _socketPath;
    int _fd = -1;
    bool _active = false;
    bool _threadIds = false;
    bool _flush = true;
    std::string _folder;
    // Replaced by "reload" on the listener thread while other threads look switches up.
    std::mutex _settingsMutex;
    std::vector<Entry> _settings;
    std::map<std::string, int> _counters;
    std::atomic<ParameterHandler> _handler{nullptr};
    std::string _applicationName;
};
