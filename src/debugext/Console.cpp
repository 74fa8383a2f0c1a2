/*
 * Keeps a debug log that is switched on by an .ini file in a private folder, and can be steered
 * while the program runs through a local socket. The first call of LoggerImpl::instance reads the
 * settings, opens the log and, if asked, starts a listener thread that answers one request per
 * connection. Each DebugSwitch caches the answer of isEnabled, and a reload pushes new answers
 * into the registered switches. The registry mutex guards the instance pointer and the switch set,
 * _settingsMutex the rules, and _mutex the log lines; the registry mutex is taken before
 * _settingsMutex.
 */
#include "debugext/Console.h"

#include "debugext/LoggerImpl.h"
#include "filesystem/DirectoryWalker.h"
#include "filesystem/NativeFile.h"
#include "sync/ThreadId.h"
#include "time/HighResolutionTimer.h"
#include "util/SingletonRegistry.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>

namespace {

// ---- process-wide state ----

struct Registry
{
    // Serialises creation and shutdown; taken before `mutex`, never by the listener thread, so
    // shutdown can join a listener that is waiting for `mutex`.
    std::mutex lifecycle;
    // Held while the logger is built and while switches are refreshed, so code running under it
    // must not call instance() for a logger that does not exist yet.
    oru::sync::Mutex mutex; // the instance pointer and the switch registry
    std::atomic<LoggerImpl*> instance{nullptr};
    std::set<DebugSwitch*>* switches = nullptr;
};

Registry& registry()
{
    // Never deleted, so the mutexes in it outlive the static objects that use them.
    static Registry* r = new Registry; // switches may be destroyed by late static destructors
    return *r;
}

constexpr const char* kWhitespace = " \t\r\n";
constexpr int kConsoleRequestTimeoutMs = 5000;

std::string trim(const std::string& text)
{
    const auto begin = text.find_first_not_of(kWhitespace);
    if (begin == std::string::npos)
        return {};
    const auto end = text.find_last_not_of(kWhitespace);
    return text.substr(begin, end - begin + 1);
}

// A trailing "*" matches by prefix: "net*" fits "net" and "net.raw", and "*" alone fits every name
// without a leading "$". A star anywhere else is an ordinary character.
bool matches(const std::string& name, const std::string& pattern)
{
    // Options beginning with "$" are never switched on by a wildcard.
    if (!name.empty() && name[0] == '$')
        return name == pattern;
    if (!pattern.empty() && pattern.back() == '*') {
        const std::size_t n = pattern.size() - 1;
        return name.size() >= n && name.compare(0, n, pattern, 0, n) == 0;
    }
    return name == pattern;
}

// Files of the debug folder: never through a symbolic link, private to the user, regular only.
int openPrivateForWriting(const char* path)
{
    // O_NONBLOCK keeps the open from hanging on a pipe that has no reader. The mode given here
    // applies only to a file being created, so fchmod below also narrows one that existed.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fchmod(fd, 0600) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The size is taken once from fstat and exactly that many bytes must arrive, so a file that
// shrinks meanwhile counts as a failure. The content may already have been overwritten when false
// is returned.
bool readRegularFile(const char* path, std::string& content)
{
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        content.assign(static_cast<std::size_t>(st.st_size), '\0');
        ok = oru::filesystem::readFully(fd, content.data(), content.size()) == content.size();
    }
    ::close(fd);
    return ok;
}

// The folder must be ours and closed to others; it is made so when it is merely too open.
bool privateFolder(const std::string& folder)
{
    struct stat st;
    // lstat looks at the entry itself, so a symbolic link to a folder is refused.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // The mask picks the rights of group and others: 0755 leaves 055 and is narrowed to 0700,
    // while 0700 leaves 0 and needs no change.
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return false;
    return true;
}

class RemoveFiles : public oru::filesystem::DirEntryGetter
{
public:
    int onFile(const oru::filesystem::DirEntry& entry) override
    {
        if (entry.path)
            oru::filesystem::deleteFile(entry.path);
        return 0;
    }
    int onDirectory(const oru::filesystem::DirEntry&) override { return 1; }
};

// Formats into the small buffer first and uses the heap only for longer text. Each pass consumes
// an argument list, so each works on its own copy. A result of 511 characters still fits; 512 does
// not, as the closing zero needs a place.
std::string formatV(const char* format, va_list args)
{
    if (!format)
        return {};
    va_list copy;
    va_copy(copy, args);
    char small[512];
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return {};
    if (static_cast<std::size_t>(n) < sizeof small)
        return std::string(small, static_cast<std::size_t>(n));
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    va_copy(copy, args);
    std::vsnprintf(text.data(), text.size(), format, copy);
    va_end(copy);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

// The caller holds the registry mutex, which keeps the set and its switches in place during the
// loop.
void refreshSwitches(Registry& r, Logger* logger)
{
    if (!r.switches)
        return;
    for (DebugSwitch* s : *r.switches)
        s->_value = logger->isEnabled(s->_name.c_str()) ? 1 : 0;
}

// The singleton registry prints its progress through the debug logger.
class SingletonTrace : public oru::util::ISingletonTrace
{
public:
    bool startSwitchOn() override
    {
        // Built at the first question and not at load, because a DebugSwitch creates the logger,
        // with its file and perhaps its thread.
        static DebugSwitch singletonStart("singleton.start");
        return singletonStart._value != 0;
    }
    bool stopSwitchOn() override
    {
        static DebugSwitch singletonStop("singleton.stop");
        return singletonStop._value != 0;
    }
    void print(const char* text) override { debugPrint("%s", text); }
};

SingletonTrace g_singletonTrace;

// Plugged in at load: a plain store, no file or thread.
const bool g_singletonTraceInstalled = [] {
    oru::util::setSingletonTrace(&g_singletonTrace);
    return true;
}();

} // namespace

// ---- LoggerImpl ----

LoggerImpl* LoggerImpl::instance()
{
    Registry& r = registry();
    // The usual path takes no lock: the acquire load pairs with the release store below, so a
    // pointer seen here leads to a fully built logger. The second load, under the locks, keeps two
    // first callers from building one each.
    if (LoggerImpl* p = r.instance.load(std::memory_order_acquire))
        return p;
    std::lock_guard<std::mutex> lifecycle(r.lifecycle);
    oru::sync::ScopedLock lock(r.mutex);
    LoggerImpl* p = r.instance.load(std::memory_order_acquire);
    if (!p) {
        p = new LoggerImpl;
        r.instance.store(p, std::memory_order_release);
    }
    return p;
}

// Takes the pointer and the set out under the mutex, so that a reload on the listener thread finds
// neither. The set does not own its switches: they live on with their last values. A later call of
// instance() builds a new logger.
void LoggerImpl::shutdown()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lifecycle(r.lifecycle);
    LoggerImpl* p = nullptr;
    std::set<DebugSwitch*>* switches = nullptr;
    {
        oru::sync::ScopedLock lock(r.mutex);
        p = r.instance.exchange(nullptr);
        switches = r.switches;
        r.switches = nullptr;
    }
    // Outside the registry mutex: the destructor joins a listener that may be waiting for it.
    delete p;
    delete switches;
}

// Runs with both registry locks held, so nothing here may call instance() or debugPrint: the
// lifecycle mutex cannot be taken twice by one thread. Without a readable settings file the logger
// stays inactive, and neither the log nor the socket is made.
LoggerImpl::LoggerImpl()
    : _folder(oru::debugext::debugFolder()), _applicationName(oru::debugext::applicationName())
{
    if (!readSettings())
        return;

    RemoveFiles removeFiles;
    oru::filesystem::DirectoryWalker walker(true, &removeFiles);
    walker.walk((_folder + "/files").c_str(), nullptr);

    // Opened before the listener starts, since a "print" request writes to this descriptor from
    // the other thread.
    _fd = openPrivateForWriting((_folder + "/" + _applicationName + ".log").c_str());
    if (_fd < 0)
        return;
    _flush = !isEnabled("$no_flush");
    if (isEnabled("$listen"))
        startListener();
    _active = true;
    _threadIds = !isEnabled("$log_no_thread_id");
}

LoggerImpl::~LoggerImpl()
{
    // The thread polls the descriptors closed below, so it is woken and joined first.
    if (_listener.joinable()) {
        const char wake = 1;
        (void)!::write(_wakeFds[1], &wake, 1);
        _listener.join();
    }
    if (_listenFd >= 0) {
        ::close(_listenFd);
        ::unlink(_socketPath.c_str());
    }
    for (int fd : _wakeFds)
        if (fd >= 0)
            ::close(fd);
    if (_fd >= 0)
        ::close(_fd);
}

// Reads one rule per line: "#" begins a comment line and "!" a rule that switches off. The list is
// built without the lock and swapped in whole, so readers see either the old rules or the new.
// When the folder or file is refused, the empty list is swapped in and every switch reads as off.
bool LoggerImpl::readSettings()
{
    std::vector<Entry> settings;
    std::string content;
    const bool ok = privateFolder(_folder) &&
                    readRegularFile((_folder + "/" + _applicationName + ".ini").c_str(), content);
    if (ok) {
        std::size_t start = 0;
        while (start <= content.size()) {
            std::size_t end = content.find_first_of("\r\n", start);
            if (end == std::string::npos)
                end = content.size();
            const std::string piece = trim(content.substr(start, end - start));
            start = end + 1;
            if (piece.empty() || piece[0] == '#')
                continue;
            if (piece[0] == '!')
                settings.push_back({false, piece.substr(1)});
            else
                settings.push_back({true, piece});
        }
    }
    std::lock_guard<std::mutex> lock(_settingsMutex);
    _settings.swap(settings);
    return ok;
}

void LoggerImpl::flush()
{
    // The platform's sync operation does nothing here: lines are written straight to the file.
}

bool LoggerImpl::hasSettings()
{
    std::lock_guard<std::mutex> lock(_settingsMutex);
    return !_settings.empty();
}

// The last matching rule decides, so order in the file matters: "net*" followed by "!net.raw"
// enables "net.send" but not "net.raw". A name that no rule matches is off.
bool LoggerImpl::isEnabled(const char* name)
{
    const std::string n = name ? name : "";
    bool result = false;
    std::lock_guard<std::mutex> lock(_settingsMutex);
    for (const Entry& e : _settings)
        if (matches(n, e.pattern))
            result = e.enabled;
    return result;
}

// Takes no lock itself; logException and the "print" request hold _mutex around it so that their
// output is not mixed.
void LoggerImpl::writeRaw(const std::string& text)
{
    if (_fd >= 0)
        oru::filesystem::writeAll(_fd, text.data(), text.size());
}

void LoggerImpl::logException(const char* name, const std::exception* exception, const char* format,
                              va_list args)
{
    if (!_active)
        return;
    std::string message;
    if (exception) {
        message = "exception: ";
        message += exception->what();
    }
    message += formatV(format, args);
    message += "\r\n";

    // The text is formatted before the lock is taken, but the clock is read under it, so lines
    // enter the file in the order in which their times were read.
    oru::sync::ScopedLock lock(_mutex);
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    struct tm local;
    ::localtime_r(&now.tv_sec, &local);
    char stamp[64];
    std::size_t n = std::strftime(stamp, sizeof stamp, "%d.%m.%Y %H:%M:%S", &local);
    std::snprintf(stamp + n, sizeof stamp - n, ":%03d ", static_cast<int>(now.tv_nsec / 1000000));
    std::string line = stamp;
    if (_threadIds) {
        char id[24];
        std::snprintf(id, sizeof id, "%4d ", static_cast<int>(oru::sync::currentThreadId()));
        line += id;
    }
    const std::string nameText = name ? name : "";
    line += nameText;
    // Pads short names to 50 characters so that the messages line up; a longer name is written in
    // full and pushes its message to the right.
    if (nameText.size() < 50)
        line.append(50 - nameText.size(), ' ');
    line += ": ";
    line += message;
    writeRaw(line);
    if (_flush)
        flush();
}

void LoggerImpl::log(const char* name, const char* format, va_list args)
{
    logException(name, nullptr, format, args);
}

// Writes the text to a file of its own, numbered per name from 1. The third text named "a/b<c>"
// goes to "0003_a_b(c).txt" in the files folder.
void LoggerImpl::writeTextFile(const char* name, const std::string& text)
{
    if (!_active)
        return;
    const std::string key = name ? name : "";
    int number;
    {
        // The scope ends before debugPrint is called, because that takes _mutex again through log.
        oru::sync::ScopedLock lock(_mutex);
        number = ++_counters[key];
    }
    std::string safe;
    for (char c : key) {
        switch (c) {
        case '/':
        case '|':
        case '\\':
            safe += '_';
            break;
        case '<':
            safe += '(';
            break;
        case '>':
            safe += ')';
            break;
        case ':':
        case '*':
        case '?':
        case '"':
            break;
        default:
            safe += c;
        }
    }
    char numberText[16];
    std::snprintf(numberText, sizeof numberText, "%04d", number);
    const std::string path = _folder + "/files/" + numberText + "_" + safe + ".txt";
    debugPrint("*** writing text to %s", path.c_str());
    const int fd = openPrivateForWriting(path.c_str());
    if (fd < 0)
        return;
    oru::filesystem::writeAll(fd, text.data(), text.size());
    ::close(fd);
}

void LoggerImpl::setParameterHandler(ParameterHandler handler)
{
    _handler.store(handler);
}

// ---- console ----

void LoggerImpl::startListener()
{
    // A Unix-domain socket in the private folder: only this user can reach it, and each peer's
    // uid is checked again on accept.
    const std::string path = _folder + "/" + _applicationName + ".sock";
    struct sockaddr_un address
    {
    };
    // The path must fit with its closing zero; a longer one leaves the log working without a
    // console.
    if (path.size() >= sizeof address.sun_path)
        return;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode))
            return;
        ::unlink(path.c_str()); // left over by an earlier process
    }
    if (::pipe2(_wakeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        // Marks both ends as absent, as the destructor closes every descriptor that is not
        // negative.
        _wakeFds[0] = _wakeFds[1] = -1;
        return;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return;
    }
    // Stored as soon as the bind succeeds, so the destructor closes and unlinks the socket even if
    // a later step fails and no thread is started.
    _listenFd = fd;
    _socketPath = path;
    ::chmod(path.c_str(), 0600);
    if (::listen(fd, 1) != 0)
        return;
    try {
        _listener = std::thread(&LoggerImpl::listen, this);
    } catch (const std::system_error&) {
    }
}

void LoggerImpl::listen()
{
    for (;;) {
        // The second entry is the wake pipe. It is looked at first below, so shutdown wins over a
        // waiting connection.
        struct pollfd fds[2] = {{_listenFd, POLLIN, 0}, {_wakeFds[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents == 0)
            continue;
        const int connection = ::accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            // A failed accept is not retried at once: wait a little, or end when woken.
            if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN && ::poll(&fds[1], 1, 100) > 0)
                return;
            continue;
        }
        struct ucred peer
        {
        };
        socklen_t length = sizeof peer;
        if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::geteuid())
            serve(connection);
        ::close(connection);
    }
}

void LoggerImpl::serve(int connection)
{
    struct pollfd fds[2] = {{connection, POLLIN, 0}, {_wakeFds[0], POLLIN, 0}};
    std::string request;
    // The wake pipe is watched here too, so a silent client cannot hold up shutdown for the whole
    // timeout. The wake byte is left unread, so the next poll in listen() sees it and ends the
    // thread. After a timeout the request is empty and is answered as an unknown command.
    if (::poll(fds, 2, kConsoleRequestTimeoutMs) > 0 && fds[1].revents == 0 && fds[0].revents != 0) {
        char buffer[1000];
        // A request is what one receive brings, at most 999 bytes, cut at the first zero byte.
        const ssize_t n = ::recv(connection, buffer, 999, 0);
        if (n > 0)
            request.assign(buffer, ::strnlen(buffer, static_cast<std::size_t>(n)));
    }
    const std::string reply = handleRequest(request);
    (void)!::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
}

// Splits the request at its first blank into command and argument; each reply ends with a line
// feed.
std::string LoggerImpl::handleRequest(const std::string& request)
{
    const auto blank = request.find(' ');
    const std::string command = trim(request.substr(0, blank));
    const std::string argument = blank == std::string::npos ? std::string() : trim(request.substr(blank + 1));

    std::string reply;
    if (command == "print") {
        const std::string stars(60, '*');
        oru::sync::ScopedLock lock(_mutex);
        writeRaw(stars + "\r\n" + argument + "\r\n" + stars + "\r\n");
        reply = "ok";
    } else if (command == "reload") {
        // Replaces the rules only; the "$" options that the constructor copied into members keep
        // their values. _settingsMutex is free again before the registry mutex is taken, which
        // keeps the lock order.
        readSettings();
        Registry& r = registry();
        oru::sync::ScopedLock lock(r.mutex);
        // Only while this logger is still the instance; shutdown may be deleting it.
        if (r.instance.load() == this)
            refreshSwitches(r, this);
        reply = "ok";
    } else if (command == "pset") {
        ParameterHandler handler = _handler.load();
        if (!handler) {
            reply = "no active FC";
        } else {
            // Missing numbers stay 0: "pset 3 4" gives 3 and 4, while "pset 7" gives 7 and 0. The
            // handler may put text into the reply, and "ok" follows it only when it returns true.
            int numbers[2] = {0, 0};
            std::size_t pos = 0;
            for (int i = 0; i < 2; ++i) {
                pos = argument.find_first_not_of(' ', pos);
                if (pos == std::string::npos)
                    break;
                const std::size_t end = argument.find(' ', pos);
                numbers[i] = std::atoi(argument.substr(pos, end - pos).c_str());
                pos = end;
            }
            if (handler(reply, numbers[0], numbers[1]))
                reply += "ok";
        }
    } else {
        reply = "unknown command";
    }
    return reply + "\n";
}

// ---- switches and printing ----

DebugSwitch::DebugSwitch(const char* name) : _name(name ? name : "")
{
    // Asked before the registry mutex is taken, because instance() takes that mutex itself when it
    // has to build the logger.
    _value = LoggerImpl::instance()->isEnabled(_name.c_str()) ? 1 : 0;
    Registry& r = registry();
    oru::sync::ScopedLock lock(r.mutex);
    if (!r.switches)
        r.switches = new std::set<DebugSwitch*>;
    r.switches->insert(this);
}

DebugSwitch::~DebugSwitch()
{
    Registry& r = registry();
    oru::sync::ScopedLock lock(r.mutex);
    if (!r.switches)
        r.switches = new std::set<DebugSwitch*>;
    r.switches->erase(this);
}

void refreshDebugSwitches()
{
    // Applies the rules already in memory and does not read the file again. The pointer is
    // compared under the mutex because shutdown may have taken the logger away since this call.
    LoggerImpl* logger = LoggerImpl::instance();
    Registry& r = registry();
    oru::sync::ScopedLock lock(r.mutex);
    if (r.instance.load() == logger)
        refreshSwitches(r, logger);
}

void debugPrint(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LoggerImpl::instance()->log(nullptr, format, args);
    va_end(args);
}

// ---- helpers ----

namespace oru::debugext {

std::string debugFolder()
{
    std::string base;
    const char* state = std::getenv("XDG_STATE_HOME");
    // Only an absolute path is accepted; a relative or empty value falls back to the folder below
    // HOME.
    if (state && state[0] == '/') {
        base = state;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home ? home : "") + "/.local/state";
    }
    return base + "/Ferrow/log";
}

// Gives the file name without its last extension: "/opt/x/tool.bin" has its slash at 6 and its dot
// at 11, so 4 characters from 7 make "tool". With no dot after the last slash, as in
// "/opt/v1.2/tool", the fixed name is used.
std::string applicationNameFromPath(const std::string& executablePath)
{
    const auto slash = executablePath.rfind('/');
    if (slash == std::string::npos)
        return "Pelmark 3";
    const auto dot = executablePath.rfind('.');
    if (dot == std::string::npos || dot < slash)
        return "Pelmark 3";
    return executablePath.substr(slash + 1, dot - slash - 1);
}

std::string applicationName()
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
    // readlink adds no closing zero and cuts a long path silently, so a completely filled buffer
    // is treated as a failure.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof path)
        return "Pelmark 3";
    return applicationNameFromPath(std::string(path, static_cast<std::size_t>(n)));
}

bool readTextFile(const char* fileName, std::string& text)
{
    if (!ORU_VERIFY(fileName))
        return false;
    return readRegularFile(fileName, text);
}

void writeTextToFile(const char* fileName, const std::string& text)
{
    if (!ORU_VERIFY(fileName))
        return;
    const int fd = openPrivateForWriting(fileName);
    if (fd < 0)
        return;
    oru::filesystem::writeAll(fd, text.data(), text.size());
    ::close(fd);
}

// Any rule in the settings counts as debugging, even one that switches something off.
void writeTextToFileIfDebugging(const char* fileName, const std::string& text)
{
    if (LoggerImpl::instance()->hasSettings())
        writeTextToFile(fileName, text);
}

namespace {

struct ThreadTiming
{
    int nesting = 0;
    std::unique_ptr<time::HighResolutionTimer> timer;
};

// Guards the map and also the timers in it, so it is held through the whole of each start and
// stop.
std::mutex g_timingMutex;
std::map<std::uint32_t, ThreadTiming> g_timings;

// The caller must hold g_timingMutex, as the lookup may insert an entry. A thread's timer is made
// on its first use and kept for its later calls.
ThreadTiming& timingOfThisThread()
{
    ThreadTiming& t = g_timings[sync::currentThreadId()];
    if (!t.timer)
        t.timer = std::make_unique<time::HighResolutionTimer>(true);
    return t;
}

} // namespace

void startThreadTiming()
{
    std::lock_guard<std::mutex> lock(g_timingMutex);
    ThreadTiming& t = timingOfThisThread();
    ++t.nesting;
    t.timer->start();
}

// Must run on the thread that called startThreadTiming, since the timer is found by the id of the
// calling thread.
double stopThreadTiming()
{
    std::lock_guard<std::mutex> lock(g_timingMutex);
    ThreadTiming& t = timingOfThisThread();
    --t.nesting;
    t.timer->stop();
    return t.timer->lastMilliseconds();
}

} // namespace oru::debugext
