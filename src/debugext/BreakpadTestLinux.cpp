/*
 * Installs one handler for the five crash signals in kSignals. When one arrives, it writes a text
 * report into the crash folder, copies the registered files beside it and passes the signal on to
 * the handler that was there before. The constructor and prepareCopy fill the static strings and
 * the file list in ordinary code, and the handler only reads them, so whatever it needs must be
 * stored before the crash. The destructor puts the old handlers back before it clears those
 * statics, so no crash finds them half gone.
 */
#include "debugext/BreakpadTestLinux.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filesystem/FSOperations.h"
#include "filesystem/NativeFile.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace oru::debugext {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kInfoLength = 63; // the texts of the report header, as short as the original entries

// The leaf name is worked out at registration, because building a string may allocate and a signal
// handler must not.
struct FileToCopy
{
    std::string source;
    std::string leaf;
};

bool s_breakpad = false;
std::string s_folder;
std::string s_product;
std::string s_version;
std::vector<FileToCopy> s_files;
// Indexed by signal number; only the slots of kSignals are filled, so only those may be handed on
// or restored.
struct sigaction s_previous[NSIG];
std::atomic<bool> s_inHandler{false};
std::vector<char> s_altStack;

// Async-signal-safe text building into a fixed buffer.
struct Buffer
{
    char data[4096];
    size_t length = 0;
    Buffer& add(const char* text)
    {
        // Text that does not fit is dropped without notice. One byte is kept for the closing zero,
        // so at most 4095 characters go in and data can always be used as a C string after an add.
        while (*text && length + 1 < sizeof data)
            data[length++] = *text++;
        data[length] = 0;
        return *this;
    }
    Buffer& add(const std::string& text) { return add(text.c_str()); }
    Buffer& number(unsigned long long value, unsigned base = 10)
    {
        char digits[32];
        int n = 0;
        // Digits come out lowest first and are then copied backwards: 120 is stored as 0, 2, 1 and
        // added as "120". The do loop lets a value of zero still give one digit.
        do {
            digits[n++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value && n < 32);
        while (n > 0 && length + 1 < sizeof data)
            data[length++] = digits[--n];
        data[length] = 0;
        return *this;
    }
};

void writeAll(int fd, const Buffer& b)
{
    filesystem::writeAll(fd, b.data, b.length);
}

// Like copyFile: fails when the destination exists; a partial copy is removed.
bool copyOne(const char* source, const char* destination)
{
    const int in = ::open(source, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = ::open(destination, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char chunk[8192];
    for (;;) {
        const ssize_t n = ::read(in, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        if (!filesystem::writeAll(out, chunk, static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    ::close(in);
    ::close(out);
    if (!ok)
        ::unlink(destination);
    return ok;
}

void writeReport(int sig, const siginfo_t* info)
{
    Buffer path;
    path.add(s_folder).add("/crash-").number(static_cast<unsigned long long>(::getpid())).add(".txt");
    // The name carries the process id. An existing file of that name is left as it is: the report
    // is skipped, but the copies below are still tried.
    const int fd = ::open(path.data, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        Buffer head;
        head.add("Crash report\nprod: ").add(s_product).add("\nver: ").add(s_version);
        head.add("\nsignal: ").number(static_cast<unsigned>(sig));
        head.add("\naddress: 0x").number(reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr), 16);
        head.add("\nstack:\n");
        // Written before the stack is walked: if the walk itself crashes, the signal and address
        // are already in the file.
        writeAll(fd, head);
        void* frames[64];
        const int n = ::backtrace(frames, 64);
        ::backtrace_symbols_fd(frames, n, fd);
        ::close(fd);
    }
    for (const FileToCopy& file : s_files) {
        Buffer destination;
        destination.add(s_folder).add("/").add(file.leaf);
        if (!copyOne(file.source.c_str(), destination.data)) {
            Buffer warning;
            warning.add("Could not copy additional log file '").add(file.source).add("'.\n");
            writeAll(STDERR_FILENO, warning);
        }
    }
    Buffer message;
    message.add("The application did crash. Crash info file was generated in '").add(s_folder).add("'.\n");
    writeAll(STDERR_FILENO, message);
}

void onCrash(int sig, siginfo_t* info, void* context)
{
    // The first crash sets the flag and reports. A further one, from another thread or from the
    // reporting itself, skips the report and goes straight to the previous handler.
    if (!s_inHandler.exchange(true))
        writeReport(sig, info);
    // Hand the crash on: the previous handler, or the default action once this handler returns.
    ::sigaction(sig, &s_previous[sig], nullptr);
    const struct sigaction& previous = s_previous[sig];
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction) {
            previous.sa_sigaction(sig, info, context);
            return;
        }
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(sig);
        return;
    }
    // An ignored signal is set to the default action, so that the crash still ends the process.
    // The signal is blocked while its handler runs, so the one raised here is delivered after the
    // return.
    if (previous.sa_handler == SIG_IGN)
        ::signal(sig, SIG_DFL);
    ::raise(sig);
}

std::string cut(const text::FastString& text)
{
    std::string s = text.toStdString();
    if (s.size() > kInfoLength)
        s.resize(kInfoLength);
    return s;
}

} // namespace

BreakpadTestLinux::BreakpadTestLinux(const text::FastString& crashFolder, const CrashInformation& info)
{
    // A second hook would save onCrash as its own previous handler, and a crash would then be
    // handed round in a circle.
    if (!ORU_VERIFY(!s_breakpad))
        return;
    s_folder = crashFolder.toStdString();
    // The texts of the first installation stay for the life of the process.
    static const bool once = [&info] {
        s_product = cut(info.product);
        s_version = cut(info.version);
        return true;
    }();
    (void)once;
    // Loads the unwinder now; the first backtrace may allocate.
    void* frames[4];
    ::backtrace(frames, 4);

    // A stack overflow can only be reported on a stack of its own.
    s_altStack.assign(64 * 1024, 0);
    stack_t stack{};
    stack.ss_sp = s_altStack.data();
    stack.ss_size = s_altStack.size();
    ::sigaltstack(&stack, nullptr);

    struct sigaction action{};
    action.sa_sigaction = &onCrash;
    // SA_SIGINFO passes on the fault address that the report prints; SA_ONSTACK makes the handler
    // use the stack registered above.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int sig : kSignals)
        ::sigaction(sig, &action, &s_previous[sig]);
    s_inHandler = false;
    s_breakpad = true;
    ORU_LOG(debug::LogInfo, "Breakpad ExceptionHandler activated");
}

BreakpadTestLinux::~BreakpadTestLinux()
{
    // The handlers go back first, since onCrash may still need the other stack until then.
    if (s_breakpad) {
        for (int sig : kSignals)
            ::sigaction(sig, &s_previous[sig], nullptr);
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
    }
    s_breakpad = false;
    s_files.clear();
    s_folder.clear();
}

void BreakpadTestLinux::prepareCopy(const text::FastString& path)
{
    s_files.push_back({path.toStdString(), filesystem::leafName(path).toStdString()});
}

} // namespace oru::debugext
