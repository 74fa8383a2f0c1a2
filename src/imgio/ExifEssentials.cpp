/*
 * Collects EXIF values from a photograph's metadata and lays them out as the bytes of a JPEG's
 * Exif block. exifEssentials reads the properties, guided by the tables below, and fills a plain
 * struct with checked values and fallbacks. jpegExifSegment works from that struct alone: it turns
 * the values into big-endian entries of two directories, sorts them by tag and writes both behind
 * a TIFF header. Offsets count from that header, so the computed directory length and the written
 * one have to agree.
 */
#include "imgio/ExifEssentials.h"

#include "imgio/Metadata.h"
#include "metadata/ExifStructures.h"
#include "metadata/MetadataFormat.h"
#include "metadata/NativeTexts.h"
#include "metadata/PropertyValue.h"
#include "metadata/TagTables.h"
#include "metadata/TiffTags.h"
#include "text/Utf.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace oru::imgio {

namespace {

// A missing property and an empty one both come back as an empty string, and the callers treat
// them alike.
std::string valueOf(const Metadata& metadata, const char* key)
{
    FastString v;
    return metadata.get(FastString(key), v) ? v.toStdString() : std::string();
}

bool isVersion(const std::string& v)
{
    // The fixed length of four digits is what lets versions be compared as plain text later on.
    return v.size() == 4 && std::all_of(v.begin(), v.end(), [](unsigned char c) { return std::isdigit(c); });
}

// The "+02:00" at the end of an XMP date, if it has one.
std::string zoneOf(const std::string& date)
{
    if (date.size() <= 6)
        return {};
    const std::string z = date.substr(date.size() - 6);
    // The colon at z[3] keeps a bare date from passing: "2024-05-06" ends in "-05-06", which
    // otherwise looks like an offset. A time without a zone ends in something like ":08:10" and
    // fails at the sign.
    const bool ok = (z[0] == '+' || z[0] == '-') && std::isdigit((unsigned char)z[1]) &&
                    std::isdigit((unsigned char)z[2]) && z[3] == ':' && std::isdigit((unsigned char)z[4]) &&
                    std::isdigit((unsigned char)z[5]);
    return ok ? z : std::string();
}

// "2024-05-06T07:08:10.5+02:00" as EXIF writes it, "2024:05:06 07:08:10"; empty unless complete.
std::string exifDate(const std::string& xmp)
{
    // The length test has to come first, since the others index up to 16. Only the separators are
    // compared; a date without seconds, such as "2024-05-06T07:08", is too short and gives
    // nothing.
    if (xmp.size() < 19 || xmp[4] != '-' || xmp[7] != '-' || xmp[10] != 'T' || xmp[13] != ':' || xmp[16] != ':')
        return {};
    std::string d = xmp.substr(0, 19);
    d[4] = d[7] = ':';
    d[10] = ' ';
    return d;
}

// Writes to out only on success. A numerator of zero or less is refused, while a denominator of
// zero or less is taken as 1.
bool resolutionOf(const std::string& text, std::uint32_t out[2])
{
    const metadata::Rational r = metadata::parseRational(text);
    if (r.numerator <= 0)
        return false;
    out[0] = std::uint32_t(r.numerator);
    out[1] = r.denominator > 0 ? std::uint32_t(r.denominator) : 1u;
    return true;
}

// The tags of the Exif directory that the toolkit leaves out of EXIF, and where their XMP values are.
struct NativeTag
{
    std::uint16_t tag;
    std::uint16_t type;
    const char* name;
    // The values a SHORT or RATIONAL tag holds.
    std::size_t fewest = 1;
    // Both limits count values, not bytes, and nativeTag does not apply them to UNDEFINED tags.
    std::size_t most = 1;
    // The EXIF version that brought the tag, where it is later than the one written at least.
    const char* exifVersion = "";
};
// The two numbers after a name are the fewest and most values: SubjectArea takes 2 to 4,
// SubjectLocation exactly 2. The order of rows does not affect the JPEG block, whose entries are
// sorted later.
const NativeTag kNativeTags[] = {
    {34856, metadata::kTypeUndefined, "exif:OECF"},
    {37396, metadata::kTypeShort, "exif:SubjectArea", 2, 4},
    {37888, metadata::kTypeSignedRational, "exifEX:Temperature"},
    {37889, metadata::kTypeRational, "exifEX:Humidity"},
    {37890, metadata::kTypeRational, "exifEX:Pressure"},
    {37891, metadata::kTypeSignedRational, "exifEX:WaterDepth"},
    {37892, metadata::kTypeRational, "exifEX:Acceleration"},
    {37893, metadata::kTypeSignedRational, "exifEX:CameraElevationAngle"},
    {41484, metadata::kTypeUndefined, "exif:SpatialFrequencyResponse"},
    {41492, metadata::kTypeShort, "exif:SubjectLocation", 2, 2},
    {41730, metadata::kTypeUndefined, "exif:CFAPattern"},
    {41985, metadata::kTypeShort, "exif:CustomRendered"},
    {41995, metadata::kTypeUndefined, "exif:DeviceSettingDescription"},
    {42080, metadata::kTypeShort, "exifEX:CompositeImage", 1, 1, "0232"},
    {42081, metadata::kTypeShort, "exifEX:CompositeImageCount", 2, 2, "0232"},
    {42082, metadata::kTypeUndefined, "exifEX:CompositeImageExposureTimes", 1, 1, "0232"},
};

// Sub-seconds whose date the photograph lacks: the toolkit writes sub-seconds only from a date.
struct LoneSubSeconds
{
    std::uint16_t tag;
    const char* name;
    // The sub-seconds count as lone only if none of these properties exists; the digitized date
    // may be under either of two names.
    std::vector<const char*> dates;
};
const LoneSubSeconds kLoneSubSeconds[] = {
    {37520, "exif:SubSecTime", {"xmp:ModifyDate"}},
    {37521, "exif:SubSecTimeOriginal", {"exif:DateTimeOriginal"}},
    {37522, "exif:SubSecTimeDigitized", {"exif:DateTimeDigitized", "xmp:CreateDate"}},
};

bool isNumber(const std::string& text, std::uint64_t max)
{
    // Five digits are enough for 65535 and keep strtoull far from overflow. "65536" passes the
    // digit test but fails against a max of 0xFFFF; a sign, a space or a decimal point fails at
    // once.
    return !text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == std::string::npos &&
           std::strtoull(text.c_str(), nullptr, 10) <= max;
}

// The tag with the values the metadata gives it; false with `why` for values in no form it has.
bool nativeTag(const Metadata& metadata, const NativeTag& row, ExifEssentials::Tag& tag, std::string& why)
{
    tag.tag = row.tag;
    tag.type = row.type;
    if (row.type == metadata::kTypeUndefined) {
        const metadata::PropertyLookup find = [&metadata](const std::string& name) {
            return metadata.value(FastString(name));
        };
        // Encoded in both byte orders because the struct does not know which one its writer needs;
        // jpegExifSegment takes the big-endian bytes.
        tag.bigEndianBytes = metadata::encodeExifStructure(row.name, find, true);
        tag.littleEndianBytes = metadata::encodeExifStructure(row.name, find, false);
        // Filled in before the outcome is known, here and for the count below; the caller reads it
        // only when the result is false.
        why = "its structure lacks a field the EXIF tag holds, or one is no number";
        return !tag.bigEndianBytes.empty();
    }
    // There is no null test here: exifEssentials skips a row of another type than UNDEFINED when
    // its property is missing, and a new caller must do the same.
    const metadata::PropertyValue* value = metadata.value(FastString(row.name));
    // A value that is not a list is handled as a list of one.
    tag.values = value->kind == metadata::ValueKind::List ? value->items : std::vector<std::string>{value->text};
    const bool isSigned = row.type == metadata::kTypeSignedRational;
    for (const std::string& v : tag.values) {
        // A rational of nothing (0/0) is no number either: a TIFF's writer takes each as a real.
        std::int64_t n = 0, d = 0;
        // The || belongs to the rational branch only. A SHORT is judged by isNumber alone, so d,
        // still 0 in that case, does not reject it.
        if (row.type == metadata::kTypeShort ? !isNumber(v, 0xFFFF)
                                             : !metadata::exifRational(v, isSigned, n, d) || d == 0) {
            why = "'" + v + "' is no number the EXIF tag holds";
            return false;
        }
    }
    // For a SubjectArea of five values this reads "it holds 5 values, where the EXIF tag holds 2
    // to 4".
    why = "it holds " + std::to_string(tag.values.size()) + " values, where the EXIF tag holds " +
          (row.fewest == row.most ? std::to_string(row.most) : std::to_string(row.fewest) + " to " +
                                                                   std::to_string(row.most));
    return tag.values.size() >= row.fewest && tag.values.size() <= row.most;
}

// A directory entry before its place is known. The bytes are already big-endian, and count is in
// units of the type: one rational has count 1 and 8 bytes.
struct Entry
{
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::vector<unsigned char> bytes;
};

// High byte first; bits above the low 16 are dropped, which put32 relies on being harmless after
// its own split.
void put16(std::vector<unsigned char>& out, std::uint32_t v)
{
    out.push_back((unsigned char)(v >> 8));
    out.push_back((unsigned char)v);
}

void put32(std::vector<unsigned char>& out, std::uint32_t v)
{
    put16(out, v >> 16);
    put16(out, v & 0xFFFF);
}

Entry shortEntry(std::uint16_t tag, std::uint16_t v)
{
    Entry e{tag, metadata::kTypeShort, 1, {}};
    put16(e.bytes, v);
    return e;
}

Entry longEntry(std::uint16_t tag, std::uint32_t v)
{
    Entry e{tag, metadata::kTypeLong, 1, {}};
    put32(e.bytes, v);
    return e;
}

Entry rationalEntry(std::uint16_t tag, const std::uint32_t v[2])
{
    Entry e{tag, metadata::kTypeRational, 1, {}};
    put32(e.bytes, v[0]);
    put32(e.bytes, v[1]);
    return e;
}

Entry textEntry(std::uint16_t tag, const std::string& text)
{
    // The count includes the closing zero byte: "+02:00" has count 7 and so no longer fits inside
    // its entry.
    Entry e{tag, metadata::kTypeAscii, std::uint32_t(text.size() + 1), {text.begin(), text.end()}};
    e.bytes.push_back(0);
    return e;
}

Entry undefinedEntry(std::uint16_t tag, const std::string& bytes)
{
    // No closing zero, unlike a text: the version "0231" is 4 bytes and stays inside its entry.
    return Entry{tag, metadata::kTypeUndefined, std::uint32_t(bytes.size()), {bytes.begin(), bytes.end()}};
}

// A tag the toolkit leaves out, big-endian.
Entry nativeEntry(const ExifEssentials::Tag& t)
{
    if (t.type == metadata::kTypeUndefined)
        return undefinedEntry(t.tag, t.bigEndianBytes);
    if (t.type == metadata::kTypeAscii)
        return textEntry(t.tag, t.values.front());
    // The count is fixed before the values are converted, so each of them must convert or the
    // bytes would fall short of it. nativeTag has already refused a tag with a value that does
    // not.
    Entry e{t.tag, t.type, std::uint32_t(t.values.size()), {}};
    for (const std::string& v : t.values) {
        std::int64_t n = 0, d = 1;
        if (t.type == metadata::kTypeShort)
            put16(e.bytes, std::uint32_t(std::strtoul(v.c_str(), nullptr, 10)));
        else if (metadata::exifRational(v, t.type == metadata::kTypeSignedRational, n, d)) {
            // A negative numerator keeps its two's complement bits through the cast, so -1 is
            // written as FF FF FF FF.
            put32(e.bytes, std::uint32_t(n));
            put32(e.bytes, std::uint32_t(d));
        }
    }
    return e;
}

std::size_t ifdLength(const std::vector<Entry>& entries)
{
    // An entry count of 2 bytes, 12 bytes per entry and a closing offset of 4. Longer values add
    // their size rounded up to even, so 7 bytes add 8. This must match what writeIfd emits,
    // because the Exif pointer is computed from it.
    std::size_t n = 2 + 12 * entries.size() + 4;
    for (const Entry& e : entries)
        if (e.bytes.size() > 4)
            n += (e.bytes.size() + 1) & ~std::size_t(1);
    return n;
}

// One big-endian directory at the end of `out` (which starts at the TIFF header), its values that
// do not fit an entry right after it.
void writeIfd(std::vector<unsigned char>& out, const std::vector<Entry>& entries)
{
    const std::size_t start = out.size();
    std::vector<unsigned char> values;
    put16(out, std::uint32_t(entries.size()));
    for (const Entry& e : entries) {
        put16(out, e.tag);
        put16(out, e.type);
        put32(out, e.count);
        if (e.bytes.size() <= 4) {
            std::vector<unsigned char> inline4(e.bytes);
            // Short values sit at the front of the four-byte field: the SHORT 1 becomes 00 01 00
            // 00.
            inline4.resize(4, 0);
            out.insert(out.end(), inline4.begin(), inline4.end());
        } else {
            // The position this value will have once the whole table is out, counted from the TIFF
            // header. With start 8 and five entries, the first such value lands at 8 + 2 + 60 + 4
            // = 74.
            put32(out, std::uint32_t(start + 2 + 12 * entries.size() + 4 + values.size()));
            values.insert(values.end(), e.bytes.begin(), e.bytes.end());
            // Keeps the next value, and the directory that follows, on an even offset.
            if (values.size() % 2)
                values.push_back(0);
        }
    }
    // Zero ends the chain of directories; the Exif directory is reached through its pointer tag
    // instead.
    put32(out, 0);
    out.insert(out.end(), values.begin(), values.end());
}

} // namespace

std::vector<SubSeconds> subSecondsWithoutTheirDate(const Metadata& metadata)
{
    std::vector<SubSeconds> lone;
    for (const LoneSubSeconds& s : kLoneSubSeconds) {
        const metadata::PropertyValue* value = metadata.value(FastString(s.name));
        // The mere presence of a date property is enough to drop the sub-seconds here; what the
        // date says is not looked at.
        if (value && value->kind == metadata::ValueKind::Text &&
            std::none_of(s.dates.begin(), s.dates.end(),
                         [&](const char* date) { return metadata.value(FastString(date)) != nullptr; }))
            lone.push_back({s.tag, s.name, value->text});
    }
    return lone;
}

ExifEssentials exifEssentials(const Metadata& metadata, std::uint32_t width, std::uint32_t height)
{
    ExifEssentials e;
    // The time zone tags came with version 2.31.
    std::string neededVersion = "0231";
    for (const NativeTag& row : kNativeTags) {
        const metadata::PropertyValue* value = metadata.value(FastString(row.name));
        // A structure's fields may also come one by one (the CFA pattern as an EXIF block gives it).
        if (!value && !(row.type == metadata::kTypeUndefined &&
                        metadata.value(FastString(std::string(row.name) + "/exif:Columns"))))
            continue;
        ExifEssentials::Tag tag;
        std::string why;
        if (nativeTag(metadata, row, tag, why)) {
            e.tags.push_back(std::move(tag));
            // Raised only for a tag that is kept: an accepted CompositeImage lifts "0231" to
            // "0232", a refused one leaves it alone.
            neededVersion = std::max(neededVersion, std::string(row.exifVersion));
        } else
            e.leftOut.emplace_back(row.name, why);
    }
    for (const auto& [tag, name, value] : subSecondsWithoutTheirDate(metadata)) {
        (void)name;
        e.tags.push_back(ExifEssentials::Tag{tag, std::uint16_t(metadata::kTypeAscii), {value}, {}, {}});
    }
    for (const metadata::WindowsText& w : metadata::kWindowsTexts) {
        const metadata::PropertyValue* value = metadata.value(FastString(w.name));
        if (!value || value->kind != metadata::ValueKind::Text)
            continue;
        std::string bytes;
        // Each unit goes low byte first whatever the order of the block around it: "A" becomes 41
        // 00.
        for (const char16_t unit : text::utf8ToUtf16Replacing(value->text)) {
            bytes += char(unit & 0xFF);
            bytes += char(unit >> 8);
        }
        e.windowsTexts.push_back({w.tag, w.name, bytes + std::string(2, '\0')});
    }
    for (const metadata::NativeText& t : metadata::textsXmpCannotCarry(metadata.values()))
        if (t.exifTag != 0 && t.items.size() == 1)
            e.texts.push_back({t.exifTag, t.exifDirectory, t.name, t.items.front()});
    e.width = width;
    e.height = height;
    e.offsetTime = zoneOf(valueOf(metadata, "xmp:ModifyDate"));
    e.offsetTimeOriginal = zoneOf(valueOf(metadata, "exif:DateTimeOriginal"));
    // One string supplies both the digitized date and its zone, so the two cannot come from
    // different properties.
    std::string digitized = valueOf(metadata, "exif:DateTimeDigitized");
    if (digitized.empty())
        digitized = valueOf(metadata, "xmp:CreateDate");
    e.offsetTimeDigitized = zoneOf(digitized);
    e.dateTimeDigitized = exifDate(digitized);
    const std::string exif = valueOf(metadata, "exif:ExifVersion");
    // The photograph's own version is kept only if it is well formed and higher: "0300" stays,
    // "0220" becomes at least "0231".
    e.exifVersion = isVersion(exif) && exif > neededVersion ? exif : neededVersion;
    const std::string flashpix = valueOf(metadata, "exif:FlashpixVersion");
    e.flashpixVersion = isVersion(flashpix) ? flashpix : "0100";
    const int colorSpace = std::atoi(valueOf(metadata, "exif:ColorSpace").c_str());
    // Anything but 65535 ends as 1, including a missing property, for which atoi gives 0.
    e.colorSpace = colorSpace == 65535 ? 65535 : 1;
    std::uint32_t x[2], y[2];
    // Both axes or neither: if one is unusable, the defaults stay for the two of them and for the
    // unit. A unit outside 1 to 3, or none, becomes 2.
    if (resolutionOf(valueOf(metadata, "tiff:XResolution"), x) && resolutionOf(valueOf(metadata, "tiff:YResolution"), y)) {
        std::copy(x, x + 2, e.xResolution);
        std::copy(y, y + 2, e.yResolution);
        const int unit = std::atoi(valueOf(metadata, "tiff:ResolutionUnit").c_str());
        e.resolutionUnit = unit >= 1 && unit <= 3 ? std::uint16_t(unit) : 2;
    }
    return e;
}

std::vector<unsigned char> jpegExifSegment(const ExifEssentials& e)
{
    using namespace metadata;
    std::vector<Entry> exif;
    exif.push_back(undefinedEntry(kTagExifVersion, e.exifVersion));
    if (!e.dateTimeDigitized.empty())
        exif.push_back(textEntry(kTagDateTimeDigitized, e.dateTimeDigitized));
    if (!e.offsetTime.empty())
        exif.push_back(textEntry(kTagOffsetTime, e.offsetTime));
    if (!e.offsetTimeOriginal.empty())
        exif.push_back(textEntry(kTagOffsetTimeOriginal, e.offsetTimeOriginal));
    if (!e.offsetTimeDigitized.empty())
        exif.push_back(textEntry(kTagOffsetTimeDigitized, e.offsetTimeDigitized));
    // The length is given because the last byte is zero and would be lost from a plain literal.
    exif.push_back(undefinedEntry(kTagComponentsConfiguration, std::string("\x01\x02\x03\x00", 4)));
    exif.push_back(undefinedEntry(kTagFlashpixVersion, e.flashpixVersion));
    exif.push_back(shortEntry(kTagColorSpace, e.colorSpace));
    exif.push_back(longEntry(kTagPixelXDimension, e.width));
    exif.push_back(longEntry(kTagPixelYDimension, e.height));

    std::vector<Entry> ifd0;
    ifd0.push_back(rationalEntry(kTagXResolution, e.xResolution));
    ifd0.push_back(rationalEntry(kTagYResolution, e.yResolution));
    ifd0.push_back(shortEntry(kTagResolutionUnit, e.resolutionUnit));
    ifd0.push_back(shortEntry(kTagYCbCrPositioning, 1)); // YCbCr samples centred, as libjpeg writes them
    for (const ExifEssentials::Text& t : e.texts)
        (t.exifDirectory ? exif : ifd0).push_back(textEntry(t.tag, t.bytes));
    for (const ExifEssentials::Tag& t : e.tags)
        exif.push_back(nativeEntry(t));
    for (const ExifEssentials::WindowsText& t : e.windowsTexts)
        ifd0.push_back(Entry{t.tag, std::uint16_t(metadata::kTypeByte), std::uint32_t(t.bytes.size()), {t.bytes.begin(), t.bytes.end()}});
    // Header, the directory so far, and 12 bytes for this entry itself, whose value fits inside
    // it. It must therefore be the last one added to ifd0; sorting afterwards does not change the
    // length. With only the four fixed entries this is 8 + 70 + 12 = 90.
    ifd0.push_back(longEntry(kTagExifPointer, std::uint32_t(8 + ifdLength(ifd0) + 12)));
    // A directory's entries go in the order of their tags.
    for (std::vector<Entry>* dir : {&ifd0, &exif})
        std::stable_sort(dir->begin(), dir->end(),
                         [](const Entry& a, const Entry& b) { return a.tag < b.tag; });

    // "MM" announces big-endian numbers, 42 marks a TIFF, and the next four bytes say that the
    // first directory starts at 8.
    std::vector<unsigned char> tiff = {'M', 'M', 0, 42};
    put32(tiff, 8);
    // ifd0 has to come first and exif directly behind it, where the pointer computed above leads.
    writeIfd(tiff, ifd0);
    writeIfd(tiff, exif);
    std::vector<unsigned char> segment(6 + tiff.size());
    // Six bytes are copied from five written characters: the literal's own terminator is the
    // second zero. The offsets inside the TIFF part do not count this prefix.
    std::memcpy(segment.data(), "Exif\0", 6);
    std::copy(tiff.begin(), tiff.end(), segment.begin() + 6);
    return segment;
}

} // namespace oru::imgio
