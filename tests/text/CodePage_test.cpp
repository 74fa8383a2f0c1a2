/*
 * Checks conversion between UTF-8, UTF-16 and a single-byte code page, in forms that return
 * strings, fill a caller's buffer or allocate. An encoding that doesn't fit the input's character
 * type throws or is replaced, while malformed text becomes U+FFFD (EF BF BD in UTF-8) and the rest
 * is kept.
 */
#include "text/CodePage.h"

#include "exception/Exception.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace oru::text;

TEST(CodePage, ToUtf8ByEncoding) {
  const char e9[] = "\xE9";
  EXPECT_EQ(toUtf8(e9, EncodingCodePage1004), "\xC3\xA9");
  // The literal is split because 'a' is a hex digit and would otherwise join the \x8C escape.
  EXPECT_EQ(toUtf8("\x8C" "a", EncodingCodePage1004), "\xC5\x92" "a");  // OE ligature
  EXPECT_EQ(toUtf8(e9, EncodingUtf8), e9) << "UTF-8 input is copied as it is";
  // Narrow text can't be UTF-16, so this throws; the two calls below use a replacement character
  // or a second encoding instead.
  EXPECT_THROW(toUtf8(e9, EncodingUtf16), EncodingConversionError);
  EXPECT_EQ(toUtf8OrReplace(e9, '?', EncodingUtf16), "?");
  EXPECT_EQ(toUtf8WithFallback("x\xE9", '?', EncodingUtf16, EncodingCodePage1004), "x\xC3\xA9");
  // U+1F600 is a surrogate pair in UTF-16 and must come out as one four-byte sequence, not two of
  // three bytes.
  EXPECT_EQ(toUtf8(u"J\u00F6rg \U0001F600", EncodingUtf16), "J\xC3\xB6rg \xF0\x9F\x98\x80");
  EXPECT_THROW(toUtf8(u"x", EncodingUtf8), EncodingConversionError);
}

TEST(CodePage, SystemCodePageIsUtf8) {
  // A UTF-8 user name read back through the system code page stays what it was.
  EXPECT_EQ(toUtf8("J\xC3\xB6rg", EncodingSystem), "J\xC3\xB6rg");
  EXPECT_EQ(ansiToWide("J\xC3\xB6rg"), u"J\u00F6rg");
  EXPECT_EQ(wideToAnsi(u"J\u00F6rg \u20AC"), "J\xC3\xB6rg \xE2\x82\xAC") << "never cut";
}

TEST(CodePage, MalformedInputIsReplacedNotLost) {
  EXPECT_EQ(toUtf8("a\xFF" "b", EncodingSystem), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(toUtf8("a\xC3", EncodingSystem), "a\xEF\xBF\xBD") << "sequence cut short at the end";
  // A high surrogate with no low one after it: it alone is replaced, and the 'b' that follows
  // survives.
  const char16_t loneHigh[] = {u'a', 0xD83D, u'b', 0};
  EXPECT_EQ(toUtf8(loneHigh, EncodingUtf16), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(toUtf8("\x80", EncodingCodePage1004), "\xEF\xBF\xBD") << "unassigned byte";
}

TEST(CodePage, BuffersReportSizesWithZeroAndRefuseSmallBuffers) {
  const char16_t* text = u"h\u00E9";
  // One byte for 'h', two for U+00E9 and one for the terminator.
  EXPECT_EQ(utf8SizeOfUtf16(text), 4);
  char buf[4];
  EXPECT_EQ(utf16ToUtf8Buffer(buf, 4, text), 4);
  EXPECT_STREQ(buf, "h\xC3\xA9");
  // One byte short gives 0, which no successful call returns, since the terminator counts too.
  EXPECT_EQ(utf16ToUtf8Buffer(buf, 3, text), 0);

  EXPECT_EQ(utf16SizeOf("h\xC3\xA9", CodePageUtf8), 3);
  char16_t wide[3];
  EXPECT_EQ(toWideBuffer(wide, 3, "h\xC3\xA9"), 3);
  EXPECT_EQ(std::u16string(wide), u"h\u00E9");
  EXPECT_EQ(toWideBuffer(wide, 2, "h\xC3\xA9"), 0);
  EXPECT_EQ(toWideBuffer(wide, 3, "h\xE9", CodePage1004), 3);
  EXPECT_EQ(std::u16string(wide), u"h\u00E9");
}

TEST(CodePage, HeapResultsRoundTrip) {
  const char* utf8 = "\xF0\x9F\x98\x80 z";
  char16_t* wide = utf8ToWideNew(utf8);
  EXPECT_EQ(std::u16string(wide), u"\U0001F600 z");
  char* back = utf16ToUtf8New(wide);
  EXPECT_STREQ(back, utf8);
  releaseWide(wide);
  releaseNarrow(back);

  // Even an empty text is a block of its own to be released.
  char16_t* empty = toWideNew("", CodePage1004);
  EXPECT_EQ(empty[0], u'\0');
  releaseWide(empty);
}

}  // namespace
