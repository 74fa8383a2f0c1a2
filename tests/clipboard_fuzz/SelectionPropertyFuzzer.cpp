// libFuzzer target of the selection property parsers: any sequence of property values (type,
// format, item count and bytes, which need not agree) is taken or refused without reading outside
// its bytes, a value never grows past its cap, and text always comes out as valid UTF-8 within its
// cap and without a NUL.

#include "platform/x11/SelectionProperty.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace oru::platform::x11;

struct Input
{
    const std::uint8_t* p;
    std::size_t left;

    bool empty() const { return left == 0; }
    std::uint8_t u8()
    {
        if (!left)
            return 0;
        --left;
        return *p++;
    }
    std::uint16_t u16() { return std::uint16_t(u8() | u8() << 8); }
    std::uint32_t u32() { return std::uint32_t(u16() | std::uint32_t(u16()) << 16); }
    std::string bytes(std::size_t n)
    {
        n = std::min(n, left);
        std::string s(reinterpret_cast<const char*>(p), n);
        p += n;
        left -= n;
        return s;
    }
};

const SelectionAtoms kAtoms{4, 100, 101, 102, 103, 31, 104};

void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    __builtin_trap();
}

unsigned long typeOf(std::uint8_t selector, Input& in)
{
    static const unsigned long known[] = {0, 4, 100, 101, 102, 103, 31, 104};
    return selector < 8 ? known[selector] : in.u32();
}

// One property value: its fields are drawn independently, so the count may not fit the bytes.
struct Value
{
    unsigned long type;
    int format;
    unsigned long count;
    std::string bytes;
    unsigned long after;

    PropertyView view() const
    {
        return PropertyView{type, format, count, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                            bytes.size()};
    }
};

Value value(Input& in)
{
    Value v;
    v.type = typeOf(in.u8() % 9, in);
    const std::uint8_t f = in.u8();
    v.format = f < 64 ? 8 : f < 128 ? 32 : f < 160 ? 16 : int(f);
    const std::uint8_t countMode = in.u8();
    v.bytes = in.bytes(in.u16() % 4096);
    const std::size_t unit = v.view().unitSize();
    v.count = countMode < 200 && unit ? v.bytes.size() / unit : in.u32();
    // Whole items, as the server sends them, unless the count is to disagree.
    if (countMode < 200 && unit)
        v.bytes.resize(v.count * unit);
    v.after = in.u8() < 240 ? 0 : in.u16();
    return v;
}

bool validUtf8(const std::string& s)
{
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80             ? 1
                        : (c & 0xE0) == 0xC0 ? 2
                        : (c & 0xF0) == 0xE0 ? 3
                        : (c & 0xF8) == 0xF0 ? 4
                                             : 0;
        if (n == 0 || s.size() - i < n)
            return false;
        char32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (std::size_t k = 1; k < n; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (b & 0x3F);
        }
        const char32_t least = n == 1 ? 0 : n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))
            return false;
        i += n;
    }
    return true;
}

void targets(Input& in)
{
    const Value v = value(in);
    std::vector<unsigned long> list;
    if (!parseTargets(v.view(), kAtoms, list))
        return;
    if (list.size() > kMaxTargets || list.size() > v.count)
        fail("more targets than the value holds");
    for (unsigned long t : list)
        if (t == 0)
            fail("None among the targets");
}

void transfer(Input& in)
{
    const std::size_t maxBytes = in.u16();
    SelectionExpectation expect;
    const std::uint8_t e = in.u8();
    expect.format = e & 1 ? 32 : 8;
    if (e & 2)
        expect.types = {kAtoms.utf8String, kAtoms.string, kAtoms.atom};
    SelectionAssembly assembly(kAtoms, expect, maxBytes);
    Value v = value(in);
    SelectionAssembly::Step step = assembly.answer(v.view(), v.after);
    for (int pieces = 0; step == SelectionAssembly::Step::More && !in.empty() && pieces < 64; ++pieces) {
        v = value(in);
        step = assembly.piece(v.view(), v.after);
    }
    if (assembly.data().size() > maxBytes)
        fail("a value past its cap");
    if (step == SelectionAssembly::Step::Malformed && (!assembly.fault() || !assembly.data().empty()))
        fail("a malformed transfer without its fault, or with data");
    if ((step == SelectionAssembly::Step::Done || step == SelectionAssembly::Step::Cut) &&
        expect.format == 32 && assembly.data().size() % 4 != 0)
        fail("a list of 32-bit items cut inside an item");
    // Whatever a text transfer gave is text for a field.
    if (step == SelectionAssembly::Step::Done || step == SelectionAssembly::Step::Cut) {
        bool cut = false;
        const std::string t = selectionText(assembly.data(), assembly.type() == kAtoms.string,
                                            step == SelectionAssembly::Step::Cut, maxBytes, cut);
        if (t.size() > maxBytes || !validUtf8(t) || t.find('\0') != std::string::npos)
            fail("text of a transfer not valid or past its cap");
    }
}

void text(Input& in)
{
    const std::uint8_t flags = in.u8();
    const std::size_t maxBytes = in.u16();
    const std::string bytes = in.bytes(in.left);
    bool cut = false;
    const std::string t = selectionText(bytes, flags & 1, flags & 2, maxBytes, cut);
    if (t.size() > maxBytes)
        fail("text past its cap");
    if (!validUtf8(t))
        fail("text that is not valid UTF-8");
    if (t.find('\0') != std::string::npos)
        fail("a NUL inside the text");
    // Valid UTF-8 that fits and is not cut comes out as it went in, up to a NUL.
    if (!(flags & 1) && !(flags & 2) && validUtf8(bytes) && bytes.size() <= maxBytes &&
        t != bytes.substr(0, bytes.find('\0')))
        fail("valid text changed");
    // Cut for the cap only when the next character (four bytes at most) would not have fitted.
    if (cut && (flags & 2) == 0 && t.size() + 4 <= maxBytes)
        fail("cut short of the cap");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in{data, size};
    switch (in.u8() % 3) {
    case 0:
        targets(in);
        break;
    case 1:
        transfer(in);
        break;
    default:
        text(in);
        break;
    }
    return 0;
}
