/*
 * Checks the C-string helpers: bounded copy and append, comparison, search, heap texts and
 * printf-style formatting. Cut output is distinguished from refused arguments, which throw a
 * std::runtime_error whose exact text is compared through thrownMessage. Texts made on the heap
 * are given back with releaseString.
 */
#include "text/CString.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

using namespace oru::text;

// Returns the message of the std::runtime_error that f throws, or a marker no expected text
// equals, so a missing throw fails the comparison. Exceptions of other types pass through.
template <typename F>
std::string thrownMessage(F f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "<nothing thrown>";
}

TEST(CString, CopyStringTruncatesPadsAndTerminates) {
  char buf[4];
  // Filled with 'x' so that a terminator found later must have been written by the call.
  std::memset(buf, 'x', sizeof buf);
  copyString(buf, 4, "abcdef");
  EXPECT_STREQ(buf, "abc");

  char pad[6];
  std::memset(pad, 'x', sizeof pad);
  copyString(pad, 6, "ab");
  // Compares all six bytes with an explicit length: the rest of the buffer after "ab" must be
  // zeros, not just the first byte.
  EXPECT_EQ(std::string(pad, 6), std::string("ab\0\0\0\0", 6));

  // Room for the terminator only, so no character is copied.
  char one[1] = {'x'};
  copyString(one, 1, "abc");
  EXPECT_EQ(one[0], '\0');

  // The two messages differ by one letter: "arguments" for a size of zero, "argument" for a null
  // text.
  EXPECT_EQ(thrownMessage([&] { copyString(buf, 0, "abc"); }), "invalid arguments");
  EXPECT_EQ(thrownMessage([&] { copyString(buf, 4, nullptr); }), "invalid argument");

  char n[8];
  copyStringN(n, 8, "abcdef", 2);
  EXPECT_STREQ(n, "ab");
  // Here the buffer is the tighter limit: of the five characters asked for, two fit beside the
  // terminator.
  copyStringN(n, 3, "abcdef", 5);
  EXPECT_STREQ(n, "ab");
}

TEST(CString, AppendStringFitsOrTruncatesOrThrows) {
  char big[8] = "abc";
  appendString(big, 8, "def");
  EXPECT_STREQ(big, "abcdef");

  // Three characters are there already, and the terminator needs one of the five bytes, so only
  // 'd' is added.
  char small[5] = "abc";
  appendString(small, 5, "def");
  EXPECT_STREQ(small, "abcd");

  // No zero within the four bytes, so the text has no end to append at.
  char unterminated[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(thrownMessage([&] { appendString(unterminated, 4, "x"); }), "invalid arguments");
  EXPECT_EQ(std::string(unterminated, 4), "abcd") << "nothing written on failure";
  EXPECT_EQ(thrownMessage([&] { appendString(big, 0, "x"); }), "invalid arguments");
}

TEST(CString, Comparisons) {
  EXPECT_EQ(compareStrings("ab", "abc"), -1);
  EXPECT_EQ(compareStrings("b", "a"), 1);
  EXPECT_EQ(compareStrings("same", "same"), 0);
  // As unsigned bytes 0xE9 is 233 and 'z' is 122; as signed chars the order would turn round.
  EXPECT_EQ(compareStrings("\xE9", "z"), 1) << "bytes compare unsigned";
  EXPECT_TRUE(stringsEqualIgnoreCase("Hello", "hELLO"));
  // Only the first five characters count; the words after the blank differ.
  EXPECT_TRUE(stringsEqualIgnoreCaseN("HeLLo world", "hello there", 5));
  EXPECT_FALSE(stringsEqualN("abc", "abd", 3));
  EXPECT_LT(compareStringsIgnoreCase("abc", "ABD"), 0);
  EXPECT_EQ(thrownMessage([] { compareStrings(nullptr, "a"); }), "invalid argument");
}

TEST(CString, HeapTextsAndSearch) {
  char* d = duplicateString("hello");
  EXPECT_STREQ(d, "hello");
  EXPECT_STREQ(toUpperInPlace(d), "HELLO");
  EXPECT_EQ(findChar(d, 'L') - d, 2);
  EXPECT_EQ(findLastChar(d, 'L') - d, 3);
  // Of the three characters only 'O' occurs in "HELLO", at index 4.
  EXPECT_EQ(findAnyOf(d, "xyO") - d, 4);
  EXPECT_EQ(findAnyOf(d, "xyz"), nullptr);
  // The count stops at the limit, though the text has five characters.
  EXPECT_EQ(stringLengthN(d, 3), 3u);
  releaseString(d);
  EXPECT_EQ(duplicateStringOrNull(nullptr), nullptr);
  EXPECT_EQ(thrownMessage([] { duplicateString(nullptr); }), "invalid argument");
  EXPECT_EQ(thrownMessage([] { releaseString(nullptr); }), "invalid argument");
}

TEST(CString, FormatToBufferReportsTruncation) {
  char buf[4];
  // "12345" needs six bytes with its terminator; the four given hold "123" and the call returns
  // false.
  EXPECT_FALSE(formatToBuffer(buf, 4, "%d", 12345));
  EXPECT_STREQ(buf, "123");
  char ok[16];
  EXPECT_TRUE(formatToBuffer(ok, sizeof ok, "%d-%s", 7, "x"));
  EXPECT_STREQ(ok, "7-x");
  EXPECT_EQ(thrownMessage([&] { formatToBuffer(nullptr, 4, "%d", 1); }), "invalid argument");
  EXPECT_EQ(thrownMessage([&] { formatToBuffer(buf, 0, "%d", 1); }), "invalid argument");
}

TEST(CString, FormatUsesCLocaleWhateverTheThreadLocale) {
  // A locale with a decimal comma, when the machine has one; the "C" result must not change.
  locale_t de = newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
  // uselocale changes the calling thread only. Without the German locale the test still runs, in
  // the locale the thread already has.
  locale_t previous = de ? uselocale(de) : static_cast<locale_t>(0);
  char buf[32];
  EXPECT_TRUE(formatToBuffer(buf, sizeof buf, "%.1f", 0.5));
  char* s = formatToNewString("%g", 2.25);
  if (de) {
    // The thread must leave the locale before it is freed.
    uselocale(previous);
    freelocale(de);
  }
  EXPECT_STREQ(buf, "0.5");
  EXPECT_STREQ(s, "2.25");
  releaseString(s);
}

TEST(CString, FormatToNewStringGrowsBeyondTheStackBuffer) {
  // 5000 characters and then 200000, so that the result has to grow by very different amounts.
  const std::string longText(5000, 'q');
  char* s = formatToNewString("<%s>", longText.c_str());
  EXPECT_EQ(std::string(s), "<" + longText + ">");
  releaseString(s);

  const std::string huge(200000, 'z');
  s = formatToNewString("%s", huge.c_str());
  EXPECT_EQ(std::strlen(s), huge.size());
  releaseString(s);
}

}  // namespace
