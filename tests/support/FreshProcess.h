#pragma once
// Checks of what a process does first (numbering, names taken once per process) hold only in a
// process that has done none of it yet: not in this one, which earlier tests or repetitions may
// have used. GoogleTest's "threadsafe" death-test style starts the program anew for them.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace oru::test {

// Runs the checks and ends the process: 0 when they held, else 1 with their failures on standard
// error (a death test's child reports nothing itself).
[[noreturn]] inline void exitWithFailuresOf(void (*checks)())
{
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        checks();
    }
    for (int i = 0; i < failures.size(); ++i)
        std::cerr << failures.GetTestPartResult(i) << "\n";
    std::exit(failures.size() == 0 ? 0 : 1);
}

// Runs the checks in the program started anew; their failures fail the calling test.
inline void runInAFreshProcess(void (*checks)())
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitWithFailuresOf(checks), ::testing::ExitedWithCode(0), "");
}

} // namespace oru::test
