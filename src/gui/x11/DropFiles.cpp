/*
 * Converts between file lists and the forms they travel in: the binary file-list block, file URLs
 * and URI lists. buildDropFiles turns entries into local paths with localPathOf and writes them as
 * UTF-16 names behind a 20-byte header; parseDropFiles reads such a block back, bounds-checked, in
 * wide or narrow units. The functions keep no state, and bad input gives empty or shorter results
 * rather than an error.
 */
#include "gui/x11/DropFiles.h"

#include "text/Encode.h"
#include "text/Utf.h"

#include <cctype>
#include <cstring>

namespace oru::gui {

namespace {

constexpr std::uint32_t kHeaderSize = 20;
// The system's query takes at most this many units with the NUL.
constexpr std::size_t kMaxName = 260;

// The prefix must be given in lower case, as only s is folded.
bool startsWithNoCase(const std::string& s, const char* prefix)
{
    const std::size_t n = std::strlen(prefix);
    if (s.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i])
            return false;
    return true;
}

void putU32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    // Low byte first, whatever the machine's order: 20 becomes 14 00 00 00.
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

std::uint32_t getU32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

} // namespace

text::FastString localPathOf(const text::FastString& entry)
{
    const std::string s = entry.toStdString();
    if (!startsWithNoCase(s, "file:"))
        return entry;
    std::string rest = s.substr(5);
    if (rest.compare(0, 2, "//") == 0) {
        // An authority: empty or "localhost" is this machine; any other host is not a local file.
        const std::size_t slash = rest.find('/', 2);
        const std::string host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        if (!host.empty() && !startsWithNoCase(host, "localhost"))
            return {};
        // The prefix test alone would pass "localhost.example"; the length of 9 leaves only
        // "localhost" itself.
        if (!host.empty() && host.size() != 9)
            return {};
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
    }
    // Query and fragment are not part of the path.
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.empty() || rest[0] != '/')
        return {};
    // Decoded last, so an escaped %23 or %3F becomes part of the name and is not cut off as a
    // fragment or query.
    return text::FastString(text::percentDecode(rest));
}

std::vector<std::uint8_t> buildDropFiles(const std::vector<text::FastString>& files)
{
    std::u16string names;
    for (const text::FastString& f : files) {
        const text::FastString path = localPathOf(f);
        // An empty name would end the list early and lose every later file.
        if (path.empty())
            continue;
        names += text::toWString(path);
        names += u'\0';
    }
    // A second NUL after the last name's own ends the list. For the single file "/a" that is 4
    // units, a block of 20 + 8 = 28 bytes.
    names += u'\0';
    std::vector<std::uint8_t> block(kHeaderSize + names.size() * 2, 0);
    putU32(block, 0, kHeaderSize); // pFiles
    // pt (0, 0) and fNC false stay zero.
    putU32(block, 16, 1); // fWide
    for (std::size_t i = 0; i < names.size(); ++i) {
        block[kHeaderSize + 2 * i] = std::uint8_t(names[i] & 0xFF);
        block[kHeaderSize + 2 * i + 1] = std::uint8_t(names[i] >> 8);
    }
    return block;
}

std::vector<text::FastString> parseDropFiles(const std::uint8_t* block, std::size_t size)
{
    std::vector<text::FastString> out;
    if (!block || size < kHeaderSize)
        return out;
    const std::uint32_t offset = getU32(block);
    const bool wide = getU32(block + 16) != 0;
    // Names may start later than the header's end, but not inside it or past the block.
    if (offset < kHeaderSize || offset > size)
        return out;
    const std::size_t unit = wide ? 2 : 1;
    std::size_t at = offset;
    while (at + unit <= size) {
        std::u16string name;
        std::string narrow;
        bool ended = false;
        // Stops at a NUL or where no whole unit is left, so an odd last byte of a wide block is
        // not read.
        for (; at + unit <= size; at += unit) {
            const char16_t c = wide ? char16_t(block[at] | block[at + 1] << 8) : char16_t(block[at]);
            if (c == 0) {
                at += unit;
                ended = true;
                break;
            }
            if (wide)
                name += c;
            else
                narrow += char(c);
        }
        // An unterminated name or the final NUL ends the list.
        if (!ended || (name.empty() && narrow.empty()))
            break;
        if (wide) {
            // Leaves room for the NUL: at most 259 units are kept.
            if (name.size() > kMaxName - 1)
                name.resize(kMaxName - 1);
            out.push_back(text::fromWString(name));
        } else {
            if (narrow.size() > kMaxName - 1)
                narrow.resize(kMaxName - 1);
            out.emplace_back(narrow);
        }
    }
    return out;
}

text::FastString fileUrlOf(const text::FastString& path)
{
    if (path.empty())
        return path;
    return (path.toStdString()[0] == '/' ? text::FastString("file://") : text::FastString("file:///")) + path;
}

text::FastString encodedFileUri(const text::FastString& path)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path.toStdString()) {
        const bool plain = std::isalnum(c) || std::strchr("/-._~!$&'()*+,;=:@", c);
        // strchr also finds the string's closing NUL, so a zero byte would count as plain; the
        // test of c sends it to the escape, as %00.
        if (plain && c) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return text::FastString(out);
}

std::vector<text::FastString> splitUriList(const std::string& list)
{
    std::vector<text::FastString> out;
    std::size_t at = 0;
    while (at < list.size()) {
        std::size_t end = list.find('\n', at);
        if (end == std::string::npos)
            end = list.size();
        std::string line = list.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] != '#')
            out.emplace_back(line);
        at = end + 1;
    }
    return out;
}

} // namespace oru::gui
