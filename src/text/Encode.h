#pragma once
// File URLs, percent-encoding, Base64 and XML escaping, byte by byte over UTF-8 text.

#include "text/FastString.h"

#include <cstddef>
#include <string>

namespace oru::text {

// "file:///C:/photo.jpg" gives "C:/photo.jpg", "file:///tmp/x" gives "/tmp/x"; anything that does not
// start with "file:///" (lower case), and "file:///" alone, gives the empty string. Percent escapes
// are not decoded.
FastString fileUrlToPath(const FastString& url);
// "/tmp/x" gives "file:///tmp/x", "C:/x" gives "file:///C:/x"; characters are not escaped.
FastString pathToFileUrl(const FastString& path);

// The value of a hexadecimal digit of either case, or -1.
int hexDigitValue(char c);
// Each "%XX" of two hexadecimal digits becomes its byte; anything else, a lone "%" included, stays.
std::string percentDecode(const std::string& text);

// Letters, digits and "-._~" stay; a blank becomes "%20" or "+"; every other byte "%XX".
FastString percentEncode(const FastString& text, bool spaceAsPercent20);

// Standard alphabet with "=" padding and no line breaks.
FastString base64Encode(const void* bytes, size_t count);
// With size 0: stores the decoded size in `size` and returns true. Otherwise decodes at most `size`
// bytes into `dst` (size left as it is). False on a character outside the alphabet (blanks and line
// breaks included) or a null destination; the bytes decoded before the fault stay in the buffer.
bool base64Decode(const FastString& text, void* dst, size_t& size);
// The decoded bytes become the new value of `out`; false (out untouched) on an invalid character.
bool base64DecodeToString(const FastString& text, FastString& out);

// The five XML specials become entities; the scan stops at the first zero byte.
std::string xmlEscape(const std::string& text);

}  // namespace oru::text
