#pragma once
// What another selection owner puts on the requestor's property, parsed from bytes alone (type,
// format, item count and data), so that the parsers can be driven without a server: the TARGETS
// list, the INCR notice, the value and its pieces, and the text of a text target.

#include "platform/x11/XProperty.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace oru::platform::x11 {

// The atoms the parsers compare against, interned once by the caller.
struct SelectionAtoms
{
    unsigned long atom = 0;
    unsigned long targets = 0;
    unsigned long incr = 0;
    unsigned long utf8String = 0;
    unsigned long textPlainUtf8 = 0;
    unsigned long string = 0;
    unsigned long uriList = 0;
};

// More targets than any owner offers: the rest of a longer list is ignored.
constexpr std::size_t kMaxTargets = 1024;

// A TARGETS answer: type ATOM (TARGETS from some owners), format 32, consistent. Gives the atoms in
// order without None, at most kMaxTargets; false when malformed.
bool parseTargets(const PropertyView& v, const SelectionAtoms& a, std::vector<unsigned long>& targets);

// An INCR notice: type INCR, format 32, at least one item (the size announced, a lower bound that is
// only a hint).
bool parseIncrNotice(const PropertyView& v, const SelectionAtoms& a, std::uint32_t& announced);

// Which answers a request accepts: their format, and their types (any when empty).
struct SelectionExpectation
{
    int format = 8;
    std::vector<unsigned long> types;
};

// A selection's value from the owner's answer and, for an INCR transfer, from its pieces, kept to
// at most maxBytes. Each property read is handed in as it came; the first malformed one ends the
// transfer.
class SelectionAssembly
{
public:
    enum class Step
    {
        // Pieces follow (after an INCR notice or a piece).
        More,
        // The value is complete.
        Done,
        // The value reached maxBytes; what fits is kept and the rest is not asked for.
        Cut,
        // A property broke the protocol; fault() says how.
        Malformed,
    };

    SelectionAssembly(const SelectionAtoms& atoms, SelectionExpectation expect, std::size_t maxBytes);

    // The property of the owner's answer; bytesAfter what the server held beyond what was read.
    Step answer(const PropertyView& v, unsigned long bytesAfter);
    // A piece of an INCR transfer; a piece of no items ends it.
    Step piece(const PropertyView& v, unsigned long bytesAfter);

    // Bytes still wanted: what a read of the next property should fetch at most (one more shows a cut).
    std::size_t room() const { return _maxBytes - _data.size(); }
    bool incremental() const { return _incremental; }
    const std::string& data() const { return _data; }
    std::string& data() { return _data; }
    unsigned long type() const { return _type; }
    const char* fault() const { return _fault; }

private:
    Step take(const PropertyView& v, unsigned long bytesAfter, bool last);
    Step malformed(const char* fault);
    bool accepted(const PropertyView& v) const;

    SelectionAtoms _atoms;
    SelectionExpectation _expect;
    std::size_t _maxBytes;
    std::string _data;
    unsigned long _type = 0;
    bool _incremental = false;
    bool _finished = false;
    const char* _fault = nullptr;
};

// The UTF-8 text of a text target's bytes: Latin-1 for STRING, UTF-8 otherwise. A NUL ends the text,
// sequences that are not UTF-8 become U+FFFD, and at most maxBytes are kept, ended at a character.
// truncated: the bytes are the beginning of a longer value, so a character begun at their end is
// dropped rather than replaced. cut tells when text was dropped for either reason.
std::string selectionText(std::string_view bytes, bool latin1, bool truncated, std::size_t maxBytes,
                          bool& cut);

} // namespace oru::platform::x11
