#pragma once
// UTF-8, UTF-16 and UTF-32 code points, counting, conversion, upper case and validation.
// Malformed input never throws: each problem is reported as an assertion and the conversion
// goes on with a defined result. Counting and converting make exactly the same steps, so a
// conversion always writes the counted number of units.

#include "text/FastString.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace oru::text {

bool validCodepoint(uint32_t codepoint);

// One code point; returns the position after it (null for a null source).
const char* decodeUtf8(const char* src, uint32_t& codepoint);
const char16_t* decodeUtf16(const char16_t* src, uint32_t& codepoint);

unsigned utf8Length(uint32_t codepoint);
// Writes utf8Length(codepoint) bytes (none from 0x80000000 on); returns the count written.
unsigned encodeUtf8(uint32_t codepoint, char* dst);
// Text as it is shown: a surrogate or a value past U+10FFFF appends U+FFFD, so the result is
// always well-formed.
void appendUtf8(std::string& out, uint32_t codepoint);
// UTF-16 as it is shown: a pair becomes its code point, a lone surrogate U+FFFD.
std::string utf16ToUtf8Replacing(const char16_t* src, size_t count);

// UTF-8 from outside (other programs, input methods): one code point, reading nothing at or past
// end (src < end). A malformed sequence gives U+FFFD for its longest start that could still have
// been well-formed, and decoding resumes at the byte that broke it, so a bad byte never swallows
// the character after it. Overlongs, surrogates and values past U+10FFFF are malformed. No reports.
const char* decodeUtf8Replacing(const char* src, const char* end, uint32_t& codepoint);
// Whole texts under that rule.
std::u16string utf8ToUtf16Replacing(std::string_view utf8);
std::u32string utf8ToUtf32Replacing(std::string_view utf8);
// Latin-1 bytes; a character outside Latin-1, and every U+FFFD of the rule above, becomes missing.
std::string utf8ToLatin1Replacing(std::string_view utf8, char missing);

uint32_t toUpperCodepoint(uint32_t codepoint);
bool isUpperCodepoint(uint32_t codepoint);
bool isCombiningMark(uint32_t codepoint);
bool isDoubleCombiningMark(uint32_t codepoint);

// Counting: a pointer and a unit count, or NUL-terminated input.
size_t utf16LengthOfUtf8(const char* src, size_t count);
size_t utf16LengthOfUtf8(const char* src);
size_t codepointCountOfUtf8(const char* src, size_t count);
size_t codepointCountOfUtf8(const char* src);
size_t utf8LengthOfUtf32(const char32_t* src, size_t count);
size_t utf8LengthOfUtf32(const char32_t* src);
size_t utf8LengthOfUtf16(const char16_t* src, size_t count);
size_t utf8LengthOfUtf16(const char16_t* src);
size_t utf16LengthOfUtf32(const char32_t* src, size_t count);
size_t utf16LengthOfUtf32(const char32_t* src);
size_t codepointCountOfUtf16(const char16_t* src, size_t count);
size_t codepointCountOfUtf16(const char16_t* src);

// Buffer conversions; each returns the number of units written. The destination must hold
// the counted length. littleEndian false stores every unit with its bytes reversed.
size_t convertUtf8ToUtf16(char16_t* dst, const char* src, size_t count);
size_t convertUtf16ToUtf8(char* dst, const char16_t* src, size_t count);
size_t convertUtf32ToUtf8(char* dst, const char32_t* src, size_t count);
size_t convertUtf8ToUtf32(char32_t* dst, const char* src, size_t count, bool littleEndian);
size_t convertUtf16ToUtf32(char32_t* dst, const char16_t* src, size_t count, bool littleEndian);
// Obsolete (Basic Multilingual Plane only, unchecked); reports on every call.
size_t convertUtf8ToUcs2(char16_t* dst, const char* src, size_t count, bool littleEndian);

// Whole strings: two passes, one allocation of the exact size.
FastString16 utf8ToUtf16(const FastString& s);
FastString32 utf8ToUtf32(const FastString& s);
FastString utf16ToUtf8(const FastString16& s);
FastString32 utf16ToUtf32(const FastString16& s);
FastString utf32ToUtf8(const FastString32& s);

// UTF-16 is char16_t here (wchar_t is 32 bits on this platform).
std::u16string toWString(const FastString& s);
FastString fromWString(const std::u16string& s);

// U+2026 as UTF-8.
FastString ellipsisString();

// Well-formed in the strict sense of RFC 3629 (no overlongs, surrogates or values past U+10FFFF).
bool isValidUtf8(const char* text);

} // namespace oru::text
