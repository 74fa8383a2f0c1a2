#include "platform/x11/SelectionProperty.h"

#include "text/Utf.h"

#include <algorithm>

namespace oru::platform::x11 {

bool parseTargets(const PropertyView& v, const SelectionAtoms& a, std::vector<unsigned long>& targets)
{
    targets.clear();
    if (!v.is(a.atom, 32) && !v.is(a.targets, 32))
        return false;
    for (std::size_t i = 0; i < v.count && targets.size() < kMaxTargets; ++i)
        if (const std::uint32_t t = v.item32(i))
            targets.push_back(t);
    return true;
}

bool parseIncrNotice(const PropertyView& v, const SelectionAtoms& a, std::uint32_t& announced)
{
    if (!v.is(a.incr, 32) || v.count < 1)
        return false;
    announced = v.item32(0);
    return true;
}

SelectionAssembly::SelectionAssembly(const SelectionAtoms& atoms, SelectionExpectation expect,
                                     std::size_t maxBytes)
    : _atoms(atoms), _expect(std::move(expect)), _maxBytes(maxBytes)
{
}

SelectionAssembly::Step SelectionAssembly::malformed(const char* fault)
{
    _fault = fault;
    _finished = true;
    _data.clear();
    return Step::Malformed;
}

bool SelectionAssembly::accepted(const PropertyView& v) const
{
    if (v.format != _expect.format || !v.isConsistent())
        return false;
    return _expect.types.empty() ||
           std::find(_expect.types.begin(), _expect.types.end(), v.type) != _expect.types.end();
}

SelectionAssembly::Step SelectionAssembly::answer(const PropertyView& v, unsigned long bytesAfter)
{
    if (_finished || _incremental)
        return malformed("an answer out of turn");
    if (v.type == 0)
        return malformed("no property with the answer");
    if (v.type == _atoms.incr) {
        std::uint32_t announced = 0;
        if (!parseIncrNotice(v, _atoms, announced))
            return malformed("a malformed INCR notice");
        _incremental = true;
        return Step::More;
    }
    if (!accepted(v))
        return malformed("an answer of an unexpected type or format");
    _type = v.type;
    return take(v, bytesAfter, true);
}

SelectionAssembly::Step SelectionAssembly::piece(const PropertyView& v, unsigned long bytesAfter)
{
    if (_finished || !_incremental)
        return malformed("a piece out of turn");
    if (!accepted(v) || (_type != 0 && v.type != _type))
        return malformed("a piece of an unexpected type or format");
    _type = v.type;
    return take(v, bytesAfter, v.count == 0);
}

SelectionAssembly::Step SelectionAssembly::take(const PropertyView& v, unsigned long bytesAfter, bool last)
{
    const std::size_t unit = v.unitSize();
    // Whole items only: a list cut in the middle of an atom has no meaning.
    const std::size_t fits = std::min(v.size, room() / unit * unit);
    _data.append(reinterpret_cast<const char*>(v.data), fits);
    if (fits < v.size || bytesAfter > 0) {
        _finished = true;
        return Step::Cut;
    }
    if (last) {
        _finished = true;
        return Step::Done;
    }
    return Step::More;
}

std::string selectionText(std::string_view bytes, bool latin1, bool truncated, std::size_t maxBytes,
                          bool& cut)
{
    cut = truncated;
    if (truncated && !latin1) {
        // Back to the start of the last character; it goes when its bytes are not all there.
        std::size_t start = bytes.size();
        while (start > 0 && bytes.size() - start < 4 &&
               (static_cast<unsigned char>(bytes[start - 1]) & 0xC0) == 0x80)
            --start;
        if (start > 0) {
            const unsigned char lead = static_cast<unsigned char>(bytes[start - 1]);
            const std::size_t wanted = (lead & 0xE0) == 0xC0   ? 2
                                       : (lead & 0xF0) == 0xE0 ? 3
                                       : (lead & 0xF8) == 0xF0 ? 4
                                                               : 1;
            if (bytes.size() - (start - 1) < wanted)
                bytes = bytes.substr(0, start - 1);
        }
    }
    std::string out;
    out.reserve(std::min(bytes.size(), maxBytes));
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t length = 1;
        uint32_t c = static_cast<unsigned char>(bytes[i]);
        if (!latin1)
            length = std::size_t(text::decodeUtf8Replacing(bytes.data() + i, bytes.data() + bytes.size(), c) -
                                 (bytes.data() + i));
        if (c == 0)
            break;
        if (out.size() + text::utf8Length(c) > maxBytes) {
            cut = true;
            break;
        }
        text::appendUtf8(out, c);
        i += length;
    }
    return out;
}

} // namespace oru::platform::x11
