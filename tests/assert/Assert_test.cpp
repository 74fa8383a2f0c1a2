/*
 * Exercises the assertion macros and the run-time list of disabled assertions. The fixture
 * installs a callback and a log hook that both write into one Seen record, so a test can compare
 * what each received and in which order. Cases that halt the process or depend on the disabled
 * list run in a gtest child process, and the parent judges them by exit code and stderr alone.
 */
#include "assert/Assert.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Seen
{
    std::string text;
    int level = -1;
    void* user = nullptr;
    std::vector<std::string> log; // "file|line|level|text", in order
    // Size of the log when the callback ran: 0 means no record had been written yet, -1 that the
    // callback was not called.
    int callbackIndexInLog = -1;
};
// The log hook has no user argument, so it finds the record through this global. It is set between
// SetUp and TearDown only.
Seen* g_seen = nullptr;

void callback(const char* text, int level, void* user)
{
    g_seen->text = text;
    g_seen->level = level;
    g_seen->user = user;
    g_seen->callbackIndexInLog = static_cast<int>(g_seen->log.size());
}

void hook(const char* file, int line, int level, const char* text)
{
    g_seen->log.push_back(std::string(file) + "|" + std::to_string(line) + "|" + std::to_string(level) + "|" +
                          text);
}

class AssertTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_seen = &seen;
        oru::setAssertionCallback(&callback, &seen);
        oru::setAssertionLogHook(&hook);
    }
    void TearDown() override
    {
        // Both functions are removed before the pointer is cleared; an assertion failing in
        // between would otherwise write through null.
        oru::setAssertionCallback(nullptr, nullptr);
        oru::setAssertionLogHook(nullptr);
        g_seen = nullptr;
    }
    Seen seen;
};

TEST_F(AssertTest, FailedCheckCallsBackThenLogsOnceAndContinues)
{
    int value = 3;
    // The assertion must stay on the very next line, since its text is expected to name that line.
    // Even a comment put between the two breaks the test.
    const int line = __LINE__ + 1;
    ORU_ASSERT(value == 4);
    // Test sources sit outside src/, so their path stays whole.
    const std::string expected = "assertion failed " __FILE__ ":" + std::to_string(line) + "\"value == 4\"";
    EXPECT_EQ(seen.text, expected);
    EXPECT_EQ(seen.level, 5);
    EXPECT_EQ(seen.user, &seen);
    EXPECT_EQ(seen.callbackIndexInLog, 0); // the callback comes before the record
    ASSERT_EQ(seen.log.size(), 1u);
    // The record names Assert.cpp as its source; the place of the failed check appears only in the
    // text. rfind with position 0 tests for a prefix.
    EXPECT_EQ(seen.log[0].rfind("assert/Assert.cpp|", 0), 0u) << seen.log[0];
    // The reported line is pinned, so an edit to Assert.cpp that shifts it fails here and in the
    // halt test below.
    EXPECT_NE(seen.log[0].find("Assert.cpp|147|5|"), std::string::npos) << seen.log[0];
    EXPECT_NE(seen.log[0].find("|5|" + expected), std::string::npos) << seen.log[0];
}

TEST_F(AssertTest, PassingCheckIsSilentAndVerifyGivesResult)
{
    ORU_ASSERT(1 + 1 == 2);
    EXPECT_TRUE(seen.log.empty());
    EXPECT_TRUE(ORU_VERIFY(true));
    // ORU_VERIFY hands back the value of its condition, and a false one is still logged: the
    // single record below comes from this line.
    EXPECT_FALSE(ORU_VERIFY(1 > 2));
    ASSERT_EQ(seen.log.size(), 1u);
    EXPECT_NE(seen.log[0].find("\"1 > 2\""), std::string::npos);
}

TEST_F(AssertTest, MessageIsQuotedAsWrittenAndNotEvaluated)
{
    int evaluated = 0;
    auto sideEffect = [&] { return ++evaluated; };
    (void)sideEffect;
    // The message argument is printed as source text, so the counter stays 0 and the output holds
    // the call itself. A literal keeps its quotes for the same reason.
    ORU_ASSERT_MSG(false, sideEffect());
    EXPECT_EQ(evaluated, 0);
    EXPECT_NE(seen.text.find("\"false\" sideEffect()"), std::string::npos) << seen.text;
    ORU_ASSERT_MSG(false, "a literal");
    EXPECT_NE(seen.text.find("\"false\" \"a literal\""), std::string::npos) << seen.text;
}

TEST_F(AssertTest, NullCallbackRemovesIt)
{
    oru::setAssertionCallback(nullptr, nullptr);
    ORU_ASSERT(false);
    EXPECT_TRUE(seen.text.empty());
    EXPECT_EQ(seen.log.size(), 1u);
}

TEST(AssertDeathTest, HaltLogsHaltRecordAndAborts)
{
    // The parent cannot see the child's memory, so the hook prints each record to stderr, where
    // the pattern wants the failed check first and the halt record after it.
    EXPECT_DEATH(
        {
            oru::setAssertionLogHook([](const char* file, int line, int level, const char* text) {
                std::fprintf(stderr, "[%s %d %d %s]\n", file, line, level, text);
            });
            oru::enableHaltOnAssertion();
            ORU_ASSERT(false);
            std::fprintf(stderr, "still running\n");
        },
        "147 5 assertion failed .*\"false\".*\n.*203 5 An assertion was hit and the application will now halt\\.");
}

// The disabled list is read once per process, so each case runs in a child process.
std::string writeFile(const std::string& content)
{
    char path[] = "/tmp/oru_disabled_XXXXXX";
    // mkstemp writes the final name into the array, which therefore cannot be a literal. The
    // caller unlinks the file.
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(fd);
    return path;
}

TEST(DisabledAssertionsDeathTest, FileRecordsMatchExactly)
{
    // A record is three lines: path, line number, expression. All three must match, and the path
    // is case-sensitive.
    const std::string path = writeFile("util/Thing.cpp\n12\nptr != 0\nother.cpp\n7\nx\n");
    EXPECT_EXIT(
        {
            setenv("ORU_DISABLED_ASSERTIONS", path.c_str(), 1);
            bool ok = !oru::isAssertionEnabled("util/Thing.cpp", 12, "ptr != 0") &&
                      oru::isAssertionEnabled("util/Thing.cpp", 13, "ptr != 0") &&
                      oru::isAssertionEnabled("UTIL/Thing.cpp", 12, "ptr != 0") &&
                      !oru::isAssertionEnabled("other.cpp", 7, "x");
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    unlink(path.c_str());
}

TEST(DisabledAssertionsDeathTest, MalformedRecordsStopReading)
{
    // Each case asks about two records. In the second case the first record is complete and
    // counts, while b.cpp without its third line must not pass for a record with an empty
    // expression.
    struct Case
    {
        const char* content;
        bool firstDisabled;
    };
    const Case cases[] = {
        {"a.cpp\nabc\nx\n", false},        // second line not a number: empty set
        {"a.cpp\n1\nx\nb.cpp\n2\n", true}, // last record lacks its third line
        {"a.cpp\n\nx\n", false},           // empty number line
    };
    for (const Case& c : cases) {
        const std::string path = writeFile(c.content);
        EXPECT_EXIT(
            {
                setenv("ORU_DISABLED_ASSERTIONS", path.c_str(), 1);
                bool first = !oru::isAssertionEnabled("a.cpp", 1, "x");
                bool second = !oru::isAssertionEnabled("b.cpp", 2, "");
                std::_Exit(first == c.firstDisabled && !second ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << c.content;
        unlink(path.c_str());
    }
}

TEST(DisabledAssertionsDeathTest, MissingVariableIsNotLookedForAgain)
{
    const std::string path = writeFile("a.cpp\n1\nx\n");
    // The file names exactly the assertion asked about, so it would be disabled in the second
    // query if the variable were read again.
    EXPECT_EXIT(
        {
            unsetenv("ORU_DISABLED_ASSERTIONS");
            bool before = oru::isAssertionEnabled("a.cpp", 1, "x");
            setenv("ORU_DISABLED_ASSERTIONS", path.c_str(), 1);
            bool after = oru::isAssertionEnabled("a.cpp", 1, "x");
            std::_Exit(before && after ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    unlink(path.c_str());
}

TEST(DisabledAssertionsDeathTest, DisableAtRunTimePrintsTheRecord)
{
    // Exit code 0 shows that the call took effect at once without a list file; the printed lines
    // have the same three-line form that such a file uses.
    EXPECT_EXIT(
        {
            unsetenv("ORU_DISABLED_ASSERTIONS");
            oru::disableAssertion("m/File.cpp", 42, "a < b");
            std::_Exit(oru::isAssertionEnabled("m/File.cpp", 42, "a < b") ? 1 : 0);
        },
        ::testing::ExitedWithCode(0),
        "To permanently disable this assertion, add the following to your ORU_DISABLED_ASSERTIONS file:\n"
        "m/File.cpp\n42\na < b\n");
}

} // namespace
