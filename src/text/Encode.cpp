#include "text/Encode.h"

#include "exception/Exception.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace oru::text {

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool isDriveForm(const char* s, uint64_t n) {
  return n >= 2 && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')) && s[1] == ':';
}

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  if (c == '=') return 0;
  throw oru::Exception("Invalid character");
}

size_t base64DecodedSize(const FastString& text) {
  const uint64_t n = text.length();
  const uint64_t groups = n / 4;
  const uint64_t rest = n % 4;
  size_t d = size_t(groups * 3);
  if (rest == 0) {
    if (n >= 1 && text[n - 1] == '=') --d;
    if (n >= 2 && text[n - 2] == '=') --d;
  } else {
    d += size_t(rest - 1);
  }
  return d;
}

// Decodes up to `limit` bytes; throws on a character outside the alphabet.
void base64DecodeInto(const FastString& text, uint8_t* dst, size_t limit) {
  const char* s = text.data();
  const uint64_t n = text.length();
  size_t written = 0;
  for (uint64_t g = 0; g < n && written < limit; g += 4) {
    const uint64_t have = n - g < 4 ? n - g : 4;
    int e[4] = {0, 0, 0, 0};
    for (uint64_t i = 0; i < have; ++i) e[i] = base64Value(s[g + i]);
    if (have >= 2 && written < limit) dst[written++] = uint8_t((e[0] << 2) | (e[1] >> 4));
    if (have >= 3 && written < limit) dst[written++] = uint8_t(((e[1] & 0xF) << 4) | (e[2] >> 2));
    if (have >= 4 && written < limit) dst[written++] = uint8_t(((e[2] & 0x3) << 6) | e[3]);
  }
}

}  // namespace

FastString fileUrlToPath(const FastString& url) {
  static constexpr char kPrefix[] = "file:///";
  constexpr uint64_t kPrefixLength = sizeof kPrefix - 1;
  if (url.length() <= kPrefixLength - 1 || std::memcmp(url.data(), kPrefix, kPrefixLength) != 0) return FastString();
  const char* rest = url.data() + kPrefixLength;
  const uint64_t restLength = url.length() - kPrefixLength;
  if (restLength == 0) return FastString();
  if (isDriveForm(rest, restLength)) return FastString(rest, restLength);
  // A POSIX path keeps its leading "/": the URL's third slash is the root.
  return FastString(rest - 1, restLength + 1);
}

FastString pathToFileUrl(const FastString& path) {
  if (path.empty()) return FastString();
  return FastString(path[0] == '/' ? "file://" : "file:///", FastString::Borrow) + path;
}

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const int hi = text[i] == '%' && i + 2 < text.size() ? hexDigitValue(text[i + 1]) : -1;
    const int lo = hi >= 0 ? hexDigitValue(text[i + 2]) : -1;
    if (lo >= 0) {
      out += char(hi * 16 + lo);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

FastString percentEncode(const FastString& text, bool spaceAsPercent20) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(size_t(text.length()) * 3);
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == ' ') {
      out += spaceAsPercent20 ? "%20" : "+";
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '.' || c == '_' || c == '~') {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return FastString(out);
}

FastString base64Encode(const void* bytes, size_t count) {
  if (count == 0 || !bytes) return FastString();
  const uint8_t* in = static_cast<const uint8_t*>(bytes);
  const size_t outLength = (count + 2) / 3 * 4;
  char* out = new char[outLength + 1];
  char* p = out;
  size_t i = 0;
  for (; i + 3 <= count; i += 3) {
    const uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
    *p++ = kBase64Alphabet[(v >> 18) & 63];
    *p++ = kBase64Alphabet[(v >> 12) & 63];
    *p++ = kBase64Alphabet[(v >> 6) & 63];
    *p++ = kBase64Alphabet[v & 63];
  }
  if (i < count) {
    const bool two = i + 1 < count;
    const uint32_t v = (uint32_t(in[i]) << 16) | (two ? uint32_t(in[i + 1]) << 8 : 0);
    *p++ = kBase64Alphabet[(v >> 18) & 63];
    *p++ = kBase64Alphabet[(v >> 12) & 63];
    *p++ = two ? kBase64Alphabet[(v >> 6) & 63] : '=';
    *p++ = '=';
  }
  *p = '\0';
  return FastString(out, outLength, FastString::TakeOwnership);
}

bool base64Decode(const FastString& text, void* dst, size_t& size) {
  const size_t decoded = base64DecodedSize(text);
  if (size == 0) {
    size = decoded;
    return true;
  }
  if (!dst) return false;
  try {
    base64DecodeInto(text, static_cast<uint8_t*>(dst), size < decoded ? size : decoded);
  } catch (const oru::Exception&) {
    return false;
  }
  return true;
}

bool base64DecodeToString(const FastString& text, FastString& out) {
  size_t size = 0;
  base64Decode(text, nullptr, size);
  if (size == 0) {
    FastString empty;
    out.swap(empty);
    return true;
  }
  std::vector<char> bytes(size);
  if (!base64Decode(text, bytes.data(), size)) return false;
  FastString decoded(bytes.data(), bytes.size());
  out.swap(decoded);
  return true;
}

std::string xmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\0':
        return out;
      case '"':
        out += "&quot;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '\'':
        out += "&apos;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace oru::text
