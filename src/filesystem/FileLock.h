#pragma once
// Whole-file locks (flock) that programs of ours hold for a short while, such as the lock of a shared
// configuration file. They are waited for, but only within a bound: a program that keeps one (a
// stuck run, or any user who can open the file for reading) delays the waiter, never stops it.

#include <chrono>

namespace oru::filesystem {

enum class FileLockKind
{
    Shared,
    Exclusive
};

// What a waiter gives a lock that is normally held for the length of a small file's save.
constexpr std::chrono::milliseconds kShortLockWait{3000};

// Takes the lock on `fd` within `bound`; false when someone else held it all that time (errno
// EWOULDBLOCK) or when it cannot be taken at all (errno says why).
bool lockFileWithin(int fd, FileLockKind kind, std::chrono::milliseconds bound = kShortLockWait);

} // namespace oru::filesystem
