#include "text/Parse.h"

#include "assert/Assert.h"
#include "text/NumberLocale.h"

#include <cstdlib>
#include <cstring>

namespace oru::text {

namespace {

// Plain arithmetic on A to Z, so the result does not depend on the current locale.
char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool equalsIgnoreAsciiCase(const FastString& a, const char* b) {
  const size_t n = std::strlen(b);
  // Equal lengths keep the index below within both texts.
  if (a.length() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  return true;
}

double toDoubleC(const char* text, int localeSetting) {
  const locale_t loc = numberLocale(localeSetting);
  if (!loc) {
    ORU_ASSERT_MSG(false, text::FormatStream("Unsupported locale setting: '%*'") % setting);
    return std::strtod(text, nullptr);
  }
  // The locale applies to this one call, so the thread's own locale needs no switching.
  return strtod_l(text, nullptr, loc);
}

template <class S>
std::list<S> splitImpl(const S& text, const S& separator) {
  std::list<S> pieces;
  // An empty separator has length 0, so start could not move past a match. The whole text comes
  // back as one piece instead.
  if (!ORU_VERIFY(!separator.empty())) {
    pieces.push_back(text);
    return pieces;
  }
  // For "a,,b" at ",", matches at 1 and 2 give "a" and an empty piece, start ends at 3, and the
  // rest is "b".
  uint64_t start = 0;
  for (;;) {
    const uint64_t at = text.find(separator, start);
    if (at == S::npos) break;
    pieces.push_back(text.substr(start, at - start));
    start = at + separator.length();
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace

int toInt(const FastString& text) { return std::atoi(text.c_str()); }

int toInt(const std::string& text) { return std::atoi(text.c_str()); }

int parseIntPrefix(const char* text, int count) {
  if (count >= 50) return -1;
  char buffer[50];
  // At most 49 characters are copied, which leaves room for the zero. strnlen stops at the text's
  // own end, and a count of 0 or less gives an empty buffer and so 0.
  const size_t n = count > 0 ? strnlen(text, size_t(count)) : 0;
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  return std::atoi(buffer);
}

uint64_t parseInteger(const FastString& digits, int radix) {
  ORU_ASSERT(radix <= 16);
  uint64_t result = 0;
  uint64_t place = 1;
  // Counts down with the test before the decrement, since an unsigned index is never negative.
  // "1F" in radix 16 adds 15 * 1 and then 1 * 16, giving 31. Values beyond 64 bits wrap around.
  for (uint64_t i = digits.length(); i-- > 0;) {
    const char c = digits[i];
    int digit = 0;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'z')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z')
      digit = c - 'A' + 10;
    // Any digit beyond the radix (a "9" in octal as well as a letter) ends the reading: adding it
    // would give a value that the text does not denote.
    if (!ORU_VERIFY(digit >= 0 && digit < radix)) break;
    result += uint64_t(digit) * place;
    place *= uint64_t(radix);
  }
  return result;
}

double toDouble(const FastString& text, int localeSetting) { return toDoubleC(text.c_str(), localeSetting); }

double toDouble(const std::string& text, int localeSetting) { return toDoubleC(text.c_str(), localeSetting); }

double parseFraction(const std::string& text) {
  const int numerator = std::atoi(text.c_str());
  if (numerator == 0) return 0.0;
  const size_t slash = text.find('/');
  if (slash == std::string::npos) return 0.0;
  const int denominator = std::atoi(text.c_str() + slash + 1);
  if (denominator == 0) return 0.0;
  // Both sides are converted first; an integer division would turn 1/250 into 0.
  return double(numerator) / double(denominator);
}

bool parseBool(const FastString& text) { return equalsIgnoreAsciiCase(text, "true") || text == "1"; }

std::list<FastString> split(const FastString& text, const FastString& separator) {
  return splitImpl(text, separator);
}

std::list<FastString32> split(const FastString32& text, const FastString32& separator) {
  return splitImpl(text, separator);
}

FastString join(const std::vector<FastString>& pieces, const FastString& separator) {
  if (pieces.empty()) return FastString();
  std::string out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    // Appending by length keeps zero bytes inside separators and pieces.
    if (i) out.append(separator.data(), size_t(separator.length()));
    out.append(pieces[i].data(), size_t(pieces[i].length()));
  }
  return FastString(out);
}

FastString substringBefore(const FastString& text, const FastString& separator) {
  const uint64_t at = text.find(separator);
  return at == FastString::npos ? text : text.substr(0, at);
}

FastString substringBeforeLast(const FastString& text, char separator) {
  for (uint64_t i = text.length(); i-- > 0;)
    if (text[i] == separator) return text.substr(0, i);
  return text;
}

// Line breaks stay. In a text of blanks only, begin reaches end first and the result is empty.
FastString trim(const FastString& text) {
  uint64_t begin = 0;
  uint64_t end = text.length();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return text.substr(begin, end - begin);
}

void toCrLf(std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      // Skips the "\n" of an existing pair, so text that already has "\r\n" comes out unchanged.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  text.swap(out);
}

bool toCrLfInBuffer(char* text, size_t bufferSize) {
  std::string s(text);
  toCrLf(s);
  // The zero needs a byte too: "a\nb" grows to 4 characters and fits only from a size of 5.
  if (s.size() >= bufferSize) return false;
  std::memcpy(text, s.c_str(), s.size() + 1);
  return true;
}

void replaceAll(std::string& text, const std::string& what, const std::string& replacement) {
  if (!ORU_VERIFY(!what.empty())) return;
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos)) {
    text.replace(pos, what.size(), replacement);
    // Continues behind the inserted text; otherwise replacing "a" with "aa" would never end.
    pos += replacement.size();
  }
}

}  // namespace oru::text
