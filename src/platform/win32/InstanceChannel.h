#pragma once
// What stands for the named mutex and the hidden window by which instances of the program find
// each other: a lock file and a listening Unix-domain socket, both in the user's private runtime
// folder. Only a peer of the same user is heard or spoken to (SO_PEERCRED on both ends).

#include <cstdint>
#include <functional>
#include <string>

namespace oru::platform::win32 {

// An exclusive lock on a file, held until unlock or the end of the process.
class InstanceLock
{
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // False when another process holds the lock or the file cannot be opened.
    bool lock(const std::string& path);
    void unlock();
    bool isLocked() const { return _fd >= 0; }

private:
    int _fd = -1;
};

// The listening end. A message is a tag and a text; the handler's answer goes back to the sender.
class InstanceServer
{
public:
    static constexpr std::uint32_t MaxMessageBytes = 1 << 20;
    using Handler = std::function<std::int32_t(std::uint32_t tag, const std::string& text)>;

    InstanceServer() = default;
    ~InstanceServer();
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

    // Binds the socket path (a stale socket there is replaced; a live one of another process is
    // left alone and the answer is false).
    bool listen(const std::string& path, Handler handler);
    void close();
    bool isListening() const { return _fd >= 0; }
    // The descriptor that becomes readable when a peer connects.
    int fd() const { return _fd; }
    // Takes one waiting connection, reads its message and answers it. Peers of another user, and
    // messages that are cut short or too long, are dropped unheard.
    void serveOne();

private:
    int _fd = -1;
    std::string _path;
    Handler _handler;
};

// Whether a process of this user listens on the path.
bool instanceListening(const std::string& path);
// Sends a message to the listener of the path and returns its answer; false when none of this
// user listens or the exchange fails.
bool sendToInstance(const std::string& path, std::uint32_t tag, const std::string& text,
                    std::int32_t& answer);

} // namespace oru::platform::win32
