#pragma once
// An HTTPS server on 127.0.0.1 for tests, with a certificate authority made at run time: nothing
// leaves the machine and no key is kept in the tree. It answers every request with the reply set
// last and keeps the requests it received, raw.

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

private:
    void serve();
    void handle(int fd);

    std::string _folder;
    std::string _caFile;
    std::string _certFile;
    std::string _keyFile;
    int _listenFd = -1;
    int _port = 0;
    void* _context = nullptr;
    std::atomic<bool> _stop{false};
    mutable std::mutex _mutex;
    std::string _reply;
    std::vector<std::string> _requests;
    std::thread _thread;
};

} // namespace oru::testing
