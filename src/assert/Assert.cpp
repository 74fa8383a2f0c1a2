#include "assert/Assert.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

namespace oru {
namespace {

struct DisabledAssertion
{
    std::string file;
    int line;
    std::string expression;
};

// Texts compare byte by byte as signed characters, a proper prefix first.
int compareSigned(const std::string& a, const std::string& b)
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const signed char ca = static_cast<signed char>(a[i]);
        const signed char cb = static_cast<signed char>(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

struct DisabledLess
{
    bool operator()(const DisabledAssertion& a, const DisabledAssertion& b) const
    {
        if (int c = compareSigned(a.file, b.file))
            return c < 0;
        if (a.line != b.line)
            return a.line < b.line;
        return compareSigned(a.expression, b.expression) < 0;
    }
};

struct State
{
    std::atomic<AssertionCallback> callback{nullptr};
    std::atomic<void*> user{nullptr};
    std::atomic<AssertionLogHook> logHook{nullptr};
    std::atomic<bool> halt{false};
    // std::mutex, not oru::sync::Mutex: the thread module itself reports through this one.
    std::mutex loadMutex;
    bool loaded = false;
    std::set<DisabledAssertion, DisabledLess> disabled;
};

State& state()
{
    static State s;
    return s;
}

// The records' fixed source file and lines, which log readers know them by. The file is written
// out rather than taken from __FILE__, which a compiler cache may hand over as a relative path.
constexpr const char* kSourceFile = "assert/Assert.cpp";
constexpr int kFailedCheckLine = 147;
constexpr int kHaltLine = 203;

void logRecord(int line, int level, const char* text)
{
    if (AssertionLogHook hook = state().logHook.load(std::memory_order_acquire))
        hook(kSourceFile, line, level, text);
}

// One line of at most 511 characters with one trailing newline removed; false at the end.
bool readLine(std::FILE* f, std::string& out)
{
    char buffer[512];
    if (!std::fgets(buffer, sizeof buffer, f))
        return false;
    size_t n = std::strlen(buffer);
    if (n > 0 && buffer[n - 1] == '\n')
        --n;
    out.assign(buffer, n);
    return true;
}

} // namespace

void reportAssertion(const char* text, int level)
{
    State& s = state();
    if (AssertionCallback cb = s.callback.load(std::memory_order_acquire))
        cb(text, level, s.user.load(std::memory_order_acquire));
    logRecord(kFailedCheckLine, level, text);
    // For whoever started the program and watches its failed checks (the test suites do).
    static const bool toStandardError = [] {
        const char* on = std::getenv("ORU_ASSERTIONS_TO_STDERR");
        return on && *on && std::strcmp(on, "0") != 0;
    }();
    if (toStandardError)
        std::fprintf(stderr, "%s\n", text ? text : "");
}

void haltOnAssertion()
{
    if (!state().halt.load(std::memory_order_acquire))
        return;
    logRecord(kHaltLine, 5, "An assertion was hit and the application will now halt.");
    std::abort();
}

void assertionFailed(const char* text)
{
    reportAssertion(text, 5);
    haltOnAssertion();
}

void enableHaltOnAssertion()
{
    state().halt.store(true, std::memory_order_release);
}

bool isHaltOnAssertionEnabled()
{
    return state().halt.load(std::memory_order_acquire);
}

void setAssertionCallback(AssertionCallback callback, void* user)
{
    State& s = state();
    s.user.store(user, std::memory_order_release);
    s.callback.store(callback, std::memory_order_release);
}

void setAssertionLogHook(AssertionLogHook hook)
{
    state().logHook.store(hook, std::memory_order_release);
}

void loadDisabledAssertions()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.loadMutex);
    if (s.loaded)
        return;
    // Set before reading so that a failed read is not repeated.
    s.loaded = true;
    const char* path = std::getenv("ORU_DISABLED_ASSERTIONS");
    if (!path)
        return;
    std::FILE* f = std::fopen(path, "re");
    if (!f)
        return;
    std::string file, number, expression;
    while (readLine(f, file) && readLine(f, number)) {
        int line = 0;
        if (std::sscanf(number.c_str(), "%d", &line) != 1)
            break;
        if (!readLine(f, expression))
            break;
        s.disabled.insert(DisabledAssertion{file, line, expression});
    }
    std::fclose(f);
}

bool isAssertionEnabled(const char* file, int line, const char* expression)
{
    loadDisabledAssertions();
    const State& s = state();
    return s.disabled.find(DisabledAssertion{file ? file : "", line, expression ? expression : ""}) ==
           s.disabled.end();
}

void disableAssertion(const char* file, int line, const char* expression)
{
    file = file ? file : "";
    expression = expression ? expression : "";
    state().disabled.insert(DisabledAssertion{file, line, expression});
    std::fprintf(
        stderr,
        "To permanently disable this assertion, add the following to your ORU_DISABLED_ASSERTIONS file:\n");
    std::fprintf(stderr, "%s\n%d\n%s\n", file, line, expression);
}

} // namespace oru
