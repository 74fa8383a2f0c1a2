/*
 * Checks a growable byte string: construction, appending, formatting, removal, search, hashing and
 * conversion. Much of it turns on zero bytes, which the buffer can hold but which some operations
 * take as the end of the text. Misuse such as a null source or an oversized removal is observed
 * through CheckCatcher, which collects failed checks while it is in scope.
 */
#include "text/StringBuffer.h"

#include "assert/Assert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace string_buffer_test {

namespace {

using oru::text::StringBuffer;

struct CheckCatcher {
  std::vector<std::string> texts;
  CheckCatcher() {
    oru::setAssertionCallback([](const char* t, int, void* u) { static_cast<CheckCatcher*>(u)->texts.push_back(t); }, this);
  }
  // Must run before texts is gone, as the registered callback holds a pointer to this object.
  ~CheckCatcher() { oru::setAssertionCallback(nullptr, nullptr); }
};

TEST(StringBuffer, ConstructionAndAssignment) {
  EXPECT_EQ(StringBuffer(-42), "-42");
  EXPECT_EQ(StringBuffer("abcdef", 3), "abc");
  StringBuffer b;
  b = 'x';
  EXPECT_EQ(b, "x");
  // Assigning a zero character empties the buffer instead of storing one zero byte.
  b = '\0';
  EXPECT_EQ(b.getSize(), 0u);
  // The explicit length carries the zero and the bytes behind it into the buffer; a plain literal
  // would end at "ab".
  const StringBuffer embedded(std::string("ab\0cd", 5));
  b = embedded;
  EXPECT_EQ(b, "ab") << "assignment stops at the first zero";
  EXPECT_EQ(StringBuffer::lineBreak(), "\r\n");
  EXPECT_EQ(StringBuffer::emptyBuffer().getSize(), 0u);

  CheckCatcher checks;
  StringBuffer fromNull(static_cast<const char*>(nullptr));
  EXPECT_EQ(fromNull.getSize(), 0u);
  ASSERT_EQ(checks.texts.size(), 1u);
  EXPECT_NE(checks.texts[0].find("\"str\""), std::string::npos);
}

TEST(StringBuffer, AppendNumbersAndFormats) {
  StringBuffer b("n=");
  // Negative hex is written as a sign and the magnitude, not as two's complement: 31 is 1 * 16 +
  // 15, hence -1F.
  b.appendInt(-7).append(',').appendHex(255).append(',').appendHex(-31);
  EXPECT_EQ(b, "n=-7,FF,-1F");
  b.appendFormat(" %.2f|%s", 0.5, "x");
  EXPECT_EQ(b, "n=-7,FF,-1F 0.50|x");
  // format replaces the content, whereas appendFormat above adds to it.
  b.format("%05d", 42);
  EXPECT_EQ(b, "00042");
  const std::string big(3000, 'w');
  // A long result must arrive uncut: 3000 letters and the exclamation mark.
  b.format("%s!", big.c_str());
  EXPECT_EQ(b.getSize(), 3001u);
  EXPECT_THROW(b.format(nullptr), std::runtime_error);
  EXPECT_EQ(("<" + StringBuffer("a") + ">"), "<a>");
}

TEST(StringBuffer, Removal) {
  StringBuffer b(" a b\tc\r\n");
  b.removeWhitespace();
  EXPECT_EQ(b, "abc");

  StringBuffer z(std::string("a\0b-c", 5));
  // Two bytes go, the named "-" and the zero, although the set does not mention the zero.
  z.removeChars("-");
  EXPECT_EQ(z, "abc") << "zero bytes belong to every set";
  z.removeChar('b');
  EXPECT_EQ(z, "ac");

  StringBuffer f("hello");
  f.removeFirst(0);
  EXPECT_EQ(f, "hello");
  f.removeLast(2);
  EXPECT_EQ(f, "hel");
  CheckCatcher checks;
  f.removeFirst(4);
  EXPECT_EQ(checks.texts.size(), 1u);
  EXPECT_EQ(f, "hel") << "an oversized removal changes nothing";
  // Removing exactly the whole length is allowed; the count below stays at 1 because no new check
  // fails.
  f.removeFirst(3);
  EXPECT_EQ(f.getSize(), 0u);
  EXPECT_EQ(checks.texts.size(), 1u);
}

TEST(StringBuffer, Queries) {
  const StringBuffer b("abcabc");
  EXPECT_EQ(b.count('b'), 2);
  EXPECT_EQ(b.find("ca"), 2);
  EXPECT_EQ(b.find("zz"), -1);
  EXPECT_TRUE(b.contains("bca"));
  EXPECT_TRUE(b.startsWith("abc"));
  EXPECT_FALSE(b.startsWith("abcabcabc"));
  EXPECT_TRUE(b.endsWith(""));
  EXPECT_TRUE(b.endsWith("cabc"));
  EXPECT_EQ(b.left(2), "ab");
  // A length beyond the end is cut to what is there.
  EXPECT_EQ(b.left(99), "abcabc");
  EXPECT_EQ(b.right(2), "bc");
  StringBuffer r(b);
  r.replace('a', 'x');
  EXPECT_EQ(r, "xbcxbc");

  const StringBuffer embedded(std::string("ab\0x", 4));
  // Equality looks at all four bytes, while textEquals stops at the zero and sees "ab" on both
  // sides.
  EXPECT_FALSE(embedded == StringBuffer("ab"));
  EXPECT_TRUE(embedded.textEquals(StringBuffer("ab")));
  EXPECT_TRUE(embedded.textEquals("ab"));
}

TEST(StringBuffer, HashEscapeAndUtf16) {
  // An empty buffer gives the start value. Each byte then shifts the hash left by one and is xored
  // in: 0xA4508269 << 1 is 0x48A104D2 in 32 bits, and with 0x61 for "a" this gives 0x48A104B3.
  EXPECT_EQ(StringBuffer().hash(), 0xA4508269u);
  EXPECT_EQ(StringBuffer("a").hash(), 0x48A104B3u);
  // Bytes from 0x80 up are sign-extended before they are mixed in.
  EXPECT_EQ(StringBuffer("\xE9").hash(), ((0xA4508269u << 1) ^ 0xFFFFFFE9u));

  EXPECT_EQ(StringBuffer("\"&'<>").xmlEscaped(), "&quot;&amp;&apos;&lt;&gt;");
  EXPECT_EQ(StringBuffer("plain").xmlEscaped(), "plain");

  // The result is zero-terminated and belongs to the caller, who must release it with delete[].
  char16_t* wide = StringBuffer("h\xC3\xA9").toUtf16New();
  EXPECT_EQ(std::u16string(wide), u"h\u00E9");
  delete[] wide;
}

}  // namespace

} // namespace string_buffer_test
