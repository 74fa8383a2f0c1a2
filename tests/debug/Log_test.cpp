/*
 * Drives the logging path from the ORU_LOG and ORU_ASSERT macros through the dispatcher to the
 * registered writers. Most tests let a TestLogWriter collect the records and compare their level,
 * text, source and line; others register small writers of their own and must remove them again.
 * The minimum level and the list of writers are shared by the whole process, so each test has to
 * leave them as it found them.
 */
#include "debug/Log.h"

#include "assert/Assert.h"
#include "debug/LogDispatcher.h"
#include "support/TestLogWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using namespace oru::debug;
using oru::test::TestLogWriter;

// Sets the minimum level for a scope. The destructor goes back to 0, not to the earlier value, so
// an inner guard would end an outer one's effect.
struct MinimumLevel
{
    explicit MinimumLevel(int level) { setMinimumLogLevel(level); }
    ~MinimumLevel() { setMinimumLogLevel(0); }
};

TEST(Log, FailedCheckGivesExactlyOneCriticalRecord)
{
    TestLogWriter writer;
    int x = 1;
    // Computes the line of the check that follows, so nothing may be put between the two.
    const int line = __LINE__ + 1;
    ORU_ASSERT(x == 2);
    const auto records = writer.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, LogCritical);
    EXPECT_STREQ(logLevelName(records[0].level), "CRITICAL");
    EXPECT_EQ(records[0].text, "assertion failed " __FILE__ ":" + std::to_string(line) + "\"x == 2\"");
    EXPECT_EQ(records[0].sourceFile, "assert/Assert.cpp"); // the reporting module, cut at the source root
}

TEST(Log, FailedCheckBelowTheMinimumLevelIsDropped)
{
    TestLogWriter writer;
    // LogCritical is 5, so a minimum of 6 drops even the record of a failed check.
    MinimumLevel above(6);
    ORU_ASSERT(false);
    EXPECT_EQ(writer.count(), 0u);
}

TEST(Log, SourcePathIsCutAtItsFirstSrc)
{
    TestLogWriter writer;
    // The search ignores case and does not need a whole folder name: /tmp/rsrc/c.cpp is cut inside
    // rsrc. A path without a match stays whole. In the dotless i case, an offset taken from an
    // upper-cased copy would be one byte short.
    const std::pair<const char*, const char*> cases[] = {
        {"/home/build/Src/util/a.cpp", "Src/util/a.cpp"},
        {"C:\\work\\SRC\\x\\src\\b.cpp", "SRC\\x\\src\\b.cpp"},
        {"util/SharedPtr.cpp", "util/SharedPtr.cpp"},
        {"/tmp/rsrc/c.cpp", "src/c.cpp"},
        {"caf\xC3\xA9/src/d.cpp", "src/d.cpp"},
        {"\xC4\xB1/src/e.cpp", "src/e.cpp"}, // a letter whose upper case is shorter
        {"sr", "sr"},
    };
    for (auto [path, cut] : cases)
        log(path, 7, LogInfo, "x");
    const auto records = writer.records();
    ASSERT_EQ(records.size(), std::size(cases));
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].sourceFile, cases[i].second);
        EXPECT_EQ(records[i].line, 7);
    }
}

TEST(Log, LevelFilteringAndWriterOrder)
{
    std::vector<std::string> order;
    // Notes its name, the level and the text in a list shared by both writers, so the list also
    // shows who was called first.
    struct Named : oru::debug::ILogWriter
    {
        Named(std::string name, std::vector<std::string>& order) : name(std::move(name)), order(order) {}
        void write(const char*, int, int level, const char* text) override
        {
            order.push_back(name + ":" + std::to_string(level) + ":" + text);
        }
        std::string name;
        std::vector<std::string>& order;
    };
    Named a("A", order), b("B", order);
    addLogWriter(&a);
    addLogWriter(&b);
    {
        // With the minimum at 3, LogInfo, which is 2, is dropped, while 5 and the unnamed level 6
        // pass.
        MinimumLevel three(3);
        ORU_LOG(LogInfo, "dropped");
        ORU_LOG(LogCritical, "kept %*") % 1;
        ORU_LOG(6, "six");
    }
    // The guard is gone and the minimum is 0 again, yet -1 still lies below it.
    ORU_LOG(-1, "negative");
    removeLogWriter(&a);
    // Removing a writer that is no longer registered changes nothing: b still gets the next
    // record.
    removeLogWriter(&a);
    ORU_LOG(LogInfo, "only b");
    removeLogWriter(&b);
    ORU_LOG(LogInfo, "nobody");
    EXPECT_EQ(order,
              (std::vector<std::string>{"A:5:kept 1", "B:5:kept 1", "A:6:six", "B:6:six", "B:2:only b"}));
    EXPECT_STREQ(logLevelName(6), "UNKNOWN");
    EXPECT_STREQ(logLevelName(-1), "UNKNOWN");
    EXPECT_STREQ(logLevelName(LogWarning), "WARNING");
}

TEST(Log, HandlesDeliverOnceAtTheEndAndDiscardSuppresses)
{
    TestLogWriter writer;
    {
        oru::text::FormatStream record = ORU_LOG(LogWarning, "%* of %*") % 3;
        EXPECT_TRUE(record.str().empty()); // a record's text cannot be read back
        // Both handles stand for the same record. It goes out when the last of them ends, so the
        // writer has nothing yet inside the block and one record after it.
        oru::text::FormatStream copy = record % "four";
        EXPECT_EQ(writer.count(), 0u);
    }
    ORU_LOG(LogWarning, "hidden").discard();
    const auto records = writer.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "3 of four");
    EXPECT_EQ(records[0].level, LogWarning);
}

// A server's answer or a download address of megabytes keeps its start and its length in the log,
// cut where no UTF-8 sequence breaks.
TEST(Log, LongValuesAreCut)
{
    const std::size_t kMaxLoggedValueBytes = 2048;
    TestLogWriter writer;
    const std::string address = "https://example.org/" + std::string(3 << 20, 'a');
    ORU_LOG(LogDebug, "download %* from %*") % address % "here";
    // The two bytes of the accented letter would take up bytes 2048 and 2049. A cut at 2048 would
    // split them, so it falls at 2047, and the note names the full 2053 bytes.
    std::string accented = std::string(kMaxLoggedValueBytes - 1, 'b') + "\xC3\xA9" + "tail";
    ORU_LOG(LogDebug, "%*") % accented;
    // Exactly 2048 bytes are not over the limit and pass without a note.
    ORU_LOG(LogDebug, "%*") % std::string(kMaxLoggedValueBytes, 'c');
    const auto records = writer.records();
    ASSERT_EQ(records.size(), 3u);
    // The limit applies to each value by itself, so the words behind the long address survive.
    EXPECT_EQ(records[0].text, "download " + address.substr(0, kMaxLoggedValueBytes) + "... (cut, " +
                                   std::to_string(address.size()) + " bytes) from here");
    EXPECT_EQ(records[1].text, std::string(kMaxLoggedValueBytes - 1, 'b') + "... (cut, " +
                                   std::to_string(accented.size()) + " bytes)");
    EXPECT_EQ(records[2].text, std::string(kMaxLoggedValueBytes, 'c'));
}

TEST(Log, AddingTheSameWriterTwiceCallsItTwice)
{
    TestLogWriter writer;
    // The TestLogWriter receives records without being added, so this is its second registration.
    addLogWriter(&writer);
    ORU_LOG(LogInfo, "twice");
    removeLogWriter(&writer);
    EXPECT_EQ(writer.count(), 2u);
}

TEST(Log, RecordsFromManyThreadsReachEveryWriterInTheSameOrder)
{
    TestLogWriter first, second;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                ORU_LOG(LogInfo, "%*-%*") % t % i;
        });
    for (auto& t : threads)
        t.join();
    const auto a = first.records(), b = second.records();
    ASSERT_EQ(a.size(), 800u);
    ASSERT_EQ(b.size(), 800u);
    // How the threads interleave is open. What counts is that both writers saw the same
    // interleaving, index by index, over all 4 x 200 records.
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i].text, b[i].text);
}

TEST(Log, RecordMadeInsideAWriterIsDroppedInsteadOfHanging)
{
    struct Checking : oru::debug::ILogWriter
    {
        void write(const char*, int, int, const char* text) override
        {
            seen.push_back(text);
            // Fails for both records, as the list holds 1 and then 2 entries. The failed check
            // makes a record while the dispatcher is still inside this writer.
            ORU_ASSERT(seen.size() > 5);
        }
        std::vector<std::string> seen;
    } checking;
    addLogWriter(&checking);
    ORU_LOG(LogInfo, "outer");
    // Shows that the dispatcher still delivers after it has dropped a nested record.
    ORU_LOG(LogInfo, "again");
    removeLogWriter(&checking);
    EXPECT_EQ(checking.seen, (std::vector<std::string>{"outer", "again"}));
}

TEST(Log, DispatcherIsOneInstance)
{
    LogDispatcher* seen[4] = {};
    std::vector<std::thread> threads;
    // Each thread fills its own slot, and the slots are read only after the joins, so the array
    // needs no lock.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] { seen[t] = &LogDispatcher::instance(); });
    for (auto& t : threads)
        t.join();
    for (auto* d : seen)
        EXPECT_EQ(d, &LogDispatcher::instance());
}

} // namespace
