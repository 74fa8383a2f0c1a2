/*
 * Turns integers into text by passing a magnitude and a sign to one shared digit loop, writes
 * strings to streams by length, and gets the scratch memory behind c_str().
 */
#include "text/FastString.h"

#include "sync/ScratchPad.h"

#include <ostream>

namespace oru::text {

namespace detail {
char* scratchBuffer(size_t bytes)
{
    return oru::sync::ScratchPad::instance().getBuffer(static_cast<unsigned>(bytes));
}
} // namespace detail

namespace {

FastString digits(uint64_t magnitude, int base, bool negative)
{
    if (!ORU_VERIFY(base >= 2 && base <= 36))
        base = 10;
    // The longest result is 64 binary digits and a sign, 65 characters. Digits are written from
    // the end backwards: -255 in base 16 gives F, F, then the sign, so "-FF".
    char buffer[66];
    char* end = buffer + sizeof buffer;
    char* p = end;
    // The body runs once even for zero, which gives "0".
    do {
        const unsigned d = static_cast<unsigned>(magnitude % static_cast<unsigned>(base));
        *--p = static_cast<char>(d < 10 ? '0' + d : 'A' + (d - 10));
        magnitude /= static_cast<unsigned>(base);
    } while (magnitude != 0);
    if (negative)
        *--p = '-';
    return FastString(p, static_cast<uint64_t>(end - p));
}

} // namespace

template <> FastString FastString::fromInt(int64_t value, int base)
{
    // Negate in unsigned arithmetic so the most negative value has a magnitude too.
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    return digits(magnitude, base, value < 0);
}

template <> FastString FastString::fromUInt(uint64_t value, int base)
{
    return digits(value, base, false);
}

std::ostream& operator<<(std::ostream& out, const FastString& s)
{
    return out.write(s.data(), static_cast<std::streamsize>(s.length()));
}

} // namespace oru::text
