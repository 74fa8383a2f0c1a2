#include "text/CString.h"

#include "text/NumberLocale.h"

#include <locale.h>
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace oru::text {

namespace {

[[noreturn]] void invalidArguments() { throw std::runtime_error("invalid arguments"); }
[[noreturn]] void invalidArgument() { throw std::runtime_error("invalid argument"); }

void requireBoth(const char* a, const char* b) {
  if (!a || !b) invalidArgument();
}

// The process's "C" locale; applied per thread so other threads keep theirs.
locale_t cLocale() { return numberLocale(0); }

struct ScopedCLocale : ScopedThreadLocale {
  ScopedCLocale() : ScopedThreadLocale(cLocale()) {}
};

}  // namespace

void copyString(char* dst, size_t size, const char* src) {
  if (size == 0 || !dst) invalidArguments();
  if (!src) invalidArgument();
  size_t i = 0;
  for (; i + 1 < size && src[i] != '\0'; ++i) dst[i] = src[i];
  std::memset(dst + i, 0, size - i);
}

void copyStringN(char* dst, size_t size, const char* src, size_t count) {
  if (size != 0 && count < size - 1) size = count + 1;
  copyString(dst, size, src);
}

void appendString(char* buffer, size_t size, const char* src) {
  if (size == 0 || !buffer) invalidArguments();
  if (!src) invalidArgument();
  const void* end = std::memchr(buffer, '\0', size);
  if (!end) invalidArguments();
  size_t pos = static_cast<const char*>(end) - buffer;
  for (size_t i = 0; pos + 1 < size && src[i] != '\0'; ++i) buffer[pos++] = src[i];
  buffer[pos] = '\0';
  buffer[size - 1] = '\0';
}

bool stringsEqual(const char* a, const char* b) {
  requireBoth(a, b);
  return std::strcmp(a, b) == 0;
}

bool stringsEqualN(const char* a, const char* b, size_t count) {
  requireBoth(a, b);
  return std::strncmp(a, b, count) == 0;
}

bool stringsEqualIgnoreCase(const char* a, const char* b) { return compareStringsIgnoreCase(a, b) == 0; }

bool stringsEqualIgnoreCaseN(const char* a, const char* b, size_t count) {
  return compareStringsIgnoreCaseN(a, b, count) == 0;
}

int compareStrings(const char* a, const char* b) {
  requireBoth(a, b);
  const int r = std::strcmp(a, b);  // unsigned byte order
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int compareStringsN(const char* a, const char* b, size_t count) {
  requireBoth(a, b);
  return std::strncmp(a, b, count);
}

int compareStringsIgnoreCase(const char* a, const char* b) {
  requireBoth(a, b);
  return strcasecmp_l(a, b, cLocale());
}

int compareStringsIgnoreCaseN(const char* a, const char* b, size_t count) {
  requireBoth(a, b);
  return strncasecmp_l(a, b, count, cLocale());
}

size_t stringLength(const char* s) {
  requireString(s);
  return std::strlen(s);
}

size_t stringLengthN(const char* s, size_t maximum) {
  requireString(s);
  return strnlen(s, maximum);
}

void requireString(const char* s) {
  if (!s) invalidArgument();
}

char* allocateString(size_t length) { return new char[length + 1]; }

char* duplicateString(const char* s) {
  requireString(s);
  const size_t n = std::strlen(s) + 1;
  char* copy = new char[n];
  std::memcpy(copy, s, n);
  return copy;
}

char* duplicateStringOrNull(const char* s) { return s ? duplicateString(s) : nullptr; }

void releaseString(char* s) {
  requireString(s);
  delete[] s;
}

void releaseStringUnchecked(char* s) { delete[] s; }

char* toUpperInPlace(char* s) {
  requireString(s);
  for (char* p = s; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = char(*p - 'a' + 'A');
  return s;
}

char* findChar(char* s, int c) {
  requireString(s);
  return std::strchr(s, c);
}

const char* findChar(const char* s, int c) {
  requireString(s);
  return std::strchr(s, c);
}

char* findLastChar(char* s, int c) {
  requireString(s);
  return std::strrchr(s, c);
}

const char* findLastChar(const char* s, int c) {
  requireString(s);
  return std::strrchr(s, c);
}

const char* findAnyOf(const char* s, const char* characters) {
  requireBoth(s, characters);
  return std::strpbrk(s, characters);
}

bool formatToBufferV(char* buffer, size_t size, const char* format, va_list args) {
  if (!buffer || size == 0 || !format) invalidArgument();
  int n;
  {
    ScopedCLocale c;
    n = std::vsnprintf(buffer, size, format, args);
  }
  buffer[size - 1] = '\0';
  return n >= 0 && size_t(n) < size;
}

bool formatToBuffer(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  bool ok;
  try {
    ok = formatToBufferV(buffer, size, format, args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
  return ok;
}

char* formatToNewStringV(const char* format, va_list args) {
  char local[1024];
  va_list copy;
  va_copy(copy, args);
  bool fitted;
  try {
    fitted = formatToBufferV(local, sizeof local, format, copy);
  } catch (...) {
    va_end(copy);
    throw;
  }
  va_end(copy);
  if (fitted) return duplicateString(local);

  // A text that cannot be printed at all (an encoding fault) would never fit: growing the buffer
  // would go on until memory runs out.
  va_copy(copy, args);
  int needed;
  {
    ScopedCLocale c;
    needed = std::vsnprintf(nullptr, 0, format, copy);
  }
  va_end(copy);
  if (needed < 0) throw std::runtime_error("invalid format");

  for (size_t size = 131072;; size *= 4) {
    std::unique_ptr<char[]> buffer(new char[size]);
    va_copy(copy, args);
    fitted = formatToBufferV(buffer.get(), size, format, copy);
    va_end(copy);
    if (fitted) return buffer.release();
  }
}

char* formatToNewString(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char* result;
  try {
    result = formatToNewStringV(format, args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
  return result;
}

}  // namespace oru::text
