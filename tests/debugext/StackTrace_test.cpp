/*
 * Checks symbol lookup and stack trace printing, first with a real library function and then with
 * fake symbol libraries, each a pair of an initialise and a resolve function. The fakes are
 * installed through setSymbolLibrary and taken out again in TearDown, and a call counter shows
 * whether a lookup got as far as the resolver.
 */
#include "debugext/StackTrace.h"

#include "support/TestLogWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <exception>

using namespace oru;
using namespace oru::debug;

namespace {

// Shared by the tests that install resolveCounting, so each sets it to zero before its first
// lookup.
int s_resolveCalls = 0;

bool initialiseOk()
{
    return true;
}
bool initialiseFails()
{
    return false;
}
bool resolveCounting(const void* address, SymbolRecord& record)
{
    ++s_resolveCalls;
    std::strcpy(record.name, "fake::symbol");
    record.address = reinterpret_cast<uint64_t>(address);
    record.line = 42;
    return true;
}

class StackTraceTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        detail::setSymbolLibrary(nullptr);
        setMinimumLogLevel(_level);
    }
    int _level = minimumLogLevel();
};

} // namespace

TEST_F(StackTraceTest, ResolvesAndDemanglesLibraryFunctions)
{
    SymbolRecord record;
    void (*terminate)() = &std::terminate;
    ASSERT_TRUE(lookupSymbol(reinterpret_cast<const void*>(terminate), record));
    EXPECT_STREQ(record.name, "std::terminate()");
    EXPECT_EQ(record.address, reinterpret_cast<uint64_t>(terminate));
}

TEST_F(StackTraceTest, ResolvedAddressIsAskedOnceThenCached)
{
    // Static because the library is handed over by pointer and TearDown runs after the test body,
    // when a local would be gone.
    static const detail::SymbolLibrary counting = {&initialiseOk, &resolveCounting};
    detail::setSymbolLibrary(&counting);
    s_resolveCalls = 0;
    int here = 0;

    SymbolRecord first, second;
    ASSERT_TRUE(lookupSymbol(&here, first));
    ASSERT_TRUE(lookupSymbol(&here, second));
    EXPECT_EQ(s_resolveCalls, 1);
    // Checked on the second record, which the resolver never filled: name and line must come from
    // the cache.
    EXPECT_STREQ(second.name, "fake::symbol");
    EXPECT_EQ(second.line, 42u);
}

TEST_F(StackTraceTest, FailedInitialisationIsReportedOnceAndNeverRetried)
{
    // The resolver here would succeed, so a false result can only come from the failed
    // initialisation.
    static const detail::SymbolLibrary failing = {&initialiseFails, &resolveCounting};
    detail::setSymbolLibrary(&failing);
    s_resolveCalls = 0;
    oru::test::TestLogWriter log;
    int here = 0;

    SymbolRecord record;
    EXPECT_FALSE(lookupSymbol(&here, record));
    EXPECT_FALSE(lookupSymbol(&here, record));
    EXPECT_EQ(s_resolveCalls, 0);
    EXPECT_EQ(log.countContaining("SymInitialize failed!"), 1u);
    EXPECT_EQ(log.count(), 1u);
}

TEST_F(StackTraceTest, TraceIsPrintedOnlyAtTraceLevel)
{
    oru::test::TestLogWriter log;
    // The trace is logged at level 0, so a minimum of 1 is enough to silence it.
    setMinimumLogLevel(1);
    printStackTrace(10);
    EXPECT_EQ(log.count(), 0u);

    setMinimumLogLevel(0);
    printStackTrace(40);
    ASSERT_EQ(log.count(), 1u);
    EXPECT_EQ(log.records()[0].text, "Stacktrace:");
    EXPECT_EQ(log.records()[0].level, 0);
}
