/*
 * Decodes, measures and converts UTF-8, UTF-16 and UTF-32 text, and adds upper-casing, case-blind
 * comparison and strict validation. Two decoders split the work: decode8 and decode16 report bad
 * input through assertions and go on with a defined value, while decodeUtf8Replacing reports
 * nothing and yields U+FFFD. The whole-string conversions on FastString measure first, allocate
 * that size, convert, then compare the two totals, so a counting pass and its writing pass must
 * advance in the same steps. No state is kept between calls.
 */
#include "text/Utf.h"

#include <cstring>

namespace oru::text {
namespace {

using Byte = unsigned char;

// Bytes at or past end read as zero, so a sequence cut by the end of a counted buffer is
// treated like one cut by a NUL. end == nullptr: NUL-terminated input.
inline unsigned byteAt(const Byte* src, const Byte* end, size_t i)
{
    return (!end || src + i < end) ? src[i] : 0u;
}

// Needs one readable byte at src. A sequence cut by a zero or by end yields code point 0 and moves
// on by one byte, so the bytes left of it are decoded again on their own: E2 82 followed by a NUL
// gives 0 for E2, then 0 for the stray 82.
const Byte* decode8(const Byte* src, const Byte* end, uint32_t& codepoint)
{
    const unsigned b0 = src[0];
    const Byte* next;
    if (b0 < 0x80) {
        codepoint = b0;
        return src + 1;
    }
    if ((b0 & 0xE0) == 0xC0) {
        const unsigned b1 = byteAt(src, end, 1);
        if (b1 == 0) {
            ORU_ASSERT(false);
            codepoint = 0;
            return src + 1;
        }
        // Reading src[1] directly is in bounds here: byteAt gives zero past the end, and b1 was
        // not zero. A wrong continuation byte is reported, but its low six bits are still used.
        ORU_ASSERT((src[1] & 0xc0) == 0x80);
        codepoint = ((b0 & 0x1F) << 6) | (b1 & 0x3F);
        next = src + 2;
    } else if ((b0 & 0xF0) == 0xE0) {
        const unsigned b1 = byteAt(src, end, 1);
        // Each byte is fetched only if the one before it was not zero, since in NUL-terminated
        // input nothing after the terminator may be read.
        const unsigned b2 = b1 ? byteAt(src, end, 2) : 0;
        if (b1 == 0 || b2 == 0) {
            ORU_ASSERT(false);
            codepoint = 0;
            return src + 1;
        }
        ORU_ASSERT((src[1] & 0xc0) == 0x80 && (src[2] & 0xc0) == 0x80);
        // E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC.
        codepoint = ((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
        next = src + 3;
    } else if ((b0 & 0xF8) == 0xF0) {
        const unsigned b1 = byteAt(src, end, 1);
        const unsigned b2 = b1 ? byteAt(src, end, 2) : 0;
        const unsigned b3 = b2 ? byteAt(src, end, 3) : 0;
        if (b1 == 0 || b2 == 0 || b3 == 0) {
            ORU_ASSERT(false);
            codepoint = 0;
            return src + 1;
        }
        ORU_ASSERT((src[1] & 0xc0) == 0x80 && (src[2] & 0xc0) == 0x80 && (src[3] & 0xc0) == 0x80);
        // F0 9F 98 80 gives 0x1F000 | 0x600 = 0x1F600. Three lead bits and three times six make 21
        // bits, so values up to 0x1FFFFF can come out.
        codepoint = ((b0 & 0x07) << 18) | ((b1 & 0x3F) << 12) | ((b2 & 0x3F) << 6) | (b3 & 0x3F);
        next = src + 4;
    } else {
        // Reached by a continuation byte (80 to BF) in lead position and by F8 to FF.
        ORU_ASSERT(false);
        codepoint = 0;
        return src + 1;
    }
    // The value is reported but still returned with its whole sequence consumed: ED A0 80 comes
    // out as the surrogate 0xD800.
    ORU_ASSERT(validCodepoint(codepoint));
    return next;
}

// A unit outside D800 to DFFF is its own code point. Any other unit takes the next one with it,
// whether or not the two form a proper pair. D83D DE00 gives (0x7D << 10) | 0x200 = 0x1F600;
// subtracting 0xD7C0 instead of 0xD800 already adds the 0x10000 offset, as 0x40 << 10.
const char16_t* decode16(const char16_t* src, const char16_t* end, uint32_t& codepoint)
{
    const uint32_t u0 = src[0];
    if (u0 < 0xD800 || u0 > 0xDFFF) {
        codepoint = u0;
        return src + 1;
    }
    // A missing second unit reads as zero, so a cut pair is handled alike at the end of a counted
    // buffer and at a NUL. Only one unit is consumed then, which leaves the NUL for the caller to
    // find.
    const uint32_t u1 = (!end || src + 1 < end) ? src[1] : 0u;
    if (u1 == 0) {
        ORU_ASSERT(false);
        codepoint = 0;
        return src + 1;
    }
    ORU_ASSERT(((src[0] & 0xfc00) == 0xd800) && ((src[1] & 0xfc00) == 0xdc00));
    // Combined even for a bad pair, in wrapping 32-bit arithmetic.
    codepoint = ((u0 - 0xD7C0u) << 10) | (u1 - 0xDC00u);
    ORU_ASSERT(validCodepoint(codepoint));
    return src + 2;
}

// Lead-byte classification of the code-point counter; advances exactly like decode8.
size_t sequenceLength(const Byte* src, const Byte* end)
{
    const unsigned b0 = src[0];
    size_t n;
    if (b0 < 0x80)
        return 1;
    if ((b0 & 0xE0) == 0xC0)
        n = 2;
    else if ((b0 & 0xF0) == 0xE0)
        n = 3;
    else if ((b0 & 0xF8) == 0xF0)
        n = 4;
    else {
        ORU_ASSERT(false);
        return 1;
    }
    // A zero inside the sequence must shorten the step to one byte, as in decode8. A different
    // step here would make the count disagree with the number of units convertUtf8ToUtf32 writes
    // into a buffer of that size.
    for (size_t i = 1; i < n; ++i) {
        if (byteAt(src, end, i) == 0) {
            ORU_ASSERT(false);
            return 1;
        }
    }
    return n;
}

// Keeps the low 16 bits. With littleEndian false, 0x20AC is stored as 0xAC20.
inline char16_t byteOrder16(uint32_t unit, bool littleEndian)
{
    const auto u = static_cast<char16_t>(unit);
    return littleEndian ? u : static_cast<char16_t>(__builtin_bswap16(u));
}

// With littleEndian false, 0x0001F600 is stored as 0x00F60100.
inline char32_t byteOrder32(uint32_t codepoint, bool littleEndian)
{
    return littleEndian ? codepoint : __builtin_bswap32(codepoint);
}

// One loop serves both passes, so the count and the conversion cannot drift apart. With Write
// false dst is not touched and may be null.
template <bool Write> size_t utf8To16(char16_t* dst, const char* text, size_t count)
{
    const Byte* p = reinterpret_cast<const Byte*>(text);
    const Byte* end = p + count;
    size_t n = 0;
    while (p < end) {
        // Shortcut for ASCII, with the same result decode8 would give.
        if (*p < 0x80) {
            if constexpr (Write)
                dst[n] = *p;
            ++n;
            ++p;
            continue;
        }
        uint32_t c;
        p = decode8(p, end, c);
        if (c >= 0x10000) {
            // Four-byte forms can reach 0x1FFFFF, which no surrogate pair can express. The loop
            // ends here in both passes, so n covers just the text before this sequence.
            if (c > 0x10FFFF) {
                ORU_ASSERT(false);
                break;
            }
            if constexpr (Write) {
                // 0x1F600 less 0x10000 is 0xF600: the upper ten bits 0x3D give D83D, the lower ten
                // 0x200 give DE00.
                dst[n] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
                dst[n + 1] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
            }
            n += 2;
        } else {
            if constexpr (Write)
                dst[n] = static_cast<char16_t>(c);
            ++n;
        }
    }
    return n;
}

// encodeUtf8 writes as many bytes as utf8Length names, which keeps the two passes equal even when
// a bad pair combines to a value past U+10FFFF.
template <bool Write> size_t utf16To8(char* dst, const char16_t* src, size_t count)
{
    const char16_t* end = src + count;
    size_t n = 0;
    while (src < end) {
        if (*src < 0x80) {
            if constexpr (Write)
                dst[n] = static_cast<char>(*src);
            ++n;
            ++src;
            continue;
        }
        uint32_t c;
        src = decode16(src, end, c);
        if constexpr (Write)
            n += encodeUtf8(c, dst + n);
        else
            n += utf8Length(c);
    }
    return n;
}

// Values are not checked for validity: a surrogate is encoded in three bytes, and a value from
// 0x80000000 on adds no bytes.
template <bool Write> size_t utf32To8(char* dst, const char32_t* src, size_t count)
{
    size_t n = 0;
    for (size_t i = 0; i < count; ++i) {
        if constexpr (Write)
            n += encodeUtf8(src[i], dst + n);
        else
            n += utf8Length(src[i]);
    }
    return n;
}

// Needs a non-null, NUL-terminated string; the terminator is not counted.
size_t lengthOf(const char16_t* s)
{
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

size_t lengthOf(const char32_t* s)
{
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

// Runs after the writing, so it can only report that the passes disagreed; it does not bound the
// write.
bool checkWritten(size_t reslen, size_t dst_len)
{
    return ORU_VERIFY(reslen == dst_len);
}

} // namespace

bool validCodepoint(uint32_t codepoint)
{
    return codepoint <= 0x10FFFF && (codepoint < 0xD800 || codepoint > 0xDFFF);
}

// Passing no end means that only a NUL can cut a sequence. At the terminator itself the result is
// 0 and the position after it, so a caller must stop at code point 0 or test for the NUL before
// calling again.
const char* decodeUtf8(const char* src, uint32_t& codepoint)
{
    if (!ORU_VERIFY(src)) {
        codepoint = 0;
        return nullptr;
    }
    return reinterpret_cast<const char*>(decode8(reinterpret_cast<const Byte*>(src), nullptr, codepoint));
}

// Stops are the caller's task here too: a NUL unit decodes as 0 and is stepped over.
const char16_t* decodeUtf16(const char16_t* src, uint32_t& codepoint)
{
    if (!ORU_VERIFY(src)) {
        codepoint = 0;
        return nullptr;
    }
    return decode16(src, nullptr, codepoint);
}

// The limits are the payloads of each form: 7, 11, 16 and 21 bits. Values from 0x110000 to
// 0x1FFFFF therefore count four bytes without a report.
unsigned utf8Length(uint32_t codepoint)
{
    if (codepoint < 0x80)
        return 1;
    if (codepoint < 0x800)
        return 2;
    if (codepoint < 0x10000)
        return 3;
    if (codepoint < 0x200000)
        return 4;
    // The old five- and six-byte forms are reported yet still measured, and encodeUtf8 writes
    // them, so dst may need six bytes.
    ORU_ASSERT(false);
    if (codepoint < 0x4000000)
        return 5;
    if (codepoint < 0x80000000)
        return 6;
    return 0;
}

// The switch writes the lead byte with its length marker and top bits; the loop below fills in the
// continuation bytes. The caller provides room for utf8Length(c) bytes.
unsigned encodeUtf8(uint32_t c, char* dst)
{
    const unsigned n = utf8Length(c);
    Byte* d = reinterpret_cast<Byte*>(dst);
    switch (n) {
    case 1:
        d[0] = static_cast<Byte>(c);
        break;
    case 2:
        d[0] = static_cast<Byte>(0xC0 | (c >> 6));
        break;
    case 3:
        d[0] = static_cast<Byte>(0xE0 | (c >> 12));
        break;
    case 4:
        d[0] = static_cast<Byte>(0xF0 | (c >> 18));
        break;
    case 5:
        d[0] = static_cast<Byte>(0xF8 | (c >> 24));
        break;
    case 6:
        d[0] = static_cast<Byte>(0xFC | (c >> 30));
        break;
    default:
        return 0;
    }
    // Takes six bits at a time from the top: for 0x20AC with n = 3, the shifts 6 and 0 give 82 and
    // AC after the lead E2.
    for (unsigned i = 1; i < n; ++i)
        d[i] = static_cast<Byte>(0x80 | ((c >> (6 * (n - 1 - i))) & 0x3F));
    return n;
}

void appendUtf8(std::string& out, uint32_t codepoint)
{
    // Four bytes are enough because an invalid value is replaced before it is encoded; the five-
    // and six-byte forms cannot get here.
    char bytes[4];
    out.append(bytes, encodeUtf8(validCodepoint(codepoint) ? codepoint : 0xFFFD, bytes));
}

std::string utf16ToUtf8Replacing(const char16_t* src, size_t count)
{
    std::string out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        uint32_t c = src[i];
        // Only a proper pair consumes two units. Unlike in decode16, a lone surrogate leaves its
        // neighbour alone: D83D 0041 gives U+FFFD and then A.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && src[i + 1] >= 0xDC00 && src[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (src[++i] - 0xDC00u);
        appendUtf8(out, c);
    }
    return out;
}

const char* decodeUtf8Replacing(const char* src, const char* end, uint32_t& codepoint)
{
    const Byte* p = reinterpret_cast<const Byte*>(src);
    const Byte* e = reinterpret_cast<const Byte*>(end);
    const unsigned b0 = p[0];
    // Set in advance, so each early return below reports a malformed sequence without further
    // work.
    codepoint = 0xFFFD;
    if (b0 < 0x80) {
        codepoint = b0;
        return src + 1;
    }
    // The second byte's range rules out overlongs, surrogates and values past U+10FFFF.
    unsigned lo = 0x80, hi = 0xBF, n;
    if (b0 >= 0xC2 && b0 <= 0xDF)
        n = 2;
    else if (b0 == 0xE0)
        n = 3, lo = 0xA0;
    else if (b0 == 0xED)
        n = 3, hi = 0x9F;
    else if (b0 >= 0xE1 && b0 <= 0xEF)
        n = 3;
    else if (b0 == 0xF0)
        n = 4, lo = 0x90;
    else if (b0 == 0xF4)
        n = 4, hi = 0x8F;
    else if (b0 >= 0xF1 && b0 <= 0xF3)
        n = 4;
    else
        return src + 1;
    // The shift leaves the payload bits of the lead: mask 0x1F for n = 2, 0x0F for 3 and 0x07 for
    // 4.
    uint32_t c = b0 & (0x7Fu >> n);
    for (unsigned i = 1; i < n; ++i) {
        // Returning src + i leaves the offending byte for the next call. E2 82 41 stops at i = 2,
        // so the 41 is still decoded as A.
        if (p + i >= e || p[i] < lo || p[i] > hi)
            return src + i;
        c = (c << 6) | (p[i] & 0x3Fu);
        // Only the second byte has a narrowed range; later ones may be any continuation byte.
        lo = 0x80, hi = 0xBF;
    }
    codepoint = c;
    return src + n;
}

std::u16string utf8ToUtf16Replacing(std::string_view utf8)
{
    std::u16string out;
    // An upper bound: a sequence never yields more units than it has bytes, as a surrogate pair
    // comes from four.
    out.reserve(utf8.size());
    const char* end = utf8.data() + utf8.size();
    for (const char* p = utf8.data(); p < end;) {
        uint32_t c;
        p = decodeUtf8Replacing(p, end, c);
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// The decoder rejects surrogates and values past U+10FFFF, so the result holds valid code points
// only.
std::u32string utf8ToUtf32Replacing(std::string_view utf8)
{
    std::u32string out;
    out.reserve(utf8.size());
    const char* end = utf8.data() + utf8.size();
    for (const char* p = utf8.data(); p < end;) {
        uint32_t c;
        p = decodeUtf8Replacing(p, end, c);
        out += static_cast<char32_t>(c);
    }
    return out;
}

std::string utf8ToLatin1Replacing(std::string_view utf8, char missing)
{
    std::string out;
    out.reserve(utf8.size());
    const char* end = utf8.data() + utf8.size();
    for (const char* p = utf8.data(); p < end;) {
        uint32_t c;
        p = decodeUtf8Replacing(p, end, c);
        // U+FFFD lies above 0xFF, so malformed input takes the same path as characters Latin-1
        // lacks.
        out += c < 0x100 ? static_cast<char>(c) : missing;
    }
    return out;
}

// Maps one code point to one code point over the listed ranges; whatever is not listed comes back
// unchanged. The order of the tests matters where a single exception lies inside a later range.
uint32_t toUpperCodepoint(uint32_t c)
{
    if (c < 0x61)
        return c;
    if (c <= 0x7A)
        return c - 0x20;
    if (c < 0xE0)
        return c;
    // 0xF7 is the division sign, which sits among the letters but has no upper case.
    if (c <= 0xFE)
        return c == 0xF7 ? c : c - 0x20;
    if (c == 0xFF)
        return 0x178;
    // Must come before the range test below: 0x131 is odd and would become 0x130 there instead of
    // the plain I.
    if (c == 0x131)
        return 0x49;
    // In these ranges the capital is the even value of each pair: 0x101 becomes 0x100.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177) || (c >= 0x200 && c <= 0x217) ||
        (c >= 0x460 && c <= 0x47F))
        return (c & 1) ? c - 1 : c;
    // Here the capital is the odd value: 0x13A becomes 0x139.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c & 1) ? c : c - 1;
    if (c == 0x17F)
        return 0x53;
    if ((c >= 0x430 && c <= 0x44F) || (c >= 0xFF41 && c <= 0xFF5A))
        return c - 0x20;
    // This Cyrillic row lies 0x50 above its capitals, not 0x20 as the one before: 0x451 becomes
    // 0x401.
    if ((c >= 0x451 && c <= 0x45C) || c == 0x45E || c == 0x45F)
        return c - 0x50;
    if (c >= 0x561 && c <= 0x586)
        return c - 0x30;
    return c;
}

bool isUpperCodepoint(uint32_t c)
{
    if (c <= 0x7F)
        return c >= 'A' && c <= 'Z';
    // True for anything the mapping leaves unchanged, so beyond ASCII a character without case
    // also counts as upper. The ASCII branch keeps digits and punctuation from doing so.
    return toUpperCodepoint(c) == c;
}

bool isCombiningMark(uint32_t c)
{
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
           (c >= 0xFE20 && c <= 0xFE2F);
}

// Each of these is also a combining mark for isCombiningMark, so code that treats the two kinds
// differently has to ask this first.
bool isDoubleCombiningMark(uint32_t c)
{
    return c == 0x034F || (c >= 0x035C && c <= 0x0362) || c == 0x1DCD;
}

size_t utf16LengthOfUtf8(const char* src, size_t count)
{
    return utf8To16<false>(nullptr, src, count);
}
size_t utf16LengthOfUtf8(const char* src)
{
    return utf16LengthOfUtf8(src, std::strlen(src));
}

// Gives the number of units convertUtf8ToUtf32 writes. Each step is at least one byte and, as
// bytes past end read as zero, never goes beyond end.
size_t codepointCountOfUtf8(const char* src, size_t count)
{
    const Byte* p = reinterpret_cast<const Byte*>(src);
    const Byte* end = p + count;
    size_t n = 0;
    while (p < end) {
        p += sequenceLength(p, end);
        ++n;
    }
    return n;
}
size_t codepointCountOfUtf8(const char* src)
{
    return codepointCountOfUtf8(src, std::strlen(src));
}

size_t utf8LengthOfUtf32(const char32_t* src, size_t count)
{
    return utf32To8<false>(nullptr, src, count);
}
size_t utf8LengthOfUtf32(const char32_t* src)
{
    return utf8LengthOfUtf32(src, lengthOf(src));
}

size_t utf8LengthOfUtf16(const char16_t* src, size_t count)
{
    return utf16To8<false>(nullptr, src, count);
}
size_t utf8LengthOfUtf16(const char16_t* src)
{
    return utf8LengthOfUtf16(src, lengthOf(src));
}

// A value past U+10FFFF ends the count, so the result covers only what precedes it. A surrogate
// value counts as one unit.
size_t utf16LengthOfUtf32(const char32_t* src, size_t count)
{
    size_t n = 0;
    for (size_t i = 0; i < count; ++i) {
        if (src[i] >= 0x10000) {
            if (src[i] > 0x10FFFF) {
                ORU_ASSERT(false);
                break;
            }
            n += 2;
        } else {
            ++n;
        }
    }
    return n;
}
size_t utf16LengthOfUtf32(const char32_t* src)
{
    return utf16LengthOfUtf32(src, lengthOf(src));
}

size_t codepointCountOfUtf16(const char16_t* src, size_t count)
{
    const char16_t* end = src + count;
    size_t n = 0;
    uint32_t c;
    while (src < end) {
        // Uses the decoder itself, so a bad or cut pair is counted just as convertUtf16ToUtf32
        // steps over it.
        src = decode16(src, end, c);
        ++n;
    }
    return n;
}
size_t codepointCountOfUtf16(const char16_t* src)
{
    return codepointCountOfUtf16(src, lengthOf(src));
}

// dst needs utf16LengthOfUtf8(src, count) units. No terminator is written.
size_t convertUtf8ToUtf16(char16_t* dst, const char* src, size_t count)
{
    return utf8To16<true>(dst, src, count);
}

size_t convertUtf16ToUtf8(char* dst, const char16_t* src, size_t count)
{
    return utf16To8<true>(dst, src, count);
}

size_t convertUtf32ToUtf8(char* dst, const char32_t* src, size_t count)
{
    return utf32To8<true>(dst, src, count);
}

size_t convertUtf8ToUtf32(char32_t* dst, const char* src, size_t count, bool littleEndian)
{
    const Byte* p = reinterpret_cast<const Byte*>(src);
    const Byte* end = p + count;
    size_t n = 0;
    uint32_t c;
    // An invalid lead byte counts as one code point 0, as in decoding and in the counter.
    while (p < end) {
        p = decode8(p, end, c);
        dst[n++] = byteOrder32(c, littleEndian);
    }
    return n;
}

size_t convertUtf16ToUtf32(char32_t* dst, const char16_t* src, size_t count, bool littleEndian)
{
    const char16_t* end = src + count;
    size_t n = 0;
    uint32_t c;
    while (src < end) {
        src = decode16(src, end, c);
        dst[n++] = byteOrder32(c, littleEndian);
    }
    return n;
}

// Decodes on its own, without decode8, and stores one unit for each step; bits above the sixteenth
// are dropped by byteOrder16.
size_t convertUtf8ToUcs2(char16_t* dst, const char* src, size_t count, bool littleEndian)
{
    ORU_ASSERT(false); // obsolete
    const Byte* p = reinterpret_cast<const Byte*>(src);
    const Byte* end = p + count;
    size_t n = 0;
    while (p < end) {
        uint32_t c;
        const unsigned b0 = p[0];
        if (b0 < 0x80) {
            c = b0;
            p += 1;
        } else if ((b0 & 0xE0) == 0xC0) {
            c = ((b0 & 0x1F) << 6) | (byteAt(p, end, 1) & 0x3F);
            p += 2;
        } else {
            c = ((b0 & 0x0F) << 12) | ((byteAt(p, end, 1) & 0x3F) << 6) | (byteAt(p, end, 2) & 0x3F);
            p += 3;
        }
        dst[n++] = byteOrder16(c, littleEndian);
    }
    return n;
}

FastString16 utf8ToUtf16(const FastString& s)
{
    const size_t dst_len = utf16LengthOfUtf8(s.data(), s.length());
    char16_t* dst;
    FastString16 result = FastString16::allocate(dst_len, &dst);
    // With nothing to write, dst is left unused.
    if (dst_len == 0)
        return result;
    const size_t reslen = convertUtf8ToUtf16(dst, s.data(), s.length());
    checkWritten(reslen, dst_len);
    return result;
}

FastString32 utf8ToUtf32(const FastString& s)
{
    const size_t dst_len = codepointCountOfUtf8(s.data(), s.length());
    char32_t* dst;
    FastString32 result = FastString32::allocate(dst_len, &dst);
    if (dst_len == 0)
        return result;
    // Passing true stores the units unswapped, which toUpper relies on when it reads them as
    // numbers.
    const size_t reslen = convertUtf8ToUtf32(dst, s.data(), s.length(), true);
    checkWritten(reslen, dst_len);
    return result;
}

FastString utf16ToUtf8(const FastString16& s)
{
    const size_t dst_len = utf8LengthOfUtf16(s.data(), s.length());
    char* dst;
    FastString result = FastString::allocate(dst_len, &dst);
    if (dst_len == 0)
        return result;
    const size_t reslen = convertUtf16ToUtf8(dst, s.data(), s.length());
    checkWritten(reslen, dst_len);
    return result;
}

FastString32 utf16ToUtf32(const FastString16& s)
{
    const size_t dst_len = codepointCountOfUtf16(s.data(), s.length());
    char32_t* dst;
    FastString32 result = FastString32::allocate(dst_len, &dst);
    if (dst_len == 0)
        return result;
    const size_t reslen = convertUtf16ToUtf32(dst, s.data(), s.length(), true);
    checkWritten(reslen, dst_len);
    return result;
}

// The size comes from the code points as they are now, so it is right even if the text was altered
// while in UTF-32.
FastString utf32ToUtf8(const FastString32& s)
{
    const size_t dst_len = utf8LengthOfUtf32(s.data(), s.length());
    char* dst;
    FastString result = FastString::allocate(dst_len, &dst);
    if (dst_len == 0)
        return result;
    const size_t reslen = convertUtf32ToUtf8(dst, s.data(), s.length());
    checkWritten(reslen, dst_len);
    return result;
}

// The returned string owns a copy, so it does not depend on the local wide.
std::u16string toWString(const FastString& s)
{
    const FastString16 wide = utf8ToUtf16(s);
    return std::u16string(wide.data(), wide.length());
}

FastString fromWString(const std::u16string& s)
{
    // The borrowed view is a temporary that lives until utf16ToUtf8 returns, and s outlives it.
    return utf16ToUtf8(FastString16(s.data(), s.size(), FastString16::Borrow));
}

FastString ellipsisString()
{
    // A string literal lasts for the whole run, so its bytes can be borrowed.
    return FastString("\xE2\x80\xA6", FastString::Borrow);
}

// Checks by its own table of ranges, since decode8 lets overlong forms through. An empty string is
// valid.
bool isValidUtf8(const char* text)
{
    if (!ORU_VERIFY(text))
        return false;
    const Byte* p = reinterpret_cast<const Byte*>(text);
    auto cont = [](unsigned b) { return b >= 0x80 && b <= 0xBF; };
    while (*p) {
        const unsigned b0 = p[0];
        if (b0 < 0x80) {
            ++p;
            continue;
        }
        // The second byte's range depends on the lead: E0 80 80 is an overlong form and fails
        // because E0 needs at least A0 next.
        unsigned lo = 0x80, hi = 0xBF, n;
        if (b0 >= 0xC2 && b0 <= 0xDF)
            n = 2;
        else if (b0 == 0xE0)
            n = 3, lo = 0xA0;
        else if (b0 >= 0xE1 && b0 <= 0xEC)
            n = 3;
        else if (b0 == 0xED)
            n = 3, hi = 0x9F;
        else if (b0 >= 0xEE && b0 <= 0xEF)
            n = 3;
        else if (b0 == 0xF0)
            n = 4, lo = 0x90;
        else if (b0 >= 0xF1 && b0 <= 0xF3)
            n = 4;
        else if (b0 == 0xF4)
            n = 4, hi = 0x8F;
        else
            return false;
        // A NUL is no continuation byte, so the walk never passes the end.
        if (p[1] < lo || p[1] > hi)
            return false;
        // Each byte is read only after the one before proved to be a continuation byte, hence not
        // the terminator.
        for (unsigned i = 2; i < n; ++i)
            if (!cont(p[i]))
                return false;
        p += n;
    }
    return true;
}

template <> FastString FastString::fromCodePoint(uint32_t codepoint)
{
    // Room for the longest form, six bytes. Surrogates are encoded as they are, not replaced as in
    // appendUtf8, and a value from 0x80000000 on gives an empty string.
    char buffer[8];
    const unsigned n = encodeUtf8(codepoint, buffer);
    return n ? FastString(buffer, n) : FastString();
}

template <> FastString FastString::toUpper() const
{
    bool ascii = true;
    // A zero byte also leaves the fast path, so that text with an embedded NUL is cut by the rule
    // of the slow path.
    for (uint64_t i = 0; i < _length && ascii; ++i)
        ascii = static_cast<Byte>(_str[i]) < 0x80 && _str[i] != 0;
    if (ascii) {
        char* dst;
        FastString result = allocate(_length, &dst);
        for (uint64_t i = 0; i < _length; ++i)
            dst[i] = (_str[i] >= 'a' && _str[i] <= 'z') ? static_cast<char>(_str[i] - 0x20) : _str[i];
        return result;
    }
    // Mapping in place would not do, because the byte length can change: U+017F takes two bytes
    // and its capital S one.
    FastString32 wide = utf8ToUtf32(*this);
    uint64_t n = 0;
    // The UTF-32 step ends at the first U+0000.
    while (n < wide.length() && wide[n] != 0)
        ++n;
    char32_t* upper;
    FastString32 mapped = FastString32::allocate(n, &upper);
    for (uint64_t i = 0; i < n; ++i)
        upper[i] = toUpperCodepoint(wide[i]);
    return utf32ToUtf8(mapped);
}

template <> int FastString::compareIgnoreCase(const FastString& a, const FastString& b)
{
    // A short decoder of one-, two- and three-byte forms, as the comparison has always used.
    auto decode = [](const Byte* p, const Byte* end, uint32_t& c) -> size_t {
        const unsigned b0 = p[0];
        if (b0 < 0x80) {
            c = b0;
            return 1;
        }
        if ((b0 & 0xE0) == 0xC0) {
            c = ((b0 & 0x1F) << 6) | (byteAt(p, end, 1) & 0x3F);
            return 2;
        }
        c = ((b0 & 0x0F) << 12) | ((byteAt(p, end, 1) & 0x3F) << 6) | (byteAt(p, end, 2) & 0x3F);
        return 3;
    };
    const Byte* pa = reinterpret_cast<const Byte*>(a.data());
    const Byte* ea = pa + a.length();
    const Byte* pb = reinterpret_cast<const Byte*>(b.data());
    const Byte* eb = pb + b.length();
    while (pa < ea && pb < eb) {
        uint32_t ca, cb;
        const size_t na = decode(pa, ea, ca);
        const size_t nb = decode(pb, eb, cb);
        // Order follows the upper-case values: a sorts before the underscore, since 0x41 is below
        // 0x5F although 0x61 is above it.
        ca = toUpperCodepoint(ca);
        cb = toUpperCodepoint(cb);
        if (ca < cb)
            return -1;
        if (ca > cb)
            return 1;
        pa += na;
        pb += nb;
    }
    if (a.length() > b.length())
        return 1;
    if (a.length() < b.length())
        return -1;
    return 0;
}

} // namespace oru::text
