#pragma once
// The source side of XDND (versions 3 to 5) for a drag the program runs: over a window of another
// program that announces XdndAware, the drag goes to it as enter, position, leave and drop messages;
// the program owns XdndSelection meanwhile and hands its data out on request (files as
// text/uri-list, text as UTF-8 and the 8-bit forms), large data incrementally.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

union _XEvent;

namespace oru::gui {

class DataObject;

class XdndSource
{
public:
    // window: the program's window that owns the selection and receives the target's answers.
    XdndSource(unsigned long window, std::shared_ptr<DataObject> data, std::uint32_t allowedEffects);
    // Leaves a target still entered and gives the selection up.
    ~XdndSource();
    XdndSource(const XdndSource&) = delete;
    XdndSource& operator=(const XdndSource&) = delete;

    // The window of another program under a screen point that takes XDND drops (itself or through its
    // XdndProxy), with the protocol version both speak; 0 when there is none.
    static unsigned long awareWindowAt(int x, int y, int* version);

    // The pointer is at a screen point (time: the server time of the event): enters, leaves and
    // tells the target under it. keyState as the drag loop's (Ctrl asks for a copy, Shift a move).
    void move(int x, int y, std::uint32_t keyState, unsigned long time);
    // Leaves the target the drag is over, if any.
    void leave();
    bool hasTarget() const { return _target != 0; }
    // What the target last said it would do (a DROPEFFECT), 0 while it refuses or none is entered.
    std::uint32_t effect() const { return _accepted ? _effect : 0; }
    // Drops on the target and waits a bounded time for it to finish, serving its data requests
    // meanwhile; the effect it performed, 0 when it refused or did not answer.
    std::uint32_t drop(unsigned long time);

    // An event for the source window (the target's answers, selection requests); true when taken.
    bool handleEvent(const _XEvent& event);

    // The types the data is offered in, and the bytes of one of them; false for a type not offered.
    std::vector<std::string> offeredTypes() const;
    bool dataFor(const std::string& type, std::string& bytes) const;

    // How long drop() waits for the target; tests shorten it.
    static void setFinishTimeout(int milliseconds);

private:
    void sendPosition();
    // Waits a bounded time for the target's status to the last position.
    void awaitStatus();

    unsigned long _window;
    std::shared_ptr<DataObject> _data;
    std::uint32_t _allowed;
    unsigned long _target = 0;
    // The window the messages go to: the target, or its proxy.
    unsigned long _messageWindow = 0;
    int _version = 0;
    bool _waitingStatus = false;
    bool _positionPending = false;
    bool _accepted = false;
    std::uint32_t _effect = 0;
    bool _finished = false;
    bool _finishedOk = false;
    std::uint32_t _finishedEffect = 0;
    int _x = 0, _y = 0;
    std::uint32_t _keyState = 0;
    unsigned long _time = 0;
};

} // namespace oru::gui
