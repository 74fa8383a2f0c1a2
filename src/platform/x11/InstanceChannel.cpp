#include "platform/x11/InstanceChannel.h"

#include "debug/Log.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace oru::platform::x11 {

namespace {

// A sender waits this long for each step of its exchange.
constexpr int kIoTimeoutMs = 1000;
constexpr int kAnswerTimeoutMs = 10000;

// A socket's address holds a path of 107 bytes at most. A longer one (a deep runtime folder) is
// reached through a descriptor of its folder, as "/proc/self/fd/N/NAME": the same socket, at the
// place every process of the program looks for it.
class SocketAddress
{
public:
    explicit SocketAddress(const std::string& path)
    {
        std::memset(&_address, 0, sizeof _address);
        _address.sun_family = AF_UNIX;
        if (path.empty())
            return;
        if (path.size() < sizeof _address.sun_path) {
            std::memcpy(_address.sun_path, path.c_str(), path.size() + 1);
            _valid = true;
            return;
        }
        const std::size_t slash = path.rfind('/');
        const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
        const std::string name = path.substr(slash + 1);
        _folder = slash == std::string::npos || name.empty()
                      ? -1
                      : ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (_folder < 0) {
            _problem = tooLong(path) + " and its folder cannot be opened (" + std::strerror(errno) + ")";
            return;
        }
        const std::string shorter = "/proc/self/fd/" + std::to_string(_folder) + "/" + name;
        if (shorter.size() >= sizeof _address.sun_path) {
            _problem = tooLong(path) + ", and so is its name alone";
            return;
        }
        std::memcpy(_address.sun_path, shorter.c_str(), shorter.size() + 1);
        _valid = true;
        _throughFolder = true;
    }
    ~SocketAddress()
    {
        if (_folder >= 0)
            ::close(_folder);
    }
    SocketAddress(const SocketAddress&) = delete;
    SocketAddress& operator=(const SocketAddress&) = delete;

    bool valid() const { return _valid; }
    bool throughFolder() const { return _throughFolder; }
    // Why a path cannot serve, in words; empty when it can or is empty.
    const std::string& problem() const { return _problem; }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&_address); }
    socklen_t size() const { return sizeof _address; }

private:
    static std::string tooLong(const std::string& path)
    {
        return "the socket path " + path + " is " + std::to_string(path.size()) +
               " bytes long, more than the " + std::to_string(sizeof(sockaddr_un::sun_path) - 1) +
               " a socket's name may hold,";
    }

    sockaddr_un _address;
    int _folder = -1;
    bool _valid = false;
    bool _throughFolder = false;
    std::string _problem;
};

bool peerIsSameUser(int fd)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::geteuid();
}

// One send or receive once poll said the socket is ready, moving p and size past what went through;
// false when the peer is gone or the call failed (an interrupted call moves nothing and is no failure).
bool transferSome(int fd, bool write, char*& p, std::size_t& size)
{
    const ssize_t n = write ? ::send(fd, p, size, MSG_NOSIGNAL) : ::recv(fd, p, size, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    if (n <= 0)
        return false;
    p += n;
    size -= std::size_t(n);
    return true;
}

bool ioAll(int fd, void* data, std::size_t size, bool write, int timeoutMs = kIoTimeoutMs)
{
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        pollfd pfd{fd, short(write ? POLLOUT : POLLIN), 0};
        if (::poll(&pfd, 1, timeoutMs) <= 0)
            return false;
        if (!transferSome(fd, write, p, size))
            return false;
    }
    return true;
}

// Reads size bytes unless the stop descriptor fires or the deadline passes first; *received, when
// given, says how many came.
bool readUntil(int fd, int stopFd, void* data, std::size_t size,
               std::chrono::steady_clock::time_point deadline, std::size_t* received = nullptr)
{
    auto* p = static_cast<char*>(data);
    const auto read = [&] {
        while (size > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0)
                return false;
            pollfd pfds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
            const int ready = ::poll(pfds, 2, int(std::min<long long>(left, 1000)));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0 || (pfds[1].revents & POLLIN))
                return false;
            if (ready == 0)
                continue;
            if (!transferSome(fd, false, p, size))
                return false;
        }
        return true;
    };
    const bool all = read();
    if (received)
        *received = std::size_t(p - static_cast<char*>(data));
    return all;
}

void signal(int eventFd)
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(eventFd, &one, sizeof one);
}

int connectTo(const std::string& path)
{
    const SocketAddress address(path);
    if (!address.valid()) {
        // Said once: a second instance looks for the first one many times over.
        static std::atomic<bool> said{false};
        if (!address.problem().empty() && !said.exchange(true))
            ORU_LOG(debug::LogWarning, "Cannot look for another instance: %*") % address.problem();
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, address.get(), address.size()) != 0 || !peerIsSameUser(fd)) {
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
    if (_fd >= 0)
        ::close(_fd);
    _fd = -1;
}

InstanceServer::InstanceServer(int readDeadlineMs) : _deadlineMs(readDeadlineMs) {}

InstanceServer::~InstanceServer()
{
    close();
}

bool InstanceServer::listen(const std::string& path, Handler handler)
{
    close();
    const SocketAddress address(path);
    if (!address.valid()) {
        if (!address.problem().empty())
            ORU_LOG(debug::LogWarning, "Other instances cannot find this one: %*") % address.problem();
        return false;
    }
    if (address.throughFolder())
        ORU_LOG(debug::LogInfo, "The instance socket %* is longer than a socket's name may be: it is reached "
                                "through its folder") %
            path;
    if (instanceListening(path))
        return false;
    // Nobody answers there: what is left is a stale socket of an ended process (or nothing).
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
        ::unlink(path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    const mode_t old = ::umask(077);
    const bool bound = ::bind(fd, address.get(), address.size()) == 0;
    ::umask(old);
    if (!bound || ::listen(fd, 8) != 0) {
        const int error = errno;
        if (address.throughFolder())
            ORU_LOG(debug::LogWarning,
                    "Other instances cannot find this one: the socket %* cannot be bound (%*)") %
                path % std::strerror(error);
        ::close(fd);
        return false;
    }
    _readyFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    _stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (_readyFd < 0 || _stopFd < 0) {
        ::close(fd);
        close();
        return false;
    }
    _fd = fd;
    _path = path;
    _handler = std::move(handler);
    return true;
}

void InstanceServer::close()
{
    if (_stopFd >= 0)
        signal(_stopFd);
    for (std::thread& reader : _readers)
        if (reader.joinable())
            reader.join();
    _readers.clear();
    _finished.clear();
    for (const Arrived& arrived : _arrived)
        ::close(arrived.connection);
    _arrived.clear();
    for (int* fd : {&_readyFd, &_stopFd})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    if (_fd < 0)
        return;
    ::close(_fd);
    ::unlink(_path.c_str());
    _fd = -1;
    _path.clear();
}

void InstanceServer::joinFinishedReaders()
{
    std::vector<std::thread::id> finished;
    {
        const std::lock_guard<std::mutex> lock(_mutex);
        finished.swap(_finished);
    }
    for (const std::thread::id& id : finished) {
        const auto reader = std::find_if(_readers.begin(), _readers.end(),
                                         [&](const std::thread& thread) { return thread.get_id() == id; });
        if (reader != _readers.end()) {
            reader->join();
            _readers.erase(reader);
        }
    }
}

void InstanceServer::serveOne()
{
    if (_fd < 0)
        return;
    joinFinishedReaders();
    for (;;) {
        const int c = ::accept4(_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (c < 0)
            return;
        if (!peerIsSameUser(c)) {
            ucred peer{};
            socklen_t length = sizeof peer;
            ::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &peer, &length);
            ORU_LOG(debug::LogWarning, "Dropped a message from process %* of another user (%*)") %
                static_cast<int>(peer.pid) % static_cast<unsigned>(peer.uid);
            ::close(c);
            continue;
        }
        if (!makeRoom()) {
            ORU_LOG(debug::LogWarning,
                    "Dropped a connection to the instance socket: %* others are still being read") %
                _busy.load();
            ::close(c);
            continue;
        }
        ++_busy;
        {
            const std::lock_guard<std::mutex> lock(_mutex);
            _reading.push_back({c, false});
        }
        try {
            _readers.emplace_back([this, c] { read(c); });
        } catch (const std::system_error& e) {
            {
                const std::lock_guard<std::mutex> lock(_mutex);
                _reading.pop_back();
            }
            --_busy;
            ::close(c);
            ORU_LOG(debug::LogWarning,
                    "Dropped a connection to the instance socket: the system refused its reader (%*)") %
                e.what();
        }
    }
}

bool InstanceServer::makeRoom()
{
    const std::lock_guard<std::mutex> lock(_mutex);
    int reading = 0;
    for (const Reading& r : _reading)
        reading += r.cutOff ? 0 : 1;
    if (reading >= MaxReaders) {
        // The oldest is a peer that has not sent its message in all that time. Its reader still owns
        // the descriptor (it leaves the list before closing it) and wakes at once with an end of file.
        for (Reading& r : _reading)
            if (!r.cutOff) {
                ORU_LOG(debug::LogWarning,
                        "Cut off the slowest connection to the instance socket for a new one");
                ::shutdown(r.connection, SHUT_RDWR);
                r.cutOff = true;
                break;
            }
    }
    // Readers cut off end within moments; a flood of connections must not pile threads up meanwhile.
    return int(_reading.size()) < 2 * MaxReaders;
}

void InstanceServer::read(int connection)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(_deadlineMs);
    std::uint32_t header[2] = {0, 0};
    std::string text;
    std::size_t received = 0;
    bool cutOff = false;
    bool ok = readUntil(connection, _stopFd, header, sizeof header, deadline, &received) &&
              header[1] <= MaxMessageBytes;
    if (ok) {
        text.resize(header[1]);
        ok = header[1] == 0 || readUntil(connection, _stopFd, text.data(), text.size(), deadline);
    }
    {
        const std::lock_guard<std::mutex> lock(_mutex);
        for (auto r = _reading.begin(); r != _reading.end(); ++r)
            if (r->connection == connection) {
                cutOff = r->cutOff;
                _reading.erase(r);
                break;
            }
        if (ok)
            _arrived.push_back({connection, header[0], std::move(text)});
        _finished.push_back(std::this_thread::get_id());
    }
    if (!ok) {
        // A peer that closes before its first byte only looked whether this run listens: a run
        // refused on these settings does, and that is its business, not this one's.
        char byte = 0;
        if (received == 0 && !cutOff && ::recv(connection, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0)
            ORU_LOG(debug::LogInfo, "Another run looked whether this one listens on the instance socket");
        else
            ORU_LOG(debug::LogWarning,
                    "Dropped a message on the instance socket: cut short, too long or too slow");
        ::close(connection);
    }
    --_busy;
    signal(_readyFd);
}

void InstanceServer::deliverReady()
{
    if (_readyFd < 0)
        return;
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(_readyFd, &count, sizeof count);
    joinFinishedReaders();
    for (;;) {
        Arrived arrived;
        {
            const std::lock_guard<std::mutex> lock(_mutex);
            if (_arrived.empty())
                return;
            arrived = std::move(_arrived.front());
            _arrived.pop_front();
        }
        std::int32_t answer = _handler ? _handler(arrived.tag, arrived.text) : 0;
        // Four bytes fit any socket's buffer: a peer that does not read cannot hold this thread.
        [[maybe_unused]] const ssize_t sent =
            ::send(arrived.connection, &answer, sizeof answer, MSG_NOSIGNAL | MSG_DONTWAIT);
        ::close(arrived.connection);
    }
}

bool instanceListening(const std::string& path)
{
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
                    // The listener reads the message on a thread of its own, then answers from its
                    // GUI loop, which may be busy for a moment.
                    ioAll(fd, &answer, sizeof answer, false, kAnswerTimeoutMs);
    ::close(fd);
    return ok;
}

} // namespace oru::platform::x11
