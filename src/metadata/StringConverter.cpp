#include "metadata/StringConverter.h"

#include "metadata/ExifStructures.h"
#include "metadata/MetaData.h"
#include "metadata/MetadataFormat.h"
#include "text/Utf.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iconv.h>

namespace oru::metadata {

using binary_parse::ByteArrayCursor;
using binary_parse::CursorOk;
using binary_parse::CursorPastEnd;
using binary_parse::CursorStatus;

namespace {

// Strict UTF-16 to UTF-8: an unpaired surrogate fails, so the caller can retry the other byte order.
bool utf16ToUtf8(const std::string& bytes, size_t offset, size_t units, bool bigEndian, std::string& out)
{
    out.clear();
    auto unitAt = [&](size_t i) {
        auto b0 = uint8_t(bytes[offset + 2 * i]), b1 = uint8_t(bytes[offset + 2 * i + 1]);
        return bigEndian ? uint32_t(b0 << 8 | b1) : uint32_t(b1 << 8 | b0);
    };
    for (size_t i = 0; i < units; ++i)
    {
        uint32_t cp = unitAt(i);
        if (cp >= 0xD800 && cp < 0xDC00)
        {
            if (i + 1 >= units)
                return false;
            uint32_t lo = unitAt(++i);
            if (lo < 0xDC00 || lo >= 0xE000)
                return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
        }
        else if (cp >= 0xDC00 && cp < 0xE000)
            return false;
        text::appendUtf8(out, cp);
    }
    return true;
}

std::string byteText(uint8_t b, bool userComment)
{
    if (b <= 9 && !userComment)
        return std::string(1, char('0' + b));
    return std::string(1, char(b));
}

// EXIF's JIS code is JIS X 0208: its two-byte codes from the text's start, or, as ISO-2022-JP
// writes them beside ASCII, switched to with ESC $ B (or ESC $ @) and left with ESC ( B. Read as
// ISO-2022-JP from its JIS X 0208 state, either comes out whole; none for bytes that are no such
// text (Shift_JIS or EUC-JP under the wrong code).
std::optional<std::string> jisToUtf8(const std::string& bytes)
{
    const iconv_t codes = ::iconv_open("UTF-8", "ISO-2022-JP");
    if (codes == iconv_t(-1))
        return std::nullopt;
    std::string in = "\x1B$B" + bytes;
    std::string out(in.size() * 3 + 8, '\0');
    char* from = in.data();
    char* to = out.data();
    std::size_t fromLeft = in.size(), toLeft = out.size();
    bool read = ::iconv(codes, &from, &fromLeft, &to, &toLeft) != std::size_t(-1);
    read = read && ::iconv(codes, nullptr, nullptr, &to, &toLeft) != std::size_t(-1);
    ::iconv_close(codes);
    if (!read)
        return std::nullopt;
    out.resize(out.size() - toLeft);
    return out;
}

} // namespace

std::optional<std::string> decodeWindowsText(const std::string& bytes)
{
    if (bytes.size() % 2)
        return std::nullopt;
    std::size_t units = 0;
    while (units < bytes.size() / 2 && (bytes[2 * units] != 0 || bytes[2 * units + 1] != 0))
        ++units;
    std::string out;
    if (!utf16ToUtf8(bytes, 0, units, false, out))
        return std::nullopt;
    return out;
}

std::optional<std::string> decodeUserComment(const std::string& bytes, bool bigEndian)
{
    // The first 8 bytes name the character code and are no part of the text.
    if (bytes.size() <= 8)
        return std::string();
    std::string out;
    if (bytes[0] == 'A')
        out = bytes.substr(8);
    else if (bytes[0] == 'U') {
        size_t units = (bytes.size() - 8) / 2;
        if (!utf16ToUtf8(bytes, 8, units, bigEndian, out) && !utf16ToUtf8(bytes, 8, units, !bigEndian, out))
            return std::nullopt;
    } else if (bytes[0] == 'J') {
        // The zero bytes a camera pads the tag with are no part of a two-byte code.
        const size_t end = bytes.find_last_not_of('\0') + 1;
        std::optional<std::string> text = jisToUtf8(bytes.substr(8, end > 8 ? end - 8 : 0));
        if (!text)
            return std::nullopt;
        out = std::move(*text);
    }
    // Cameras fill the tag's fixed length with zero bytes and spaces after the text: the zero
    // bytes of that padding are no text, the spaces are kept as they always were.
    const size_t padding = out.find_last_not_of(std::string(" \0", 2)) + 1;
    out.erase(std::remove(out.begin() + std::ptrdiff_t(padding), out.end(), '\0'), out.end());
    return out;
}

bool isBlankComment(const std::string& text)
{
    if (text == "x-default")
        return true;
    // Ideographic spaces (U+3000) are the blanks of a JIS comment.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 3, "\xE3\x80\x80") == 0)
            i += 2;
        else if (text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '\n' && text[i] != '\0')
            return false;
    }
    return true;
}

int StringConverter::toString(ByteArrayCursor& c, int type, int& count, bool bigEndian, const std::string& name,
                              std::string& out)
{
    CursorStatus st = CursorOk;
    switch (type)
    {
    case 1:
    case 7:
    {
        if (c.bytesLeft() < 1)
            return 7;
        uint8_t b = c.byteAt(0);
        if (!c.ok())
            return 7;
        out = byteText(b, name == "exif:UserComment");
        return 0;
    }
    case 2:
    {
        // Text stops at its zero byte, and never runs past the entry's own count (IPTC texts have no zero).
        uint64_t n = std::min<uint64_t>(c.zeroTerminatedLength(), uint64_t(count < 0 ? 0 : count));
        std::string s = c.substring(0, n);
        if (!c.ok())
            return 7;
        out = s;
        count = 1;
        return 0;
    }
    case 3:
    {
        uint16_t v = binary_parse::readU16(c, bigEndian, &st);
        if (st != CursorOk)
            return 7;
        out = std::to_string(v);
        return 0;
    }
    case 8:
    {
        int16_t v = binary_parse::readS16(c, bigEndian, &st);
        if (st != CursorOk)
            return 7;
        out = std::to_string(v);
        return 0;
    }
    case 4:
    case 9:
    {
        uint32_t v = binary_parse::readU32(c, bigEndian, &st);
        if (st != CursorOk)
            return 7;
        out = formatInteger(int32_t(v));
        return 0;
    }
    case 5:
    case 10:
    {
        uint32_t n = binary_parse::readU32(c, bigEndian, &st);
        ByteArrayCursor d = c + 4;
        uint32_t dd = binary_parse::readU32(d, bigEndian, &st);
        if (st != CursorOk || !d.ok())
            return 7;
        out = formatInteger(int32_t(n)) + "/" + formatInteger(int32_t(dd));
        return 0;
    }
    case 11:
    case 12:
    {
        double v = 0;
        bool ok;
        if (type == 11)
        {
            float f = 0;
            ok = binary_parse::readFloat(c, &f);
            v = f;
        }
        else
            ok = binary_parse::readDouble(c, &v);
        if (!ok)
            return 4;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.16g", v);
        out = buf;
        return 0;
    }
    default:
        out.clear();
        return 0;
    }
}

int StringConverter::decodeFlash(ByteArrayCursor& c, MetaData& owner, bool bigEndian)
{
    if (!c.ok())
        return 7;
    std::string existing;
    if (owner.getValue("exif:Flash/exif:Fired", existing) != 0)
        return 0;
    CursorStatus st = CursorOk;
    uint16_t v = binary_parse::readU16(c, bigEndian, &st);
    if (st != CursorOk)
        return 7;
    // Every field has its own bits, so any value decodes (8, "on, did not fire", among the values
    // later cameras write).
    std::string fired = (v & 1) ? "True" : "False";
    std::string ret = std::string(1, char('0' + (v >> 1 & 3)));
    std::string mode = std::string(1, char('0' + (v >> 3 & 3)));
    std::string function = (v & 32) ? "True" : "False";
    std::string redEye = (v & 64) ? "True" : "False";
    const std::pair<const char*, std::string*> fields[] = {{"exif:Flash/exif:Fired", &fired},
                                                           {"exif:Flash/exif:Return", &ret},
                                                           {"exif:Flash/exif:Mode", &mode},
                                                           {"exif:Flash/exif:Function", &function},
                                                           {"exif:Flash/exif:RedEyeMode", &redEye}};
    for (const auto& [n, val] : fields)
        if (int code = owner.addValue(n, *val, 0, 1, bigEndian))
            return code;
    return 0;
}

int StringConverter::decodeCfaPattern(ByteArrayCursor& c, int count, MetaData& owner, bool bigEndian)
{
    ByteArrayCursor v(c);
    const std::string bytes = v.substring(0, uint64_t(std::max(count, 0)));
    std::vector<XmpNode> nodes;
    if (!v.ok() || !decodeExifStructure("exif:CFAPattern", bytes, bigEndian, nodes))
        return 7;
    // Its fields one by one, as they always were: the columns, the rows and the list of colours.
    std::vector<std::string> values;
    for (const XmpNode& node : nodes) {
        if (node.path.empty() || (node.form & kXmpArray))
            continue;
        if (node.path.back() == ']')
            values.push_back(node.value);
        else if (int code = owner.addValue("exif:CFAPattern" + node.path, node.value, 0, 1, bigEndian))
            return code;
    }
    owner.addList("exif:CFAPattern/exif:Values", std::move(values));
    return 0;
}

int StringConverter::normalizeDate(std::string& t)
{
    size_t n = t.size();
    if (n <= 4)
    {
        t = "0000-00-00T00:00:00";
        return 0;
    }
    if (n == 8 && t.find('/') == std::string::npos)
    {
        t.insert(6, "-");
        t.insert(4, "-");
        return 0;
    }
    if (n == 19)
    {
        // Its date's fields apart by colons, as EXIF has them, or by dashes, as some phones write them.
        if ((t[4] == ':' || t[4] == '-') && t[7] == t[4] && t[10] == ' ' && t[13] == ':' && t[16] == ':')
        {
            t[4] = '-';
            t[7] = '-';
            t[10] = 'T';
        }
        return 0;
    }
    if (n == 10)
    {
        if (t[4] == ':' && t[7] == ':')
            t[4] = t[7] = '-';
        return 0;
    }
    if (n == 9)
    {
        if (t[3] == ':' && t[6] == ':')
            t[3] = t[6] = '-';
        return 0;
    }
    if (t.find('T') != std::string::npos)
        return 0;
    // year:month:day hour:minute:second with fields of any width
    const char seps[] = {':', ':', ' ', ':', ':'};
    std::string fields[6];
    size_t pos = 0;
    for (int i = 0; i < 5; ++i)
    {
        size_t p = i < 2 ? t.find_first_of(":-", pos) : t.find(seps[i], pos);
        if (p == std::string::npos)
            return 1;
        fields[i] = t.substr(pos, p - pos);
        pos = p + 1;
    }
    fields[5] = t.substr(pos);
    for (int i = 1; i < 6; ++i)
        if (fields[i].size() == 1)
            fields[i] = "0" + fields[i];
    t = fields[0] + "-" + fields[1] + "-" + fields[2] + "T" + fields[3] + ":" + fields[4] + ":" + fields[5];
    return 0;
}

} // namespace oru::metadata
