#pragma once
// A mutable byte string for building text piece by piece (UTF-8 by convention). Unlike FastString
// it owns its bytes alone and changes in place.

#include <cstddef>
#include <cstdint>
#include <string>

namespace oru::text {

class StringBuffer {
 public:
  StringBuffer() = default;
  StringBuffer(const char* str);
  StringBuffer(const char* str, int32_t length);
  explicit StringBuffer(int32_t value);
  StringBuffer(const std::string& str) : _text(str) {}
  StringBuffer(const StringBuffer&) = default;
  StringBuffer(StringBuffer&&) noexcept = default;

  StringBuffer& operator=(const char* str);
  // Takes the other's bytes up to its first zero.
  StringBuffer& operator=(const StringBuffer& other);
  StringBuffer& operator=(StringBuffer&& other) noexcept = default;
  // One byte; the zero character gives the empty buffer.
  StringBuffer& operator=(char c);
  void clear() { _text.clear(); }

  // Shared constants, made once.
  static const StringBuffer& emptyBuffer();
  static const StringBuffer& lineBreak();

  const char* c_str() const { return _text.c_str(); }
  size_t getSize() const { return _text.size(); }
  const std::string& str() const { return _text; }

  StringBuffer& append(char c);
  StringBuffer& append(const char* str);
  StringBuffer& append(const char* str, int32_t length);
  StringBuffer& append(const StringBuffer& other);
  // Upper-case digits, a "-" for negative values, no prefix.
  StringBuffer& appendInt(int32_t value);
  StringBuffer& appendHex(int32_t value);
  StringBuffer& operator+=(char c) { return append(c); }
  StringBuffer& operator+=(const char* str) { return append(str); }
  StringBuffer& operator+=(const StringBuffer& other) { return append(other); }

  // printf-style in the "C" locale: `format` replaces the content, `appendFormat` appends.
  StringBuffer& format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  StringBuffer& appendFormat(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

  void removeChar(char c);
  // Every byte of the set goes, and every zero byte with it.
  void removeChars(const char* set);
  // Blanks, tabs, carriage returns and line feeds anywhere in the text.
  void removeWhitespace() { removeChars(" \t\r\n"); }
  void removeFirst(int numberOfCharsToDelete);
  void removeLast(int numberOfCharsToDelete);

  int count(char c) const;
  bool contains(char c) const { return _text.find(c) != std::string::npos; }
  bool contains(const char* str) const { return find(str) >= 0; }
  // Index of the first occurrence, or -1.
  int32_t find(const char* str) const;
  bool startsWith(const char* cs) const;
  bool endsWith(const char* cs) const;

  // Length and bytes.
  bool operator==(const StringBuffer& other) const { return _text == other._text; }
  bool operator==(const char* cs) const;
  bool operator!=(const StringBuffer& other) const { return !(*this == other); }
  bool operator!=(const char* cs) const { return !(*this == cs); }
  // C rules: up to the first zero, bytes unsigned.
  bool textEquals(const StringBuffer& other) const;
  bool textEquals(const char* buf) const;

  StringBuffer left(size_t n) const;
  StringBuffer right(size_t n) const;
  void replace(char from, char to);

  uint32_t hash() const;
  StringBuffer xmlEscaped() const;
  // UTF-16 copy up to the first zero; release with delete[].
  char16_t* toUtf16New() const;

 private:
  std::string _text;
};

StringBuffer operator+(const StringBuffer& a, const char* b);
StringBuffer operator+(const char* a, const StringBuffer& b);
StringBuffer operator+(const StringBuffer& a, const StringBuffer& b);

}  // namespace oru::text
