/*
 * Checks the string class that can borrow, copy or take over its text and share one counted block
 * between copies and substrings. Sharing is observed from outside, by comparing data() pointers
 * and useCount(), where 0 means that no counted block is behind the text. Wrong arguments are
 * expected to be reported through the assertion callback and then handled as empty or clamped, so
 * the fixture collects the reports for each test. Some ownership checks show a failure only under
 * a memory checker.
 */
#include "text/FastString.h"

#include "assert/Assert.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using oru::text::FastString;
using oru::text::FastString16;

// Lets the callback, which captures nothing, reach the running test's list. Null between tests.
std::vector<std::string>* g_reports = nullptr;

// GoogleTest makes a new fixture object for each test, so every test begins with an empty list of
// reports.
class FastStringTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The list is in place before the callback can use it; TearDown goes the other way round.
        g_reports = &reports;
        oru::setAssertionCallback([](const char* text, int, void*) { g_reports->push_back(text); }, nullptr);
    }
    void TearDown() override
    {
        oru::setAssertionCallback(nullptr, nullptr);
        g_reports = nullptr;
    }
    // Looks for the failed expression with its quotation marks, so a longer expression that merely
    // contains it doesn't match. The argument must equal the asserted source text to the letter,
    // blanks included.
    bool reported(const std::string& expression) const
    {
        for (const auto& r : reports)
            if (r.find("\"" + expression + "\"") != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> reports;
    // The address of the text that empty strings share. It stays valid after the temporary is gone
    // because the text belongs to no object.
    const char* staticEmpty = FastString().data();
};

TEST_F(FastStringTest, OwnershipModesOnCopy)
{
    // A borrowed text must outlive each string that points to it, and the copy does too.
    static const char literal[] = "borrowed";
    FastString borrowed(literal, FastString::Borrow);
    FastString borrowedCopy(borrowed);
    EXPECT_EQ(borrowedCopy.data(), literal);
    EXPECT_EQ(borrowedCopy.useCount(), 0);

    FastString temporaryCopy;
    {
        char local[] = "temporary";
        FastString temporary(local, FastString::Temporary);
        EXPECT_EQ(temporary.data(), local);
        EXPECT_TRUE(temporary.isTemporary());
        // Copying a temporary string makes a block of its own, which is why the text survives the
        // change to local and the end of its scope.
        temporaryCopy = temporary;
        EXPECT_NE(temporaryCopy.data(), local);
        EXPECT_EQ(temporaryCopy.useCount(), 1);
        local[0] = 'X'; // the creator's text changes, then goes
    }
    EXPECT_EQ(temporaryCopy, "temporary");
    EXPECT_EQ(temporaryCopy.data()[temporaryCopy.length()], '\0');

    FastString copied("copied");
    EXPECT_EQ(copied.useCount(), 1);
    {
        FastString shared(copied);
        EXPECT_EQ(shared.data(), copied.data());
        EXPECT_EQ(copied.useCount(), 2);
    }
    EXPECT_EQ(copied.useCount(), 1);
    EXPECT_EQ(copied, "copied");

    // The array belongs to the strings from here on, and the last of them frees it, so the test
    // must not delete it.
    char* owned = new char[4]{'a', 'b', 'c', '\0'};
    {
        FastString taken(owned, FastString::TakeOwnership);
        FastString second = taken;
        EXPECT_EQ(second.data(), owned);
        EXPECT_EQ(taken.useCount(), 2);
    } // ASan reports a leak or a double free if the array or its header go wrong
}

TEST_F(FastStringTest, EmptyTextIsTheStaticEmptyString)
{
    // The string ends up on the static text instead of this array, so the array has to be freed
    // when it is taken or it leaks.
    char* ownedEmpty = new char[1]{'\0'};
    const FastString cases[] = {FastString(""),
                                FastString("", FastString::Borrow),
                                FastString("", FastString::Temporary),
                                FastString(ownedEmpty, FastString::TakeOwnership),
                                FastString(std::string()),
                                FastString("abcd").substr(1, 0),
                                FastString("abcd").substr(4),
                                FastString("xyz", 0, FastString::Copy)};
    for (const FastString& s : cases) {
        EXPECT_EQ(s.data(), staticEmpty);
        EXPECT_EQ(s.useCount(), 0);
        EXPECT_TRUE(s.empty());
    }
}

TEST_F(FastStringTest, SubstringsShareTheBlockAndCStrCopiesOnlyWhenNeeded)
{
    FastString source("abcd");
    FastString middle = source.substr(1, 2);
    EXPECT_EQ(middle.data(), source.data() + 1);
    EXPECT_EQ(middle.length(), 2u);
    EXPECT_EQ(source.useCount(), 2);
    // In the shared block "bc" is followed by 'd', not by a zero, so a terminated text needs a
    // copy. The tail below ends where the source ends and can use the source's terminator.
    const char* terminated = middle.c_str();
    EXPECT_NE(terminated, middle.data());
    EXPECT_STREQ(terminated, "bc");
    FastString tail = source.substr(2);
    EXPECT_EQ(tail.c_str(), source.data() + 2);

    char local[] = "temp text";
    FastString temporary(local, FastString::Temporary);
    // A substring of a temporary string is copied at once, since it may outlive the creator's
    // text.
    FastString piece = temporary.substr(5, 4);
    EXPECT_NE(piece.data(), local + 5);
    EXPECT_EQ(piece.useCount(), 1);
    EXPECT_EQ(piece, "text");

    // A piece of a borrowed text is borrowed as well, so nothing is counted.
    EXPECT_EQ(FastString("whole", FastString::Borrow).substr(1, 3).useCount(), 0);
}

TEST_F(FastStringTest, ConcatenationAlwaysMakesABlock)
{
    // Adding an empty string doesn't hand back the other operand's block, and even two empty ones
    // give a new block rather than the static text.
    FastString one = FastString("a") + FastString();
    EXPECT_EQ(one, "a");
    EXPECT_EQ(one.useCount(), 1);
    FastString none = FastString() + FastString();
    EXPECT_TRUE(none.empty());
    EXPECT_NE(none.data(), staticEmpty);
    EXPECT_EQ(none.useCount(), 1);

    FastString s("ab");
    s += FastString("cd");
    s.append("ef");
    EXPECT_EQ(s, "abcdef");
    EXPECT_EQ("x" + s + "y", "xabcdefy");
}

TEST_F(FastStringTest, OrderingAndEquality)
{
    EXPECT_LT(FastString("Z"), FastString("a"));
    // The bytes compare as signed: 0xC3 is -61 and so comes before 'a', which is 97. Maps keyed by
    // this type keep that order, as shown below.
    EXPECT_LT(FastString("\xC3\xA9"), FastString("a")); // non-ASCII bytes first
    EXPECT_LT(FastString("ab"), FastString("abc"));
    EXPECT_FALSE(FastString("abc") < FastString("abc"));
    EXPECT_EQ(FastString("abc", FastString::Borrow), FastString("abc"));
    EXPECT_NE(FastString("abc"), FastString("abd"));
    EXPECT_NE(FastString("ab"), "abc");

    std::map<FastString, int> ordered{{"b", 1}, {"\xC3\xA9", 2}, {"B", 3}};
    std::vector<FastString> keys;
    for (const auto& [k, v] : ordered)
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<FastString>{"\xC3\xA9", "B", "b"}));

    EXPECT_LT(FastString16(u"\xFF00"), FastString16(u"\xFF01"));
}

TEST_F(FastStringTest, Search)
{
    FastString s("abcbc");
    // "bc" stands at 1 and at 3; a search from 2 finds the second.
    EXPECT_EQ(s.find(FastString("bc"), 2), 3u);
    EXPECT_EQ(s.find(FastString("bc")), 1u);
    EXPECT_EQ(s.find('z'), FastString::npos);
    EXPECT_EQ(s.find('c', 3), 4u);
    // Only one character is left from offset 4, fewer than the piece has.
    EXPECT_EQ(s.find(FastString("bcb"), 4), FastString::npos);
    EXPECT_EQ(s.find(FastString()), 0u);
    // A search without a match isn't a misuse and must stay silent.
    EXPECT_TRUE(reports.empty());
}

TEST_F(FastStringTest, NullPointersAreReportedAndEmpty)
{
    // A typed variable, so that the const char* overloads are chosen.
    const char* null = nullptr;
    FastString fromNull(null);
    EXPECT_TRUE(fromNull.empty());
    EXPECT_TRUE(reported("szstr != 0"));
    // Cleared so that the earlier report can't satisfy the next check for the same expression.
    reports.clear();
    // A null pointer compares like an empty text, and is reported.
    EXPECT_TRUE(FastString() == null);
    EXPECT_FALSE(FastString("a") == null);
    EXPECT_TRUE(reported("szstr != 0"));
    reports.clear();
    FastString fromNullWithLength(null, 3);
    EXPECT_TRUE(reported("str != 0"));
}

TEST_F(FastStringTest, OutOfRangeBoundsAreReportedAndClamped)
{
    FastString s("abc");
    // 1 + 5 goes past the length of 3, so the piece is cut to what is left.
    EXPECT_EQ(s.substr(1, 5), "bc");
    EXPECT_TRUE(reported("len == npos || begin + len <= src.length()"));
    EXPECT_TRUE(s.substr(7).empty());
    EXPECT_TRUE(reported("begin <= src.length()"));
    EXPECT_EQ(s.find('a', 9), FastString::npos);
    EXPECT_TRUE(reported("offset <= _length"));
}

TEST_F(FastStringTest, Numbers)
{
    EXPECT_EQ(FastString::fromInt(-42), "-42");
    EXPECT_EQ(FastString::fromInt(0), "0");
    EXPECT_EQ(FastString::fromUInt(255), "255");
    EXPECT_EQ(FastString::fromUInt(255, 16), "FF");
    // The magnitude of INT64_MIN doesn't fit in int64_t, so plain negation would overflow.
    EXPECT_EQ(FastString::fromInt(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(FastString::fromUInt(UINT64_MAX), "18446744073709551615");
    // 35 is the highest digit in base 36, 'Z'.
    EXPECT_EQ(FastString::fromInt(-35, 36), "-Z");
}

TEST_F(FastStringTest, SharedBlockAcrossThreadsIsFreedOnce)
{
    FastString shared("shared across threads");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([copy = shared] {
            for (int i = 0; i < 5000; ++i) {
                FastString a(copy);
                // Index 7 is the 'a' of "across". The piece runs to the end of the source, so its
                // c_str() can stay in the shared block.
                FastString b = a.substr(7);
                EXPECT_EQ(b.c_str()[0], 'a');
            }
        });
    for (auto& t : threads)
        t.join();
    // All copies died with their threads; a lost or doubled count would show here or as a double
    // free.
    EXPECT_EQ(shared.useCount(), 1);
}

} // namespace
