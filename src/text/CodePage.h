#pragma once
// Conversions between UTF-8, UTF-16 and single-byte code pages, through iconv.
//
// The system code page ("ANSI", CP_ACP) is UTF-8 here: on this platform every narrow text the
// system hands out (user names, file names, the environment) is in the locale's encoding, which
// is UTF-8. Code page 1004 is the single-byte desktop-publishing Latin-1 variant.
//
// Malformed input never throws: each byte or unit that cannot be converted becomes U+FFFD (or '?'
// when the target is a single-byte code page) and the conversion goes on.

#include <cstddef>
#include <string>

namespace oru::text {

enum TextEncoding : int {
  EncodingSystem = 0,
  EncodingCodePage1004 = 1,
  EncodingUtf8 = 2,
  EncodingUtf16 = 3,
};

// Code-page numbers taken by the buffer functions.
enum CodePage : unsigned {
  CodePageAnsi = 0,
  CodePage1004 = 1004,
  CodePageUtf16 = 1200,
  CodePageUtf8 = 65001,
};

// Encodings 0 to 2 of NUL-terminated narrow text; 3 throws EncodingConversionError.
std::string toUtf8(const char* text, TextEncoding encoding);
// Encoding 3 only; any other throws EncodingConversionError.
std::string toUtf8(const char16_t* text, TextEncoding encoding);
// toUtf8; for an encoding that cannot be converted, a copy with every byte from 0x80 up replaced.
std::string toUtf8OrReplace(const char* text, char replacement, TextEncoding encoding);
std::string toUtf8WithFallback(const char* text, char replacement, TextEncoding first, TextEncoding fallback);

// Between the system code page and UTF-16; both end at the first zero.
std::u16string ansiToWide(const std::string& text);
// Never longer than the text has characters: a longer ANSI form is cut at a character boundary.
std::string wideToAnsi(const std::u16string& text);

// Whole NUL-terminated UTF-16 text into the buffer; the byte count written including the zero,
// 0 when the buffer is too small (the buffer then holds nothing useful).
int utf16ToUtf8Buffer(char* dst, int dstSize, const char16_t* src);
// NUL-terminated text of the code page into UTF-16; the count written including the zero, 0 when
// the buffer is too small.
int toWideBuffer(char16_t* dst, int dstCount, const char* src, unsigned codePage);
int toWideBuffer(char16_t* dst, int dstCount, const char* src);

// Heap results (new[]): release with releaseWide / releaseNarrow.
char16_t* toWideNew(const char* src, unsigned codePage);
char16_t* utf8ToWideNew(const char* src);
char* utf16ToUtf8New(const char16_t* src);
void releaseWide(char16_t* text);
void releaseNarrow(char* text);

// Sizes with the terminating zero.
int utf8SizeOfUtf16(const char16_t* src);
int utf16SizeOf(const char* src, unsigned codePage);

}  // namespace oru::text
