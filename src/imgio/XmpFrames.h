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

// The option bits of the toolkit that say what a node is: a structure, a list and its kind.
inline constexpr std::uint32_t kXmpStruct = 0x100;
inline constexpr std::uint32_t kXmpArray = 0x200;
inline constexpr std::uint32_t kXmpOrdered = 0x400;
inline constexpr std::uint32_t kXmpAlternate = 0x800;
inline constexpr std::uint32_t kXmpAltText = 0x1000;
inline constexpr std::uint32_t kXmpFormBits = 0x1F00;

// One node of a property that a flat text cannot hold (a list of structures, a text in several
// languages): its path below the property ("" for the property itself, "[2]/stEvt:action",
// "[1]/?xml:lang"), its form bits and its value (empty for a structure or list).
struct XmpNode
{
    std::string path;
    std::uint32_t form = 0;
    std::string value;
};

// A tree's nodes in document order as one metadata value (protocol::kTreeMark).
bool isXmpTree(std::string_view value);
std::string encodeXmpTree(const std::vector<XmpNode>& nodes);
// False for a value that is no tree or is damaged.
bool decodeXmpTree(std::string_view value, std::vector<XmpNode>& nodes);
// The items of a tree's list ("[n]" below the property), each with every node below it: the
// node indexes where each item begins; the nodes before the first item belong to the property.
std::vector<std::size_t> xmpTreeItems(const std::vector<XmpNode>& nodes);

// The helper's answer to a read or a write, decoded.
struct XmpAnswer
{
    std::vector<std::pair<std::string, std::string>> namespaces;
    // Every node of the packet in document order: (path, value).
    std::vector<std::pair<std::string, std::string>> properties;
    // The form bits of every structure and list among them, by path.
    std::map<std::string, std::uint32_t> forms;
    PropertyCuts cuts;
    // Properties left out whole: (name, why).
    std::vector<std::pair<std::string, std::string>> leftOut;
    std::vector<std::string> notes;
    std::string status;
    std::string detail;
};

// False with `error` for any answer the helper cannot have meant: no head, a frame cut off, a kind it
// does not send, a field or the whole past the bounds, no end or anything after it.
bool decodeXmpAnswer(std::string_view bytes, XmpAnswer& answer, std::string& error);

} // namespace oru::metadata
