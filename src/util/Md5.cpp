/*
 * Computes the MD5 digest of data that may arrive in pieces. update gathers bytes in a 64-byte
 * buffer and runs transform on each full block, which mixes it into four state words; finish pads
 * the message, appends its bit length and writes the state out. The context then starts over, so
 * it can take another message. bufferMd5 and stringMd5 wrap this sequence for data that is
 * complete in memory.
 */
#include "util/Md5.h"

#include "assert/Assert.h"

#include <cstdio>
#include <cstring>

namespace oru::util {

namespace {

// Needs n from 1 to 31, as a shift by 32 would be undefined; the table below stays within 4 to 23.
inline uint32_t rotl(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// floor(abs(sin(i + 1)) * 2^32)
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

} // namespace

std::string Md5Digest::toString() const
{
    char text[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(text + 2 * i, 3, "%02x", bytes[i]);
    return std::string(text, 32);
}

bool Md5Digest::operator==(const Md5Digest& other) const
{
    return std::memcmp(bytes, other.bytes, 16) == 0;
}

Md5Context::Md5Context()
{
    reset();
}

void Md5Context::reset()
{
    _state[0] = 0x67452301;
    _state[1] = 0xefcdab89;
    _state[2] = 0x98badcfe;
    _state[3] = 0x10325476;
    _count[0] = _count[1] = 0;
    std::memset(_buffer, 0, sizeof _buffer);
}

void Md5Context::transform(const uint8_t block[64])
{
    uint32_t m[16];
    // Words are assembled low byte first, whatever the host's byte order or the block's alignment.
    for (int i = 0; i < 16; ++i)
        m[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 | uint32_t(block[4 * i + 2]) << 16 |
               uint32_t(block[4 * i + 3]) << 24;
    uint32_t a = _state[0], b = _state[1], c = _state[2], d = _state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            // The mask takes the index modulo 16: i = 16 gives 81 & 15 = 1 and i = 17 gives 86 &
            // 15 = 6, so these sixteen steps still use each word once.
            g = (5 * i + 1) & 15;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
        }
        const uint32_t next = b + rotl(a + f + kSine[i] + m[g], kShift[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    _state[0] += a;
    _state[1] += b;
    _state[2] += c;
    _state[3] += d;
}

void Md5Context::update(const void* data, uint32_t length)
{
    const auto* input = static_cast<const uint8_t*>(data);
    uint32_t index = (_count[0] >> 3) & 0x3f;
    const uint32_t bitsLow = length << 3;
    _count[0] += bitsLow;
    if (_count[0] < bitsLow)
        ++_count[1];
    // Restores the three bits lost by the shift above: a length of 2^29 bytes adds 0 to the low
    // word and 1 here.
    _count[1] += length >> 29;

    uint32_t i = 0;
    const uint32_t room = 64 - index;
    if (length >= room) {
        std::memcpy(_buffer + index, input, room);
        transform(_buffer);
        // With 60 bytes buffered and 70 given, 4 complete the buffer, 64 are hashed straight from
        // the input and 2 are kept.
        for (i = room; i + 63 < length; i += 64)
            transform(input + i);
        index = 0;
    }
    std::memcpy(_buffer + index, input + i, length - i);
}

void Md5Context::finish(Md5Digest& out)
{
    uint8_t bits[8];
    // The length is captured before padding, since update counts the padding too.
    for (int i = 0; i < 4; ++i) {
        bits[i] = static_cast<uint8_t>(_count[0] >> (8 * i));
        bits[4 + i] = static_cast<uint8_t>(_count[1] >> (8 * i));
    }
    static const uint8_t padding[64] = {0x80};
    const uint32_t index = (_count[0] >> 3) & 0x3f;
    // Pads to 56 modulo 64, leaving room for the 8 length bytes: 3 buffered bytes get 53 more,
    // while 56 get a full 64 and spill into another block.
    update(padding, index < 56 ? 56 - index : 120 - index);
    update(bits, 8);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out.bytes[4 * i + j] = static_cast<uint8_t>(_state[i] >> (8 * j));
    reset();
}

Md5Digest bufferMd5(const void* data, int32_t length)
{
    Md5Digest digest;
    ORU_ASSERT(length >= 0);
    Md5Context context;
    // Empty input skips update, so `data` is not read and may be null.
    if (length > 0)
        context.update(data, static_cast<uint32_t>(length));
    context.finish(digest);
    return digest;
}

Md5Digest stringMd5(const text::FastString& text)
{
    ORU_ASSERT(text.length() < (uint64_t(1) << 31));
    return bufferMd5(text.data(), static_cast<int32_t>(text.length()));
}

} // namespace oru::util
