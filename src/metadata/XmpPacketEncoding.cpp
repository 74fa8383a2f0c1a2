/*
 * Finds where an XMP packet starts in a block of bytes, tells its encoding from the zeros around
 * its first "<", and converts it to UTF-8. findXmpPacket gives the offset and encoding that
 * xmpPacketAsUtf8 then needs; the offset may point at a byte order mark, which the conversion
 * drops. UTF-16 and UTF-32 hold the same bytes around "<" in either byte order, so most of the
 * search goes into choosing between the two.
 */
#include "metadata/XmpPacketEncoding.h"

#include "text/Utf.h"

#include <cstdio>

namespace oru::metadata {

namespace {

constexpr std::uint32_t kPastTheEnd = 0xFFFFFFFFu;

// False past the end, so callers may probe ahead without checking the size.
bool is(const std::string& b, std::uint64_t i, char c)
{
    return i < b.size() && b[i] == c;
}

int unitBytes(XmpEncoding e)
{
    return e == XmpEncoding::Utf8                                                    ? 1
           : e == XmpEncoding::Utf16BigEndian || e == XmpEncoding::Utf16LittleEndian ? 2
                                                                                     : 4;
}

bool isBigEndian(XmpEncoding e)
{
    return e == XmpEncoding::Utf16BigEndian || e == XmpEncoding::Utf32BigEndian;
}

std::uint32_t unitAt(const std::string& b, std::uint64_t at, int bytes, bool big)
{
    // Subtracting after the first test keeps the comparison from overflowing. The bytes 00 3C give
    // 0x3C read big-endian and 0x3C00 read little-endian.
    if (at > b.size() || b.size() - at < std::uint64_t(bytes))
        return kPastTheEnd;
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= std::uint32_t(static_cast<unsigned char>(b[at + std::uint64_t(i)]))
             << (8 * (big ? bytes - 1 - i : i));
    return v;
}

// Whether the packet read from `at` in `encoding` begins "<?xpacket begin=" and a quote, then U+FEFF.
bool markedInBegin(const std::string& b, std::uint64_t at, XmpEncoding encoding)
{
    const int bytes = unitBytes(encoding);
    std::string head; // its first units, the mark as 2 and any other unit past ASCII as 1
    for (std::uint64_t i = 0; i < 40; ++i) {
        const std::uint32_t c = unitAt(b, at + i * std::uint64_t(bytes), bytes, isBigEndian(encoding));
        if (c == kPastTheEnd)
            break;
        head += c == 0xFEFF ? '\2' : c < 0x80 && c != 0 ? char(c) : '\1';
    }
    auto blank = [&head](std::size_t i) {
        return i < head.size() && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n');
    };
    // The 9 is the length of "<?xpacket". As blank(i) holds only within head, i never passes its
    // end in the loop below, and compare() can't throw.
    std::size_t i = 9;
    if (head.compare(0, i, "<?xpacket") != 0 || !blank(i))
        return false;
    while (blank(i))
        ++i;
    if (head.compare(i, 5, "begin") != 0)
        return false;
    for (i += 5; blank(i); ++i) {
    }
    if (!is(head, i, '='))
        return false;
    for (++i; blank(i); ++i) {
    }
    return (is(head, i, '"') || is(head, i, '\'')) && is(head, i + 1, '\2');
}

} // namespace

XmpPacketStart findXmpPacket(const std::string& block, std::uint64_t limit)
{
    for (std::uint64_t at = block.find('<'); at != std::string::npos && at < limit;
         at = block.find('<', at + 1)) {
        // One byte per character: "<" directly followed by the "?" or "x" of a packet's first tag.
        if (is(block, at + 1, '?') || is(block, at + 1, 'x'))
            return {at, XmpEncoding::Utf8};
        // Three zeros after "<" mean UTF-32, a single one UTF-16. This holds in both orders: 3C 00
        // 3F is found in the little-endian 3C 00 3F 00 and in the big-endian 00 3C 00 3F.
        const bool wide32 = is(block, at + 1, 0) && is(block, at + 2, 0) && is(block, at + 3, 0) &&
                            (is(block, at + 4, '?') || is(block, at + 4, 'x'));
        const bool wide16 =
            !wide32 && is(block, at + 1, 0) && (is(block, at + 2, '?') || is(block, at + 2, 'x'));
        if (!wide32 && !wide16)
            continue;
        const std::uint64_t unit = wide32 ? 4 : 2;
        const XmpEncoding little = wide32 ? XmpEncoding::Utf32LittleEndian : XmpEncoding::Utf16LittleEndian;
        const XmpEncoding big = wide32 ? XmpEncoding::Utf32BigEndian : XmpEncoding::Utf16BigEndian;
        const std::string littleMark = wide32 ? std::string("\xFF\xFE\0\0", 4) : std::string("\xFF\xFE");
        const std::string bigMark = wide32 ? std::string("\0\0\xFE\xFF", 4) : std::string("\xFE\xFF");
        if (at >= unit && block.compare(at - unit, unit, littleMark) == 0)
            return {at - unit, little};
        // Read big-endian, the zeros before the "<" are its unit's: the same bytes read either way
        // up to the packet's end.
        bool canBeBig = at >= unit - 1;
        for (std::uint64_t k = 1; canBeBig && k < unit; ++k)
            canBeBig = is(block, at - k, 0);
        if (!canBeBig)
            return {at, little};
        // A big-endian unit has its "<" in the last byte, so the packet begins unit - 1 bytes
        // earlier.
        const std::uint64_t bigAt = at - (unit - 1);
        if (bigAt >= unit && block.compare(bigAt - unit, unit, bigMark) == 0)
            return {bigAt - unit, big};
        if (markedInBegin(block, bigAt, big))
            return {bigAt, big};
        if (markedInBegin(block, at, little))
            return {at, little};
        // A packet that is the block from its first byte, or that fills it to its end.
        if (bigAt == 0 || (limit - bigAt) % unit == 0)
            return {bigAt, big};
        if ((limit - at) % unit == 0)
            return {at, little};
        return {bigAt, big};
    }
    return {};
}

const char* encodingName(XmpEncoding encoding)
{
    switch (unitBytes(encoding)) {
    case 2:
        return "UTF-16";
    case 4:
        return "UTF-32";
    default:
        return "UTF-8";
    }
}

bool xmpPacketAsUtf8(const std::string& text, XmpEncoding encoding, std::string& out, std::string& why)
{
    if (encoding == XmpEncoding::Utf8) {
        out = text;
        return true;
    }
    const int bytes = unitBytes(encoding);
    const bool big = isBigEndian(encoding);
    out.clear();
    out.reserve(text.size() / std::size_t(bytes));
    // Ends at the first unit that is not whole, so odd bytes at the end are dropped without an
    // error.
    for (std::uint64_t at = 0;; at += std::uint64_t(bytes)) {
        const std::uint64_t where = at;
        std::uint32_t c = unitAt(text, at, bytes, big);
        if (c == kPastTheEnd)
            return true;
        if (bytes == 2 && c >= 0xD800 && c < 0xDC00) {
            const std::uint32_t low = unitAt(text, at + 2, 2, big);
            if (low == kPastTheEnd)
                return true;
            if (low >= 0xDC00 && low < 0xE000) {
                // A surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra
                // step skips the second half.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                at += 2;
            }
        }
        // A surrogate still here had no partner. On this failure out keeps what was converted
        // before it.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            char hex[16];
            std::snprintf(hex, sizeof hex, bytes == 4 ? "%08X" : "%04X", c);
            why = "holds the unit " + std::string(hex) + ", which is no character, at byte " +
                  std::to_string(where);
            return false;
        }
        // Only a mark at the very start is dropped; U+FEFF further on, as in the begin attribute,
        // is kept.
        if (where == 0 && c == 0xFEFF)
            continue;
        text::appendUtf8(out, c);
    }
}

} // namespace oru::metadata
