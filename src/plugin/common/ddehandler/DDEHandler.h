#pragma once
// The message channel between two running copies of the stand-alone program on one settings
// folder: the first listens on a socket in the user's private runtime folder, named after that
// settings folder, a second connects, asks it to come to the front, hands it the files it was asked
// to open and ends. Copies on other settings folders have sockets of their own. Only a peer of the same user
// is heard (its uid is checked on the socket); anyone else is dropped and logged. Created, used and destroyed
// on the GUI thread; the listening socket is watched by the GUI loop, which runs the handlers there.

#include "gui/AutoSignal.h"
#include "text/FastString.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace oru::platform::x11 {
class InstanceServer;
}

namespace oru::plugin_common {

class DDEHandler
{
public:
    static constexpr const char* BringToFrontRequest = "BringToFrontRequest";
    // Answer of an accepted message.
    static constexpr std::int32_t Acknowledge = 0x8000;

    // The channel name must not be empty; with the settings folder (when given) it names the
    // socket in the runtime folder.
    explicit DDEHandler(const text::FastString& communicationChannelIdentifier,
                        const text::FastString& settingsFolder = text::FastString());
    DDEHandler(const DDEHandler&) = delete;
    DDEHandler& operator=(const DDEHandler&) = delete;
    virtual ~DDEHandler();

    virtual text::FastString channelIdentifier() const;
    virtual bool sendMessage(const text::FastString& text);

    // First instance: listen (the GUI loop serves the socket).
    bool startServer();
    void stopServer();
    // Second instance: 21 to 31 attempts with pauses of 400 to 800 ms before it gives up.
    bool connectToServer();
    bool sendBringToFront();
    // Joined with "|"; the list is emptied.
    bool sendFileList(std::vector<text::FastString>& files);

    // Takes every connection waiting on the socket (each is read off this thread) and runs the
    // handlers of the messages that have arrived whole; the GUI loop's watches call it.
    void serveWaiting();
    // What a received message does: the bring-to-front text raises, anything else is a list of files.
    void handleExecute(const text::FastString& text);

    bool isServing() const { return _runningAsDdeServer; }
    bool isConnected() const { return _connected; }
    // The socket's path, empty when no private runtime folder exists.
    const std::string& socketPath() const { return _socketPath; }

    gui::AutoSignal<std::vector<text::FastString>> OnFilesReceived;
    gui::AutoSignal<> OnBringToFrontRequest;

protected:
    // The pause between attempts; tests shorten it.
    virtual void pause(int milliseconds);

private:
    void shutdown();

    text::FastString _channel;
    std::string _socketPath;
    std::unique_ptr<platform::x11::InstanceServer> _server;
    int _watch = 0;
    int _readyWatch = 0;
    bool _runningAsDdeServer = false;
    bool _connected = false;
};

} // namespace oru::plugin_common
