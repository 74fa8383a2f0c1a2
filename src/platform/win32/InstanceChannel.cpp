/*
 * Lets one process hold a lock file and answer short messages from others of the same user over a
 * Unix socket. The sender connects, writes a header of tag and length, then the text, and waits
 * for a 32-bit answer; serveOne() reads in that same order, calls the handler and replies. ioAll()
 * moves the bytes at both ends and gives up when a wait times out. Nothing here accepts by itself:
 * the owner calls serveOne() when fd() becomes readable.
 */
#include "platform/win32/InstanceChannel.h"

#include "debug/Log.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace oru::platform::win32 {

namespace {

// A peer that stalls mid-message does not hold the GUI thread longer than this.
constexpr int kIoTimeoutMs = 1000;

bool makeAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminator: with its 108 bytes on Linux, a path of 107
    // characters fits and one of 108 is refused.
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool peerIsSameUser(int fd)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::geteuid();
}

bool ioAll(int fd, void* data, std::size_t size, bool write)
{
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        pollfd pfd{fd, short(write ? POLLOUT : POLLIN), 0};
        if (::poll(&pfd, 1, kIoTimeoutMs) <= 0)
            return false;
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would end the process.
        const ssize_t n = write ? ::send(fd, p, size, MSG_NOSIGNAL) : ::recv(fd, p, size, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

int connectTo(const std::string& path)
{
    sockaddr_un address;
    if (!makeAddress(path, address))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        !peerIsSameUser(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

InstanceLock::~InstanceLock()
{
    unlock();
}

bool InstanceLock::lock(const std::string& path)
{
    if (_fd >= 0)
        return true;
    // O_CLOEXEC keeps a started program from inheriting the descriptor, which would hold the lock
    // on after this process closes its own.
    const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    _fd = fd;
    return true;
}

void InstanceLock::unlock()
{
    // Closing drops the flock; the file stays, since removing it could let two processes lock
    // different files under one path.
    if (_fd >= 0)
        ::close(_fd);
    _fd = -1;
}

InstanceServer::~InstanceServer()
{
    close();
}

bool InstanceServer::listen(const std::string& path, Handler handler)
{
    close();
    sockaddr_un address;
    if (!makeAddress(path, address))
        return false;
    // This probe has to come before the unlink, which would otherwise cut off a live listener from
    // its path.
    if (instanceListening(path))
        return false;
    // Nobody answers there: what is left is a stale socket of an ended process (or nothing).
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
        ::unlink(path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    // The umask makes bind create the socket file for this user alone; it is process-wide, so it
    // is put back at once.
    const mode_t old = ::umask(077);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(old);
    if (!bound || ::listen(fd, 8) != 0) {
        ::close(fd);
        return false;
    }
    _fd = fd;
    _path = path;
    _handler = std::move(handler);
    return true;
}

void InstanceServer::close()
{
    if (_fd < 0)
        return;
    ::close(_fd);
    ::unlink(_path.c_str());
    _fd = -1;
    _path.clear();
}

void InstanceServer::serveOne()
{
    if (_fd < 0)
        return;
    const int c = ::accept4(_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (c < 0)
        return;
    std::uint32_t header[2] = {0, 0};
    std::string text;
    if (!peerIsSameUser(c)) {
        ucred peer{};
        socklen_t length = sizeof peer;
        ::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &peer, &length);
        ORU_LOG(debug::LogWarning, "Dropped a message from process %* of another user (%*)") %
            static_cast<int>(peer.pid) % static_cast<unsigned>(peer.uid);
        ::close(c);
        return;
    }
    // The length is checked before the resize, so a header can make the text at most 1 MiB long.
    bool ok = ioAll(c, header, sizeof header, false) && header[1] <= MaxMessageBytes;
    if (ok) {
        text.resize(header[1]);
        ok = header[1] == 0 || ioAll(c, text.data(), text.size(), false);
    }
    if (ok) {
        // The sender waits at most kIoTimeoutMs for this answer: a slower handler has still run,
        // but sendToInstance() reports false.
        std::int32_t answer = _handler ? _handler(header[0], text) : 0;
        ioAll(c, &answer, sizeof answer, true);
    }
    ::close(c);
}

bool instanceListening(const std::string& path)
{
    // The probe sends nothing, so the listener's serveOne() reads an end of stream and closes
    // without calling its handler.
    const int fd = connectTo(path);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool sendToInstance(const std::string& path, std::uint32_t tag, const std::string& text, std::int32_t& answer)
{
    if (text.size() > InstanceServer::MaxMessageBytes)
        return false;
    const int fd = connectTo(path);
    if (fd < 0)
        return false;
    std::uint32_t header[2] = {tag, std::uint32_t(text.size())};
    std::string copy = text;
    const bool ok = ioAll(fd, header, sizeof header, true) &&
                    (copy.empty() || ioAll(fd, copy.data(), copy.size(), true)) &&
                    ioAll(fd, &answer, sizeof answer, false);
    ::close(fd);
    return ok;
}

} // namespace oru::platform::win32
