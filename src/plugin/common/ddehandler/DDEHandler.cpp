/*
 * Lets one running copy of the program pass text to another through a local socket. The
 * constructor derives the socket path from the channel and the settings folder, so both copies
 * arrive at the same one; then one calls startServer() and the other connectToServer() before it
 * sends. A received message passes from the watched socket through the server object to
 * handleExecute(), which emits one of the two signals. With an empty socket path neither side can
 * start.
 */
#include "plugin/common/ddehandler/DDEHandler.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "eos/PlatformQueries.h"
#include "platform/x11/InstanceChannel.h"
#include "platform/x11/Messages.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>
#include <thread>

namespace oru::plugin_common {

using text::FastString;

namespace {

// The one kind of message there is; any other tag is answered with 0.
constexpr std::uint32_t ExecuteTag = 1;

// One name for every spelling of a folder (a trailing '/', "..", a link to it): two copies on one
// folder must meet, whatever path each was given.
std::string settingsKey(const FastString& settingsFolder)
{
    // The error-code overloads report failure without throwing. weakly_canonical also accepts a
    // folder that does not exist yet; if it fails, the absolute path is used and only normalised
    // as text.
    std::error_code error;
    std::filesystem::path folder = std::filesystem::absolute(settingsFolder.toStdString(), error);
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(folder, error);
    if (!error)
        folder = resolved;
    std::string text = folder.lexically_normal().string();
    // "/data/oru/" becomes "/data/oru"; the size test keeps the root "/" from becoming empty.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    // 64-bit FNV-1a: a short, stable name that fits a socket address whatever the folder's length.
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    // Sixteen hex digits and the closing null; the zero padding keeps the name's length fixed.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

std::string socketPathOf(const FastString& channel, const FastString& settingsFolder)
{
    const FastString name = settingsFolder.empty()
                                ? channel
                                : channel + FastString("-") + FastString(settingsKey(settingsFolder));
    std::string path = eos::uniqueAppMarkerPath(name);
    // A marker "x.lock" gives the socket "x.sock" beside it. Any other result, an empty one
    // included, yields an empty path, which the constructor logs as a failed start.
    if (path.size() > 5 && path.compare(path.size() - 5, 5, ".lock") == 0)
        path.replace(path.size() - 5, 5, ".sock");
    else
        path.clear();
    return path;
}

} // namespace

DDEHandler::DDEHandler(const FastString& communicationChannelIdentifier, const FastString& settingsFolder)
    : _channel(communicationChannelIdentifier)
{
    ORU_ASSERT(!communicationChannelIdentifier.empty());
    _socketPath = _channel.empty() ? std::string() : socketPathOf(_channel, settingsFolder);
    if (_socketPath.empty()) {
        ORU_LOG(debug::LogError, "Could not init a DDE instance.");
        shutdown();
    }
}

DDEHandler::~DDEHandler()
{
    shutdown();
}

FastString DDEHandler::channelIdentifier() const
{
    return _channel;
}

bool DDEHandler::startServer()
{
    // Stays local until listen() succeeds; only then does it become _server, which the watches
    // below use.
    auto server = std::make_unique<platform::x11::InstanceServer>();
    const bool listening =
        !_socketPath.empty() && server->listen(_socketPath, [this](std::uint32_t tag, const std::string& text) {
            if (tag != ExecuteTag) {
                ORU_LOG(debug::LogTrace, "Received a message with type=@%*.") %
                    FastString::fromUInt(tag, 16);
                return std::int32_t(0);
            }
            ORU_LOG(debug::LogTrace, "Received the execute message '%*'.") % text;
            handleExecute(FastString(text));
            // Returned after handleExecute() has run the signal handlers. sendMessage() in the
            // other copy takes only this value as success.
            return Acknowledge;
        });
    if (!listening) {
        shutdown();
        ORU_LOG(debug::LogWarning, "Could not start DDE server.");
        return false;
    }
    _server = std::move(server);
    // The GUI loop serves the socket, so the handlers run on the GUI thread.
    _watch = platform::x11::addWatch(_server->fd(), util::Function0<void>([this] { serveWaiting(); }));
    // Messages are read off the GUI thread; their handlers run here once they have arrived whole.
    _readyWatch = platform::x11::addWatch(_server->readyFd(), util::Function0<void>([this] {
                                                if (_server)
                                                    _server->deliverReady();
                                            }));
    ORU_LOG(debug::LogTrace, "Created DDE server with name '%1'.") % _channel;
    _runningAsDdeServer = true;
    return true;
}

void DDEHandler::stopServer()
{
    ORU_LOG(debug::LogTrace, "Shutting down DDE server with name '%1'.") % _channel;
    // The watches go before the server is destroyed, because they observe its descriptors. A 0
    // means that no watch is set.
    if (_watch)
        platform::x11::removeWatch(_watch);
    if (_readyWatch)
        platform::x11::removeWatch(_readyWatch);
    _watch = 0;
    _readyWatch = 0;
    _server.reset();
    _runningAsDdeServer = false;
}

void DDEHandler::serveWaiting()
{
    if (!_server)
        return;
    _server->serveOne();
    // Messages that are already whole are handled in this same pass.
    _server->deliverReady();
}

bool DDEHandler::connectToServer()
{
    ORU_LOG(debug::LogTrace, "Trying to connected to DDE server with name '%1'.") % _channel;
    // The first attempt comes without a pause. The flag only records that a listener was found;
    // sendMessage() passes the path again for each message.
    _connected = !_socketPath.empty() && platform::x11::instanceListening(_socketPath);
    // Both are drawn whether or not they are needed.
    std::mt19937 generator(static_cast<std::mt19937::result_type>(std::time(nullptr)));
    const int retries = std::uniform_int_distribution<int>(0, 10)(generator) + 20;
    const int pauseMs = std::uniform_int_distribution<int>(0, 400)(generator) + 400;
    // Blocks the calling thread: draws of 5 and 100 give 25 retries 500 ms apart, so 12.5 seconds
    // of pauses before it gives up.
    for (int i = 0; !_connected && !_socketPath.empty() && i < retries; ++i) {
        pause(pauseMs);
        ORU_LOG(debug::LogTrace, "Trying to connected to DDE server with name '%1'.") % _channel;
        _connected = platform::x11::instanceListening(_socketPath);
    }
    if (!_connected) {
        ORU_LOG(debug::LogWarning, "Could not connect to any DDE server with name '%1'.") % _channel;
        return false;
    }
    ORU_LOG(debug::LogTrace, "Connected to DDE server with name '%1'.") % _channel;
    return true;
}

bool DDEHandler::sendMessage(const FastString& text)
{
    // A listening copy does not send; the attempt is reported and refused.
    if (_runningAsDdeServer) {
        ORU_ASSERT(!_runningAsDdeServer);
        ORU_LOG(debug::LogTrace, "Failed to send message: %*") % text;
        return false;
    }
    std::int32_t answer = 0;
    // Without a successful connectToServer() nothing is sent. A delivered message still counts as
    // failed when the answer is not Acknowledge, such as the 0 given for an unknown tag.
    const bool sent = _connected && platform::x11::sendToInstance(_socketPath, ExecuteTag, text.toStdString(), answer) &&
                      answer == Acknowledge;
    ORU_LOG(debug::LogTrace, sent ? "Sent message: %*" : "Failed to send message: %*") % text;
    return sent;
}

bool DDEHandler::sendBringToFront()
{
    return sendMessage(FastString(BringToFrontRequest));
}

bool DDEHandler::sendFileList(std::vector<FastString>& files)
{
    ORU_ASSERT(!_runningAsDdeServer);
    std::string joined;
    for (size_t i = 0; i < files.size(); ++i) {
        if (i)
            joined += '|';
        joined += files[i].toStdString();
    }
    const bool sent = sendMessage(FastString(joined));
    // Emptied even when sending failed, so a caller that wants to try again must keep its own
    // copy.
    files.clear();
    return sent;
}

void DDEHandler::handleExecute(const FastString& text)
{
    if (text == FastString(BringToFrontRequest)) {
        OnBringToFrontRequest.emit();
        return;
    }
    std::vector<FastString> names;
    const std::string all = text.toStdString();
    size_t start = 0;
    // For "a.jpg|b.jpg" the loop takes "a.jpg" and moves start to 6; the line after it adds the
    // rest, "b.jpg". Text without a bar skips the loop and becomes a single name.
    for (size_t bar = all.find('|'); bar != std::string::npos; bar = all.find('|', start)) {
        names.emplace_back(all.substr(start, bar - start));
        start = bar + 1;
    }
    names.emplace_back(all.substr(start));
    OnFilesReceived.emit(names);
}

void DDEHandler::pause(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void DDEHandler::shutdown()
{
    // May run repeatedly: a failed start and the destructor both come here, and the flags cleared
    // on the first pass leave nothing to stop or disconnect on the next.
    if (_runningAsDdeServer) {
        stopServer();
    } else if (_connected) {
        ORU_LOG(debug::LogTrace, "Disconnecting from DDE server with name '%1'.") % _channel;
        _connected = false;
    }
    _server.reset();
}

} // namespace oru::plugin_common
