/*
 * Checks the text encodings: file URLs, percent escapes, Base64 and XML escapes. Most cases
 * compare whole results, with malformed input among them: percentDecode leaves a broken escape in
 * place, whereas the Base64 decoder fails. The Base64 decoder is used both through a caller's
 * buffer with a size and through a string result.
 */
#include "text/Encode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using oru::text::FastString;
using namespace oru::text;

// A drive path loses the slash before its letter, while other paths keep theirs. The scheme must
// be in lower case, and a URL with a host or without a path gives an empty text.
TEST(FileUrl, UrlToPath) {
  struct Case {
    const char* url;
    const char* path;
  } cases[] = {
      {"file:///C:/photo.jpg", "C:/photo.jpg"},
      {"file:///tmp/x", "/tmp/x"},
      {"file:///home/a%20b.tif", "/home/a%20b.tif"},  // escapes are left as they are
      {"FILE:///C:/x", ""},
      {"file://host/x", ""},
      {"file:///", ""},
      {"file://", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(fileUrlToPath(c.url), c.path) << c.url;
}

TEST(FileUrl, PathToUrlRoundTrips) {
  EXPECT_EQ(pathToFileUrl("C:/x"), "file:///C:/x");
  EXPECT_EQ(pathToFileUrl("/tmp/x"), "file:///tmp/x");
  EXPECT_EQ(pathToFileUrl(""), "");
  // For these paths the two functions undo each other.
  for (const char* p : {"/tmp/x", "C:/photo.jpg", "/a"}) EXPECT_EQ(fileUrlToPath(pathToFileUrl(p)), p);
}

TEST(PercentEncode, SpaceFormsAndMultiByteText) {
  // U+00E9 is two bytes in UTF-8, and each byte gets its own escape.
  EXPECT_EQ(percentEncode("a b&\xC3\xA9", false), "a+b%26%C3%A9");
  EXPECT_EQ(percentEncode("a b&\xC3\xA9", true), "a%20b%26%C3%A9");
  EXPECT_EQ(percentEncode("AZaz09-._~/?", false), "AZaz09-._~%2F%3F");
}

TEST(PercentDecode, EscapesOfEitherCaseAndMalformedOnesLeftAlone) {
  EXPECT_EQ(percentDecode("a%20b%2fc%2F"), "a b/c/");
  EXPECT_EQ(percentDecode("%"), "%");
  EXPECT_EQ(percentDecode("50%"), "50%");
  EXPECT_EQ(percentDecode("%4"), "%4");
  // The bad escape stays as it is and decoding goes on behind it: %41 still becomes 'A'.
  EXPECT_EQ(percentDecode("%zz%41"), "%zzA");
  EXPECT_EQ(percentDecode(percentEncode("Grüße & Co", true).c_str()), "Grüße & Co");
  EXPECT_EQ(hexDigitValue('f'), 15);
  EXPECT_EQ(hexDigitValue('G'), -1);
}

TEST(Base64, EncodeGroups) {
  EXPECT_EQ(base64Encode("M", 1), "TQ==");
  EXPECT_EQ(base64Encode("Ma", 2), "TWE=");
  EXPECT_EQ(base64Encode("Man", 3), "TWFu");
  EXPECT_EQ(base64Encode("", 0), "");
  // The first three bytes split into the six-bit values 0, 15, 47 and 63, which are "APv/"; the
  // last byte alone gives "Pg" and two pad characters.
  const unsigned char all[] = {0x00, 0xFB, 0xFF, 0x3E};
  EXPECT_EQ(base64Encode(all, 4), "APv/Pg==");
}

TEST(Base64, DecodedSizes) {
  struct Case {
    const char* text;
    // Four characters give three bytes; a rest of three gives two, a rest of two gives one.
    // "TWFuTQ" is thus 3 + 1 = 4, while a single character holds only six bits and gives none.
    size_t size;
  } cases[] = {{"TWFu", 3}, {"TWE=", 2}, {"TQ==", 1}, {"TWE", 2}, {"TQ", 1}, {"T", 0}, {"", 0}, {"TWFuTQ", 4}};
  for (const Case& c : cases) {
    size_t size = 0;
    // A null buffer with size 0 asks for the decoded size only.
    EXPECT_TRUE(base64Decode(c.text, nullptr, size));
    EXPECT_EQ(size, c.size) << c.text;
  }
}

TEST(Base64, DecodeIncludingUnpaddedAndShortBuffers) {
  FastString out;
  ASSERT_TRUE(base64DecodeToString("TWE", out));
  EXPECT_EQ(out, "Ma");
  ASSERT_TRUE(base64DecodeToString("TQ", out));
  EXPECT_EQ(out, "M");
  ASSERT_TRUE(base64DecodeToString("APv/Pg==", out));
  EXPECT_EQ(out.toStdString(), std::string("\x00\xFB\xFF\x3E", 4));

  char buf[2] = {'x', 'x'};
  // Smaller than the three decoded bytes: the buffer is filled and the call still succeeds.
  size_t size = 2;
  EXPECT_TRUE(base64Decode("TWFu", buf, size));
  EXPECT_EQ(std::string(buf, 2), "Ma");
  EXPECT_EQ(size, 2u) << "a successful decode leaves the size alone";

  // A null buffer is accepted only as a size query, so with a size of 3 it fails.
  size = 3;
  EXPECT_FALSE(base64Decode("TWFu", nullptr, size));
}

TEST(Base64, InvalidCharacterFailsAndLeavesOutputAlone) {
  // The text is there to show that a failed decode doesn't touch the string, unlike the raw buffer
  // below.
  FastString out("keep");
  EXPECT_FALSE(base64DecodeToString("TW Fu", out));
  EXPECT_FALSE(base64DecodeToString("TW\nu", out));
  EXPECT_FALSE(base64DecodeToString("TW*u", out));
  EXPECT_EQ(out, "keep");

  // Bytes decoded before the fault stay in the buffer.
  char buf[6] = {};
  // The first group decodes to "Man" before the blank makes the call fail.
  size_t size = 6;
  EXPECT_FALSE(base64Decode("TWFu TWFu", buf, size));
  EXPECT_EQ(std::string(buf, 3), "Man");
}

TEST(XmlEscape, SpecialsAndZeroByte) {
  EXPECT_EQ(xmlEscape("a<b & \"c\""), "a&lt;b &amp; &quot;c&quot;");
  EXPECT_EQ(xmlEscape("'>'"), "&apos;&gt;&apos;");
  // Built with an explicit length so the zero byte is inside the string; the output ends there.
  EXPECT_EQ(xmlEscape(std::string("ab\0<c", 5)), "ab");
  EXPECT_EQ(xmlEscape("plain \xC3\xA9"), "plain \xC3\xA9");
}

}  // namespace
