#pragma once
#include <vector>

namespace oru::sync {
class Mutex;
}

namespace oru::debug {

class ILogWriter;

// The process-wide distributor of finished log records. Created on first use, never destroyed.
class LogDispatcher
{
public:
    static LogDispatcher& instance();

    void addWriter(ILogWriter* writer);
    // Removes the first registration of the writer; an unknown writer is ignored.
    void removeWriter(ILogWriter* writer);
    void setMinimumLevel(int level);
    int minimumLevel() const;
    // Drops records below the minimum level; hands the others to every writer in order.
    void write(const char* sourceFile, int line, int level, const char* text);

private:
    LogDispatcher();
    ~LogDispatcher() = delete;

    std::vector<ILogWriter*> _writers;
    sync::Mutex* _mutex;
};

} // namespace oru::debug
