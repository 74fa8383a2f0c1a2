/*
 * Checks how a command line splits into arguments, with quotes and backslashes.
 */
#include "eos/CommandLine.h"

#include <gtest/gtest.h>

using namespace oru;

TEST(CommandLine, SplitsAtBlanksOutsideQuotes)
{
    using V = std::vector<text::FastString>;
    EXPECT_EQ(eos::splitCommandLine("\"a b.jpg\" c.jpg"), (V{"a b.jpg", "c.jpg"}));
    EXPECT_EQ(eos::splitCommandLine("  a   b  "), (V{"a", "b"}));
    // A backslash escapes a blank or quote, but stays before an ordinary letter, as in dir\file.
    EXPECT_EQ(eos::splitCommandLine("a\\ b c\\\"d"), (V{"a b", "c\"d"}));
    // An empty quoted argument is dropped.
    EXPECT_EQ(eos::splitCommandLine("\"\" x"), (V{"x"}));
    EXPECT_EQ(eos::splitCommandLine("dir\\file"), (V{"dir\\file"}));
    EXPECT_TRUE(eos::splitCommandLine("").empty());
}
