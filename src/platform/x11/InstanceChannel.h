#pragma once
// What stands for the named mutex and the hidden window by which instances of the program find
// each other: a lock file and a listening Unix-domain socket, both in the user's private runtime
// folder. Only a peer of the same user is heard or spoken to (SO_PEERCRED on both ends). A socket
// path longer than a socket's name holds is reached through its folder; one that cannot be is logged.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace oru::platform::x11 {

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
// Connections are read on threads of their own, each with a deadline for the whole message, so a
// peer that sends slowly never holds the thread that serves the socket; the handler runs on that
// thread, in deliverReady. When every reader is busy, a new connection takes the place of the one
// read longest: a real sender sends its message at once, so only slow peers are ever cut off.
class InstanceServer
{
public:
    static constexpr std::uint32_t MaxMessageBytes = 1 << 20;
    // Connections read at once; one more cuts the oldest of them off.
    static constexpr int MaxReaders = 4;
    using Handler = std::function<std::int32_t(std::uint32_t tag, const std::string& text)>;

    // A whole message must arrive within this time.
    explicit InstanceServer(int readDeadlineMs = 2000);
    ~InstanceServer();
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

    // Binds the socket path (a stale socket there is replaced; a live one of another process is
    // left alone and the answer is false).
    bool listen(const std::string& path, Handler handler);
    // Stops the readers, drops what they had and removes the socket.
    void close();
    bool isListening() const { return _fd >= 0; }
    // The descriptor that becomes readable when a peer connects: then call serveOne.
    int fd() const { return _fd; }
    // The descriptor that becomes readable when a message has arrived whole: then call deliverReady.
    int readyFd() const { return _readyFd; }
    // Takes the waiting connections and starts reading each on a thread of its own. Peers of
    // another user are dropped unheard; so are messages that are cut short, too long or late.
    void serveOne();
    // Runs the handler for every message that has arrived whole and sends its answer back.
    void deliverReady();
    // Connections still being read.
    int readersBusy() const { return _busy.load(); }

private:
    struct Arrived
    {
        int connection;
        std::uint32_t tag;
        std::string text;
    };
    struct Reading
    {
        int connection;
        bool cutOff;
    };
    void read(int connection);
    void joinFinishedReaders();
    // Makes room for one more reader; false when even the readers cut off have not ended yet.
    bool makeRoom();

    int _fd = -1;
    int _readyFd = -1;
    int _stopFd = -1;
    int _deadlineMs;
    std::string _path;
    Handler _handler;
    std::mutex _mutex;
    std::deque<Arrived> _arrived;
    // The connections being read, oldest first.
    std::deque<Reading> _reading;
    std::vector<std::thread> _readers;
    std::vector<std::thread::id> _finished;
    std::atomic<int> _busy{0};
};

// Whether a process of this user listens on the path.
bool instanceListening(const std::string& path);
// Sends a message to the listener of the path and returns its answer; false when none of this
// user listens or the exchange fails.
bool sendToInstance(const std::string& path, std::uint32_t tag, const std::string& text,
                    std::int32_t& answer);

} // namespace oru::platform::x11
