#pragma once
// Whole-file locks (flock) that programs of ours hold for a short while: the lock of a shared
// configuration file, the log file's. They are waited for, but only within a bound that the caller
// names: a program that keeps one (a stuck run, or any user who can open the file for reading)
// delays the waiter, never stops it.

#include <chrono>

namespace oru::sync {

enum class FileLockKind
{
    Shared,
    Exclusive
};

// Takes the lock on `fd` within `bound`; false when someone else held it all that time (errno
// EWOULDBLOCK) or when it cannot be taken at all (errno says why).
bool lockFileWithin(int fd, FileLockKind kind, std::chrono::milliseconds bound);

} // namespace oru::sync
