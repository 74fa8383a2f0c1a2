// libFuzzer target of the checks of X window properties: any type, format, item count and bytes
// are either refused or give values within what the bytes hold and X's coordinates allow.
//
// Input: type selector, format selector, item count (4 bytes, little-endian), "more after" flag,
// then the value's bytes, which land in a buffer of exactly their size.

#include "eos/XPropertyChecks.h"

#include <X11/X.h>
#include <X11/Xatom.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

using namespace oru::eos;

void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    __builtin_trap();
}

unsigned long typeOf(std::uint8_t selector)
{
    static const unsigned long types[] = {None, XA_ATOM, XA_CARDINAL, XA_WINDOW, XA_INTEGER, XA_STRING};
    return selector < std::size(types) ? types[selector] : selector;
}

int formatOf(std::uint8_t selector)
{
    static const int formats[] = {8, 16, 32};
    return (selector & 3) < 3 ? formats[selector & 3] : int(selector >> 2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t kHeader = 7;
    if (size < kHeader)
        return 0;
    const std::size_t bytes = size - kHeader;
    std::unique_ptr<unsigned char[]> copy(new unsigned char[bytes ? bytes : 1]);
    if (bytes)
        std::memcpy(copy.get(), data + kHeader, bytes);

    XPropertyValue v;
    v.type = typeOf(data[0]);
    v.format = formatOf(data[1]);
    v.items = std::uint32_t(data[2]) | std::uint32_t(data[3]) << 8 | std::uint32_t(data[4]) << 16 |
              std::uint32_t(data[5]) << 24;
    v.bytesAfter = data[6];
    v.data = copy.get();
    v.size = bytes;

    const std::size_t maxItems = std::size_t(data[6]) + 1;
    for (unsigned long type : {XA_ATOM, XA_CARDINAL, XA_WINDOW}) {
        if (const auto words = xPropertyWords(v, type, 0, maxItems))
            if (words->size() != v.items || words->size() > maxItems ||
                words->size() > bytes / sizeof(long) || v.format != 32 || v.type != type)
                fail("a list of words beyond its value");
        if (xPropertyWord(v, type) && (v.items < 1 || bytes < sizeof(long)))
            fail("a word without an item");
    }
    if (const auto area = xWorkArea(v))
        if (area->width() < 1 || area->width() > 65535 || area->height() < 1 || area->height() > 65535 ||
            area->xmin() < -32768 || area->xmin() > 32767 || area->ymin() < -32768 || area->ymin() > 32767)
            fail("a work area outside X's coordinates");
    if (const auto e = xFrameExtents(v))
        for (int w : {e->left, e->right, e->top, e->bottom})
            if (w < 0 || w > 65535)
                fail("a frame extent outside X's sizes");
    if (const auto profile = xIccProfile(v))
        if (profile->size() != v.items || profile->size() > bytes || v.bytesAfter != 0)
            fail("a profile beyond its value");
    return 0;
}
