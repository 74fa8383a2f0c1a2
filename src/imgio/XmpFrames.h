#pragma once

// The XMP helper's requests and answers in frames (imgio/XmpProtocol.h). The caller decodes an answer with no
// parser of XML's kind and takes nothing on trust: an answer cut short, oversized or out of order is refused
// as a whole.

#include "imgio/XmpProtocol.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace oru::metadata {

// A property cut to the bounds: `kept` of its `items` stayed (a text too long to keep is one item,
// none kept); `bytes` is its length before the cut.
struct PropertyCut
{
    std::uint64_t kept = 0;
    std::uint64_t items = 0;
    std::uint64_t bytes = 0;
};
using PropertyCuts = std::map<std::string, PropertyCut>;

namespace frames {

void append(std::string& out, char kind, std::string_view first, std::string_view second);

struct Frame
{
    char kind = 0;
    std::string_view first;
    std::string_view second;
};

// Reads frames from `bytes` after the head; false with `error` when the head is missing or a frame
// is cut off or longer than `maxField`.
bool split(std::string_view bytes, std::uint64_t maxField, std::vector<Frame>& out, std::string& error);

} // namespace frames

// The helper's answer to a read or a write, decoded.
struct XmpAnswer
{
    std::vector<std::pair<std::string, std::string>> namespaces;
    // Every node of the packet in document order: (path, value).
    std::vector<std::pair<std::string, std::string>> properties;
    PropertyCuts cuts;
    std::vector<std::string> notes;
    std::string status;
    std::string detail;
};

// False with `error` for any answer the helper cannot have meant: no head, a frame cut off, a kind it
// does not send, a field or the whole past the bounds, no end or anything after it.
bool decodeXmpAnswer(std::string_view bytes, XmpAnswer& answer, std::string& error);

} // namespace oru::metadata
