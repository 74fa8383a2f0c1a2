#include "metadata/MetaData.h"

#include "metadata/ExifStructures.h"
#include "metadata/MetadataFormat.h"
#include "metadata/TagTables.h"
#include "metadata/TiffStructure.h"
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

// Bytes as a note names them: "08 09 0A 0B".
std::string hexBytes(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes)
        out += std::string(out.empty() ? "" : " ") + digits[c >> 4] + digits[c & 15];
    return out;
}

// A version's four digits: ASCII, or bytes of the digits' values as some writers put them; empty
// for anything else.
std::string versionDigits(const std::string& bytes)
{
    std::string digits;
    for (unsigned char c : bytes)
        digits += c <= 9 ? char('0' + c) : char(c);
    const bool version = digits.size() == 4 && std::all_of(digits.begin(), digits.end(), [](unsigned char c) {
                             return std::isdigit(c);
                         });
    return version ? digits : std::string();
}

// The eight bytes before a GPS method's or area's text that name its character code.
bool startsWithCharacterCode(const std::string& bytes)
{
    static const std::string codes[] = {std::string("ASCII\0\0\0", 8), std::string("UNICODE\0", 8),
                                        std::string("JIS\0\0\0\0\0", 8), std::string(8, '\0')};
    return bytes.size() >= 8 && std::find(std::begin(codes), std::end(codes), bytes.substr(0, 8)) != std::end(codes);
}

bool isGpsCoordinateName(const std::string& n)
{
    return n == "exif:GPSLatitude" || n == "exif:GPSLongitude" || n == "exif:GPSLatitudeRef" ||
           n == "exif:GPSLongitudeRef";
}

// The fraction of a second a rational holds (".24" of 724/100), exactly to nine digits; empty for a
// whole second.
std::string secondsFraction(const std::string& rational)
{
    const size_t slash = rational.find('/');
    if (slash == std::string::npos)
        return std::string();
    const uint64_t n = uint32_t(std::atoi(rational.c_str())),
                   d = uint32_t(std::atoi(rational.c_str() + slash + 1));
    if (d == 0 || n % d == 0)
        return std::string();
    std::string digits;
    for (uint64_t rest = n % d; rest != 0 && digits.size() < 9; rest %= d) {
        rest *= 10;
        digits += char('0' + rest / d);
    }
    digits.erase(digits.find_last_not_of('0') + 1);
    return digits.empty() ? std::string() : "." + digits;
}

} // namespace

namespace {

// A list keeps its first items within the bounds; a text too long to keep becomes empty.
bool boundValue(PropertyValue& value, PropertyCut& cut)
{
    if (value.kind == ValueKind::List) {
        const uint64_t bytes = value.bytes() + (value.items.empty() ? 0 : value.items.size() - 1);
        if (keepWithinBounds(value.items, cut))
            return true;
        cut.bytes = bytes;
        return false;
    }
    if (value.text.size() <= kMaxPropertyBytes)
        return true;
    cut = PropertyCut{0, 1, value.text.size()};
    value.text.clear();
    return false;
}

} // namespace

namespace {

// The date of a GPS date stamp that has more after it (a time, blanks); the whole text otherwise.
std::string gpsDatePart(const std::string& v)
{
    const auto digits = [&v](std::size_t from, std::size_t n) {
        return std::all_of(v.begin() + long(from), v.begin() + long(from + n),
                           [](unsigned char c) { return std::isdigit(c); });
    };
    const bool date = v.size() > 10 && (v[4] == ':' || v[4] == '-') && v[7] == v[4] && digits(0, 4) &&
                      digits(5, 2) && digits(8, 2) && (v[10] == ' ' || v[10] == 'T');
    return date ? v.substr(0, 10) : v;
}

// "+02:00" or "-05:30", as EXIF writes a time zone.
bool isZone(const std::string& t)
{
    return t.size() == 6 && (t[0] == '+' || t[0] == '-') && std::isdigit((unsigned char)t[1]) &&
           std::isdigit((unsigned char)t[2]) && t[3] == ':' && std::isdigit((unsigned char)t[4]) &&
           std::isdigit((unsigned char)t[5]);
}

bool hasZone(const std::string& date) { return date.size() > 6 && isZone(date.substr(date.size() - 6)); }

// Two dates of the store's form, to their seconds ("2010-12-12T12:41:35"), one moment.
bool isSameSecond(const std::string& a, const std::string& b)
{
    return a.size() >= 19 && b.size() >= 19 && a[10] == 'T' && a.compare(0, 19, b, 0, 19) == 0;
}

bool allDigits(const std::string& t)
{
    return !t.empty() && std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isdigit(c); });
}

} // namespace

int MetaData::kindOf(const std::string& name) { return kindOfName(name); }

void MetaData::setProperties(const PropertyMap& map)
{
    if (&map != &_properties)
        _properties = map;
}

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

const PropertyValue* MetaData::find(const std::string& name) const
{
    auto it = _properties.find(name);
    return it == _properties.end() ? nullptr : &it->second;
}

int MetaData::addValue(const std::string& name, const std::string& value, int index, int count, bool)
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
            std::string& slot = reference ? _xmpGps[axis].reference : _xmpGps[axis].coordinate;
            if (slot.empty())
                slot = value;
        } else {
            _exifGpsSeen = true;
            GpsAxis& a = _exifGps[axis];
            if (index == 0) {
                a.coordinate = formatRational(value, 0);
                a.whole = false;
            } else if (index == 1) {
                Rational r = parseRational(value);
                a.coordinate += ',';
                a.coordinate += formatRational(value, r.denominator == 1 ? 0 : 5);
            } else if (index == 2) {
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

    // A packet's GPS version comes whole ("2.2.0.0"), the EXIF block's as its four bytes.
    if (name == "exif:GPSVersionID" && count == 1)
        return store(name, value);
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
    // A packet's comment that says nothing is no value; the EXIF block's is read by addUserComment.
    if (name == "exif:UserComment" && isBlankComment(value))
        return 0;
    // Components left from a property whose last component was empty must not join this one.
    if (index == 0 || name != _pendingName)
        _pending.clear();
    _pendingName = name;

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
        int v[3];
        int i = 0;
        for (const std::string& s : _pending)
            v[i++] = std::atoi(formatRational(s, 0).c_str()) % 100;
        // Seconds with a fraction keep it, after their whole part.
        const std::string fraction = secondsFraction(_pending.back());
        if (!fraction.empty())
            v[2] = int(uint32_t(std::atoi(_pending.back().c_str())) /
                       uint32_t(std::atoi(_pending.back().c_str() + _pending.back().find('/') + 1)) % 100);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", v[0], v[1], v[2]);
        r = std::string(buf) + fraction;
        // A directory out of order gives the date first.
        if (!_gpsDateAlone.empty())
            r = _gpsDateAlone + "T" + r.text;
        _gpsDateAlone.clear();
    }
    else if (name == "exif:ExifVersion" || name == "exif:FlashpixVersion")
        r = together();
    else if (_pending.size() == 1)
        r = std::move(_pending.front());
    else
        r = PropertyValue::list(std::move(_pending));
    _pending.clear();
    if (name == "tiff:ImageWidth" || name == "tiff:ImageLength") {
        auto it = _properties.find(name);
        if (it != _properties.end() && std::atoi(it->second.joined().c_str()) < std::atoi(r.joined().c_str()))
            _properties.erase(it);
    }
    return store(name, std::move(r));
}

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
    if (!letter.empty() && text.find(',') != std::string::npos) {
        const std::string numbers = text.substr(0, text.size() - 1);
        const bool form = numbers.find_first_not_of("0123456789,.") == std::string::npos &&
                          std::count(numbers.begin(), numbers.end(), ',') <= 2 &&
                          std::isdigit(uint8_t(numbers[0]));
        return form ? numbers + letter : std::string();
    }
    double degrees = 0;
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, degrees);
    if (error != std::errc() || next != end || !std::isfinite(degrees) ||
        std::fabs(degrees) > (axis == 0 ? 90.0 : 180.0))
        return std::string();
    std::string ref = referenceOf(reference, axis);
    if (ref.empty() && !reference.empty())
        return std::string();
    // A sign, where there is one beside a reference, must say what the reference says.
    const std::string negative = axis == 0 ? "S" : "W";
    if (ref.empty())
        ref = degrees < 0 ? negative : (axis == 0 ? "N" : "E");
    else if (degrees < 0 && ref != negative)
        return std::string();
    degrees = std::fabs(degrees);
    double whole = std::floor(degrees);
    std::string minutes = formatDecimal((degrees - whole) * 60.0, 5);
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

void MetaData::takeZoneOf(const std::string& name, const std::string& date)
{
    // The EXIF block's date stands, and a packet's of the same moment gives it the zone the block
    // lacks: a raw converter's export has its capture time zone only in its packet.
    auto it = _properties.find(name);
    if (it == _properties.end() || it->second.kind != ValueKind::Text || kindOf(name) != KindDate ||
        name == "exif:GPSTimeStamp")
        return;
    std::string& kept = it->second.text;
    if (!hasZone(kept) && hasZone(date) && isSameSecond(kept, date)) {
        kept += date.substr(date.size() - 6);
        _bytesStored += 6;
    }
}

void MetaData::finishSubSeconds()
{
    // Sub-seconds an XMP packet gives apart from their date (a sidecar's) go into it, as the EXIF
    // block's do; without their date they stay as they came, for the EXIF block of a saved file.
    // The EXIF block's that lacked their date stay too: a packet's date of that name may be
    // another moment (a later edit's).
    static const std::pair<const char*, std::vector<const char*>> rows[] = {
        {"exif:SubSecTime", {"xmp:ModifyDate"}},
        {"exif:SubSecTimeOriginal", {"exif:DateTimeOriginal"}},
        {"exif:SubSecTimeDigitized", {"exif:DateTimeDigitized", "xmp:CreateDate"}},
    };
    for (const auto& [name, dates] : rows) {
        const auto sub = _properties.find(name);
        if (sub == _properties.end() || sub->second.kind != ValueKind::Text || _blockSubSeconds.count(name))
            continue;
        for (const char* dateName : dates) {
            const auto date = _properties.find(dateName);
            if (date == _properties.end())
                continue;
            std::string& d = date->second.text;
            std::string digits = sub->second.text;
            digits.erase(0, digits.find_first_not_of(' '));
            digits.erase(digits.find_last_not_of(' ') + 1);
            if (date->second.kind != ValueKind::Text || d.size() < 19 || d[10] != 'T')
                noteUnreadable(std::string(name) + " (" + digits + "), as its date " + dateName +
                               " holds no time");
            else if (!allDigits(digits))
                noteUnreadable(std::string(name) + ", as '" + digits + "' is no fraction of a second");
            // A date that has its fraction keeps it.
            else if (d.size() == 19 || d[19] != '.') {
                d.insert(19, "." + digits);
                _bytesStored += digits.size() + 1;
            }
            _properties.erase(sub);
            break;
        }
    }
}

void MetaData::dropGpsTimeWithoutDate()
{
    if (_gpsDateRead || !hasValue("exif:GPSTimeStamp"))
        return;
    _properties.erase("exif:GPSTimeStamp");
    _groupsLost = "the GPS time, as its date cannot be read";
}

void MetaData::finishGpsPosition()
{
    _gpsLost = _groupsLost;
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
    if (!exifLoss.empty())
        _gpsLost = exifLoss;
    if (xmpSeen)
        _gpsLost += (_gpsLost.empty() ? "" : "; ") +
                    std::string("the GPS position of the XMP packet, as it has ") + joinedNames(missing);
}

void MetaData::noteBlockText(const std::string& name, std::vector<std::string> items)
{
    if (!name.empty() && std::any_of(items.begin(), items.end(), holdsBytesXmpCannotCarry))
        _blockTexts[name].push_back(std::move(items));
}

void MetaData::finishBlockTexts()
{
    for (const auto& [name, texts] : _blockTexts) {
        const auto it = _properties.find(name);
        if (it == _properties.end() || it->second.kind == ValueKind::Tree)
            continue;
        PropertyValue& stored = it->second;
        const bool list = stored.kind == ValueKind::List;
        std::vector<std::string> items = list ? stored.items : std::vector<std::string>{stored.text};
        for (const std::vector<std::string>& read : texts) {
            bool same = read.size() == items.size();
            for (std::size_t i = 0; same && i < read.size(); ++i)
                same = sameButForBytesXmpCannotCarry(read[i], items[i]);
            if (!same)
                continue;
            // The block's items that hold such bytes; the others as the packet has them, line breaks
            // and all, so that XMP keeps what it held.
            for (std::size_t i = 0; i < read.size(); ++i)
                if (holdsBytesXmpCannotCarry(read[i])) {
                    _bytesStored += read[i].size();
                    items[i] = read[i];
                }
            if (list)
                stored.items = std::move(items);
            else
                stored.text = std::move(items.front());
            break;
        }
    }
}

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
    if (items.size() == 1)
        store(name, std::move(items.front()));
    else
        store(name, PropertyValue::list(std::move(items)));
}

int MetaData::addTagValue(const std::string& nameIn, const ByteArrayCursor& cursor, int type, int count,
                          bool bigEndian, int index)
{
    // A value past the bounds is left out and named, never the whole read with it: a photograph's
    // long description is one text, however many bytes it counts.
    const bool text = type == 2;
    if (count > int(kMaxTagValues) && (!text || uint64_t(count) > kMaxPropertyBytes + 1)) {
        if (!hasValue(nameIn))
            noteCut(nameIn, text ? PropertyCut{0, 1, uint64_t(count)}
                                 : PropertyCut{0, uint64_t(count),
                                               uint64_t(count) * uint64_t(std::max(tiffTypeSize(type), 1)),
                                               CutBound::TagValues});
        return 0;
    }
    if (int code = addUndefinedValue(nameIn, cursor, type, count, bigEndian); code != kNotUndefinedValue)
        return code;
    std::string name = nameIn;
    StringConverter conv;
    // A date written as bytes instead of as text (a phone's GPS date) is the text its bytes are.
    if (type == 2 || ((type == 1 || type == 7) && kindOf(nameIn) == KindDate))
    {
        std::string v;
        ByteArrayCursor c(cursor);
        int n = count;
        if (int code = conv.toString(c, 2, n, bigEndian, name, v))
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
            // The block's own zone stands over one a packet lent its date.
            const bool lent = _lentZones.erase(date) != 0;
            if (other.empty() || (hasZone(other) && !lent) || !isZone(v))
                return 0;
            v = (lent ? other.substr(0, other.size() - 6) : other) + v;
            name = date;
        }
        else if (!date.empty())
        {
            // Sub-seconds without their date make no date: they are kept as they came, for the
            // EXIF block of a saved file.
            getValue(date, other);
            if (other.empty()) {
                _blockSubSeconds.insert(name);
                return store(name, v);
            }
            // A date that has its fraction already (an XMP packet read between the date and its
            // sub-seconds gave it whole) keeps it.
            if (other.size() > 19 && other[19] == '.')
                return 0;
            const size_t zone = hasZone(other) ? other.size() - 6 : other.size();
            v = other.substr(0, zone) + "." + v + other.substr(zone);
            name = date;
        }
        else if (name == "exif:GPSDateStamp")
        {
            // A date without its time is kept as the date it is; a time that follows it is its
            // GPS time, or a time a camera wrote after it ("2008:05:08 09:54:28"), never both.
            v = gpsDatePart(v);
            getValue("exif:GPSTimeStamp", other);
            if (!other.empty())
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
        // A packet read before the date (a TIFF's) lends it its zone, as one read after it does.
        if (kindOf(name) == KindDate && name != "exif:GPSTimeStamp" && !hasZone(v)) {
            getValue(name, other);
            if (isSameSecond(v, other) && hasZone(other)) {
                v += other.substr(other.size() - 6);
                _lentZones.insert(name);
            }
        }
        if (nameIn == "exif:GPSDateStamp") {
            _gpsDateRead = true;
            if (v.size() == 10)
                _gpsDateAlone = v;
        }
        if (kindOf(name) != KindDate && holdsBytesXmpCannotCarry(v))
            noteBlockText(name, {v});
        return addValue(name, v, index, 1, true);
    }
    if (name == "exif:UserComment")
        return addUserComment(cursor, count, bigEndian);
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

int MetaData::addUndefinedValue(const std::string& name, const ByteArrayCursor& cursor, int type, int count,
                                bool bigEndian)
{
    // A version given as text is read as texts are.
    const bool version = (name == "exif:ExifVersion" || name == "exif:FlashpixVersion") && type != 2;
    const bool codedText = name == "exif:GPSProcessingMethod" || name == "exif:GPSAreaInformation";
    const bool structure = kindOf(name) == KindStructure;
    const bool windowsText = isWindowsText(name);
    if (!version && !codedText && !structure && !windowsText)
        return kNotUndefinedValue;
    ByteArrayCursor c(cursor);
    const std::string bytes = c.substring(0, uint64_t(count) * uint64_t(std::max(tiffTypeSize(type), 1)));
    if (!c.ok())
        return 7;
    if (version) {
        if (const std::string digits = versionDigits(bytes); !digits.empty())
            return store(name, digits);
        noteUnreadable(name + ", as its bytes " + hexBytes(bytes) + " are no version");
        return 0;
    }
    if (windowsText) {
        const std::optional<std::string> text = decodeWindowsText(bytes);
        if (!text)
            noteUnreadable(name + ", as its bytes are no UTF-16 text");
        else if (text->find_first_not_of(" \t\r\n") != std::string::npos)
            return store(name, *text);
        return 0;
    }
    if (codedText) {
        // The text after its character code; a writer that gave none wrote the text alone, and the
        // undefined code stands before a text of ASCII's kind.
        std::string text;
        if (!startsWithCharacterCode(bytes))
            text = bytes.substr(0, bytes.find('\0'));
        else if (bytes.compare(0, 8, std::string(8, '\0')) == 0)
            text = bytes.substr(8, bytes.find('\0', 8) - 8);
        else
            text = decodeUserComment(bytes, bigEndian).value_or(std::string());
        if (text.find_first_not_of(" \t\r\n") != std::string::npos)
            return store(name, std::move(text));
        if (bytes.size() > 8 && bytes.find_first_not_of(std::string(" \0", 2), 8) != std::string::npos)
            noteUnreadable(name + ", as its text cannot be read in the character code it names, " +
                           bytes.substr(0, bytes.find('\0')));
        return 0;
    }
    std::vector<XmpNode> nodes;
    if (!decodeExifStructure(name, bytes, bigEndian, nodes)) {
        noteUnreadable(name + ", as its bytes do not hold the structure of its tag");
        return 0;
    }
    if (!hasValue(name))
        addTree(name, std::move(nodes));
    return 0;
}

int MetaData::addUserComment(const ByteArrayCursor& cursor, int count, bool bigEndian)
{
    ByteArrayCursor c(cursor);
    if (count <= 0)
        return 0;
    if (c.bytesLeft() < uint64_t(count))
        return 7;
    const std::string bytes = c.substring(0, uint64_t(count));
    if (!c.ok())
        return 7;
    const std::optional<std::string> text = decodeUserComment(bytes, bigEndian);
    if (!text) {
        noteUnreadable(std::string("exif:UserComment, as its bytes are no text in the character code it names (") +
                       (bytes[0] == 'J' ? "JIS" : "UNICODE") + ")");
        return 0;
    }
    // A camera's blank comment is padding: it would hide the packet's, which comes later in a JPEG.
    if (isBlankComment(*text))
        return 0;
    // One that says something stands over the packet's, which a TIFF gives before it.
    removeValue("exif:UserComment");
    return store("exif:UserComment", *text);
}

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

} // namespace oru::metadata
