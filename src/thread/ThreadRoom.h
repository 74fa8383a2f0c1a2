#pragma once

#include <climits>
#include <string>

namespace oru::thread {

// How many more threads and processes this process may start now before a process limit refuses
// them: the user's limit (ulimit -u, which counts every thread of the user on the machine, and
// which root is not held to) less what the user runs, and the pids limits of this process's
// control group and the groups above it (a container's) less what they hold. kNoLimit when
// neither limits it.
inline constexpr int kNoLimit = INT_MAX;
int threadRoom();

// How many of `wanted` threads of a moment to start: helpers that a caller can do without, since
// their work then runs on the caller. All of them without a limit; under one, a small share of the
// room (a twenty-fourth, as a pool takes), so that other programs of the user started beside this
// one, and this program's pools and helper processes, find the room they cannot do without.
int passingThreads(int wanted);

// Which limit gave threadRoom's answer, for a message: "the process limit (ulimit -u) of 24" or
// "the control group's limit (pids.max) of 64"; empty when nothing limits.
std::string threadRoomLimit();

} // namespace oru::thread
