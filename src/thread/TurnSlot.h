#pragma once

#include <functional>

namespace oru::thread {

// Programs of the user side by side under a tight process limit take turns instead of all starting
// their work at once: each that starts threads waiting for room then holds room that nobody can free.
// Before it starts the threads of its work, a program takes one of the user's turns: a lock on one
// byte of a file in the user's private runtime folder, held until the process ends (the kernel frees
// it then, so no turn outlives its holder). There are as many turns as programs of `threadsNeeded`
// threads that fit the room it sees at its start (one at least). Waiting for a turn
// holds only the calling thread; it lasts while the holders progress (a RoomWait, with its bounds),
// and when it ends without a turn the program goes on as it would without turns. Without a limit in
// sight (or with ample room) it does nothing. Answers whether a turn was taken.
bool takeTurn(int threadsNeeded);

// The turn's logic on the turn file `fd` (an open file description of the caller's own), for a room
// seen of `room`: answers the turn's number, or -1 when `again` (called between tries, a RoomWait's)
// answers false before one frees.
int takeTurnOn(int fd, int threadsNeeded, int room, const std::function<bool()>& again);

// The most turns a turn file counts.
inline constexpr int kMaxTurns = 256;

} // namespace oru::thread
