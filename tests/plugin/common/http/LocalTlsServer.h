#pragma once
// An HTTPS server on 127.0.0.1 for tests, with a certificate authority made at run time: nothing
// leaves the machine and no key is kept in the tree. It answers every request with the reply set
// last and keeps the requests it received, raw; or, as a server that holds its clients, accepts
// and never answers, or answers a byte now and then without end. Each connection is served on a
// thread of its own.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace oru::testing {

class LocalTlsServer
{
public:
    // Makes a CA and a certificate for the host name in a fresh temporary folder and starts serving.
    explicit LocalTlsServer(const std::string& hostName);
    ~LocalTlsServer();
    LocalTlsServer(const LocalTlsServer&) = delete;
    LocalTlsServer& operator=(const LocalTlsServer&) = delete;

    bool ok() const { return _listenFd >= 0; }
    int port() const { return _port; }
    const std::string& caFile() const { return _caFile; }
    // "host:443:127.0.0.1:port", what the client's routing needs to reach this server as host.
    std::string connectTo(const std::string& host) const;

    // The whole reply: status line, headers and body are made from these.
    void setReply(int status, const std::string& body, const std::string& extraHeaders = std::string());
    std::vector<std::string> requests() const;

    enum class Behaviour
    {
        Answer,
        // Accepts the connection and sends nothing, not even its part of the TLS handshake.
        Silent,
        // Completes the handshake, reads the request and sends a status line, then one byte of
        // header every tenth of a second for as long as the client stays.
        Trickle,
    };
    void setBehaviour(Behaviour behaviour) { _behaviour = behaviour; }
    // Connections accepted so far.
    int accepted() const { return _accepted; }
    // Closes every connection and stops serving; the destructor does it too.
    void stop();

private:
    void serve();
    void handle(int fd);
    void holdSilently(int fd);
    bool readRequest(void* ssl);

    std::string _folder;
    std::string _caFile;
    std::string _certFile;
    std::string _keyFile;
    int _listenFd = -1;
    int _port = 0;
    void* _context = nullptr;
    std::atomic<bool> _stop{false};
    std::atomic<Behaviour> _behaviour{Behaviour::Answer};
    std::atomic<int> _accepted{0};
    mutable std::mutex _mutex;
    std::string _reply;
    std::vector<std::string> _requests;
    std::vector<std::thread> _connections; // served by serve() alone
    std::thread _thread;
};

} // namespace oru::testing
