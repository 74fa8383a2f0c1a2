/*
 * Turns raw tag values and XMP values into a bounded store of named properties. addTagValue
 * decodes a tag through StringConverter and passes its components to addValue, which collects them
 * in _pending until the last one arrives and then calls store. GPS coordinates take another way:
 * their parts gather in _exifGps and _xmpGps, and finishGpsPosition writes them once reading is
 * over. Insertion does not overwrite, so the first value of a name stays unless the code erases it
 * beforehand. Values beyond the bounds are cut and recorded, and describeCuts words those records.
 */
#include "imgio/MetaData.h"

#include "imgio/MetadataFormat.h"
#include "imgio/TagTables.h"
#include "text/Utf.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>

namespace oru::metadata {

using binary_parse::ByteArrayCursor;
using binary_parse::CursorOk;
using binary_parse::CursorPastEnd;
using binary_parse::CursorStatus;

namespace {

// addValue keeps these four names out of the store and gathers them for finishGpsPosition, because
// a coordinate is complete only with its reference.
bool isGpsCoordinateName(const std::string& n)
{
    return n == "exif:GPSLatitude" || n == "exif:GPSLongitude" || n == "exif:GPSLatitudeRef" ||
           n == "exif:GPSLongitudeRef";
}

// Strict UTF-16 to UTF-8: an unpaired surrogate fails, so the caller can retry the other byte order.
bool utf16ToUtf8(const std::string& bytes, size_t offset, size_t units, bool bigEndian, std::string& out)
{
    out.clear();
    // Reads one 16-bit unit; the caller must make sure that offset + 2 * units does not exceed the
    // size of bytes.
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
            // A surrogate pair carries ten bits in each half: 0xD83D and 0xDE00 give 0x10000 +
            // 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
        }
        else if (cp >= 0xDC00 && cp < 0xE000)
            return false;
        text::appendUtf8(out, cp);
    }
    return true;
}

// The fraction of a second a rational holds (".24" of 724/100), exactly to nine digits; empty for a
// whole second.
std::string secondsFraction(const std::string& rational)
{
    const size_t slash = rational.find('/');
    if (slash == std::string::npos)
        return std::string();
    // toString passes both halves on as signed 32-bit numbers. The casts bring a half above 2^31
    // back to its unsigned value, so a "-1" counts as 4294967295 here.
    const uint64_t n = uint32_t(std::atoi(rational.c_str())),
                   d = uint32_t(std::atoi(rational.c_str() + slash + 1));
    if (d == 0 || n % d == 0)
        return std::string();
    std::string digits;
    // Long division, one decimal digit a round: for 724/100 the rest 24 gives '2' and then 40
    // gives '4'. The limit of nine digits ends fractions that never come out even, such as 1/3.
    for (uint64_t rest = n % d; rest != 0 && digits.size() < 9; rest %= d) {
        rest *= 10;
        digits += char('0' + rest / d);
    }
    // A fraction too small for nine digits leaves nothing but zeros here, which are all dropped,
    // and the result is empty rather than a bare dot.
    digits.erase(digits.find_last_not_of('0') + 1);
    return digits.empty() ? std::string() : "." + digits;
}

// Bytes 0 to 9 become their digit, so that a numeric byte 2 reads "2"; larger bytes stay
// characters. A user comment keeps its bytes raw, because decodeUserComment still has to find its
// character code and zero bytes in them.
std::string byteText(uint8_t b, bool userComment)
{
    if (b <= 9 && !userComment)
        return std::string(1, char('0' + b));
    return std::string(1, char(b));
}

} // namespace

// Bytes one component of a TIFF type takes, or 0 for an unknown type. addComponents relies on that
// 0 to stop, as it could not step to the next component.
int tiffTypeSize(int type)
{
    switch (type)
    {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: case 13: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
    }
}

// Empties the caller's list once its values are joined.
std::string joinValues(std::list<std::string>& list, const std::string& separator)
{
    std::string r;
    bool first = true;
    for (const std::string& s : list)
    {
        if (!first)
            r += separator;
        r += s;
        first = false;
    }
    list.clear();
    return r;
}

// Empty pieces between separators are kept, but a separator at the end opens no further piece:
// "a,,b" gives "a", "" and "b", "a," gives "a" alone, and an empty text gives no pieces.
std::list<std::string> splitValue(const std::string& text, char separator)
{
    std::list<std::string> pieces;
    size_t start = 0;
    while (start < text.size())
    {
        size_t p = text.find(separator, start);
        if (p == std::string::npos)
        {
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, p - start));
        start = p + 1;
    }
    return pieces;
}

// Cuts a tree at the start of an item, so no item is left half kept. xmpTreeItems supplies the
// index at which each item begins, and an item reaches to the next one's start or to the end of
// the nodes. Returns true when nothing was cut; otherwise cut tells how many items there were, how
// many stayed, the size measured and the bound that was hit.
bool keepTreeWithinBounds(std::vector<XmpNode>& nodes, PropertyCut& cut)
{
    const std::vector<std::size_t> items = xmpTreeItems(nodes);
    uint64_t bytes = 0;
    // Nodes ahead of the first item belong to no item. They stay in any case, so their values use
    // up part of the byte bound first.
    for (std::size_t i = 0; i < (items.empty() ? nodes.size() : items.front()); ++i)
        bytes += nodes[i].value.size();
    uint64_t kept = 0;
    std::size_t end = nodes.size();
    for (std::size_t k = 0; k < items.size(); ++k) {
        const std::size_t last = k + 1 < items.size() ? items[k + 1] : nodes.size();
        uint64_t itemBytes = 0;
        for (std::size_t i = items[k]; i < last; ++i)
            itemBytes += nodes[i].value.size();
        // One byte is added between items for the separator. Paths are not counted here, though
        // PropertyValue::bytes counts them.
        const uint64_t next = bytes + (kept ? 1 : 0) + itemBytes;
        if (kept == kMaxArrayItems || next > kMaxPropertyBytes) {
            end = items[k];
            cut.items = items.size();
            cut.kept = kept;
            cut.bytes = bytes;
            cut.bound = kept == kMaxArrayItems ? CutBound::Items : CutBound::Bytes;
            for (std::size_t i = end; i < nodes.size(); ++i)
                cut.bytes += nodes[i].value.size();
            break;
        }
        bytes = next;
        ++kept;
    }
    if (end == nodes.size())
        return true;
    nodes.erase(nodes.begin() + std::ptrdiff_t(end), nodes.end());
    return false;
}

PropertyValue PropertyValue::list(std::vector<std::string> items)
{
    PropertyValue v;
    v.kind = ValueKind::List;
    v.items = std::move(items);
    return v;
}

PropertyValue PropertyValue::tree(std::vector<XmpNode> nodes)
{
    PropertyValue v;
    v.kind = ValueKind::Tree;
    v.nodes = std::move(nodes);
    return v;
}

// Flattens the value to one text. A list puts a separator between all its items, so an empty item
// still holds its place. A tree skips empty values and nodes with "/?" in their path, so positions
// in its text do not correspond to node positions.
std::string PropertyValue::joined() const
{
    std::string r;
    switch (kind) {
    case ValueKind::Text:
        return text;
    case ValueKind::List:
        for (std::size_t i = 0; i < items.size(); ++i)
            (r += i ? std::string(1, UnitSeparator) : std::string()) += items[i];
        return r;
    case ValueKind::Tree:
        for (const XmpNode& node : nodes)
            if (!node.value.empty() && node.path.find("/?") == std::string::npos)
                (r += r.empty() ? std::string() : std::string(1, UnitSeparator)) += node.value;
        return r;
    }
    return r;
}

// Sums the text, the items and the nodes with their paths, but no separators; boundValue adds
// those for a list itself.
std::uint64_t PropertyValue::bytes() const
{
    std::uint64_t n = text.size();
    for (const std::string& item : items)
        n += item.size();
    for (const XmpNode& node : nodes)
        n += node.path.size() + node.value.size();
    return n;
}

// Order matters in this comparison: the same items or nodes in another sequence make a different
// value.
bool PropertyValue::operator==(const PropertyValue& other) const
{
    if (kind != other.kind || text != other.text || items != other.items ||
        nodes.size() != other.nodes.size())
        return false;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].path != other.nodes[i].path || nodes[i].form != other.nodes[i].form ||
            nodes[i].value != other.nodes[i].value)
            return false;
    return true;
}

std::ostream& operator<<(std::ostream& out, const PropertyValue& value)
{
    return out << (value.kind == ValueKind::List   ? "list "
                   : value.kind == ValueKind::Tree ? "tree "
                                                   : "")
               << '"' << value.joined() << '"';
}

// Keeps the longest run of leading items that fits both bounds, counting a separator byte before
// every item but the first. The first item that does not fit ends the run, even where a shorter
// one after it would fit. Returns true when all items stay, and then leaves cut untouched.
bool keepWithinBounds(std::vector<std::string>& items, PropertyCut& cut)
{
    uint64_t bytes = 0;
    uint64_t kept = 0;
    auto it = items.begin();
    for (; it != items.end(); ++it) {
        const uint64_t next = bytes + (kept ? 1 : 0) + it->size();
        if (kept == kMaxArrayItems || next > kMaxPropertyBytes)
            break;
        bytes = next;
        ++kept;
    }
    if (it == items.end())
        return true;
    cut.kept = kept;
    cut.items = items.size();
    cut.bytes = bytes;
    cut.bound = kept == kMaxArrayItems ? CutBound::Items : CutBound::Bytes;
    for (auto rest = it; rest != items.end(); ++rest)
        cut.bytes += 1 + rest->size();
    items.erase(it, items.end());
    return false;
}

namespace {

// A list keeps its first items within the bounds; a text too long to keep becomes empty.
bool boundValue(PropertyValue& value, PropertyCut& cut)
{
    if (value.kind == ValueKind::List) {
        // The size is taken before the cut, because keepWithinBounds erases the items it would
        // have to be measured from. Three items of 5, 0 and 7 bytes count 12 and two separators,
        // 14.
        const uint64_t bytes = value.bytes() + (value.items.empty() ? 0 : value.items.size() - 1);
        if (keepWithinBounds(value.items, cut))
            return true;
        cut.bytes = bytes;
        return false;
    }
    if (value.text.size() <= kMaxPropertyBytes)
        return true;
    // Zero of one item kept is how describeCuts recognises a text that was left out.
    cut = PropertyCut{0, 1, value.text.size()};
    value.text.clear();
    return false;
}

} // namespace

// Words the cuts for a message, or returns an empty text when there were none. unnamed counts cuts
// that are not in the map; they add to the "more" figure and appear without a name.
std::string describeCuts(const PropertyCuts& cuts, std::uint64_t unnamed)
{
    // A hostile file may cut many properties: the first few name what it is.
    constexpr size_t kNamed = 8;
    std::string text;
    size_t named = 0;
    for (const auto& [name, cut] : cuts) {
        if (named == kNamed)
            break;
        text += (named++ ? "; " : "") + name + ": ";
        // Sizes are rounded up to whole kilobytes, so a text of 70000 bytes is reported as 69 KB
        // and a tiny one never as 0.
        if (cut.items <= 1 && cut.kept == 0)
            text += "a text of " + std::to_string((cut.bytes + 1023) >> 10) + " KB left out";
        else
            text += std::to_string(cut.kept) + " of " + std::to_string(cut.items) + " items kept";
    }
    // With ten cuts in the map and two unnamed, eight are named and "and 4 more" follows.
    const std::uint64_t more = cuts.size() - named + unnamed;
    if (more != 0)
        text += text.empty() ? std::to_string(more) + " properties cut"
                             : "; and " + std::to_string(more) + " more";
    if (text.empty())
        return text;
    // The bounds that made the cuts named; those only counted may have been made by either bound a
    // property has.
    bool used[kLastCutBound + 1] = {};
    // Goes through the map in the same order as the loop above, so the bounds collected are those
    // of the properties that were named.
    named = 0;
    for (const auto& [name, cut] : cuts)
        if (named++ < kNamed)
            used[unsigned(cut.bound)] = true;
    if (more != 0)
        used[unsigned(CutBound::Items)] = used[unsigned(CutBound::Bytes)] = true;
    const std::string phrases[kLastCutBound + 1] = {
        std::to_string(kMaxArrayItems) + " items", std::to_string(kMaxPropertyBytes >> 10) + " KB a property",
        std::to_string(kMaxXmpListNodes) + " nodes a list", std::to_string(kMaxXmpProperties) + " nodes a packet",
        std::to_string(kMaxTagValues) + " values a tag"};
    std::string bounds;
    int count = 0;
    for (unsigned b = 0; b <= kLastCutBound; ++b)
        if (used[b]) {
            bounds += (count++ ? ", " : "") + phrases[b];
        }
    return text + (count == 1 ? " (the bound: " : " (the bounds: ") + bounds + ")";
}

// Decodes by the first letter of the character code: 'A' takes the bytes as they are, 'U' converts
// UTF-16. Any other code leaves the result empty, as does a comment of eight bytes or fewer, which
// has no text after its code.
std::string decodeUserComment(const std::string& bytes, bool bigEndian)
{
    // The first 8 bytes name the character code and are no part of the text.
    if (bytes.size() <= 8)
        return std::string();
    std::string out;
    if (bytes[0] == 'A')
        out = bytes.substr(8);
    else if (bytes[0] == 'U') {
        size_t units = (bytes.size() - 8) / 2;
        // The stated byte order is tried first and the other one only when that fails on an
        // unpaired surrogate. Both failing gives an empty text. An odd last byte makes no unit and
        // is left out.
        if (!utf16ToUtf8(bytes, 8, units, bigEndian, out) && !utf16ToUtf8(bytes, 8, units, !bigEndian, out))
            return std::string();
    }
    // Cameras fill the tag's fixed length with zero bytes and spaces after the text: the zero
    // bytes of that padding are no text, the spaces are kept as they always were.
    const size_t padding = out.find_last_not_of(std::string(" \0", 2)) + 1;
    // padding is the index after the last character that is neither space nor zero. "Hi", zero,
    // space, zero becomes "Hi" and one space, while zero bytes before that index stay. The set
    // above needs its explicit length of 2, since a plain literal would end at its zero byte.
    out.erase(std::remove(out.begin() + std::ptrdiff_t(padding), out.end(), '\0'), out.end());
    return out;
}

namespace {

// "+02:00" or "-05:30", as EXIF writes a time zone.
bool isZone(const std::string& t)
{
    // The length is tested first, which makes the fixed indexes after it valid for any text.
    return t.size() == 6 && (t[0] == '+' || t[0] == '-') && std::isdigit((unsigned char)t[1]) &&
           std::isdigit((unsigned char)t[2]) && t[3] == ':' && std::isdigit((unsigned char)t[4]) &&
           std::isdigit((unsigned char)t[5]);
}

bool hasZone(const std::string& date) { return date.size() > 6 && isZone(date.substr(date.size() - 6)); }

} // namespace

bool holdsBytesXmpCannotCarry(const std::string& text)
{
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return xmpCannotCarry(static_cast<unsigned char>(c)); });
}

// Tells whether a text says nothing of the picture: it is blank, or it equals one of the camera
// texts once trimmed and upper-cased. " dcim " matches, but "DCIM 100" does not, as the whole text
// is compared.
bool isPlaceholderText(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return true;
    const size_t last = text.find_last_not_of(" \t\r\n");
    // Longer than any camera's text: no need to copy a long list to know.
    if (last - first + 1 > 32)
        return false;
    std::string t;
    for (size_t i = first; i <= last; ++i)
        t += char(std::toupper(static_cast<unsigned char>(text[i])));
    static const char* const kCameraTexts[] = {
        "OLYMPUS DIGITAL CAMERA", "SONY DSC", "DIGITAL CAMERA", "KODAK DIGITAL STILL CAMERA",
        "MINOLTA DIGITAL CAMERA", "KONICA MINOLTA DIGITAL CAMERA", "PENTAX DIGITAL CAMERA",
        "SAMSUNG DIGITAL CAMERA", "SAMSUNG CAMERA PICTURES", "SANYO DIGITAL CAMERA", "DIGITAL STILL CAMERA",
        "NIKON DIGITAL CAMERA", "CASIO DIGITAL CAMERA", "DCIM", "DEFAULT"};
    for (const char* c : kCameraTexts)
        if (t == c)
            return true;
    return false;
}

int MetaData::kindOf(const std::string& name) { return kindOfName(name); }

void MetaData::setProperties(const PropertyMap& map)
{
    if (&map != &_properties)
        _properties = map;
}

// Returns the length of the joined value, so 0 means either that the name is absent or that its
// value is empty. out is overwritten in both cases.
uint64_t MetaData::getValue(const std::string& name, std::string& out) const
{
    auto it = _properties.find(name);
    if (it == _properties.end())
    {
        out.clear();
        return 0;
    }
    out = it->second.joined();
    return out.size();
}

// The pointer leads into the store itself and must not be used after the property has been erased
// or replaced.
const PropertyValue* MetaData::find(const std::string& name) const
{
    auto it = _properties.find(name);
    return it == _properties.end() ? nullptr : &it->second;
}

// Takes component index of count. Callers pass the components of a property in order from 0, and
// nothing is stored until the last one has come. An empty component is skipped, so a property
// whose last component is empty is not stored at all.
int MetaData::addValue(const std::string& name, const std::string& value, int index, int count, bool bigEndian)
{
    if (name.empty() || value.empty())
        return 0;

    if (isGpsCoordinateName(name)) {
        // The position is put together once the read is done, from one place (finishGpsPosition):
        // the EXIF block gives degrees, minutes and seconds one by one and its references apart
        // (index 3), an XMP packet each coordinate whole and, in one form, a reference beside it.
        const int axis = name == "exif:GPSLatitude" || name == "exif:GPSLatitudeRef" ? 0 : 1;
        const bool reference = name.size() > 3 && name.compare(name.size() - 3, 3, "Ref") == 0;
        if (reference && index == 3) {
            _exifGpsSeen = true;
            _exifGps[axis].reference = value;
        } else if (reference || (index == 0 && count == 1)) {
            // The first XMP coordinate and the first XMP reference of an axis stay; later ones are
            // ignored.
            std::string& slot = reference ? _xmpGps[axis].reference : _xmpGps[axis].coordinate;
            if (slot.empty())
                slot = value;
        } else {
            _exifGpsSeen = true;
            GpsAxis& a = _exifGps[axis];
            // The three calls build one text. 56/1, 9/1 and 2159/100 give "56", then "56,9", then
            // 21.59 seconds as 0.35983 minutes, whose part from the dot on is appended:
            // "56,9.35983". The whole flag is cleared at the degrees and set after the seconds, so
            // finishGpsPosition can tell a coordinate that broke off.
            if (index == 0) {
                a.coordinate = formatRational(value, 0);
                a.whole = false;
            } else if (index == 1) {
                Rational r = parseRational(value);
                a.coordinate += ',';
                a.coordinate += formatRational(value, r.denominator == 1 ? 0 : 5);
            } else if (index == 2) {
                // Minutes that already have a fraction take no seconds, since appending them would
                // put a second dot into the number.
                if (a.coordinate.find('.') == std::string::npos) {
                    Rational r = parseRational(value);
                    double x = r.value;
                    if (r.denominator != 0 && r.value == 0)
                        x = double(uint32_t(r.numerator)) / double(uint32_t(r.denominator));
                    std::string minutes = formatDecimal(x * 0.016666666666666666, 5);
                    size_t dot = minutes.find('.');
                    if (dot != std::string::npos)
                        a.coordinate.append(minutes, dot);
                }
                a.whole = true;
            }
        }
        return 0;
    }

    if (name == "exif:GPSVersionID")
    {
        if (index == 0)
            _gpsVersion = value;
        else
            _gpsVersion += "." + value;
        if (index == 3) {
            _bytesStored += _gpsVersion.size();
            _properties.emplace(name, PropertyValue(_gpsVersion));
        }
        return 0;
    }

    if (index >= count)
        return 0;
    // Components left from a property whose last component was empty must not join this one.
    if (index == 0 || name != _pendingName)
        _pending.clear();
    _pendingName = name;

    // For these two kinds the old value is erased, so the later value replaces it. For other kinds
    // the insertion in store fails on an existing name and the earlier value stays. The three
    // names exempted keep theirs whatever their kind; the two sizes are compared further down.
    int kind = kindOf(name);
    if (name != "tiff:Orientation" && name != "tiff:ImageWidth" && name != "tiff:ImageLength" &&
        (kind == KindSingle || kind == KindDate))
        _properties.erase(name);
    _pending.push_back(value);
    if (index + 1 != count)
        return 0;

    auto together = [this]() {
        std::string r;
        for (const std::string& s : _pending)
            r += s;
        return r;
    };
    PropertyValue r;
    if (name == "exif:GPSTimeStamp" && _pending.size() == 3)
    {
        // 12/1, 5/1 and 724/100 end as "12:05:07.24". The remainder by 100 holds a part to two
        // digits.
        int v[3];
        int i = 0;
        for (const std::string& s : _pending)
            v[i++] = std::atoi(formatRational(s, 0).c_str()) % 100;
        // Seconds with a fraction keep it, after their whole part.
        const std::string fraction = secondsFraction(_pending.back());
        // Integer division gives the whole part that belongs to the fraction: 724/100 gives 7
        // beside ".24". Both halves go through uint32_t, as in secondsFraction. A fraction exists
        // only when a slash was found and the denominator is not 0, so the find and the division
        // are valid here.
        if (!fraction.empty())
            v[2] = int(uint32_t(std::atoi(_pending.back().c_str())) /
                       uint32_t(std::atoi(_pending.back().c_str() + _pending.back().find('/') + 1)) % 100);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", v[0], v[1], v[2]);
        r = std::string(buf) + fraction;
    }
    else if (name == "exif:ExifVersion" || name == "exif:FlashpixVersion")
        r = together();
    else if (name == "exif:UserComment")
        r = decodeUserComment(together(), bigEndian);
    else if (_pending.size() == 1)
        r = std::move(_pending.front());
    else
        r = PropertyValue::list(std::move(_pending));
    _pending.clear();
    // The larger size wins, whichever is read first: 4000 replaces a stored 160, while a 160 read
    // after 4000 is refused by the insertion in store. Width and length are judged separately.
    if (name == "tiff:ImageWidth" || name == "tiff:ImageLength") {
        auto it = _properties.find(name);
        if (it != _properties.end() && std::atoi(it->second.joined().c_str()) < std::atoi(r.joined().c_str()))
            _properties.erase(it);
    }
    return store(name, std::move(r));
}

// Stores a value under a name that has none yet and returns 0 in every case. A cut is recorded
// only where it cost something: for a text when the name has no value already, for a list when the
// shortened list was really inserted.
int MetaData::store(const std::string& name, PropertyValue value)
{
    // A long list keeps its first items; a text too long to keep is left out, and the rest of the
    // metadata is read on.
    PropertyCut cut;
    const bool whole = boundValue(value, cut);
    if (!whole && value.kind == ValueKind::Text) {
        if (!_properties.count(name))
            noteCut(name, cut);
        return 0;
    }
    _bytesStored += value.bytes();
    if (_properties.emplace(name, std::move(value)).second && !whole)
        noteCut(name, cut);
    return 0;
}

namespace {

const char* const kAxisNames[2] = {"latitude", "longitude"};

// A reference letter of the axis (N or S, E or W), upper-cased; empty for anything else.
std::string referenceOf(std::string text, int axis)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    text.erase(0, text.find_first_not_of(" \t"));
    if (text.size() != 1)
        return std::string();
    const char c = char(std::toupper(static_cast<unsigned char>(text[0])));
    return (axis == 0 ? (c == 'N' || c == 'S') : (c == 'E' || c == 'W')) ? std::string(1, c) : std::string();
}

// An XMP coordinate as the store keeps it ("56,9.35976N"): the XMP form ("56,9.35976N",
// "56,9,21N") as it is, or a number of degrees with its reference beside it or its sign; empty for
// anything else.
std::string xmpCoordinate(const std::string& coordinate, const std::string& reference, int axis)
{
    std::string text = coordinate;
    text.erase(0, text.find_first_not_of(" \t"));
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    if (text.empty())
        return std::string();
    const std::string letter = referenceOf(text.substr(text.size() - 1), axis);
    // The comma tells the XMP form from a plain number. "56.15N" has a letter but no comma, so it
    // goes on to the number parser, which stops at the N, and the coordinate is refused.
    if (!letter.empty() && text.find(',') != std::string::npos) {
        const std::string numbers = text.substr(0, text.size() - 1);
        const bool form = numbers.find_first_not_of("0123456789,.") == std::string::npos &&
                          std::count(numbers.begin(), numbers.end(), ',') <= 2 &&
                          std::isdigit(uint8_t(numbers[0]));
        return form ? numbers + letter : std::string();
    }
    double degrees = 0;
    const char* end = text.data() + text.size();
    // The whole text has to be one finite number within 90 or 180 degrees; trailing characters
    // make it unreadable.
    const auto [next, error] = std::from_chars(text.data(), end, degrees);
    if (error != std::errc() || next != end || !std::isfinite(degrees) ||
        std::fabs(degrees) > (axis == 0 ? 90.0 : 180.0))
        return std::string();
    std::string ref = referenceOf(reference, axis);
    // A reference that is present but unreadable refuses the coordinate, since the hemisphere
    // would otherwise be taken from the sign alone.
    if (ref.empty() && !reference.empty())
        return std::string();
    // A sign, where there is one beside a reference, must say what the reference says.
    const std::string negative = axis == 0 ? "S" : "W";
    if (ref.empty())
        ref = degrees < 0 ? negative : (axis == 0 ? "N" : "E");
    else if (degrees < 0 && ref != negative)
        return std::string();
    // The sign now lives in the reference. -33.5 on the latitude axis gives 33 degrees and 30
    // minutes, "33,30.00000S".
    degrees = std::fabs(degrees);
    double whole = std::floor(degrees);
    std::string minutes = formatDecimal((degrees - whole) * 60.0, 5);
    // Rounding to five decimals can fill the minute: 9.99999999 degrees leaves 59.9999994 minutes,
    // printed as "60.00000". It is carried over into "10,0.00000".
    if (minutes == "60.00000") {
        whole += 1;
        minutes = "0.00000";
    }
    return formatDecimal(whole, 0) + "," + minutes + ref;
}

std::string joinedNames(const std::vector<std::string>& names)
{
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

} // namespace

// Has to run before finishGpsPosition, which copies _groupsLost into its own message. A GPS date
// that was read successfully sets _gpsDateRead and keeps the time.
void MetaData::dropGpsTimeWithoutDate()
{
    if (_gpsDateRead || !hasValue("exif:GPSTimeStamp"))
        return;
    _properties.erase("exif:GPSTimeStamp");
    _groupsLost = "the GPS time, as its date cannot be read";
}

// Chooses one source for the whole position. The EXIF block wins when both its axes are complete
// with references, otherwise the XMP packet when both of its coordinates can be read, otherwise no
// position is stored. Axes of the two sources are never mixed, as they might describe different
// places. What was given up is worded in _gpsLost.
void MetaData::finishGpsPosition()
{
    _gpsLost = _groupsLost;
    // Coordinates already in the store are erased first, because emplace would leave them in place
    // of the new ones.
    _properties.erase("exif:GPSLatitude");
    _properties.erase("exif:GPSLongitude");
    const char* const names[2] = {"exif:GPSLatitude", "exif:GPSLongitude"};
    std::string exifLoss;
    if (_exifGpsSeen) {
        std::string coordinates[2];
        std::vector<std::string> missing;
        for (int axis = 0; axis < 2; ++axis) {
            const GpsAxis& a = _exifGps[axis];
            const std::string ref = referenceOf(a.reference, axis);
            if (a.whole && !ref.empty())
                coordinates[axis] = a.coordinate + ref;
            else
                missing.push_back(std::string(a.whole ? "the reference of its " : "its ") + kAxisNames[axis]);
        }
        if (missing.empty()) {
            for (int axis = 0; axis < 2; ++axis) {
                _bytesStored += coordinates[axis].size();
                _properties.emplace(names[axis], PropertyValue(coordinates[axis]));
            }
            return;
        }
        exifLoss = (_gpsLost.empty() ? "" : _gpsLost + "; ") +
                   "the GPS position of the EXIF block, as it lacks " + joinedNames(missing);
    }
    // A reference alone does not count as an XMP position; at least one coordinate must be there.
    // Without one the loop below does nothing and no XMP loss is reported.
    const bool xmpSeen = !_xmpGps[0].coordinate.empty() || !_xmpGps[1].coordinate.empty();
    std::string coordinates[2];
    std::vector<std::string> missing;
    for (int axis = 0; xmpSeen && axis < 2; ++axis) {
        coordinates[axis] = xmpCoordinate(_xmpGps[axis].coordinate, _xmpGps[axis].reference, axis);
        if (coordinates[axis].empty())
            missing.push_back(std::string(_xmpGps[axis].coordinate.empty() ? "no " : "no readable ") +
                              kAxisNames[axis]);
    }
    if (xmpSeen && missing.empty()) {
        for (int axis = 0; axis < 2; ++axis) {
            _bytesStored += coordinates[axis].size();
            _properties.emplace(names[axis], PropertyValue(coordinates[axis]));
        }
        if (!exifLoss.empty())
            _gpsLost = exifLoss + " (the XMP packet's position is kept)";
        return;
    }
    // exifLoss already begins with what _gpsLost held, so it is assigned; appending it would
    // repeat the loss of the GPS time.
    if (!exifLoss.empty())
        _gpsLost = exifLoss;
    if (xmpSeen)
        _gpsLost += (_gpsLost.empty() ? "" : "; ") +
                    std::string("the GPS position of the XMP packet, as it has ") + joinedNames(missing);
}

// Stores the tree as handed over, without the bounds that store applies to texts and lists. An
// earlier value of the same name stays.
void MetaData::addTree(const std::string& name, std::vector<XmpNode> nodes)
{
    if (name.empty() || nodes.empty())
        return;
    PropertyValue value = PropertyValue::tree(std::move(nodes));
    _bytesStored += value.bytes();
    _properties.emplace(name, std::move(value));
}

void MetaData::addList(const std::string& name, std::vector<std::string> items)
{
    if (name.empty() || items.empty())
        return;
    // A list of one becomes a plain text, the same form addValue gives a property with a single
    // component.
    if (items.size() == 1)
        store(name, std::move(items.front()));
    else
        store(name, PropertyValue::list(std::move(items)));
}

// Reads one tag and stores it under its name, or merges it into the date it belongs to. Returns 0
// for success and also for values left out on purpose, and a nonzero code when the value cannot be
// read. The cursor must stand at the value's first byte.
int MetaData::addTagValue(const std::string& nameIn, const ByteArrayCursor& cursor, int type, int count,
                          bool bigEndian, int index)
{
    // A value past the bounds is left out and named, never the whole read with it: a photograph's
    // long description is one text, however many bytes it counts.
    const bool text = type == 2;
    // For a text the count is its bytes, so it may reach the property bound plus one for the
    // closing zero. Other types are held to kMaxTagValues components before any is decoded.
    if (count > int(kMaxTagValues) && (!text || uint64_t(count) > kMaxPropertyBytes + 1)) {
        if (!hasValue(nameIn))
            noteCut(nameIn, text ? PropertyCut{0, 1, uint64_t(count)}
                                 : PropertyCut{0, uint64_t(count),
                                               uint64_t(count) * uint64_t(std::max(tiffTypeSize(type), 1)),
                                               CutBound::TagValues});
        return 0;
    }
    std::string name = nameIn;
    StringConverter conv;
    if (type == 2)
    {
        std::string v;
        ByteArrayCursor c(cursor);
        int n = count;
        if (int code = conv.toString(c, type, n, bigEndian, name, v))
            return code;
        // A blank text (an unset Artist or Copyright) is no value: it would hide one read later.
        if (v.find_first_not_of(" \t\r\n") == std::string::npos)
            return 0;
        std::string other;
        std::string date;
        if (name == "exif:SubSecTime" || name == "exif:OffsetTime")
            date = "xmp:ModifyDate";
        else if (name == "exif:SubSecTimeDigitized" || name == "exif:OffsetTimeDigitized")
            date = "exif:DateTimeDigitized";
        else if (name == "exif:SubSecTimeOriginal" || name == "exif:OffsetTimeOriginal")
            date = "exif:DateTimeOriginal";
        if (!date.empty() && name.find("Offset") != std::string::npos)
        {
            // The zone of a date goes last, after its sub-seconds; a date not read yet takes none.
            getValue(date, other);
            // Three conditions guard the zone: the date exists, it has no zone yet, and the text
            // really is one. "2024-05-01T10:00:00" then takes "+02:00" at its end. Anything else
            // is skipped without an error.
            if (other.empty() || hasZone(other) || !isZone(v))
                return 0;
            v = other + v;
            name = date;
        }
        else if (!date.empty())
        {
            other = _properties[date].joined();
            // Sub-seconds go in front of a zone that is already there: "2024-05-01T10:00:00+02:00"
            // with "24" becomes "2024-05-01T10:00:00.24+02:00".
            const size_t zone = hasZone(other) ? other.size() - 6 : other.size();
            v = other.substr(0, zone) + "." + v + other.substr(zone);
            name = date;
        }
        else if (name == "exif:GPSDateStamp")
        {
            // The date is put before the time stored earlier: "2024:05:01" and "10:20:30" make
            // "2024:05:01 10:20:30", which normalizeDate turns into "2024-05-01T10:20:30".
            other = _properties["exif:GPSTimeStamp"].joined();
            v = v + " " + other;
            name = "exif:GPSTimeStamp";
        }
        if (kindOf(name) == KindDate)
            if (int code = StringConverter::normalizeDate(v)) {
                // A time goes with its date, or not at all: alone it would be written on a day of nothing.
                if (nameIn == "exif:GPSDateStamp" && hasValue(name)) {
                    _properties.erase(name);
                    _groupsLost = "the GPS time, as its date cannot be read";
                }
                return code;
            }
        if (nameIn == "exif:GPSDateStamp")
            _gpsDateRead = true;
        // A text counts as one component, so for ordinary names an index other than 0 stores
        // nothing. The GPS references are the exception: addValue looks at them before that test
        // and takes index 3 as the sign of the EXIF block.
        return addValue(name, v, index, 1, true);
    }
    int kind = kindOf(name);
    if (kind == KindFlash)
    {
        ByteArrayCursor c(cursor);
        return conv.decodeFlash(c, *this, bigEndian);
    }
    if (kind == KindCfaPattern)
    {
        ByteArrayCursor c(cursor);
        return conv.decodeCfaPattern(c, count, *this, bigEndian);
    }
    ByteArrayCursor c(cursor);
    const int code = addComponents(conv, c, name, type, count, bigEndian);
    // A coordinate whose value cannot be read to its end is none, though its first three numbers were.
    if (code != 0 && (name == "exif:GPSLatitude" || name == "exif:GPSLongitude"))
        _exifGps[name == "exif:GPSLatitude" ? 0 : 1].whole = false;
    return code;
}

// Decodes count components one after another and hands each to addValue with its index. The first
// failure ends the tag, and the components so far stay in _pending until addValue clears them for
// another property. Returns 6 for a type without a size and 7 when the data ends early.
int MetaData::addComponents(StringConverter& conv, ByteArrayCursor& c, const std::string& name, int type, int count,
                            bool bigEndian)
{
    const int kind = kindOf(name);
    for (int i = 0; i < count; ++i)
    {
        std::string t;
        int n = count;
        if (int code = conv.toString(c, type, n, bigEndian, name, t))
            return code;
        // The GPS time is exempt because its components are rationals. "12/1" has four characters,
        // and normalizeDate would turn it into the all-zero date.
        if (kind == KindDate && name != "exif:GPSTimeStamp")
            if (int code = StringConverter::normalizeDate(t))
                return code;
        if (int code = addValue(name, t, i, count, bigEndian))
            return code;
        int size = tiffTypeSize(type);
        if (size == 0)
            return 6;
        if (c.bytesLeft() < uint64_t(size))
        {
            c.setStatus(CursorPastEnd);
            return 7;
        }
        c = c + size;
    }
    return 0;
}

// Decodes the component at the cursor without moving past it; addComponents does the stepping.
// Returns 0, 7 when the data ends too early, or 4 when a floating-point value cannot be read. An
// unknown type gives an empty text and 0, which addValue ignores. For type 2, count is an input
// limit and is set to 1, as the whole text is one value.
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
        // Unsigned type 4 and signed type 9 share this path, so a value above 2^31 - 1 is passed
        // on as a negative number.
        out = formatInteger(int32_t(v));
        return 0;
    }
    case 5:
    case 10:
    {
        uint32_t n = binary_parse::readU32(c, bigEndian, &st);
        // The denominator follows the numerator by four bytes and has a cursor of its own, whose
        // state is checked as well. The fraction stays unreduced, so later steps can still see the
        // original denominator.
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
    // Fired is the first field written, so its presence means a flash value is already stored. All
    // five fields are then left alone, rather than mixed from two sources.
    if (owner.getValue("exif:Flash/exif:Fired", existing) != 0)
        return 0;
    CursorStatus st = CursorOk;
    uint16_t v = binary_parse::readU16(c, bigEndian, &st);
    if (st != CursorOk)
        return 7;
    // Every field has its own bits, so any value decodes (8, "on, did not fire", among the values
    // later cameras write).
    std::string fired = (v & 1) ? "True" : "False";
    // Return takes bits 1 and 2, mode bits 3 and 4. The value 25 is binary 11001: fired "True",
    // return "0", mode "3", function "False" and red eye "False".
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

// The layout is two 16-bit numbers, columns and rows, then one byte for each cell from offset 4.
// Both numbers are read big-endian whatever the file's order.
int StringConverter::decodeCfaPattern(ByteArrayCursor& c, int count, MetaData& owner, bool bigEndian)
{
    CursorStatus st = CursorOk;
    ByteArrayCursor a(c);
    uint16_t columns = binary_parse::readU16(a, true, &st);
    if (st != CursorOk)
        return 7;
    ByteArrayCursor b = c + 2;
    uint16_t rows = binary_parse::readU16(b, true, &st);
    if (st != CursorOk || !b.ok())
        return 7;
    if (int code = owner.addValue("exif:CFAPattern/exif:Columns", std::to_string(columns), 0, 1, bigEndian))
        return code;
    if (int code = owner.addValue("exif:CFAPattern/exif:Rows", std::to_string(rows), 0, 1, bigEndian))
        return code;
    ByteArrayCursor v(c);
    uint8_t first = v.byteAt(4);
    if (!v.ok())
        return 7;
    std::vector<std::string> values = {byteText(first, false)};
    // count is the tag's size in bytes, of which four are the header and one is the value read
    // above. A 2 by 2 pattern has count 8, so three more values follow.
    for (int i = 0; i < count - 5; ++i)
    {
        uint8_t x = v.byteAt(5 + uint64_t(i));
        if (!v.ok())
            return 7;
        values.push_back(byteText(x, false));
    }
    owner.addList("exif:CFAPattern/exif:Values", std::move(values));
    return 0;
}

// Rewrites a date in place into the dashed form with a 'T', choosing by its length. Returns 1 when
// the fields cannot be told apart, with t left as it was. Only the form is handled: month 13
// passes.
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
        // The later dash goes in first, so that position 4 still fits the original text:
        // "20240501" becomes "202405-01" and then "2024-05-01".
        t.insert(6, "-");
        t.insert(4, "-");
        return 0;
    }
    if (n == 19)
    {
        // With colons in these four places the text is an EXIF date: "2024:05:01 10:20:30" becomes
        // "2024-05-01T10:20:30". Other texts of 19 characters pass unchanged.
        if (t[4] == ':' && t[7] == ':' && t[13] == ':' && t[16] == ':')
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
        // Nine characters fit a year of three digits, whose separators stand one place earlier:
        // "999:05:01" becomes "999-05-01".
        if (t[3] == ':' && t[6] == ':')
            t[3] = t[6] = '-';
        return 0;
    }
    // A 'T' anywhere marks a date already in the target form, such as one that has just been given
    // sub-seconds or a zone.
    if (t.find('T') != std::string::npos)
        return 0;
    // year:month:day hour:minute:second with fields of any width
    const char seps[] = {':', ':', ' ', ':', ':'};
    std::string fields[6];
    size_t pos = 0;
    for (int i = 0; i < 5; ++i)
    {
        // Splits at the expected separators in turn. "2024:5:1 9:3:7" gives 2024, 5, 1, 9, 3 and
        // 7, and after padding "2024-05-01T09:03:07". What follows the last separator is the
        // seconds, so a fraction there is kept.
        size_t p = t.find(seps[i], pos);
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
