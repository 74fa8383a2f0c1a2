#pragma once

// Where an XMP packet begins among the bytes of a block, in which of the encodings XMP allows, and
// its text in UTF-8, which the XMP toolkit and the field reader are given.

#include <cstdint>
#include <string>

namespace oru::metadata {

enum class XmpEncoding : std::uint8_t
{
    Utf8,
    Utf16BigEndian,
    Utf16LittleEndian,
    Utf32BigEndian,
    Utf32LittleEndian,
};

struct XmpPacketStart
{
    std::uint64_t at = std::string::npos;
    XmpEncoding encoding = XmpEncoding::Utf8;
};

// The first packet of `block` that begins before `limit` ("<?" or "<x"), at its byte order mark
// where one stands before it. A packet's begin attribute holds U+FEFF in the packet's own encoding,
// which tells a UTF-16 or UTF-32 one's byte order; where it holds none, the block's first bytes do,
// else the even end of the block.
XmpPacketStart findXmpPacket(const std::string& block, std::uint64_t limit);

// "UTF-16" and the like.
const char* encodingName(XmpEncoding encoding);

// A packet's text from its start, as UTF-8 without a byte order mark before it. False, with `why`
// ("holds the unit ..."), at a unit that is no character. A unit cut short at the end, where a
// block's padding may cut it, is left out.
bool xmpPacketAsUtf8(const std::string& text, XmpEncoding encoding, std::string& out, std::string& why);

} // namespace oru::metadata
