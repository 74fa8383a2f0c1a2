#include "thread/TurnSlot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace oru::thread;

namespace TurnSlot_test {
namespace {

// A turn file of the test's own; each open is a program of its own (the locks belong to the open).
class TurnFile
{
public:
    TurnFile()
    {
        char name[] = "/tmp/oru_turns_XXXXXX";
        const int fd = ::mkstemp(name);
        EXPECT_GE(fd, 0);
        ::close(fd);
        _path = name;
    }
    ~TurnFile()
    {
        for (int fd : _fds)
            ::close(fd);
        ::unlink(_path.c_str());
    }
    int program()
    {
        _fds.push_back(::open(_path.c_str(), O_RDWR | O_CLOEXEC));
        return _fds.back();
    }
    void end(int fd)
    {
        ::close(fd);
        std::erase(_fds, fd);
    }

private:
    std::string _path;
    std::vector<int> _fds;
};

TEST(TurnSlot, ProgramsTakeAsManyTurnsAsFitTheRoomAndTheNextWaitsForOneToEnd)
{
    TurnFile file;
    int tries = 0;
    const auto never = [&tries] { ++tries; return false; };
    // Room for two programs of four threads: two turns.
    const int first = file.program();
    EXPECT_EQ(takeTurnOn(first, 4, 8, never), 0);
    const int second = file.program();
    EXPECT_EQ(takeTurnOn(second, 4, 9, never), 1);
    // The third finds both taken: it waits as long as the wait goes on, and gives up when it ends.
    const int third = file.program();
    EXPECT_EQ(takeTurnOn(third, 4, 8, never), -1);
    EXPECT_EQ(tries, 1);
    // A holder that ends frees its turn for the one that waits.
    int waits = 0;
    EXPECT_EQ(takeTurnOn(third, 4, 8, [&] {
        if (++waits == 3)
            file.end(first);
        return waits < 10;
    }),
              0);
    EXPECT_EQ(waits, 3);
}

TEST(TurnSlot, EveryProgramHasOneTurnWhateverTheRoom)
{
    TurnFile file;
    const auto never = [] { return false; };
    // Room for less than one program, or none at all: one turn still, so that one of them works.
    EXPECT_EQ(takeTurnOn(file.program(), 8, 3, never), 0);
    EXPECT_EQ(takeTurnOn(file.program(), 8, -5, never), -1);
    // Room seen short at the start keeps a program to the turns that fit it, though more were free.
    const int wide = file.program();
    EXPECT_EQ(takeTurnOn(wide, 8, 24, never), 1);
    // Room for more than the file counts: the turns stop at its end.
    const int many = file.program();
    EXPECT_GE(takeTurnOn(many, 1, 1 << 20, never), 0);
}

} // namespace
} // namespace TurnSlot_test
