#pragma once

// The XMP toolkit reads a packet with Expat and then parses and walks what it built with work that
// grows faster than the packet: its parse recurses once per level of nesting, its walk keeps every
// property's full path and finds every node again by searching its parent's named children.
//
// So every packet is read here first, with the same parser in the same namespace mode, measured,
// and written back out; the toolkit is only ever handed that text. What was measured is then
// exactly what the toolkit parses, whatever bytes the packet held.

#include <cstdint>
#include <string>

namespace oru::metadata {

// A real packet nests about ten levels and stays far below the others.
constexpr int kMaxXmpNesting = 256;
constexpr std::uint64_t kMaxXmpPathBytes = std::uint64_t(64) << 20;
constexpr std::uint64_t kMaxXmpSearchSteps = std::uint64_t(1) << 24;

struct CheckedXmpPacket
{
    // The packet as it was read, written back out: the only text the toolkit may be handed. Empty
    // when it is refused (and for an empty packet).
    std::string text;
    // Why the toolkit must not see it, as a phrase ("its elements nest deeper than 256 levels").
    std::string beyond;
    // Why it could not be read as XML at all ("not well-formed (invalid token) at line 1, column 9").
    std::string unreadable;

    bool accepted() const { return beyond.empty() && unreadable.empty(); }
};

// Bytes that XML forbids are first taken as the toolkit takes them (a control character or DEL is
// a blank, so is a short hexadecimal reference to a control character, and a byte that begins no
// well-formed UTF-8 sequence is Windows-1252), so that a packet it would read is read here too.
CheckedXmpPacket checkXmpPacket(const std::string& packet);

} // namespace oru::metadata
