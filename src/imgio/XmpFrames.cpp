#include "imgio/XmpFrames.h"

#include <charconv>

namespace oru::metadata {

namespace frames {

namespace {

void appendLength(std::string& out, std::uint32_t n)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char((n >> (8 * i)) & 0xFF));
}

bool readField(std::string_view bytes, std::size_t& at, std::uint64_t maxField, std::string_view& field)
{
    if (bytes.size() - at < 4)
        return false;
    std::uint64_t n = 0;
    for (int i = 0; i < 4; ++i)
        n |= std::uint64_t(static_cast<unsigned char>(bytes[at + std::size_t(i)])) << (8 * i);
    at += 4;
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
    return readNumber(text, cut.kept) && readNumber(text, cut.items) && readNumber(text, cut.bytes) &&
           text.empty() && cut.kept <= cut.items;
}

} // namespace

bool decodeXmpAnswer(std::string_view bytes, XmpAnswer& answer, std::string& error)
{
    answer = XmpAnswer();
    if (bytes.size() > kMaxXmpAnswerBytes) {
        error = "it is longer than " + std::to_string(kMaxXmpAnswerBytes >> 20) + " MB";
        return false;
    }
    std::vector<frames::Frame> all;
    if (!frames::split(bytes, kMaxPropertyBytes, all, error))
        return false;
    bool ended = false;
    for (const frames::Frame& f : all) {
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
    if (!ended) {
        error = "it has no end";
        return false;
    }
    return true;
}

} // namespace oru::metadata
