/*
 * Checks how a Signal calls its slots and how Connection and ScopedConnection end a connection. An
 * emission works on a copy of the slot list, newest first, so changes made by a slot count from
 * the next emission. ScopedConnection shares one connection among its copies and ends it with the
 * last. The final test emits on several threads while another changes the list.
 */
#include "util/Signal.h"

#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using oru::util::Connection;
using oru::util::ScopedConnection;
using oru::util::Signal;

TEST(Signal, NewestSlotRunsFirst)
{
    Signal<> s;
    std::string order;
    s.connect([&] { order += 'A'; });
    s.connect([&] { order += 'B'; });
    s.connect([&] { order += 'C'; });
    s.emit();
    EXPECT_EQ(order, "CBA");
}

TEST(Signal, ArgumentReachesEverySlot)
{
    Signal<std::string> s;
    std::vector<std::string> seen;
    s.connect([&](const std::string& v) { seen.push_back("1:" + v); });
    s.connect([&](const std::string& v) { seen.push_back("2:" + v); });
    s.emit("x");
    EXPECT_EQ(seen, (std::vector<std::string>{"2:x", "1:x"}));
}

// 16 slots take the stack path, 17 the heap path; all run either way.
TEST(Signal, SixteenAndSeventeenSlotsAllRun)
{
    for (int slots : {16, 17}) {
        Signal<int> s;
        int sum = 0;
        for (int i = 0; i < slots; ++i)
            s.connect([&sum](int v) { sum += v; });
        s.emit(2);
        EXPECT_EQ(sum, 2 * slots) << slots;
    }
}

TEST(Signal, DisconnectDuringEmissionTakesEffectNextTime)
{
    Signal<> s;
    int victimRuns = 0;
    // Connected first, so it runs after the slot that disconnects it; the other order would prove
    // nothing about the copy.
    Connection victim = s.connect([&] { ++victimRuns; });
    s.connect([&] {
        // The slot runs again in the second emission, where another disconnect would be reported
        // as an error.
        if (victim.connected())
            victim.disconnect();
    });
    s.emit(); // the victim still runs from the copy
    EXPECT_EQ(victimRuns, 1);
    s.emit();
    EXPECT_EQ(victimRuns, 1);
}

TEST(Signal, ConnectDuringEmissionRunsFromTheNextEmission)
{
    Signal<> s;
    int lateRuns = 0;
    bool connected = false;
    s.connect([&] {
        // Without the flag every emission would connect one more slot.
        if (!connected) {
            connected = true;
            s.connect([&] { ++lateRuns; });
        }
    });
    s.emit();
    EXPECT_EQ(lateRuns, 0);
    s.emit();
    EXPECT_EQ(lateRuns, 1);
}

TEST(Signal, SecondDisconnectIsReportedAndHarmless)
{
    oru::test::AssertionRecorder rec;
    Signal<> s;
    Connection c = s.connect([] {});
    EXPECT_FALSE(s.empty());
    c.disconnect();
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(rec.count(), 0u);
    // The first call has used up the disconnector, so this one fails the check but changes nothing
    // else.
    c.disconnect();
    EXPECT_TRUE(rec.saw("_disconnector"));
}

TEST(Signal, SlotExceptionStopsTheEmission)
{
    Signal<> s;
    int laterRuns = 0;
    // Being the older slot, it comes after the one that throws and is never reached.
    s.connect([&] { ++laterRuns; });
    s.connect([] { throw std::runtime_error("slot"); });
    EXPECT_THROW(s.emit(), std::runtime_error);
    EXPECT_EQ(laterRuns, 0);
}

TEST(ScopedConnection, LastCopyDisconnects)
{
    Signal<> s;
    int runs = 0;
    {
        ScopedConnection a(s.connect([&] { ++runs; }));
        {
            // The copy ends here while a still holds the connection, so the slot must remain and
            // the emission below reaches it.
            ScopedConnection b = a;
        }
        s.emit();
        EXPECT_EQ(runs, 1);
    }
    EXPECT_TRUE(s.empty());
}

TEST(ScopedConnection, TrackedObjectGoneLeavesTheSignalAlone)
{
    struct Owner
    {
        Signal<> changed;
    };
    auto owner = oru::util::makeShared<Owner>();
    int runs = 0;
    // The second argument ties the holder to the life of the object that contains the signal.
    ScopedConnection holder(owner->changed.connect([&] { ++runs; }), owner);
    owner->changed.emit();
    EXPECT_EQ(runs, 1);
    owner.reset(); // the signal dies with its owner; the holder must not reach into it
    holder.reset();
}

TEST(ScopedConnection, UnconnectedConnectionIsReported)
{
    oru::test::AssertionRecorder rec;
    // A default Connection is connected to nothing, and the constructor reports it.
    ScopedConnection holder{Connection()};
    EXPECT_TRUE(rec.saw("c.connected()"));
}

TEST(Signal, EmittersOnManyThreadsWhileSlotsComeAndGo)
{
    Signal<int> s;
    std::atomic<long> total{0};
    s.connect([&](int v) { total.fetch_add(v); });
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i)
                s.emit(1);
        });
    threads.emplace_back([&] {
        for (int i = 0; i < 2000; ++i)
            s.connect([](int) {}).disconnect();
    });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(total.load(), 6000);
}

} // namespace
