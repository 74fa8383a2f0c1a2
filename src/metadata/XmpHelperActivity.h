#pragma once

// What a running XMP helper is doing, as the kernel shows it in /proc: whether it waits for its disk,
// and how many bytes it has read and written. The caller's watch of the helper (XmpHelper.cpp) counts
// both as progress: a helper held by a slow disk is not one that stopped.

#include <cstdint>
#include <sys/types.h>

namespace oru::metadata {

class XmpHelperActivity
{
public:
    // Opens what there is to see of `pid`, which must be this process's unreaped child: until its
    // reap its number is its own. What cannot be opened (a helper the caller may not look into, a
    // descriptor refused) is not seen.
    explicit XmpHelperActivity(pid_t pid);
    ~XmpHelperActivity();
    XmpHelperActivity(const XmpHelperActivity&) = delete;
    XmpHelperActivity& operator=(const XmpHelperActivity&) = delete;

    struct Seen
    {
        // In uninterruptible sleep (as a block device's writes, a network file system's and the
        // kernel's write-back hold a writer), or blocked in a call on a file or a file's name (as a
        // file system in user space holds it).
        bool waitsForDisk = false;
        // What it read and wrote through its calls (its socket's bytes among them) or caused to be
        // read from or written to storage, whichever is more; it only grows.
        std::uint64_t bytes = 0;
    };
    Seen look();

private:
    bool blockedOnAFile();

    int _folder = -1, _stat = -1, _io = -1, _syscall = -1;
    std::uint64_t _bytes = 0;
};

} // namespace oru::metadata
