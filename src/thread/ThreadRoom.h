#pragma once

#include <climits>
#include <string>
#include <unordered_map>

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

// The name a thread takes while it waits for room (RoomWait): the looks of the other programs'
// waits leave its process's processor time out meanwhile, since a program that waits frees and
// uses no room.
inline constexpr char kRoomWaitThreadName[] = "oru room wait";

// What the limit that leaves the least room counts at a look of a wait for room: the room, the
// threads and processes the limit counts (the user's, or the control group's), and the processor
// time in clock ticks that the processes it counts have used, this one and those that wait for
// room left out. Without a limit, room is kNoLimit and the counts are -1.
struct RoomCount
{
    int room = kNoLimit;
    long long tasks = -1;
    long long othersTicks = -1;
    std::string limit;
};

// Counts for the looks of one wait: it keeps whose each process on the machine is, so that a look
// reads the user's processes and the new ones only (a wait looks often, beside others that wait).
class RoomCounter
{
public:
    RoomCount operator()();

private:
    std::unordered_map<std::string, bool> _known;
};

} // namespace oru::thread
