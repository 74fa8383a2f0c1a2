#include "imaging/SystemInfo.h"

#include <gtest/gtest.h>

using namespace oru::imaging;

namespace {

TEST(SystemInfo, FixedAnswersAndSafeOpening)
{
    EXPECT_TRUE(is64Bit());
    EXPECT_EQ(getPlatformName(), getPlatformName());
    EXPECT_FALSE(getPlatformName().empty());
    EXPECT_GE(getOSVersionNumber(), 0);
    EXPECT_EQ(createZeroedRecord()->word, 0u);
    // Relative paths, shell syntax and other schemes are refused without starting anything.
    for (const char* target : {"notes.txt", "$HOME/x", "file:///etc/passwd", "; rm -rf /", ""})
        EXPECT_FALSE(shellExecuteAndWait(target, "")) << target;
}

} // namespace
