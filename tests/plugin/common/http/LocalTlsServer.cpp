/*
 * Runs a small HTTPS server on the loopback address inside the test program. The constructor makes
 * a throwaway authority and a server certificate with the openssl tool, listens on a port the
 * system picks and starts the accepting thread. That thread gives each connection a thread of its
 * own, which stays silent, trickles bytes or sends the stored reply, depending on the behaviour
 * set. The mutex guards the reply and the recorded requests, shared with the test's thread. The
 * loops watch the stop flag, and shutdown joins the threads before anything they use is released.
 */
#include "LocalTlsServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace oru::testing {

namespace {

// The openssl tool by argument vector; quiet unless it fails.
bool runOpenssl(std::vector<std::string> args)
{
    args.insert(args.begin(), "openssl");
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must not change until the spawn is done.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The wait is skipped when the spawn failed, as there is no child to wait for. A child ended
    // by a signal counts as a failure.
    return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

// Each failing step returns before the thread is started, so the destructor also has to cope with
// a half-built server.
LocalTlsServer::LocalTlsServer(const std::string& hostName)
{
    // A client that gives up mid-handshake must not end the test program.
    signal(SIGPIPE, SIG_IGN);
    // mkdtemp writes the final name into this array, so it can't be a constant string.
    char pattern[] = "/tmp/oru-tls-XXXXXX";
    if (!mkdtemp(pattern))
        return;
    _folder = pattern;
    _caFile = _folder + "/ca.pem";
    _certFile = _folder + "/server.pem";
    _keyFile = _folder + "/server.key";
    const std::string caKey = _folder + "/ca.key", request = _folder + "/server.csr", ext = _folder + "/ext.cnf";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // openssl reads it.
    std::ofstream(ext) << "subjectAltName=DNS:" << hostName << "\n";
    // The order matters: the authority first, then the server's key and request, then the signing,
    // which needs both. The host name clients check is added from the extension file in the last
    // step.
    if (!runOpenssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                     "-keyout", caKey, "-out", _caFile, "-days", "2", "-subj", "/CN=Oru Test CA"}) ||
        !runOpenssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                     _keyFile, "-out", request, "-subj", "/CN=" + hostName}) ||
        !runOpenssl({"x509", "-req", "-in", request, "-CA", _caFile, "-CAkey", caKey, "-CAcreateserial", "-out",
                     _certFile, "-days", "2", "-extfile", ext}))
        return;

    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (!context || SSL_CTX_use_certificate_file(context, _certFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, _keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        // Freeing null is allowed, so this also covers a context that was never made.
        SSL_CTX_free(context);
        return;
    }
    _context = context;

    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, which lets the system choose a free one; getsockname then writes the
    // chosen port into the same structure.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            close(fd);
        return;
    }
    _port = ntohs(address.sin_port);
    _listenFd = fd;
    // Set before the thread starts, so even the first client finds a complete reply.
    setReply(200, "");
    _thread = std::thread([this] { serve(); });
}

// May be called twice, by a test and then by the destructor: after the first join the thread is no
// longer joinable.
void LocalTlsServer::stop()
{
    _stop = true;
    if (_thread.joinable())
        _thread.join();
}

LocalTlsServer::~LocalTlsServer()
{
    // Comes first because the threads still use the listening socket and the context freed below.
    stop();
    if (_listenFd >= 0)
        close(_listenFd);
    SSL_CTX_free(static_cast<SSL_CTX*>(_context));
    // rmdir removes only an empty folder, so the files are deleted by name; ca.srl is the serial
    // file that -CAcreateserial makes.
    for (const char* name : {"ca.pem", "ca.key", "ca.srl", "server.pem", "server.key", "server.csr", "ext.cnf"})
        unlink((_folder + "/" + name).c_str());
    if (!_folder.empty())
        rmdir(_folder.c_str());
}

std::string LocalTlsServer::connectTo(const std::string& host) const
{
    return host + ":443:127.0.0.1:" + std::to_string(_port);
}

void LocalTlsServer::setReply(int status, const std::string& body, const std::string& extraHeaders)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Each extra header must bring its own line end, since the blank line that ends the headers
    // follows directly.
    _reply = "HTTP/1.1 " + std::to_string(status) + " Test\r\nContent-Length: " + std::to_string(body.size()) +
             "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

std::vector<std::string> LocalTlsServer::requests() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _requests;
}

void LocalTlsServer::serve()
{
    while (!_stop) {
        pollfd p{_listenFd, POLLIN, 0};
        // The 50 ms limit lets the loop see the stop flag when no client comes.
        if (poll(&p, 1, 50) <= 0)
            continue;
        const int fd = accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Counted before the TLS handshake, so a client that is held silently shows up too.
        ++_accepted;
        // The descriptor is captured by value, as each connection's thread owns its own and closes
        // it.
        _connections.emplace_back([this, fd] {
            if (_behaviour == Behaviour::Silent)
                holdSilently(fd);
            else
                handle(fd);
            close(fd);
        });
    }
    // Only this thread touches the list, so it needs no lock. Destroying a thread not yet joined
    // would end the program, hence the joins before the clear.
    for (std::thread& connection : _connections)
        connection.join();
    _connections.clear();
}

void LocalTlsServer::holdSilently(int fd)
{
    // What the client sends is read and dropped, so the wait sleeps instead of spinning.
    char buffer[4096];
    while (!_stop) {
        pollfd p{fd, POLLIN, 0};
        // A timeout goes round again; a closed or failed connection ends the hold.
        if (poll(&p, 1, 50) > 0 && recv(fd, buffer, sizeof buffer, 0) <= 0)
            return;
    }
}

bool LocalTlsServer::readRequest(void* handle)
{
    SSL* ssl = static_cast<SSL*>(handle);
    std::string request;
    char buffer[4096];
    // Stays npos until the blank line after the headers has arrived; before that the full length
    // is unknown.
    size_t wanted = std::string::npos;
    while (wanted == std::string::npos || request.size() < wanted) {
        const int n = SSL_read(ssl, buffer, sizeof buffer);
        if (n <= 0)
            break;
        request.append(buffer, static_cast<size_t>(n));
        const size_t end = request.find("\r\n\r\n");
        if (end != std::string::npos && wanted == std::string::npos) {
            size_t body = 0;
            const size_t at = request.find("Content-Length: ");
            // A match beyond the headers is body text and is ignored. With the headers ending at
            // 120 and a length of 7, wanted is 120 + 4 + 7 = 131; without the header the body
            // counts as empty.
            if (at != std::string::npos && at < end)
                body = std::strtoul(request.c_str() + at + 16, nullptr, 10);
            wanted = end + 4 + body;
        }
    }
    std::lock_guard<std::mutex> lock(_mutex);
    // A request cut short is recorded too; the return value tells whether it was complete.
    _requests.push_back(request);
    return wanted != std::string::npos && request.size() >= wanted;
}

void LocalTlsServer::handle(int fd)
{
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(_context));
    // SSL_free doesn't close a descriptor set this way; the connection's thread does that.
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
        const bool complete = readRequest(ssl);
        if (_behaviour == Behaviour::Trickle) {
            const std::string start = "HTTP/1.1 200 Test\r\n";
            const std::string header = "X-Slow: 1\r\n";
            bool open = complete && SSL_write(ssl, start.data(), static_cast<int>(start.size())) > 0;
            // One byte goes out each 100 ms, starting over after the header's 11 bytes. The blank
            // line that ends the headers never comes, so the client keeps waiting; a failed write
            // shows that it has left.
            for (size_t i = 0; open && !_stop; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                open = SSL_write(ssl, header.data() + i % header.size(), 1) > 0;
            }
        } else {
            std::string reply;
            {
                // Copied so that a slow send doesn't hold the lock.
                std::lock_guard<std::mutex> lock(_mutex);
                reply = _reply;
            }
            // Several writes, so a large body reaches the client in several records.
            for (size_t at = 0; at < reply.size(); at += 8192)
                SSL_write(ssl, reply.data() + at,
                          static_cast<int>(std::min<size_t>(8192, reply.size() - at)));
            // Tells the client that the stream ended on purpose and was not cut off.
            SSL_shutdown(ssl);
        }
    }
    SSL_free(ssl);
}

} // namespace oru::testing
