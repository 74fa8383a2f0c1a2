#pragma once

// The XMP helper's protocol, the one place both sides take it from: the caller (metadata/XmpHelper.cpp,
// imgio/XmpPacketParser.cpp) and the helper (tools/xmp_helper). Anything changed here that the other
// side could read differently raises kVersion; the helper refuses a caller of another version.
//
// The command line, every argument in this order:
//   oru_xmp_helper --protocol V --memory BYTES --cpu SECONDS --file-size BYTES --parent PID read
//   oru_xmp_helper --protocol V --memory BYTES --cpu SECONDS --file-size BYTES --parent PID write FILE
// The request comes on standard input, the answer goes to standard output (one socket, both ways).
// A request and an answer are kHead and then frames: one kind byte and two fields, each field a
// 32-bit little-endian length and its bytes. An answer ends at its End frame; nothing follows it.

#include <cstdint>
#include <string_view>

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
// The nodes one list may keep, its items' fields and languages with them: a list of 10,000
// structures of a few fields fits, and two such lists leave room for the rest of the packet.
constexpr std::uint64_t kMaxXmpListNodes = kMaxXmpProperties / 2;
// One answer, all its frames: more than the properties within their bounds ever need.
constexpr std::uint64_t kMaxXmpAnswerBytes = std::uint64_t(64) << 20;
// Properties cut to the bounds, named in one answer; the helper counts those past it.
constexpr std::uint64_t kMaxXmpCuts = 1000;
// Notes in one answer, and the length kept of a note or an end's detail.
constexpr std::uint64_t kMaxXmpNotes = 16;
constexpr std::uint64_t kMaxXmpNoteBytes = 4096;

namespace protocol {

inline constexpr unsigned kVersion = 6;

// The arguments, in the order they are given.
inline constexpr std::string_view kArgProtocol = "--protocol";
inline constexpr std::string_view kArgMemory = "--memory";
inline constexpr std::string_view kArgCpu = "--cpu";
// How far the helper may grow a file: 0 for a read, the file's size and a packet's room for a write.
inline constexpr std::string_view kArgFileSize = "--file-size";
inline constexpr std::string_view kArgParent = "--parent";
inline constexpr int kArgumentsBeforeVerb = 11;

// Verbs: read a packet given on standard input; merge the request into the file named after it.
inline constexpr std::string_view kVerbRead = "read";
inline constexpr std::string_view kVerbWrite = "write";

// The room a write may add to its file beyond the file's own size: the merged packet within the
// bounds, with the toolkit's padding and a copy of it in the file's native blocks (IPTC, Photoshop's).
inline constexpr std::uint64_t kWriteGrowthBytes = 4 * kMaxXmpAnswerBytes;

// Exit statuses besides 0 (answered).
inline constexpr int kExitUsage = 2;
// An allocation failed at the memory limit.
inline constexpr int kExitOutOfMemory = 3;
// The caller speaks another version of this protocol.
inline constexpr int kExitVersion = 4;
// A limit could not be taken: the helper reads nothing without them.
inline constexpr int kExitLimits = 5;

} // namespace protocol

namespace frames {

// Begins every request and answer; its digit is the protocol's version.
inline constexpr std::string_view kHead = "ORUXMP6\n";
static_assert(kHead[6] == char('0' + protocol::kVersion));

// Frame kinds. Answers: namespace (prefix, URI), property (path, value), form (path of a structure
// or list, its option bits in decimal; before the node's own property frame), cut (name, "kept items
// bytes bound", the bound a CutBound of XmpFrames.h in decimal), more cuts (how many properties were
// cut past the kMaxXmpCuts named, in decimal; empty; at most once, after the cuts), left out (name,
// why: a property a write left out whole, or one a read's repair of its packet left out), note (the
// toolkit's words, for the log), disk error (the errno value a write's file system refused it with,
// in decimal, and the system's words for it; at most once, before a "not-written" end) and the end
// (status, detail), always last. Write requests:
// namespace, and the operations of a merge (name, value). The frame's kind says what the value is:
// a text, a list (SetBag, SetSeq: its items) or a tree (SetTree: its nodes, each its path, its form
// bits in decimal and its value). A list's or a tree's parts are fields one after another, each a
// 32-bit little-endian length and its bytes, so no byte of a value is ever read as a mark.
enum Kind : char
{
    Namespace = 'N',
    Property = 'P',
    Form = 'F',
    Cut = 'C',
    MoreCuts = 'M',
    LeftOut = 'X',
    Note = 'T',
    DiskError = 'D',
    End = 'E',
    SetText = 'S',
    SetBag = 'B',
    SetSeq = 'Q',
    SetLangAlt = 'L',
    SetTree = 'R',
};

// End statuses.
// Read: the detail is empty, or for a packet repaired before it could be read how many properties
// the repair left out, in decimal, a space and the toolkit's complaint of the packet as it stood.
inline constexpr std::string_view kOk = "ok";
// The packet could not be read; the detail is the toolkit's complaint.
inline constexpr std::string_view kUnreadable = "unreadable";
// The packet's tree passes the helper's bounds; the detail says which, as a phrase.
inline constexpr std::string_view kBeyond = "beyond";
// A write that did not happen; the detail says why.
inline constexpr std::string_view kNotWritten = "not-written";

// The detail of a write's "ok": whether the file held a packet the request was merged into.
inline constexpr std::string_view kMergedIntoPacket = "1";
inline constexpr std::string_view kNewPacket = "0";

} // namespace frames

} // namespace oru::metadata
