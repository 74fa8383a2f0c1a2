#pragma once
// Parsing numbers and booleans out of text, and small string helpers.

#include "text/FastString.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace oru::text {

// atoi of the text: leading blanks, a sign, decimal digits up to the first other character; 0 when
// there are none.
int toInt(const FastString& text);
int toInt(const std::string& text);
// atoi of the first `count` characters; -1 when the count is 50 or more.
int parseIntPrefix(const char* text, int count);
// The digits in the given radix (up to 16), read from the last to the first. A digit not below the
// radix is reported and ends the reading (the digits to its right make the value); any character
// that is neither a digit nor a Latin letter counts as 0.
uint64_t parseInteger(const FastString& digits, int radix);
// strtod under the locale of the setting: 0 "C", 1 the user's default. Another setting is reported
// and the thread's current locale is used.
double toDouble(const FastString& text, int localeSetting);
double toDouble(const std::string& text, int localeSetting);
// "1/250" gives 0.004; a zero numerator, a missing "/" or a zero denominator give 0.
double parseFraction(const std::string& text);
// "true" and "1" (any letter case) are true, everything else false.
bool parseBool(const FastString& text);

// The pieces between the occurrences of a non-empty separator; the piece after the last one is
// always there, so "" gives one empty piece and "a,,b" at "," gives "a", "", "b".
std::list<FastString> split(const FastString& text, const FastString& separator);
std::list<FastString32> split(const FastString32& text, const FastString32& separator);
FastString join(const std::vector<FastString>& pieces, const FastString& separator);
// Up to the first occurrence of the separator, or the whole text.
FastString substringBefore(const FastString& text, const FastString& separator);
// Up to the last occurrence of the byte, or the whole text.
FastString substringBeforeLast(const FastString& text, char separator);
// Without leading and trailing blanks and tabs.
FastString trim(const FastString& text);

// Every line ends with "\r\n": a lone "\r" gets a "\n" after it, a lone "\n" a "\r" before it.
void toCrLf(std::string& text);
// toCrLf of the buffer's text, written back when it fits (with its zero) in `bufferSize` bytes;
// otherwise the buffer is left alone and the result is false.
bool toCrLfInBuffer(char* text, size_t bufferSize);
// Replaces every occurrence, left to right, going on after each inserted replacement.
void replaceAll(std::string& text, const std::string& what, const std::string& replacement);

}  // namespace oru::text
