// The XMP helper's start under a process limit, seen from the caller.

#include "metadata/XmpHelper.h"

#include "support/ChildUnderLimit.h"
#include "support/FreshProcess.h"
#include "thread/RoomWait.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace xmp_helper_room_test {

using namespace oru::metadata;
using oru::test::ownThreads;

namespace {

const std::string kPacket =
    "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
    "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Rating='4'/>"
    "</rdf:RDF></x:xmpmeta>";

} // namespace

// A program that holds the limit's room with threads it can do without (a pool's idle workers)
// gives them back when the limit refuses the helper's process, which then starts: no photograph's
// metadata is lost for room its own program held.
static void aRefusedHelperStartsInTheRoomItsProgramGivesBack()
{
    // A user of no other process; the superuser would not be held by the limit.
    ASSERT_EQ(::setresuid(uid_t(3999999989u), uid_t(3999999989u), 0), 0);
    rlimit was{};
    ASSERT_EQ(::getrlimit(RLIMIT_NPROC, &was), 0);
    const rlimit tight{rlim_t(ownThreads() + 2), was.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &tight), 0);
    oru::test::ParkedThreads held;
    const std::size_t heldRoom = held.fill();
    int given = 0;
    const int holder = oru::thread::addRoomHolder([&] {
        ++given;
        held.letGo();
    });
    const std::chrono::milliseconds ten = std::chrono::seconds(10);
    const XmpHelperRun run = runXmpHelper(protocol::kVerbRead, std::string(), kPacket, XmpHelperTime{ten, ten});
    oru::thread::removeRoomHolder(holder);
    // The leak check at the end starts a thread of its own.
    ::setrlimit(RLIMIT_NPROC, &was);
    ::setresuid(0, 0, 0);
    // Two, or one where a sanitizer's runtime started a thread of its own after the count.
    EXPECT_GE(heldRoom, 1u);
    EXPECT_EQ(given, 1);
    EXPECT_TRUE(run.answered()) << run.failure;
}

TEST(XmpHelperRoom, ARefusedHelperStartsInTheRoomItsProgramGivesBack)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a user of its own needs root";
    oru::test::runInAFreshProcess(aRefusedHelperStartsInTheRoomItsProgramGivesBack);
}

} // namespace xmp_helper_room_test
