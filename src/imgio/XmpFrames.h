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

// Frame kinds. Answers: namespace (prefix, URI), property (path, value), cut (name, "kept items
// bytes"), note (the toolkit's words, for the log) and the end (status, detail), always last.
// Write requests: namespace, and the operations of a merge (name, value).
enum Kind : char
{
    Namespace = 'N',
    Property = 'P',
    Cut = 'C',
    Note = 'T',
    End = 'E',
    SetText = 'S',
    SetBag = 'B',
    SetSeq = 'Q',
    SetLangAlt = 'L',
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
