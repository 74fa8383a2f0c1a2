#include "thread/RoomWait.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>

namespace oru::thread {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kFirstPause{10};
constexpr milliseconds kLongestPause{250};
// Room the limit leaves again: soon tried, not at once (each look reads the process table).
constexpr milliseconds kPauseWithRoom{50};
// The others' work that counts as progress: more than the rounding of one look's count.
constexpr long long kProgressTicks = 2;

std::mutex& holdersMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

struct Holder
{
    // A child forked from the program has the holders' records but none of their threads.
    pid_t process;
    std::function<void()> giveBack;
};

std::map<int, Holder>& holders()
{
    static auto* list = new std::map<int, Holder>;
    return *list;
}

int s_nextHolder = 1;

} // namespace

RoomWait::RoomWait() : RoomWait(Bounds(), World()) {}

RoomWait::RoomWait(Bounds bounds, World world) : _bounds(bounds), _world(std::move(world))
{
    if (!_world.count)
        _world.count = RoomCounter();
    if (!_world.now)
        _world.now = [] { return std::chrono::steady_clock::now(); };
    if (!_world.pause)
        _world.pause = [](milliseconds pause) { std::this_thread::sleep_for(pause); };
    if (!_world.giveBack)
        _world.giveBack = giveBackIdleThreads;
}

RoomWait::~RoomWait()
{
    nameBack();
}

void RoomWait::nameBack()
{
    if (!_name.empty())
        ::prctl(PR_SET_NAME, _name.c_str(), 0, 0, 0);
    _name.clear();
}

bool RoomWait::again()
{
    const auto now = _world.now();
    if (!_begun) {
        _begun = true;
        // The others' waits see that this program waits: its time is no progress meanwhile.
        char name[17] = {};
        if (::prctl(PR_GET_NAME, name, 0, 0, 0) == 0 && name[0] &&
            ::prctl(PR_SET_NAME, kRoomWaitThreadName, 0, 0, 0) == 0)
            _name = name;
        _world.giveBack();
        const RoomCount c = _world.count();
        _limited = c.room != kNoLimit;
        _room = c.room;
        _tasks = c.tasks;
        _markTicks = c.othersTicks;
        _began = _progressed = now;
    } else {
        if (_limited)
            look(now);
        if (now - _progressed >= _bounds.idle || now - _began >= _bounds.whole) {
            nameBack();
            return false;
        }
    }
    const milliseconds pause = _room > 0 ? std::min(_pause, kPauseWithRoom) : _pause;
    _pause = std::min(_pause * 2, kLongestPause);
    _world.pause(pause);
    return true;
}

void RoomWait::look(std::chrono::steady_clock::time_point now)
{
    const RoomCount c = _world.count();
    // A limit no longer in sight (raised, or no longer readable): tried again soon.
    _room = c.room == kNoLimit ? 1 : c.room;
    bool progress = c.tasks >= 0 && _tasks >= 0 && c.tasks != _tasks;
    _tasks = c.tasks;
    if (c.othersTicks >= 0) {
        // Less than before: a process ended and its time left the count.
        if (_markTicks < 0 || c.othersTicks < _markTicks)
            _markTicks = c.othersTicks;
        else if (c.othersTicks - _markTicks >= kProgressTicks)
            progress = true;
    }
    if (progress) {
        _progressed = now;
        _markTicks = c.othersTicks;
    }
}

int addRoomHolder(std::function<void()> giveBack)
{
    std::lock_guard<std::mutex> lock(holdersMutex());
    const int id = s_nextHolder++;
    holders().emplace(id, Holder{::getpid(), std::move(giveBack)});
    return id;
}

void removeRoomHolder(int id)
{
    std::lock_guard<std::mutex> lock(holdersMutex());
    holders().erase(id);
}

void giveBackIdleThreads()
{
    if (threadRoom() == kNoLimit)
        return;
    // Held while the holders give back, so that none goes meanwhile.
    std::lock_guard<std::mutex> lock(holdersMutex());
    const pid_t self = ::getpid();
    for (auto& [id, holder] : holders())
        if (holder.process == self)
            holder.giveBack();
}

} // namespace oru::thread
