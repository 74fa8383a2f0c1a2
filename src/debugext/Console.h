#pragma once
// The debug logger: a second log with millisecond stamps, numbered text dumps, named debug
// switches read from a settings file, and an optional command socket. It acts only when its
// settings file exists in the user's private debug folder; otherwise every switch is off.

#include <cstdarg>
#include <cstdint>
#include <exception>
#include <string>

// Fills the reply and answers true when the two numbers were taken.
using ParameterHandler = bool (*)(std::string& reply, int first, int second);

class Logger
{
public:
    virtual ~Logger() = default;
    virtual void flush() = 0;
    virtual bool hasSettings() = 0;
    // The last settings line that matches the name decides; no match: off.
    virtual bool isEnabled(const char* name) = 0;
    virtual void logException(const char* name, const std::exception* exception, const char* format,
                              va_list args) = 0;
    virtual void log(const char* name, const char* format, va_list args) = 0;
    virtual void writeTextFile(const char* name, const std::string& text) = 0;
    virtual void setParameterHandler(ParameterHandler handler) = 0;
};

class LoggerImpl;

// A named on/off value, usually a function-local static. Users read _value directly.
class DebugSwitch
{
public:
    explicit DebugSwitch(const char* name);
    ~DebugSwitch();
    DebugSwitch(const DebugSwitch&) = delete;
    DebugSwitch& operator=(const DebugSwitch&) = delete;

    const std::string& name() const { return _name; }

    std::string _name;
    int32_t _value = 0;
};

void refreshDebugSwitches();
void debugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace oru::debugext {

// Stand-in for the fixed debug folder: "<XDG state home>/Ferrow/log", private to the user.
std::string debugFolder();
// The executable's stem: the text between the last '/' and the last '.' after it, otherwise
// "Pelmark 3".
std::string applicationName();
std::string applicationNameFromPath(const std::string& executablePath);

// File helpers of the debug logger (not used by the product itself).
bool readTextFile(const char* fileName, std::string& text);
void writeTextToFile(const char* fileName, const std::string& text);
void writeTextToFileIfDebugging(const char* fileName, const std::string& text);

// Per-thread nested timing; stop answers the last interval in milliseconds.
void startThreadTiming();
double stopThreadTiming();

} // namespace oru::debugext
