/*
 * Builds and edits text inside one std::string, whose stored length lets it hold zero bytes.
 * Operations that take a C string stop at its first zero, while those given a length or another
 * buffer's bytes can carry zeros along. Formatting goes through a temporary string before the
 * content is touched. Null pointers are mostly reported by ORU_VERIFY and then treated as no text,
 * but append of a C string, find and removeChars accept them silently.
 */
#include "text/StringBuffer.h"

#include "assert/Assert.h"
#include "text/CString.h"
#include "text/CodePage.h"
#include "text/Encode.h"
#include "text/FastString.h"

#include <cstdarg>
#include <cstring>
#include <memory>

namespace oru::text {

namespace {

struct HeapText {
  void operator()(char* p) const { releaseStringUnchecked(p); }
};

std::string formatted(const char* fmt, va_list args) {
  // The owner releases the formatted text even if building the std::string throws.
  std::unique_ptr<char, HeapText> text(formatToNewStringV(fmt, args));
  return std::string(text.get());
}

// Ends a va_list when the scope that started it is left, by a throw as well.
class ArgumentsEnd
{
public:
    explicit ArgumentsEnd(va_list& args) : _args(args) {}
    ~ArgumentsEnd() { va_end(_args); }
    ArgumentsEnd(const ArgumentsEnd&) = delete;
    ArgumentsEnd& operator=(const ArgumentsEnd&) = delete;

private:
    va_list& _args;
};

}  // namespace

StringBuffer::StringBuffer(const char* str) {
  if (ORU_VERIFY(str)) _text = str;
}

StringBuffer::StringBuffer(const char* str, int32_t length) {
  if (ORU_VERIFY(str) && length > 0) _text.assign(str, size_t(length));
}

StringBuffer::StringBuffer(int32_t value) : _text(std::to_string(value)) {}

// A null pointer leaves the content as it was.
StringBuffer& StringBuffer::operator=(const char* str) {
  if (ORU_VERIFY(str)) _text = str;
  return *this;
}

StringBuffer& StringBuffer::operator=(const StringBuffer& other) {
  // Needed for more than speed: assigning from its own c_str() would cut a buffer at its first
  // zero byte. The copy constructor, unlike this operator, keeps such bytes.
  if (this != &other) _text.assign(other._text.c_str());
  return *this;
}

StringBuffer& StringBuffer::operator=(char c) {
  _text.clear();
  if (c != '\0') _text += c;
  return *this;
}

const StringBuffer& StringBuffer::emptyBuffer() {
  static const StringBuffer empty;
  return empty;
}

const StringBuffer& StringBuffer::lineBreak() {
  static const StringBuffer crlf("\r\n");
  return crlf;
}

StringBuffer& StringBuffer::append(char c) {
  // A zero character is stored like any other here, whereas assigning one empties the buffer.
  _text += c;
  return *this;
}

StringBuffer& StringBuffer::append(const char* str) {
  if (str) _text += str;
  return *this;
}

StringBuffer& StringBuffer::append(const char* str, int32_t length) {
  if (ORU_VERIFY(str) && length > 0) _text.append(str, size_t(length));
  return *this;
}

StringBuffer& StringBuffer::append(const StringBuffer& other) {
  _text += other._text;
  return *this;
}

StringBuffer& StringBuffer::appendInt(int32_t value) {
  const FastString digits = FastString::fromInt(value, 10);
  _text.append(digits.data(), size_t(digits.length()));
  return *this;
}

StringBuffer& StringBuffer::appendHex(int32_t value) {
  const FastString digits = FastString::fromInt(value, 16);
  _text.append(digits.data(), size_t(digits.length()));
  return *this;
}

// The new text is complete before the swap, so an argument may point into this buffer, and a throw
// while formatting leaves the old content.
StringBuffer& StringBuffer::format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const ArgumentsEnd end(args);
  std::string text = formatted(fmt, args);
  _text.swap(text);
  return *this;
}

StringBuffer& StringBuffer::appendFormat(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const ArgumentsEnd end(args);
  std::string text = formatted(fmt, args);
  _text += text;
  return *this;
}

void StringBuffer::removeChar(char c) { std::erase(_text, c); }

void StringBuffer::removeChars(const char* set) {
  if (!set) set = "";
  // strchr also finds the terminator, so a zero byte would match any set; the first test says so
  // openly. With a null set only zero bytes are removed.
  std::erase_if(_text, [set](char c) { return c == '\0' || std::strchr(set, c) != nullptr; });
}

void StringBuffer::removeFirst(int numberOfCharsToDelete) {
  // A negative count becomes a huge size_t, so this one test rejects it together with counts
  // beyond the size, and the content stays.
  if (!ORU_VERIFY(size_t(numberOfCharsToDelete) <= getSize())) return;
  _text.erase(0, size_t(numberOfCharsToDelete));
}

void StringBuffer::removeLast(int numberOfCharsToDelete) {
  if (!ORU_VERIFY(size_t(numberOfCharsToDelete) <= getSize())) return;
  _text.resize(_text.size() - size_t(numberOfCharsToDelete));
}

int StringBuffer::count(char c) const {
  int n = 0;
  for (char x : _text) n += x == c;
  return n;
}

int32_t StringBuffer::find(const char* str) const {
  if (!str) return -1;
  // An empty search text is found at 0, which makes contains true for it even in an empty buffer.
  const size_t at = _text.find(str);
  return at == std::string::npos ? -1 : int32_t(at);
}

bool StringBuffer::startsWith(const char* cs) const {
  if (!ORU_VERIFY(cs)) return false;
  const size_t n = std::strlen(cs);
  return n <= _text.size() && _text.compare(0, n, cs) == 0;
}

bool StringBuffer::endsWith(const char* cs) const {
  if (!ORU_VERIFY(cs)) return false;
  const size_t n = std::strlen(cs);
  // The length test comes first because _text.size() - n would wrap around for a longer suffix.
  return n <= _text.size() && _text.compare(_text.size() - n, n, cs) == 0;
}

bool StringBuffer::operator==(const char* cs) const {
  // Null equals an empty buffer here, while textEquals answers false for null.
  if (!ORU_VERIFY(cs)) return _text.empty();
  const size_t n = std::strlen(cs);
  return n == _text.size() && std::memcmp(_text.data(), cs, n) == 0;
}

bool StringBuffer::textEquals(const StringBuffer& other) const {
  return std::strcmp(_text.c_str(), other._text.c_str()) == 0;
}

bool StringBuffer::textEquals(const char* buf) const {
  if (!ORU_VERIFY(buf)) return false;
  return std::strcmp(_text.c_str(), buf) == 0;
}

StringBuffer StringBuffer::left(size_t n) const { return StringBuffer(_text.substr(0, n)); }

StringBuffer StringBuffer::right(size_t n) const {
  // right(3) of "abcde" starts at 5 - 3 = 2 and gives "cde". A larger n gives the whole text, and
  // the test keeps the subtraction from wrapping.
  return n >= _text.size() ? *this : StringBuffer(_text.substr(_text.size() - n));
}

void StringBuffer::replace(char from, char to) {
  for (char& c : _text)
    if (c == from) c = to;
}

uint32_t StringBuffer::hash() const {
  uint32_t h = 0xA4508269u;
  // Bytes are widened as signed on every platform, so 0xE9 enters as 0xFFFFFFE9 even where char is
  // unsigned. For "A" the start value doubles to 0x48A104D2 in 32 bits, and the xor with 0x41
  // gives 0x48A10493. An empty buffer hashes to the start value.
  for (char c : _text) h = (h << 1) ^ uint32_t(int32_t(static_cast<signed char>(c)));
  return h;
}

StringBuffer StringBuffer::xmlEscaped() const { return StringBuffer(xmlEscape(_text)); }

char16_t* StringBuffer::toUtf16New() const { return utf8ToWideNew(_text.c_str()); }

StringBuffer operator+(const StringBuffer& a, const char* b) {
  StringBuffer r(a);
  // A null b adds nothing, since append ignores it.
  r.append(b);
  return r;
}

StringBuffer operator+(const char* a, const StringBuffer& b) {
  StringBuffer r(a);
  r.append(b);
  return r;
}

StringBuffer operator+(const StringBuffer& a, const StringBuffer& b) {
  StringBuffer r(a);
  r.append(b);
  return r;
}

}  // namespace oru::text
