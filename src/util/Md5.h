#pragma once

// MD5 digests (RFC 1321), used as compact keys only, never for security.

#include "text/FastString.h"

#include <cstdint>
#include <string>

namespace oru::util {

// The 16 digest bytes in RFC 1321 order; all zero when nothing was computed.
struct Md5Digest
{
    uint8_t bytes[16] = {};

    // 32 lowercase hexadecimal digits, two per byte in byte order.
    std::string toString() const;
    bool operator==(const Md5Digest& other) const;
    bool operator!=(const Md5Digest& other) const { return !(*this == other); }
};

// Incremental computation; finish() clears the context.
class Md5Context
{
public:
    Md5Context();
    void update(const void* data, uint32_t length);
    void finish(Md5Digest& out);

private:
    void reset();
    void transform(const uint8_t block[64]);

    uint32_t _state[4];
    uint32_t _count[2]; // bit count, low word first
    uint8_t _buffer[64];
};

Md5Digest bufferMd5(const void* data, int32_t length);
// The digest of the string's characters (no terminating NUL); the string is shorter than 2^31.
Md5Digest stringMd5(const text::FastString& text);

} // namespace oru::util
