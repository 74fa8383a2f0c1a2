/*
 * Turns lists of property nodes into single tree values and back, and reads the byte stream of an
 * answer into an XmpAnswer. An answer passes through two stages: frames::split checks the head and
 * cuts the bytes into kind-and-two-field frames, then decodeXmpAnswer checks what each kind may
 * hold and copies it out. The frames are views into the caller's bytes, so those bytes must
 * outlive them, while a decoded answer owns its strings. The decoders return false at the first
 * fault and may leave their output partly filled, so it is to be used only after true.
 */
#include "imgio/XmpFrames.h"

#include <charconv>

namespace oru::metadata {

namespace frames {

namespace {

// Least significant byte first, whatever the machine's own order: 300 (0x12C) is written as 2C 01
// 00 00.
void appendLength(std::string& out, std::uint32_t n)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char((n >> (8 * i)) & 0xFF));
}

// Needs `at` no greater than the size, or the subtraction below would wrap round. On success `at`
// stands just past the field; on failure it may already have passed the length.
bool readField(std::string_view bytes, std::size_t& at, std::uint64_t maxField, std::string_view& field)
{
    if (bytes.size() - at < 4)
        return false;
    std::uint64_t n = 0;
    // Widened through unsigned char first, since a byte of 0x80 or more in a signed char would set
    // all the higher bits.
    for (int i = 0; i < 4; ++i)
        n |= std::uint64_t(static_cast<unsigned char>(bytes[at + std::size_t(i)])) << (8 * i);
    at += 4;
    // Compared with what remains rather than by adding to `at`, so no length read from the bytes
    // can overflow the sum.
    if (n > maxField || n > bytes.size() - at)
        return false;
    field = bytes.substr(at, std::size_t(n));
    at += std::size_t(n);
    return true;
}

} // namespace

void append(std::string& out, char kind, std::string_view first, std::string_view second)
{
    out.push_back(kind);
    appendLength(out, std::uint32_t(first.size()));
    out.append(first);
    appendLength(out, std::uint32_t(second.size()));
    out.append(second);
}

// A head with no frames after it succeeds with nothing added; it is decodeXmpAnswer that insists
// on an end frame.
bool split(std::string_view bytes, std::uint64_t maxField, std::vector<Frame>& out, std::string& error)
{
    if (bytes.substr(0, kHead.size()) != kHead) {
        error = "it does not begin as an answer";
        return false;
    }
    std::size_t at = kHead.size();
    while (at < bytes.size()) {
        Frame f;
        f.kind = bytes[at++];
        if (!readField(bytes, at, maxField, f.first) || !readField(bytes, at, maxField, f.second)) {
            error = "a frame is cut off or too long";
            return false;
        }
        out.push_back(f);
    }
    return true;
}

} // namespace frames

namespace {

// Takes a number off the front of `text` together with one following space, so calls can be
// chained: "3 10 4096" gives 3 and leaves "10 4096". A sign, a leading space or a value past 64
// bits fails and leaves `text` as it was.
bool readNumber(std::string_view& text, std::uint64_t& n)
{
    const char* end = text.data() + text.size();
    const auto [next, ec] = std::from_chars(text.data(), end, n);
    if (ec != std::errc() || next == text.data())
        return false;
    text.remove_prefix(std::size_t(next - text.data()));
    if (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    return true;
}

// "kept items bytes", each a decimal number, kept no more than items.
bool readCut(std::string_view text, PropertyCut& cut)
{
    // The && chain fixes the order in which the numbers are read; the text must then be used up,
    // so a fourth number is refused.
    return readNumber(text, cut.kept) && readNumber(text, cut.items) && readNumber(text, cut.bytes) &&
           text.empty() && cut.kept <= cut.items;
}

} // namespace

bool isXmpTree(std::string_view value)
{
    return !value.empty() && value.front() == protocol::kTreeMark;
}

// Each record is path, form and value parted by kTreeField and closed by kTreeMark. Nothing is
// escaped: neither mark may occur in a path, nor kTreeMark in a value.
std::string encodeXmpTree(const std::vector<XmpNode>& nodes)
{
    std::string out(1, protocol::kTreeMark);
    for (const XmpNode& node : nodes) {
        out += node.path;
        out += protocol::kTreeField;
        out += std::to_string(node.form);
        out += protocol::kTreeField;
        out += node.value;
        out += protocol::kTreeMark;
    }
    return out;
}

bool decodeXmpTree(std::string_view value, std::vector<XmpNode>& nodes)
{
    nodes.clear();
    if (!isXmpTree(value))
        return false;
    value.remove_prefix(1);
    while (!value.empty()) {
        const std::size_t end = value.find(protocol::kTreeMark);
        // Every record must have its closing mark, so a value cut off in its last record is
        // refused.
        if (end == std::string_view::npos)
            return false;
        std::string_view record = value.substr(0, end);
        value.remove_prefix(end + 1);
        const std::size_t first = record.find(protocol::kTreeField);
        // A missing first separator is carried over as npos, so the one test below covers both.
        // Only the first two separators count; later ones stay in the value.
        const std::size_t second =
            first == std::string_view::npos ? first : record.find(protocol::kTreeField, first + 1);
        if (second == std::string_view::npos)
            return false;
        std::string_view form = record.substr(first + 1, second - first - 1);
        std::uint64_t bits = 0;
        // The form must be a whole decimal number no greater than 0x1F00 (7936).
        if (!readNumber(form, bits) || !form.empty() || bits > kXmpFormBits)
            return false;
        nodes.push_back(XmpNode{std::string(record.substr(0, first)), std::uint32_t(bits),
                                std::string(record.substr(second + 1))});
    }
    return !nodes.empty();
}

std::vector<std::size_t> xmpTreeItems(const std::vector<XmpNode>& nodes)
{
    std::vector<std::size_t> items;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const std::string& p = nodes[i].path;
        // Only a bare "[n]" begins an item: "[2]" counts, while "[2]/stEvt:action" does not end in
        // a bracket and "[1]/x[2]" has a further '/' or '[' inside. The size test drops "[]".
        if (p.size() > 2 && p.front() == '[' && p.back() == ']' &&
            p.find_first_of("/[", 1) == std::string::npos)
            items.push_back(i);
    }
    return items;
}

bool decodeXmpAnswer(std::string_view bytes, XmpAnswer& answer, std::string& error)
{
    answer = XmpAnswer();
    // Checked before splitting, so the list of frames cannot grow beyond what this many bytes can
    // hold.
    if (bytes.size() > kMaxXmpAnswerBytes) {
        error = "it is longer than " + std::to_string(kMaxXmpAnswerBytes >> 20) + " MB";
        return false;
    }
    std::vector<frames::Frame> all;
    if (!frames::split(bytes, kMaxPropertyBytes, all, error))
        return false;
    bool ended = false;
    for (const frames::Frame& f : all) {
        // Tested at the top of each turn, so anything after the end frame is refused, a second end
        // included.
        if (ended) {
            error = "it goes on after its end";
            return false;
        }
        switch (f.kind) {
        case frames::Namespace:
            if (answer.namespaces.size() >= kMaxXmpNamespaces) {
                error = "it names too many namespaces";
                return false;
            }
            answer.namespaces.emplace_back(f.first, f.second);
            break;
        case frames::Property:
            if (answer.properties.size() >= kMaxXmpProperties) {
                error = "it holds too many properties";
                return false;
            }
            answer.properties.emplace_back(f.first, f.second);
            break;
        case frames::Form: {
            std::uint64_t form = 0;
            std::string_view text = f.second;
            // `text` is a copy of the view because readNumber consumes it; anything left over
            // makes the form unreadable. A path sent twice keeps its later form.
            if (f.first.empty() || !readNumber(text, form) || !text.empty() || form > kXmpFormBits ||
                answer.forms.size() >= kMaxXmpProperties) {
                error = "a form is unreadable";
                return false;
            }
            answer.forms[std::string(f.first)] = std::uint32_t(form);
            break;
        }
        case frames::LeftOut:
            if (f.first.empty() || answer.leftOut.size() >= kMaxXmpProperties) {
                error = "a property left out is unreadable";
                return false;
            }
            // Overlong names and reasons are shortened here, not refused, unlike a bad count or an
            // empty name.
            answer.leftOut.emplace_back(f.first.substr(0, 4096), f.second.substr(0, 4096));
            break;
        case frames::Cut: {
            PropertyCut cut;
            if (f.first.empty() || !readCut(f.second, cut) || answer.cuts.size() >= kMaxXmpProperties) {
                error = "a cut is unreadable";
                return false;
            }
            answer.cuts[std::string(f.first)] = cut;
            break;
        }
        case frames::Note:
            if (answer.notes.size() >= kMaxXmpNotes) {
                error = "it holds too many notes";
                return false;
            }
            answer.notes.emplace_back(f.first.substr(0, kMaxXmpNoteBytes));
            break;
        case frames::End:
            // The status must be one of the four known words, so callers need to handle no other
            // after success; the detail is free text and is only shortened.
            if (f.first != frames::kOk && f.first != frames::kUnreadable && f.first != frames::kBeyond &&
                f.first != frames::kNotWritten) {
                error = "its end is unreadable";
                return false;
            }
            answer.status = f.first;
            answer.detail = f.second.substr(0, kMaxXmpNoteBytes);
            ended = true;
            break;
        default:
            error = "it holds a frame of an unknown kind";
            return false;
        }
    }
    // Frames cut off exactly between two of them still split cleanly; only the absent end frame
    // shows that the answer is incomplete.
    if (!ended) {
        error = "it has no end";
        return false;
    }
    return true;
}

} // namespace oru::metadata
