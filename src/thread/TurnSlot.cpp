#include "thread/TurnSlot.h"

#include "thread/RoomWait.h"
#include "thread/ThreadRoom.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace oru::thread {

namespace {

// Room beyond this is ample (as the renderer's share counts it): no turns.
constexpr int kAmpleRoom = 4096;

struct flock byteLock(int turn, short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = turn;
    lock.l_len = 1;
    return lock;
}

bool take(int fd, int turn)
{
    struct flock lock = byteLock(turn, F_WRLCK);
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// A folder of this user's that nobody else may enter, opened without following a link; -1 when none.
int privateFolder(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0)
        return fd;
    ::close(fd);
    return -1;
}

// The turn file in $XDG_RUNTIME_DIR when it is ours and private, else in the private folder of our
// own under /tmp that the program's other runtime files use.
int openTurnFile()
{
    int folder = -1;
    if (const char* dir = std::getenv("XDG_RUNTIME_DIR"))
        folder = privateFolder(dir);
    if (folder < 0) {
        const std::string own = "/tmp/oru-runtime-" + std::to_string(::getuid());
        ::mkdir(own.c_str(), 0700);
        folder = privateFolder(own);
    }
    if (folder < 0)
        return -1;
    const int fd = ::openat(folder, "oru-turns.lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    ::close(folder);
    return fd;
}

} // namespace

int takeTurnOn(int fd, int threadsNeeded, int room, const std::function<bool()>& again)
{
    // The room seen at the start only: a holder that has not started its threads yet still shows as
    // room, so counting the holders back in would let more work at once than the room holds.
    const int turns = std::clamp(std::max(0, room) / std::max(1, threadsNeeded), 1, kMaxTurns);
    do {
        for (int turn = 0; turn < turns; ++turn)
            if (take(fd, turn))
                return turn;
    } while (again());
    return -1;
}

bool takeTurn(int threadsNeeded)
{
    const int room = threadRoom();
    if (room == kNoLimit || room >= kAmpleRoom)
        return false;
    const int fd = openTurnFile();
    if (fd < 0)
        return false;
    // The holders of turns work while this one waits: their progress keeps the wait going; when they
    // too wait for room, it ends after the idle bound and the program goes on without a turn.
    RoomWait wait(RoomWait::Bounds{std::chrono::milliseconds(4000), std::chrono::milliseconds(600000)}, {});
    if (takeTurnOn(fd, threadsNeeded, room, [&wait] { return wait.again(); }) >= 0)
        return true; // the descriptor stays open, and the turn held, until the process ends
    ::close(fd);
    return false;
}

} // namespace oru::thread
