/*
 * Checks conversion between UTF-8, UTF-16 and UTF-32, together with case mapping, combining marks
 * and validation. Two families of converters are told apart: the plain ones give a defined result
 * for malformed input and raise a check, while the Replacing ones put U+FFFD or a chosen character
 * in its place and stay silent. The fixture records failed checks during each test, so the tests
 * can demand a certain report or none. Length functions are compared with the converters, because
 * counting and writing must agree on malformed text too.
 */
#include "text/Utf.h"

#include "assert/Assert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace utf_test {

namespace {

using namespace oru::text;

// Points to the running test's list. The callback here ignores its user pointer and goes through
// this global, which is null outside a test.
std::vector<std::string>* g_reports = nullptr;

class UtfTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the callback is registered, because the callback dereferences it without a
        // test for null.
        g_reports = &reports;
        oru::setAssertionCallback([](const char* text, int, void*) { g_reports->push_back(text); }, nullptr);
    }
    void TearDown() override
    {
        // The reverse order of SetUp: the callback goes first, so that no report can meet a null
        // pointer.
        oru::setAssertionCallback(nullptr, nullptr);
        g_reports = nullptr;
    }
    std::vector<std::string> reports;
};

std::u16string u16(const FastString16& s)
{
    // The length is passed on because results may hold zero characters, which stand for
    // undecodable input in the plain converters.
    return std::u16string(s.data(), s.length());
}
std::u32string u32(const FastString32& s)
{
    return std::u32string(s.data(), s.length());
}

TEST_F(UtfTest, RoundTripsThroughAllThreeForms)
{
    struct Case
    {
        const char* utf8;
        std::u16string utf16;
        std::u32string utf32;
    };
    // The rows include the last code point, U+10FFFF, and pairs from several planes. For U+1F600,
    // subtracting 0x10000 leaves 0xF600, whose upper ten bits 0x3D give 0xD83D and whose lower ten
    // bits 0x200 give 0xDE00.
    const Case cases[] = {
        {"A\xC3\xA9", u"A\u00E9", U"A\u00E9"},
        {"\xF0\x9F\x98\x80", {char16_t(0xD83D), char16_t(0xDE00)}, U"\U0001F600"},
        {"\xEF\xBF\xBF", {char16_t(0xFFFF)}, {char32_t(0xFFFF)}},
        {"\xF4\x8F\xBF\xBF", {char16_t(0xDBFF), char16_t(0xDFFF)}, {char32_t(0x10FFFF)}},
        {"\xF1\x80\x80\x80", {char16_t(0xD8C0), char16_t(0xDC00)}, {char32_t(0x40000)}},
        {"x\xE2\x80\xA6y", u"x\u2026y", U"x\u2026y"},
    };
    for (const Case& c : cases) {
        const FastString s(c.utf8);
        EXPECT_EQ(u16(utf8ToUtf16(s)), c.utf16) << c.utf8;
        EXPECT_EQ(u32(utf8ToUtf32(s)), c.utf32) << c.utf8;
        EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(s)), s);
        EXPECT_EQ(utf32ToUtf8(utf8ToUtf32(s)), s);
        EXPECT_EQ(u32(utf16ToUtf32(utf8ToUtf16(s))), c.utf32);
        EXPECT_EQ(fromWString(toWString(s)), s);
        // A code point above 0xFFFF counts as two units in this direction and as one in the next,
        // which finds its end at the terminating zero.
        EXPECT_EQ(utf16LengthOfUtf32(c.utf32.data(), c.utf32.size()), c.utf16.size());
        EXPECT_EQ(codepointCountOfUtf16(c.utf16.data()), c.utf32.size());
    }
    EXPECT_TRUE(reports.empty());
    uint32_t cp = 0;
    const char* four = "\xF1\x80\x80\x80z";
    // The decoder returns the position behind the sequence, here the z, so callers can step
    // through a text.
    EXPECT_EQ(decodeUtf8(four, cp), four + 4);
    EXPECT_EQ(cp, 0x40000u);
}

TEST_F(UtfTest, MalformedInputGivesDefinedResultsAndReports)
{
    struct Case
    {
        std::string utf8;
        std::u32string expected;
        const char* report;
    };
    // In the third row the check fails but the bits are still joined: 0xC3 gives 3 << 6 = 0xC0,
    // "(" is 0x28, and together they make 0xE8.
    const Case cases[] = {
        {"\x80", {0}, "\"false\""},                                 // lone continuation byte
        {"a\xC3", {U'a', 0}, "\"false\""},                          // lead byte cut at the end
        {"\xC3(", {char32_t(0xE8)}, "\"(src[1] & 0xc0) == 0x80\""}, // decoded anyway
        {"\xFF"
         "b",
         {0, U'b'},
         "\"false\""}, // impossible lead byte
        {"\xED\xA0\x80", {char32_t(0xD800)}, "\"validCodepoint(codepoint)\""},
    };
    for (const Case& c : cases) {
        // Each case must raise its own report, so earlier ones are dropped.
        reports.clear();
        const FastString s(c.utf8);
        const FastString32 wide = utf8ToUtf32(s);
        EXPECT_EQ(u32(wide), c.expected) << c.utf8;
        EXPECT_EQ(wide.length(), codepointCountOfUtf8(s.data(), s.length()));
        const FastString16 w16 = utf8ToUtf16(s);
        // The length pass must count malformed bytes just as the converter writes them, since a
        // mismatch would mean a wrongly sized result.
        EXPECT_EQ(w16.length(), utf16LengthOfUtf8(s.data(), s.length()));
        ASSERT_FALSE(reports.empty()) << c.utf8;
        for (const auto& r : reports)
            EXPECT_EQ(r.find("\"reslen == dst_len\""), std::string::npos);
        bool seen = false;
        for (const auto& r : reports)
            seen = seen || r.find(c.report) != std::string::npos;
        // Several conversions ran, so the expected report may stand anywhere in the list.
        EXPECT_TRUE(seen) << c.utf8 << " " << c.report;
    }
}

TEST_F(UtfTest, MalformedUtf16)
{
    const char16_t loneHigh[] = {u'a', char16_t(0xD83D)};
    // The array has no terminating zero, so the length must be given. The high half has no partner
    // left and decodes to 0.
    EXPECT_EQ(u32(utf16ToUtf32(FastString16(loneHigh, 2))), (std::u32string{U'a', 0}));
    reports.clear();
    const char16_t highThenA[] = {char16_t(0xD800), u'A', 0};
    uint32_t cp = 1;
    EXPECT_EQ(decodeUtf16(highThenA, cp), highThenA + 2);
    // The normal pair formula is applied to a unit that is no low half. 0x40 << 10 is 0x10000, and
    // 0x41 - 0xDC00 wraps to 0xFFFF2441, which is also the combined value. It lies above
    // 0x7FFFFFFF and so has no UTF-8 form.
    EXPECT_EQ(cp, ((0xD800u - 0xD7C0u) << 10) | (0x41u - 0xDC00u));
    ASSERT_FALSE(reports.empty());
    EXPECT_NE(reports[0].find("((src[0] & 0xfc00) == 0xd800) && ((src[1] & 0xfc00) == 0xdc00)"),
              std::string::npos);
    // A value that cannot be written in UTF-8 is left out, in both passes alike.
    const FastString back = utf16ToUtf8(FastString16(highThenA));
    EXPECT_EQ(back.length(), utf8LengthOfUtf16(highThenA));
}

TEST_F(UtfTest, ValuesPastTheLastPlaneStopUtf16Output)
{
    const char32_t text[] = {U'a', char32_t(0x110000), U'b', 0};
    // Output ends before the value that no surrogate pair can express, so the b behind it is not
    // counted either.
    EXPECT_EQ(utf16LengthOfUtf32(text), 1u);
    // The bytes decode to (4 << 18) + (0x10 << 12) = 0x110000. The literal is split because b
    // would be read as part of the hex escape.
    const FastString s("a\xF4\x90\x80\x80"
                       "b"); // 0x110000 in four bytes
    EXPECT_EQ(u16(utf8ToUtf16(s)), u"a");
    for (const auto& r : reports)
        EXPECT_EQ(r.find("reslen == dst_len"), std::string::npos);
}

TEST_F(UtfTest, EmptySourceGivesTheSharedEmptyString)
{
    // Equal data pointers show that an empty result uses the shared empty text and no storage of
    // its own.
    EXPECT_EQ(utf8ToUtf16(FastString()).data(), FastString16().data());
    EXPECT_EQ(utf8ToUtf32(FastString()).data(), FastString32().data());
    EXPECT_EQ(utf16ToUtf8(FastString16()).data(), FastString().data());
    EXPECT_EQ(utf32ToUtf8(FastString32()).useCount(), 0);
}

TEST_F(UtfTest, EncodingLengths)
{
    // Both sides of the length limits are covered. Encoding follows the old scheme of up to six
    // bytes, and a value with bit 31 set gives 0, meaning nothing is written.
    const std::pair<uint32_t, unsigned> cases[] = {
        {0x7F, 1},    {0x80, 2},     {0x7FF, 2},    {0x800, 3},      {0xFFFF, 3},
        {0x10000, 4}, {0x1FFFFF, 4}, {0x200000, 5}, {0x7FFFFFFF, 6}, {0x80000000, 0}};
    for (auto [cp, n] : cases) {
        char buffer[8];
        EXPECT_EQ(utf8Length(cp), n) << std::hex << cp;
        // The writer must return what utf8Length announced; eight bytes leave room for the longest
        // form of six.
        EXPECT_EQ(encodeUtf8(cp, buffer), n) << std::hex << cp;
    }
    EXPECT_EQ(FastString::fromCodePoint(0x20AC), "\xE2\x82\xAC");
    EXPECT_EQ(ellipsisString(), "\xE2\x80\xA6");
}

TEST_F(UtfTest, ShownTextReplacesWhatHasNoUtf8Form)
{
    // A surrogate without its partner becomes one U+FFFD. Halves in the wrong order are two lone
    // ones, and the z behind a lone half is kept.
    const std::pair<std::u16string, std::string> cases[] = {
        {u"a\x00E9\x20AC", "a\xC3\xA9\xE2\x82\xAC"},
        {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {u"\xD83Dz", "\xEF\xBF\xBDz"},
        {u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {u"a\xD83D", "a\xEF\xBF\xBD"},
    };
    for (const auto& [units, utf8] : cases)
        EXPECT_EQ(utf16ToUtf8Replacing(units.data(), units.size()), utf8) << utf8;
    std::string out;
    for (uint32_t cp : {0x41u, 0xD800u, 0x10FFFFu, 0x110000u, 0xFFFFFFFFu})
        appendUtf8(out, cp);
    // U+10FFFF is the last value written as itself; the surrogate and both values beyond it become
    // EF BF BD.
    EXPECT_EQ(out, "A\xEF\xBF\xBD\xF4\x8F\xBF\xBF\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_TRUE(reports.empty());
}

TEST_F(UtfTest, OutsideUtf8ReplacesEachBrokenSequenceOnce)
{
    const std::u32string R = U"\xFFFD";
    // A cut sequence counts as one fault as long as its bytes could have begun a valid character:
    // E2 82 gives one replacement. ED A0 80 gives three, because A0 may not follow ED, so ED fails
    // alone and the two continuation bytes then stand by themselves.
    const std::pair<std::string, std::u32string> cases[] = {
        {"a\xC3\xA9\xE2\x82\xAC", U"a\xE9\x20AC"},
        {"\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", U"\x1F600\x10FFFF"},
        {"\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", U"\xD7FF\xE000\xFFFF"},
        {std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
        // Truncated: one replacement, and the next character survives.
        {"\xE2\x82", R},
        {"\xC3"
         "A",
         R + U"A"},
        {"\xF0\x9F\x98"
         "z",
         R + U"z"},
        {"\xE2\x82\xC3\xA9", R + U"\xE9"},
        // Overlong.
        {"\xC0\xAF", R + R},
        {"\xC1\x81", R + R},
        {"\xE0\x80\xAF", R + R + R},
        {"\xF0\x80\x80\xAF", R + R + R + R},
        // Surrogate.
        {"\xED\xA0\x80", R + R + R},
        // Past U+10FFFF.
        {"\xF4\x90\x80\x80", R + R + R + R},
        {"\xF5\x80\x80\x80", R + R + R + R},
        {"\xFF", R},
        // Lone continuation bytes.
        {"a\x80"
         "b",
         U"a" + R + U"b"},
        {"\xBF\xBF", R + R},
    };
    for (const auto& [bytes, codepoints] : cases)
        EXPECT_EQ(utf8ToUtf32Replacing(bytes), codepoints) << bytes;

    // Nothing is read at the end, even when a continuation byte follows in memory.
    const std::string euro = "\xE2\x82\xAC";
    // The view ends after two bytes although the third lies right behind it in memory; reading on
    // would give the euro sign instead of a replacement.
    EXPECT_EQ(utf8ToUtf32Replacing(std::string_view(euro.data(), 2)), R);

    EXPECT_EQ(utf8ToUtf16Replacing("a\xF0\x9F\x98\x80\xED\xA0\x80"), u"a\xD83D\xDE00\xFFFD\xFFFD\xFFFD");
    // The euro sign is well-formed but has no Latin-1 form, so it gives one question mark. The cut
    // C3 gives another, the A survives, and C1 81 gives two.
    EXPECT_EQ(utf8ToLatin1Replacing("caf\xC3\xA9 \xE2\x82\xAC\xC3"
                                    "A\xC1\x81",
                                    '?'),
              "caf\xE9 ??A??");
    EXPECT_TRUE(reports.empty());
}

TEST_F(UtfTest, ByteOrderFlag)
{
    char32_t out[2];
    // With false as the last argument the bytes of a unit come out reversed: 0xE9 turns into
    // 0xE9000000 in 32 bits and into 0xE900 in 16.
    ASSERT_EQ(convertUtf8ToUtf32(out, "\xC3\xA9", 2, false), 1u);
    EXPECT_EQ(out[0], char32_t(0xE9000000));
    char16_t units[2];
    ASSERT_EQ(convertUtf8ToUcs2(units, "\xC3\xA9", 2, false), 1u);
    EXPECT_EQ(units[0], char16_t(0xE900));
    EXPECT_FALSE(reports.empty()); // obsolete
}

TEST_F(UtfTest, UpperCaseAndComparison)
{
    // The sharp s has no single upper-case character in this mapping and stays, so the length does
    // not change.
    EXPECT_EQ(FastString("stra\xC3\x9F"
                         "e")
                  .toUpper(),
              "STRA\xC3\x9F"
              "E");
    // Upper case can leave the Latin-1 range: U+00FF becomes U+0178.
    EXPECT_EQ(FastString("\xC3\xBF").toUpper(), "\xC5\xB8");
    EXPECT_EQ(FastString("\xD0\xB6").toUpper(), "\xD0\x96");
    EXPECT_EQ(FastString("path/src/x").toUpper(), "PATH/SRC/X");
    // Conversion ends at the first zero byte, even though the string was made with five bytes. The
    // next case shows the same after a non-ASCII letter.
    EXPECT_EQ(FastString("ab\0cd", 5).toUpper(), "AB");
    EXPECT_EQ(FastString("\xC3\xA9"
                         "a\0b",
                         4)
                  .toUpper(),
              "\xC3\x89"
              "A");

    // Besides ordinary pairs, the table holds characters that map to ASCII (0x131 to I, 0x17F to
    // S) and some that stay: 0x100 is upper case already, 0xF7 is the division sign, and 0x3B1 is
    // left unmapped.
    const std::pair<uint32_t, uint32_t> table[] = {
        {0x131, 0x49},  {0x17F, 0x53},  {0x101, 0x100},   {0x100, 0x100}, {0x13A, 0x139},
        {0x451, 0x401}, {0x561, 0x531}, {0xFF41, 0xFF21}, {0xF7, 0xF7},   {0x3B1, 0x3B1}};
    for (auto [c, upper] : table)
        EXPECT_EQ(toUpperCodepoint(c), upper) << std::hex << c;
    EXPECT_TRUE(isUpperCodepoint('Q'));
    EXPECT_FALSE(isUpperCodepoint('1'));
    EXPECT_TRUE(isUpperCodepoint(0xC9));
    EXPECT_FALSE(isUpperCodepoint(0xE9));

    EXPECT_EQ(FastString::compareIgnoreCase("abc", "ABC"), 0);
    EXPECT_EQ(FastString::compareIgnoreCase("abc", "abd"), -1);
    // A text that is a prefix of the other sorts first, whatever the case of its letters.
    EXPECT_EQ(FastString::compareIgnoreCase("ab", "ABC"), -1);
    EXPECT_EQ(FastString::compareIgnoreCase("ABCD", "abc"), 1);
    EXPECT_EQ(FastString::compareIgnoreCase("\xC3\xA9", "\xC3\x89"), 0);
    EXPECT_EQ(FastString::compareIgnoreCase("\xE4", ""), 1); // a cut lead byte reads nothing past the end
}

TEST_F(UtfTest, CombiningMarks)
{
    // The values lie on or inside the edges of the ranges; 0x2FF, 0x370 and 0xFE30 below are
    // direct neighbours outside them.
    for (uint32_t c : {0x300u, 0x36Fu, 0x1DC0u, 0x20D0u, 0xFE2Fu})
        EXPECT_TRUE(isCombiningMark(c)) << std::hex << c;
    for (uint32_t c : {0x2FFu, 0x370u, 0xFE30u})
        EXPECT_FALSE(isCombiningMark(c)) << std::hex << c;
    for (uint32_t c : {0x34Fu, 0x35Cu, 0x362u, 0x1DCDu})
        EXPECT_TRUE(isDoubleCombiningMark(c)) << std::hex << c;
    // 0x363 follows directly on the double mark 0x362 and must not be taken for one.
    EXPECT_FALSE(isDoubleCombiningMark(0x363));
}

TEST_F(UtfTest, StrictValidation)
{
    // The faults are, in order: an overlong zero, a surrogate, a value past U+10FFFF, a cut
    // sequence, a lone continuation byte and an impossible lead byte. The surrogate is refused
    // here, whereas utf8ToUtf32 decodes it and raises a check.
    for (const char* bad :
         {"\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "a\x80", "\xF5\x80\x80\x80"})
        EXPECT_FALSE(isValidUtf8(bad)) << bad;
    // Empty text is valid, and C2 80 is the smallest two-byte sequence that is not overlong.
    for (const char* good : {"", "plain", "\xEF\xBF\xBF", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF", "\xC2\x80"})
        EXPECT_TRUE(isValidUtf8(good)) << good;
}

} // namespace

} // namespace utf_test
