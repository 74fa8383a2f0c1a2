#pragma once

#include "thread/ThreadRoom.h"

#include <chrono>
#include <functional>
#include <string>

namespace oru::thread {

// The wait of a start the system refused (EAGAIN: a process limit at its end) that the program
// cannot do without: a pool's first worker, the XMP helper's process. Before its first pause the
// program gives back the threads it can do without (giveBackIdleThreads), so that programs that
// wait side by side hold no room that another of them needs. Then the start is tried again after
// short pauses, as long as the tasks the limit counts make progress: their number changes (a
// thread or process ends or starts), or the processes it counts, this one left out, use processor
// time for work, as programs do before they end and free room: whatever share of a processor the
// machine gives them (a batch on a busy machine may get little). The waiting thread goes by a name
// of its own meanwhile (kRoomWaitThreadName), and the time of a program that waits is no progress:
// the wait ends after `idle` without progress, as programs that all wait end theirs, and after
// `whole` in all. Without a limit in sight the refusal is none that others' progress mends: the start is
// tried again for `idle` only.
class RoomWait
{
public:
    struct Bounds
    {
        std::chrono::milliseconds idle{4000};
        std::chrono::milliseconds whole{120000};
    };
    // What the wait looks at and how time passes for it; each left empty is the system's
    // (a RoomCounter, the steady clock, a sleep, giveBackIdleThreads). Tests give their own.
    struct World
    {
        std::function<RoomCount()> count;
        std::function<std::chrono::steady_clock::time_point()> now;
        std::function<void(std::chrono::milliseconds)> pause;
        std::function<void()> giveBack;
    };

    RoomWait();
    RoomWait(Bounds bounds, World world);
    ~RoomWait();
    RoomWait(const RoomWait&) = delete;
    RoomWait& operator=(const RoomWait&) = delete;

    // Pauses before the next try and answers true; false when the wait is over and the caller
    // gives up.
    bool again();

private:
    void look(std::chrono::steady_clock::time_point now);
    void nameBack();

    Bounds _bounds;
    World _world;
    bool _begun = false;
    bool _limited = false;
    int _room = 0;
    long long _tasks = -1;
    long long _markTicks = -1;
    // The thread's own name while it waits under another; empty when it goes by its own.
    std::string _name;
    std::chrono::milliseconds _pause{10};
    std::chrono::steady_clock::time_point _began{}, _progressed{};
};

// Threads a program holds and can do without for a while (an idle pool's workers). A holder
// registers what gives them back (it must not wait for anything a wait for room holds) and takes
// it away before it goes; the answer identifies it.
int addRoomHolder(std::function<void()> giveBack);
void removeRoomHolder(int id);
// Under a process limit, has every holder give back what it can do without: before a wait for room,
// and before a part of the program that needs none of them runs beside programs that need the room
// (the host program's pool while the plug-in works). Without a limit, does nothing.
void giveBackIdleThreads();

} // namespace oru::thread
