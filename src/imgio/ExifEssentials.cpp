#include "imgio/ExifEssentials.h"

#include "imgio/Metadata.h"
#include "metadata/MetadataFormat.h"
#include "metadata/NativeTexts.h"
#include "metadata/TiffTags.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace oru::imgio {

namespace {

std::string valueOf(const Metadata& metadata, const char* key)
{
    FastString v;
    return metadata.get(FastString(key), v) ? v.toStdString() : std::string();
}

bool isVersion(const std::string& v)
{
    return v.size() == 4 && std::all_of(v.begin(), v.end(), [](unsigned char c) { return std::isdigit(c); });
}

// The "+02:00" at the end of an XMP date, if it has one.
std::string zoneOf(const std::string& date)
{
    if (date.size() <= 6)
        return {};
    const std::string z = date.substr(date.size() - 6);
    const bool ok = (z[0] == '+' || z[0] == '-') && std::isdigit((unsigned char)z[1]) &&
                    std::isdigit((unsigned char)z[2]) && z[3] == ':' && std::isdigit((unsigned char)z[4]) &&
                    std::isdigit((unsigned char)z[5]);
    return ok ? z : std::string();
}

// "2024-05-06T07:08:10.5+02:00" as EXIF writes it, "2024:05:06 07:08:10"; empty unless complete.
std::string exifDate(const std::string& xmp)
{
    if (xmp.size() < 19 || xmp[4] != '-' || xmp[7] != '-' || xmp[10] != 'T' || xmp[13] != ':' || xmp[16] != ':')
        return {};
    std::string d = xmp.substr(0, 19);
    d[4] = d[7] = ':';
    d[10] = ' ';
    return d;
}

bool resolutionOf(const std::string& text, std::uint32_t out[2])
{
    const metadata::Rational r = metadata::parseRational(text);
    if (r.numerator <= 0)
        return false;
    out[0] = std::uint32_t(r.numerator);
    out[1] = r.denominator > 0 ? std::uint32_t(r.denominator) : 1u;
    return true;
}

struct Entry
{
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::vector<unsigned char> bytes;
};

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
    Entry e{tag, metadata::kTypeAscii, std::uint32_t(text.size() + 1), {text.begin(), text.end()}};
    e.bytes.push_back(0);
    return e;
}

Entry undefinedEntry(std::uint16_t tag, const std::string& bytes)
{
    return Entry{tag, metadata::kTypeUndefined, std::uint32_t(bytes.size()), {bytes.begin(), bytes.end()}};
}

std::size_t ifdLength(const std::vector<Entry>& entries)
{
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
            inline4.resize(4, 0);
            out.insert(out.end(), inline4.begin(), inline4.end());
        } else {
            put32(out, std::uint32_t(start + 2 + 12 * entries.size() + 4 + values.size()));
            values.insert(values.end(), e.bytes.begin(), e.bytes.end());
            if (values.size() % 2)
                values.push_back(0);
        }
    }
    put32(out, 0);
    out.insert(out.end(), values.begin(), values.end());
}

} // namespace

ExifEssentials exifEssentials(const Metadata& metadata, std::uint32_t width, std::uint32_t height)
{
    ExifEssentials e;
    for (const metadata::NativeText& t : metadata::textsXmpCannotCarry(metadata.values()))
        if (t.exifTag != 0 && t.items.size() == 1)
            e.texts.push_back({t.exifTag, t.exifDirectory, t.name, t.items.front()});
    e.width = width;
    e.height = height;
    e.offsetTime = zoneOf(valueOf(metadata, "xmp:ModifyDate"));
    e.offsetTimeOriginal = zoneOf(valueOf(metadata, "exif:DateTimeOriginal"));
    std::string digitized = valueOf(metadata, "exif:DateTimeDigitized");
    if (digitized.empty())
        digitized = valueOf(metadata, "xmp:CreateDate");
    e.offsetTimeDigitized = zoneOf(digitized);
    e.dateTimeDigitized = exifDate(digitized);
    const std::string exif = valueOf(metadata, "exif:ExifVersion");
    // The time zone tags came with version 2.31.
    e.exifVersion = isVersion(exif) && exif > "0231" ? exif : "0231";
    const std::string flashpix = valueOf(metadata, "exif:FlashpixVersion");
    e.flashpixVersion = isVersion(flashpix) ? flashpix : "0100";
    const int colorSpace = std::atoi(valueOf(metadata, "exif:ColorSpace").c_str());
    e.colorSpace = colorSpace == 65535 ? 65535 : 1;
    std::uint32_t x[2], y[2];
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
    ifd0.push_back(longEntry(kTagExifPointer, std::uint32_t(8 + ifdLength(ifd0) + 12)));
    // A directory's entries go in the order of their tags.
    for (std::vector<Entry>* dir : {&ifd0, &exif})
        std::stable_sort(dir->begin(), dir->end(),
                         [](const Entry& a, const Entry& b) { return a.tag < b.tag; });

    std::vector<unsigned char> tiff = {'M', 'M', 0, 42};
    put32(tiff, 8);
    writeIfd(tiff, ifd0);
    writeIfd(tiff, exif);
    std::vector<unsigned char> segment(6 + tiff.size());
    std::memcpy(segment.data(), "Exif\0", 6);
    std::copy(tiff.begin(), tiff.end(), segment.begin() + 6);
    return segment;
}

} // namespace oru::imgio
