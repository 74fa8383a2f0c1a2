#pragma once

// The XMP helper's requests and answers: frames of one kind byte and two fields, each field a 32-bit
// little-endian length and its bytes, after a fixed head. The caller decodes an answer with no parser
// of XML's kind and takes nothing on trust: an answer cut short, oversized or out of order is refused
// as a whole.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace oru::metadata {

// What one property may hold, read from a file or written into one. A photograph has a few hundred
// keywords at most and texts of some KB; the XMP toolkit's export of a list into IPTC grows with the
// square of its length (10,000 keywords cost it half a second, 100,000 half a minute).
constexpr std::uint64_t kMaxArrayItems = 10000;
constexpr std::uint64_t kMaxPropertyBytes = std::uint64_t(1) << 20;
// The toolkit's tree of one packet, walked in the helper: a photograph holds some hundred
// properties in a few dozen namespaces.
constexpr std::uint64_t kMaxXmpProperties = 100000;
constexpr std::uint64_t kMaxXmpNamespaces = 1000;
// One answer, all its frames: more than the properties within their bounds ever need.
constexpr std::uint64_t kMaxXmpAnswerBytes = std::uint64_t(64) << 20;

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

inline constexpr std::string_view kHead = "ORUXMP1\n";

// Frame kinds. Answers: namespace (prefix, URI), property (path, value), form (path of a structure
// or list, its option bits in decimal; before the node's own property frame), cut (name, "kept items
// bytes"), left out (name, why: a property left out whole), note (the toolkit's words, for the log)
// and the end (status, detail), always last. Write requests: namespace, and the operations of a
// merge (name, value; a tree's value as encodeXmpTree makes it).
enum Kind : char
{
    Namespace = 'N',
    Property = 'P',
    Form = 'F',
    Cut = 'C',
    LeftOut = 'X',
    Note = 'T',
    End = 'E',
    SetText = 'S',
    SetBag = 'B',
    SetSeq = 'Q',
    SetLangAlt = 'L',
    SetTree = 'R',
};

// End statuses.
inline constexpr std::string_view kOk = "ok";
// The packet could not be read; the detail is the toolkit's complaint.
inline constexpr std::string_view kUnreadable = "unreadable";
// The packet's tree passes the helper's bounds; the detail says which, as a phrase.
inline constexpr std::string_view kBeyond = "beyond";
// A write that did not happen; the detail says why.
inline constexpr std::string_view kNotWritten = "not-written";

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

// A tree's nodes in document order as one metadata value: it begins with the record separator, and
// each node is "path GS form GS value RS". XML text holds neither separator, so no value can.
inline constexpr char kTreeMark = '\x1E';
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
