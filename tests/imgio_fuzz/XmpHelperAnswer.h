/*
 * One poll loop both sends the packet and collects the reply, so neither process can stall the
 * other on a full socket buffer, and one deadline bounds the whole exchange. The error text
 * carries the outcome: the exit checks at the end write to it only while it is empty, so an
 * earlier cause is kept, and a non-empty text discards the bytes read so far. Once the helper has
 * been started, it is also waited for.
 */
#pragma once

// The XMP helper's answer to one packet as the programs receive it: the helper started with the
// protocol's command line, the packet sent and the answer read over one socket (a read grows no file,
// so the helper cannot answer into one).

#include "metadata/XmpProtocol.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace oru::test {

// The bytes of the answer, up to the helper's end; empty, with `error` saying why, when the helper
// did not answer or ended on a status of its own.
inline std::string xmpHelperAnswer(const std::string& helper, const std::string& packet, std::string& error,
                                   std::chrono::seconds bound = std::chrono::seconds(60))
{
    namespace protocol = metadata::protocol;
    error.clear();
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        error = std::string("no socket pair: ") + std::strerror(errno);
        return {};
    }
    // The memory argument is 512 * 2^20 = 536870912, written in decimal, and the CPU argument is
    // the same number of seconds as the wall-clock deadline.
    std::vector<std::string> args = {helper,
                                     std::string(protocol::kArgProtocol),
                                     std::to_string(protocol::kVersion),
                                     std::string(protocol::kArgMemory),
                                     std::to_string(std::uint64_t(512) << 20),
                                     std::string(protocol::kArgCpu),
                                     std::to_string(bound.count()),
                                     std::string(protocol::kArgFileSize),
                                     "0",
                                     std::string(protocol::kArgParent),
                                     std::to_string(::getpid()),
                                     std::string(protocol::kVerbRead)};
    // These pointers lead into the strings of args, which must therefore stay alive and unchanged
    // until the spawn.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    char* envp[] = {nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The helper's input and output are the same end of the pair.
    posix_spawn_file_actions_adddup2(&actions, sv[1], 0);
    posix_spawn_file_actions_adddup2(&actions, sv[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv.data(), envp);
    // Our copy of the helper's end is closed next; while it stayed open, recv would never see end
    // of file after the helper exits.
    posix_spawn_file_actions_destroy(&actions);
    ::close(sv[1]);
    // posix_spawn returns its error number instead of setting errno.
    if (spawned != 0) {
        ::close(sv[0]);
        error = "the helper could not be started: " + std::string(std::strerror(spawned));
        return {};
    }
    const int fd = sv[0];
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::string answer;
    std::size_t sent = 0;
    bool writing = true, reading = true;
    if (packet.empty()) {
        ::shutdown(fd, SHUT_WR);
        writing = false;
    }
    while (reading) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            error = "the helper gave no whole answer within " + std::to_string(bound.count()) + " s";
            ::kill(pid, SIGKILL);
            break;
        }
        // POLLOUT is asked for only while bytes remain, since an idle writable socket would make
        // poll return at once and the loop spin.
        pollfd p{fd, short(POLLIN | (writing ? POLLOUT : 0)), 0};
        if (::poll(&p, 1, int(left.count())) < 0 && errno != EINTR)
            break;
        if (writing && (p.revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t w = ::send(fd, packet.data() + sent, packet.size() - sent, MSG_NOSIGNAL);
            sent += w > 0 ? std::size_t(w) : 0;
            // A hard send error ends the sending but not the reading. Shutting down just the write
            // half marks the end of the packet and leaves the answer's direction open.
            if ((w < 0 && errno != EAGAIN && errno != EINTR) || sent == packet.size()) {
                ::shutdown(fd, SHUT_WR);
                writing = false;
            }
        }
        // A hang-up is read too, so buffered bytes are drained until recv returns 0.
        if (p.revents & (POLLIN | POLLERR | POLLHUP)) {
            char buffer[65536];
            const ssize_t r = ::recv(fd, buffer, sizeof buffer, 0);
            if (r > 0)
                answer.append(buffer, std::size_t(r));
            else if (r == 0 || (errno != EAGAIN && errno != EINTR))
                reading = false;
        }
    }
    ::close(fd);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // After the kill at the deadline the status would only say signal 9, so the timeout message
    // has to stand.
    if (error.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        error = WIFEXITED(status) ? "the helper ended with status " + std::to_string(WEXITSTATUS(status))
                                  : "the helper ended on signal " + std::to_string(WTERMSIG(status));
    if (error.empty() && answer.empty())
        error = "the helper answered nothing";
    if (!error.empty())
        answer.clear();
    return answer;
}

} // namespace oru::test
