#pragma once

// In-process locks on paths, shared or exclusive. A lock on a path also covers everything below it.
// Requests are granted whole or not at all, and a request that conflicts with an earlier waiting one
// queues behind it, so exclusive requests are not starved. Nothing is locked in the operating system.

#include "text/FastString.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <vector>

namespace oru::filesystem {

class FSLocker
{
public:
    enum Mode { Shared = 0, Exclusive = 1 };

    class PathNode;
    using NodePtr = util::SharedPtr<PathNode>;

    // Holds its paths from construction to destruction.
    class ScopedLock
    {
    public:
        ScopedLock(const text::FastString& path, int mode);
        ScopedLock(const text::FastString& path1, int mode1, const text::FastString& path2, int mode2);
        ScopedLock(const std::vector<text::FastString>& paths, const std::vector<int>& modes);
        ~ScopedLock();
        ScopedLock(const ScopedLock&) = delete;
        ScopedLock& operator=(const ScopedLock&) = delete;

        util::Signal<>& beforeRelease() { return _beforeRelease; }
        util::Signal<>& afterRelease() { return _afterRelease; }

    private:
        friend class FSLocker;
        struct Adopt {};
        ScopedLock(std::vector<NodePtr> nodes, Adopt);

        util::Signal<> _beforeRelease;
        util::Signal<> _afterRelease;
        std::vector<NodePtr> _nodes;
    };
    using ScopedLockPtr = util::SharedPtr<ScopedLock>;

    // True when locked; false only with noWait when blocked. Throws FSException "Incorrect lock request"
    // for a request that conflicts with itself.
    static bool lock(const text::FastString& path, int mode, bool noWait = false);
    static bool lock(const text::FastString& path1, int mode1, const text::FastString& path2, int mode2, bool noWait = false);
    static bool lock(const std::vector<text::FastString>& paths, const std::vector<int>& modes, bool noWait = false);

    static void unlock(const text::FastString& path);
    static void unlock(const text::FastString& path1, const text::FastString& path2);
    static void unlock(const std::vector<text::FastString>& paths);

    // A non-empty `existing` comes back unchanged; otherwise a new ScopedLock, or empty when blocked with noWait.
    static ScopedLockPtr acquire(const text::FastString& path, int mode, bool noWait, const ScopedLockPtr& existing);
    static ScopedLockPtr acquire(const text::FastString& path1, int mode1, const text::FastString& path2, int mode2,
                                 bool noWait, const ScopedLockPtr& existing);
    static ScopedLockPtr acquire(const std::vector<text::FastString>& paths, const std::vector<int>& modes, bool noWait,
                                 const ScopedLockPtr& existing);

    // Paths at or below an excluded path are never locked.
    static void exclude(const text::FastString& path);
    // For shut-down, when no lock is held: drops the tree, the exclusions and the lock state.
    static void reset();

    // Number of requests waiting now (diagnostics and tests).
    static size_t waitingCount();

    // Empty when the path lies under an excluded one.
    static NodePtr getNode(const text::FastString& path);

private:
    static std::vector<NodePtr> getNodes(const std::vector<text::FastString>& paths);
    static bool lockNodes(const std::vector<NodePtr>& nodes, const std::vector<int>& modes, bool noWait);
    static void unlockNodes(const std::vector<NodePtr>& nodes);
};

} // namespace oru::filesystem
