#include "text/CodePage.h"

#include "exception/Exception.h"

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace oru::text {

namespace {

const char* const kUtf16Name = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

const char* iconvName(unsigned codePage) {
  switch (codePage) {
    case CodePageAnsi:  // the system code page is UTF-8 on this platform
    case CodePageUtf8:
      return "UTF-8";
    case CodePage1004:
      return "IBM1004";
    case CodePageUtf16:
      return kUtf16Name;
    default:
      return nullptr;
  }
}

size_t unitSize(unsigned codePage) { return codePage == CodePageUtf16 ? 2 : 1; }

std::string_view replacementFor(unsigned codePage) {
  static const char16_t kWide = u'\uFFFD';
  switch (codePage) {
    case CodePageAnsi:
    case CodePageUtf8:
      return "\xEF\xBF\xBD";
    case CodePageUtf16:
      return std::string_view(reinterpret_cast<const char*>(&kWide), 2);
    default:
      return "?";
  }
}

// Converts `inBytes` bytes between two code pages. Input that cannot be converted is skipped one
// unit at a time and stands as the target's replacement character. An unknown code page gives
// an empty result.
std::string convertBytes(const char* in, size_t inBytes, unsigned from, unsigned to) {
  const char* fromName = iconvName(from);
  const char* toName = iconvName(to);
  if (!fromName || !toName) return {};
  iconv_t cd = iconv_open(toName, fromName);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};

  const std::string_view replacement = replacementFor(to);
  const size_t skip = unitSize(from);
  std::string out(inBytes * 2 + 16, '\0');
  size_t used = 0;
  char* inPos = const_cast<char*>(in);
  size_t inLeft = inBytes;
  while (inLeft > 0) {
    char* outPos = out.data() + used;
    size_t outLeft = out.size() - used;
    const size_t r = iconv(cd, &inPos, &inLeft, &outPos, &outLeft);
    used = size_t(outPos - out.data());
    if (r != size_t(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    // EILSEQ or EINVAL (a sequence cut short at the end): replace one unit and go on.
    const size_t n = inLeft < skip ? inLeft : skip;
    inPos += n;
    inLeft -= n;
    if (out.size() - used < replacement.size()) out.resize(out.size() * 2 + replacement.size());
    std::memcpy(out.data() + used, replacement.data(), replacement.size());
    used += replacement.size();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  out.resize(used);
  return out;
}

size_t length16(const char16_t* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

std::u16string bytesToWide(const std::string& bytes) {
  std::u16string wide(bytes.size() / 2, u'\0');
  std::memcpy(wide.data(), bytes.data(), wide.size() * 2);
  return wide;
}

std::string narrowToUtf16Bytes(const char* text, size_t length, unsigned codePage) {
  return convertBytes(text, length, codePage, CodePageUtf16);
}

std::string wideToCodePage(const char16_t* text, size_t length, unsigned codePage) {
  return convertBytes(reinterpret_cast<const char*>(text), length * 2, CodePageUtf16, codePage);
}

// A converted text ends at its first zero, as the terminated conversion would.
std::string cutAtZero(std::string s) {
  const size_t z = s.find('\0');
  if (z != std::string::npos) s.resize(z);
  return s;
}

unsigned codePageOf(TextEncoding encoding) {
  switch (encoding) {
    case EncodingSystem:
      return CodePageAnsi;
    case EncodingCodePage1004:
      return CodePage1004;
    case EncodingUtf8:
      return CodePageUtf8;
    case EncodingUtf16:
      return CodePageUtf16;
  }
  return ~0u;
}

}  // namespace

std::string toUtf8(const char* text, TextEncoding encoding) {
  if (encoding == EncodingUtf8) return text ? std::string(text) : std::string();
  if (encoding != EncodingSystem && encoding != EncodingCodePage1004) throw EncodingConversionError();
  if (!text) return {};
  const std::string utf16 = narrowToUtf16Bytes(text, std::strlen(text), codePageOf(encoding));
  return convertBytes(utf16.data(), utf16.size(), CodePageUtf16, CodePageUtf8);
}

std::string toUtf8(const char16_t* text, TextEncoding encoding) {
  if (encoding != EncodingUtf16) throw EncodingConversionError();
  if (!text) return {};
  return wideToCodePage(text, length16(text), CodePageUtf8);
}

std::string toUtf8OrReplace(const char* text, char replacement, TextEncoding encoding) {
  try {
    return toUtf8(text, encoding);
  } catch (const EncodingConversionError&) {
    std::string copy = text ? text : "";
    for (char& c : copy)
      if (static_cast<unsigned char>(c) >= 0x80) c = replacement;
    return copy;
  }
}

std::string toUtf8WithFallback(const char* text, char replacement, TextEncoding first, TextEncoding fallback) {
  try {
    return toUtf8(text, first);
  } catch (const EncodingConversionError&) {
    return toUtf8OrReplace(text, replacement, fallback);
  }
}

std::u16string ansiToWide(const std::string& text) {
  const size_t length = std::strlen(text.c_str());
  return bytesToWide(narrowToUtf16Bytes(text.data(), length, CodePageAnsi));
}

std::string wideToAnsi(const std::u16string& text) {
  // The system code page is UTF-8, where one character may need up to four bytes: the whole
  // text is returned (the result string grows as needed, so nothing can be overrun).
  return cutAtZero(wideToCodePage(text.data(), length16(text.c_str()), CodePageAnsi));
}

int utf16ToUtf8Buffer(char* dst, int dstSize, const char16_t* src) {
  if (!src || dstSize <= 0 || !dst) return 0;
  const std::string utf8 = wideToCodePage(src, length16(src) + 1, CodePageUtf8);
  if (utf8.size() > size_t(dstSize)) return 0;
  std::memcpy(dst, utf8.data(), utf8.size());
  return int(utf8.size());
}

int toWideBuffer(char16_t* dst, int dstCount, const char* src, unsigned codePage) {
  if (!src || dstCount <= 0 || !dst) return 0;
  const std::string bytes = narrowToUtf16Bytes(src, std::strlen(src) + 1, codePage);
  const size_t count = bytes.size() / 2;
  if (count == 0 || count > size_t(dstCount)) return 0;
  std::memcpy(dst, bytes.data(), count * 2);
  return int(count);
}

int toWideBuffer(char16_t* dst, int dstCount, const char* src) {
  return toWideBuffer(dst, dstCount, src, CodePageAnsi);
}

char16_t* toWideNew(const char* src, unsigned codePage) {
  if (!src) return nullptr;
  const std::string bytes = narrowToUtf16Bytes(src, std::strlen(src), codePage);
  const size_t count = bytes.size() / 2;
  char16_t* out = new char16_t[count + 1];
  std::memcpy(out, bytes.data(), count * 2);
  out[count] = u'\0';
  return out;
}

char16_t* utf8ToWideNew(const char* src) { return toWideNew(src, CodePageUtf8); }

char* utf16ToUtf8New(const char16_t* src) {
  if (!src) return nullptr;
  const std::string utf8 = wideToCodePage(src, length16(src), CodePageUtf8);
  char* out = new char[utf8.size() + 1];
  std::memcpy(out, utf8.data(), utf8.size());
  out[utf8.size()] = '\0';
  return out;
}

void releaseWide(char16_t* text) { delete[] text; }
void releaseNarrow(char* text) { delete[] text; }

int utf8SizeOfUtf16(const char16_t* src) {
  if (!src) return 0;
  return int(wideToCodePage(src, length16(src) + 1, CodePageUtf8).size());
}

int utf16SizeOf(const char* src, unsigned codePage) {
  if (!src) return 0;
  return int(narrowToUtf16Bytes(src, std::strlen(src) + 1, codePage).size() / 2);
}

}  // namespace oru::text
