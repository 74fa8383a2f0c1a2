// The XMP helper: the only program that hands the XMP toolkit bytes from a file. Its caller starts it
// for one packet to read or one file to write, with the limits it must run under; it takes them on
// before it reads a byte, answers in frames (imgio/XmpFrames.h) and ends.
//
//   oru_xmp_helper --memory BYTES --cpu SECONDS --parent PID read         packet on standard input
//   oru_xmp_helper --memory BYTES --cpu SECONDS --parent PID write FILE   merge frames on standard input

#include "XMPInterface.h"
#include "XmpRequests.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <list>
#include <new>
#include <set>
#include <signal.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace oru::metadata;

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitOutOfMemory = 3;

bool number(const char* text, unsigned long long& n)
{
    char* end = nullptr;
    errno = 0;
    n = std::strtoull(text, &end, 10);
    return errno == 0 && end != text && *end == 0;
}

bool takeLimits(unsigned long long memory, unsigned long long cpu, unsigned long long parent)
{
    // Ends with its caller, and never outlives it unnoticed between the spawn and this call.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != pid_t(parent))
        return false;
    const rlimit core{0, 0};
    const rlimit space{rlim_t(memory), rlim_t(memory)};
    // Past the soft limit SIGXCPU ends it, past the hard one SIGKILL.
    const rlimit time{rlim_t(cpu), rlim_t(cpu + 1)};
    return ::setrlimit(RLIMIT_CORE, &core) == 0 && ::setrlimit(RLIMIT_AS, &space) == 0 &&
           ::setrlimit(RLIMIT_CPU, &time) == 0;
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
    unsigned long long memory = 0, cpu = 0, parent = 0;
    if (argc < 8 || std::strcmp(argv[1], "--memory") != 0 || !number(argv[2], memory) ||
        std::strcmp(argv[3], "--cpu") != 0 || !number(argv[4], cpu) ||
        std::strcmp(argv[5], "--parent") != 0 || !number(argv[6], parent) || !takeLimits(memory, cpu, parent))
        return kExitUsage;
    const std::string op = argv[7];
    if (!(op == "read" && argc == 8) && !(op == "write" && argc == 9))
        return kExitUsage;
    // An allocation refused at the memory limit ends the helper at once: the toolkit, which catches
    // what it can, never sees it as a packet it cannot read.
    std::set_new_handler([] { ::_exit(kExitOutOfMemory); });
    const std::string input = readAll(0);
    if (XMPInterface::start() != 0)
        return kExitUsage;
    const std::string answer = op == "read" ? answerRead(input) : answerWrite(argv[8], input);
    writeAll(1, answer);
    // The toolkit's tree is not taken down: the process ends.
    ::_exit(0);
}
