/*
 * Converts between the bytes of a structured EXIF value and the XMP nodes or properties that name
 * its fields, with one table of layouts for both directions. Decoding goes through a layout's
 * fields with a single read position; the first count tells how many column texts follow, and a
 * list at the end takes the bytes that remain. Encoding walks the same layout, looks up each
 * field's texts and appends their bytes. The order of fields in the table is therefore the order
 * of the bytes on both paths. Failure is false when decoding and an empty string when encoding.
 */
#include "metadata/ExifStructures.h"

#include "metadata/PropertyValue.h"
#include "metadata/TiffStructure.h"
#include "text/Utf.h"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <optional>

namespace oru::metadata {

namespace {

// How a field of a structure lies in its bytes.
enum class Part
{
    // A SHORT: the table's columns and rows, a count.
    Count,
    // Two unsigned 32-bit numbers, the numerator first: eight bytes.
    Rational,
    // One zero-terminated text for each column.
    ColumnTexts,
    // From here to the end: UCS-2 texts, each ending in a zero unit; bytes; rationals.
    Unicode,
    Bytes,
    Rationals,
    // Laid out like Rationals, but both halves are read and range-checked as signed numbers.
    SignedRationals,
};

struct Field
{
    const char* name;
    Part part;
};

struct Layout
{
    const char* name;
    // Of the fields' names.
    const char* prefix;
    // In the order they lie in the bytes. Columns and Rows have to come first in a table, since
    // decoding knows them by the positions 0 and 2.
    std::vector<Field> fields;
    // Its columns and rows are read in the other byte order where the block's leaves them no
    // count of its values: cameras write the pattern big-endian into little-endian blocks.
    bool eitherOrder = false;
};

const std::vector<Layout>& layouts()
{
    static const std::vector<Layout> all = {
        {"exif:OECF", "exif", {{"Columns", Part::Count}, {"Rows", Part::Count}, {"Names", Part::ColumnTexts},
                                      {"Values", Part::SignedRationals}}},
        {"exif:SpatialFrequencyResponse", "exif",
         {{"Columns", Part::Count}, {"Rows", Part::Count}, {"Names", Part::ColumnTexts}, {"Values", Part::Rationals}}},
        {"exif:CFAPattern", "exif", {{"Columns", Part::Count}, {"Rows", Part::Count}, {"Values", Part::Bytes}},
         true},
        {"exif:DeviceSettingDescription", "exif",
         {{"Columns", Part::Count}, {"Rows", Part::Count}, {"Settings", Part::Unicode}}},
        {"exifEX:CompositeImageExposureTimes", "exifEX",
         {{"TotalExposurePeriod", Part::Rational},
          {"SumOfExposureTimesOfAll", Part::Rational},
          {"SumOfExposureTimesOfUsed", Part::Rational},
          {"MaxExposureTimesOfAll", Part::Rational},
          {"MaxExposureTimesOfUsed", Part::Rational},
          {"MinExposureTimesOfAll", Part::Rational},
          {"MinExposureTimesOfUsed", Part::Rational},
          {"NumberOfSequences", Part::Count},
          {"NumberOfImagesInSequences", Part::Count},
          {"Values", Part::Rationals}}},
    };
    return all;
}

const Layout* layoutOf(const std::string& name)
{
    for (const Layout& l : layouts())
        if (name == l.name)
            return &l;
    return nullptr;
}

// The two kinds that are no list need exactly one value when encoding, while a list may be empty
// or absent.
bool isList(Part p) { return p != Part::Count && p != Part::Rational; }

// A signed half is taken as a 32-bit pattern: FFFFFFFD gives -3, not 4294967293.
std::string rationalText(const std::string& b, std::size_t at, bool big, bool isSigned)
{
    const std::uint64_t n = numberAt(b, at, 4, big), d = numberAt(b, at + 4, 4, big);
    if (!isSigned)
        return std::to_string(n) + "/" + std::to_string(d);
    return std::to_string(std::int32_t(std::uint32_t(n))) + "/" + std::to_string(std::int32_t(std::uint32_t(d)));
}

// UCS-2 (with its surrogate pairs) to UTF-8; false at a unit that is no character.
bool unicodeText(const std::string& b, std::size_t from, std::size_t to, bool big, std::string& out)
{
    for (std::size_t at = from; at < to; at += 2) {
        std::uint32_t c = std::uint32_t(numberAt(b, at, 2, big));
        if (c >= 0xD800 && c < 0xDC00) {
            if (at + 4 > to)
                return false;
            const std::uint32_t low = std::uint32_t(numberAt(b, at + 2, 2, big));
            if (low < 0xDC00 || low >= 0xE000)
                return false;
            // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step
            // then passes over the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            at += 2;
        } else if (c >= 0xDC00 && c < 0xE000)
            return false;
        text::appendUtf8(out, c);
    }
    return true;
}

// Starts `nodes` over with a root structure node, so a second try in the other byte order keeps
// nothing of the first. After a failure `nodes` may hold some of the fields.
bool decodeWith(const Layout& layout, const std::string& b, bool big, std::vector<XmpNode>& nodes)
{
    nodes = {XmpNode{"", kXmpStruct, ""}};
    const std::string pfx = std::string("/") + layout.prefix + ":";
    // The table's columns: its first field, where it has them.
    std::uint64_t columns = 0, rows = 0;
    std::size_t at = 0;
    for (const Field& f : layout.fields) {
        const std::string path = pfx + f.name;
        std::vector<std::string> items;
        switch (f.part) {
        case Part::Count:
            // `at` does not pass the size in any of the cases, so this difference cannot wrap.
            if (b.size() - at < 2)
                return false;
            items.push_back(std::to_string(numberAt(b, at, 2, big)));
            // The composite image's first count comes after seven rationals, at byte 56, and so is
            // not taken for a column count.
            if (at == 0)
                columns = numberAt(b, at, 2, big);
            else if (at == 2)
                rows = numberAt(b, at, 2, big);
            at += 2;
            break;
        case Part::Rational:
            if (b.size() - at < 8)
                return false;
            items.push_back(rationalText(b, at, big, false));
            at += 8;
            break;
        case Part::ColumnTexts:
            // A column count larger than the texts present fails once no zero byte is left. A
            // count of 0 reads nothing.
            for (std::uint64_t i = 0; i < columns; ++i) {
                const std::size_t end = b.find('\0', at);
                if (end == std::string::npos)
                    return false;
                items.push_back(b.substr(at, end - at));
                at = end + 1;
            }
            break;
        case Part::Unicode:
            // Each of the table's cells holds a text, its zero unit at least: bytes that fall short
            // of that hold no such table ("ipp\0" would be 26992 columns of 28672 rows).
            if ((b.size() - at) % 2 || (b.size() - at) / 2 < columns * rows)
                return false;
            // The last text may lack its zero unit; it then ends with the bytes, and `from` passes
            // the size and ends the loop.
            for (std::size_t from = at; from < b.size();) {
                std::size_t end = from;
                while (end < b.size() && numberAt(b, end, 2, big) != 0)
                    end += 2;
                std::string text;
                if (!unicodeText(b, from, end, big, text))
                    return false;
                items.push_back(std::move(text));
                from = end + 2;
            }
            // The zero units a camera pads its settings with are no settings.
            while (!items.empty() && items.back().empty())
                items.pop_back();
            at = b.size();
            break;
        case Part::Bytes:
            for (; at < b.size(); ++at)
                items.push_back(std::to_string(static_cast<unsigned char>(b[at])));
            break;
        case Part::Rationals:
        case Part::SignedRationals:
            // The rest has to divide into whole pairs: 20 bytes would be two and a half rationals.
            if ((b.size() - at) % 8)
                return false;
            for (; at < b.size(); at += 8)
                items.push_back(rationalText(b, at, big, f.part == Part::SignedRationals));
            break;
        }
        // An empty list leaves no node at all. When encoding, fieldOf reports it as absent, which
        // is written as no items again.
        if (!isList(f.part))
            nodes.push_back({path, 0, items.front()});
        else if (!items.empty()) {
            // XMP counts items from 1, so the first one lies at a path such as "/exif:Values[1]".
            nodes.push_back({path, kXmpArray | kXmpOrdered, ""});
            for (std::size_t i = 0; i < items.size(); ++i)
                nodes.push_back({path + "[" + std::to_string(i + 1) + "]", 0, std::move(items[i])});
        }
    }
    return true;
}

// The field's texts as the value holds them: a tree's node or list, or a field stored by itself.
std::optional<std::vector<std::string>> fieldOf(const PropertyLookup& find, const std::string& name,
                                                const std::string& field)
{
    // A field stored by itself goes before one in the tree.
    if (const PropertyValue* v = find(name + "/" + field))
        return v->kind == ValueKind::List ? v->items : std::vector<std::string>{v->text};
    const PropertyValue* tree = find(name);
    if (!tree || tree->kind != ValueKind::Tree)
        return std::nullopt;
    const std::string path = "/" + field;
    std::vector<std::string> items;
    bool found = false;
    for (const XmpNode& node : tree->nodes) {
        // The items wanted are direct ones such as "/exif:Values[2]"; a path with a further slash
        // belongs to something deeper and is passed over. They are taken in the order of the
        // nodes, without reading the index.
        if (node.path == path) {
            found = true;
            if (!(node.form & kXmpArray))
                return std::vector<std::string>{node.value};
        } else if (node.path.compare(0, path.size() + 1, path + "[") == 0 && node.path.back() == ']' &&
                   node.path.find('/', path.size()) == std::string::npos) {
            found = true;
            items.push_back(node.value);
        }
    }
    // An array node without items gives an empty list, which differs from a field that is absent.
    return found ? std::optional(items) : std::nullopt;
}

// The whole text has to be an unsigned decimal number: "", "-1", " 5" and "12a" fail, as does
// "70000" against a limit of 0xFFFF.
bool countOf(const std::string& text, std::uint64_t max, std::uint64_t& out)
{
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, out);
    return error == std::errc() && next == end && out <= max;
}

void put(std::string& b, std::uint64_t v, int n, bool big)
{
    b.resize(b.size() + std::size_t(n));
    putNumberAt(b, b.size() - std::size_t(n), v, n, big);
}

} // namespace

// The outputs may have been written to even when the result is false. The form with a slash
// accepts a zero denominator but no negative one.
bool exifRational(const std::string& text, bool isSigned, std::int64_t& numerator, std::int64_t& denominator)
{
    const std::int64_t low = isSigned ? std::numeric_limits<std::int32_t>::min() : 0;
    const std::int64_t high = isSigned ? std::numeric_limits<std::int32_t>::max()
                                       : std::numeric_limits<std::uint32_t>::max();
    const char* begin = text.data();
    const char* end = begin + text.size();
    const std::size_t slash = text.find('/');
    if (slash != std::string::npos) {
        const auto [n, e1] = std::from_chars(begin, begin + slash, numerator);
        const auto [d, e2] = std::from_chars(begin + slash + 1, end, denominator);
        return e1 == std::errc() && e2 == std::errc() && n == begin + slash && d == end && numerator >= low &&
               numerator <= high && denominator >= 0 && denominator <= high;
    }
    // A decimal, as some writers give a rational: its digits over a power of ten.
    const std::size_t dot = text.find('.');
    // The sign stays with the digits: "-0.5" becomes "-05" over 10, that is -5/10. Nothing is
    // reduced, so "2.8" gives 28/10.
    std::string digits = text.substr(0, dot);
    denominator = 1;
    if (dot != std::string::npos) {
        const std::string fraction = text.substr(dot + 1);
        // Nine digits make a denominator of 1000000000, which still fits a signed 32-bit number;
        // ten would not.
        if (fraction.size() > 9 || fraction.find_first_not_of("0123456789") != std::string::npos)
            return false;
        digits += fraction;
        for (std::size_t i = 0; i < fraction.size(); ++i)
            denominator *= 10;
    }
    // The range applies to the scaled numerator, so "43.123456789" fails: 43123456789 is past 32
    // bits.
    const auto [n, e] = std::from_chars(digits.data(), digits.data() + digits.size(), numerator);
    return e == std::errc() && n == digits.data() + digits.size() && !digits.empty() && numerator >= low &&
           numerator <= high && denominator <= high;
}

bool decodeExifStructure(const std::string& name, const std::string& bytes, bool bigEndian,
                         std::vector<XmpNode>& nodes)
{
    const Layout* l = layoutOf(name);
    if (!l || !decodeWith(*l, bytes, bigEndian, nodes))
        return false;
    if (!l->eitherOrder || bytes.size() < 4)
        return true;
    // A 2 by 2 pattern takes 4 + 2 * 2 = 8 bytes. Its counts stored as 00 02 00 02 but read
    // little-endian would be 512 * 512, which does not fit, while the big-endian reading does.
    const auto fits = [&](bool big) { return 4 + numberAt(bytes, 0, 2, big) * numberAt(bytes, 2, 2, big) == bytes.size(); };
    // Decodes again where the given order fails the size test and the other passes it. Where
    // neither passes, the first result stands.
    return fits(bigEndian) || !fits(!bigEndian) || decodeWith(*l, bytes, !bigEndian, nodes);
}

std::string encodeExifStructure(const std::string& name, const PropertyLookup& find, bool big)
{
    const Layout* l = layoutOf(name);
    if (!l)
        return std::string();
    std::string b;
    std::uint64_t columns = 0;
    for (const Field& f : l->fields) {
        const auto items = fieldOf(find, l->name, std::string(l->prefix) + ":" + f.name);
        // Without a single value the fields after it would lie at the wrong place, so its absence
        // ends the encoding. An absent list is written as no items.
        if (!items && !isList(f.part))
            return std::string();
        const std::vector<std::string> texts = items ? *items : std::vector<std::string>();
        if (!isList(f.part) && texts.size() != 1)
            return std::string();
        switch (f.part) {
        case Part::Count: {
            std::uint64_t v = 0;
            if (!countOf(texts.front(), 0xFFFF, v))
                return std::string();
            // Nothing written yet means this is the first field, the counterpart of position 0
            // when decoding.
            if (b.empty())
                columns = v;
            put(b, v, 2, big);
            break;
        }
        case Part::Rational:
        case Part::Rationals:
        case Part::SignedRationals:
            for (const std::string& t : texts) {
                std::int64_t n = 0, d = 0;
                if (!exifRational(t, f.part == Part::SignedRationals, n, d))
                    return std::string();
                // exifRational has held both numbers to 32 bits, so four bytes carry them; -3 goes
                // out as the pattern FFFFFFFD.
                put(b, std::uint64_t(n), 4, big);
                put(b, std::uint64_t(d), 4, big);
            }
            break;
        case Part::ColumnTexts:
            // The column count is already written and tells a reader how many texts to take, so
            // the two have to agree.
            if (texts.size() != columns)
                return std::string();
            // A zero inside a text would end it early for a reader and shift the texts after it.
            for (const std::string& t : texts)
                if (t.find('\0') != std::string::npos)
                    return std::string();
                else
                    b += t + '\0';
            break;
        case Part::Unicode:
            // The closing zero unit is written for an empty text too, which keeps its place in the
            // table.
            for (const std::string& t : texts) {
                for (char16_t unit : text::utf8ToUtf16Replacing(t))
                    put(b, unit, 2, big);
                put(b, 0, 2, big);
            }
            break;
        case Part::Bytes:
            // Each item is one byte written as a decimal number, so "255" passes and "256" ends
            // the encoding.
            for (const std::string& t : texts) {
                std::uint64_t v = 0;
                if (!countOf(t, 0xFF, v))
                    return std::string();
                b += char(v);
            }
            break;
        }
    }
    return b;
}

} // namespace oru::metadata
