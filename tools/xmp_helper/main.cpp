// The XMP helper: the only program that hands the XMP toolkit bytes from a file. Its caller starts it
// for one packet to read or one file to write, with the limits it must run under; it takes them on
// before it reads a byte, answers in frames and ends. Its command line, requests, answers and exit
// statuses are those of metadata/XmpProtocol.h.

#include "Sandbox.h"
#include "XMPInterface.h"
#include "XmpRequests.h"
#include "metadata/XmpProtocol.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <new>
#include <poll.h>
#include <set>
#include <signal.h>
#include <string>
#include <string_view>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace oru::metadata;

namespace {

bool number(const char* text, unsigned long long& n)
{
    char* end = nullptr;
    errno = 0;
    n = std::strtoull(text, &end, 10);
    return errno == 0 && end != text && *end == 0;
}

// Its socket on 0 and 1, /dev/null on 2, the file written and the toolkit's copies of it.
constexpr rlim_t kDescriptors = 16;

struct Limits
{
    unsigned long long memory = 0, cpu = 0, fileSize = 0, parent = 0;
};

// The arguments before the verb, each named as the protocol names it, in its order.
int readArguments(int argc, char** argv, Limits& limits)
{
    using namespace protocol;
    unsigned long long version = 0;
    if (argc < kArgumentsBeforeVerb + 1 || argv[1] != kArgProtocol || !number(argv[2], version))
        return kExitUsage;
    if (version != kVersion)
        return kExitVersion;
    const std::pair<std::string_view, unsigned long long*> named[] = {{kArgMemory, &limits.memory},
                                                                      {kArgCpu, &limits.cpu},
                                                                      {kArgFileSize, &limits.fileSize},
                                                                      {kArgParent, &limits.parent}};
    int at = 3;
    for (const auto& [name, value] : named) {
        if (argv[at] != name || !number(argv[at + 1], *value))
            return kExitUsage;
        at += 2;
    }
    const std::string_view verb = argv[kArgumentsBeforeVerb];
    const int operands = verb == kVerbRead ? 0 : verb == kVerbWrite ? 1 : -1;
    return operands >= 0 && argc == kArgumentsBeforeVerb + 1 + operands ? 0 : kExitUsage;
}

// Lowers a limit to `soft` and `hard`, never raising one the helper was given (a caller's own lower
// limit holds for it too).
bool lower(int resource, rlim_t soft, rlim_t hard)
{
    rlimit now{};
    if (::getrlimit(resource, &now) != 0)
        return false;
    hard = std::min(hard, now.rlim_max);
    const rlimit next{std::min({soft, now.rlim_cur, hard}), hard};
    return ::setrlimit(resource, &next) == 0;
}

bool takeLimits(const Limits& limits)
{
    // Ends with its caller, and never outlives it unnoticed between the spawn and this call.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != pid_t(limits.parent))
        return false;
    // Past the CPU's soft limit SIGXCPU ends it, past the hard one SIGKILL. A read grows no file, a
    // write its own by a packet (past it the write fails, SIGXFSZ being ignored). No process of its
    // own, and descriptors for its socket, the file and the toolkit's work copies only.
    return lower(RLIMIT_CORE, 0, 0) && lower(RLIMIT_AS, rlim_t(limits.memory), rlim_t(limits.memory)) &&
           lower(RLIMIT_CPU, rlim_t(limits.cpu), rlim_t(limits.cpu + 1)) &&
           lower(RLIMIT_FSIZE, rlim_t(limits.fileSize), rlim_t(limits.fileSize)) &&
           lower(RLIMIT_NPROC, 0, 0) && lower(RLIMIT_NOFILE, kDescriptors, kDescriptors) &&
           ::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
}

// For the tests alone, which cannot see the helper's limits otherwise (its caller gives it no
// environment): with ORU_XMP_HELPER_TEST_HOLD naming a FIFO, the confined helper writes its process
// id there and waits until the reader closes it.
int openHold()
{
    const char* path = std::getenv("ORU_XMP_HELPER_TEST_HOLD");
    return path ? ::open(path, O_WRONLY | O_CLOEXEC) : -1;
}

void hold(int fd)
{
    if (fd < 0)
        return;
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::write(fd, pid.data(), pid.size()) == ssize_t(pid.size())) {
        pollfd p{fd, 0, 0};
        while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
        }
    }
    ::close(fd);
}

std::string readAll(int fd)
{
    std::string all;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            all.append(buffer, std::size_t(n));
        else if (n == 0 || errno != EINTR)
            return all;
    }
}

void writeAll(int fd, const std::string& bytes)
{
    std::size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n > 0)
            at += std::size_t(n);
        else if (n < 0 && errno != EINTR)
            return;
    }
}

} // namespace

int main(int argc, char** argv)
{
    Limits limits;
    if (const int wrong = readArguments(argc, argv, limits); wrong != 0)
        return wrong;
    if (!takeLimits(limits))
        return protocol::kExitLimits;
    const std::string_view verb = argv[protocol::kArgumentsBeforeVerb];
    const int held = openHold();
    if (!confine(verb == protocol::kVerbWrite ? argv[protocol::kArgumentsBeforeVerb + 1] : ""))
        return protocol::kExitLimits;
    hold(held);
    // An allocation refused at the memory limit ends the helper at once: the toolkit, which catches
    // what it can, never sees it as a packet it cannot read.
    std::set_new_handler([] { ::_exit(protocol::kExitOutOfMemory); });
    const std::string input = readAll(0);
    if (XMPInterface::start() != 0)
        return protocol::kExitUsage;
    const std::string answer = verb == protocol::kVerbRead
                                   ? answerRead(input)
                                   : answerWrite(argv[protocol::kArgumentsBeforeVerb + 1], input);
    writeAll(1, answer);
    // The toolkit's tree is not taken down: the process ends.
    ::_exit(0);
}
