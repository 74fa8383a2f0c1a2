/*
 * Assembles TIFF structures and a JPEG header byte by byte in memory. A growing buffer writes
 * numbers in a chosen byte order, and a directory builder on top of it lays out TIFF directories,
 * whose pointers are filled in once their targets have offsets. The sample functions nest the
 * results: a little-endian TIFF block sits in a big-endian JPEG segment, beside an XMP packet, a
 * profile in chunks and keywords. The tests expect values that follow from these exact bytes.
 */
#pragma once

// Hand-assembled metadata blocks for the parser tests.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace oru::test {

// The byte order is fixed at construction and affects only u16, u32 and put32. The appending calls
// return the object itself, so they can be chained.
class Bytes
{
public:
    explicit Bytes(bool bigEndian = true) : _big(bigEndian) {}
    Bytes& u8(uint8_t v) { _b.push_back(v); return *this; }
    Bytes& u8s(std::initializer_list<uint8_t> v) { _b.insert(_b.end(), v); return *this; }
    Bytes& u16(uint32_t v)
    {
        if (_big) u8s({uint8_t(v >> 8), uint8_t(v)}); else u8s({uint8_t(v), uint8_t(v >> 8)});
        return *this;
    }
    Bytes& u32(uint32_t v)
    {
        if (_big) u8s({uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
        else u8s({uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
        return *this;
    }
    Bytes& text(const std::string& s) { _b.insert(_b.end(), s.begin(), s.end()); return *this; }
    Bytes& zeros(size_t n) { _b.insert(_b.end(), n, 0); return *this; }
    Bytes& append(const std::vector<uint8_t>& v) { _b.insert(_b.end(), v.begin(), v.end()); return *this; }
    // Overwrites four bytes that are already written and never grows the buffer, so at + 4 must
    // not exceed size().
    void put32(size_t at, uint32_t v)
    {
        Bytes t(_big);
        t.u32(v);
        for (int i = 0; i < 4; ++i) _b[at + size_t(i)] = t._b[size_t(i)];
    }
    size_t size() const { return _b.size(); }
    const std::vector<uint8_t>& data() const { return _b; }
    std::string str() const { return std::string(_b.begin(), _b.end()); }

private:
    bool _big;
    std::vector<uint8_t> _b;
};

// One IFD entry as the directory walk reads it.
struct Entry
{
    uint16_t tag;
    uint16_t type;
    // Counts elements of the type, not bytes: three rationals have count 3 but 24 value bytes.
    uint32_t count;
    std::vector<uint8_t> value; // raw value bytes in the block's byte order
};

// A TIFF structure (header + chained or pointed IFDs) with offsets from its header.
class TiffBuilder
{
public:
    explicit TiffBuilder(bool bigEndian) : _big(bigEndian) {}

    // Lays out one directory at the current end; returns its offset. Values over 4 bytes follow it.
    // `next` is patched later with link().
    uint32_t directory(const std::vector<Entry>& entries)
    {
        if (_b.size() == 0)
        {
            Bytes h(_big);
            // The 8 is the offset of the first directory, which starts right behind this 8-byte
            // header.
            h.text(_big ? "MM" : "II").u16(42).u32(8);
            _b = h;
        }
        uint32_t at = uint32_t(_b.size());
        // A directory takes 2 bytes for the entry count, 12 per entry and 4 for the next offset.
        // With 4 entries at offset 8, the long values start at 8 + 2 + 48 + 4 = 62.
        size_t valuesAt = at + 2 + 12 * entries.size() + 4;
        std::vector<uint8_t> values;
        _b.u16(uint32_t(entries.size()));
        for (const Entry& e : entries)
        {
            _b.u16(e.tag).u16(e.type).u32(e.count);
            // A value of up to 4 bytes sits in the entry itself, at the front of the field with
            // zeros behind it; a longer one leaves its offset there.
            if (e.value.size() <= 4)
            {
                std::vector<uint8_t> v = e.value;
                v.resize(4, 0);
                _b.append(v);
            }
            else
            {
                _b.u32(uint32_t(valuesAt + values.size()));
                values.insert(values.end(), e.value.begin(), e.value.end());
                // Padding to an even length keeps each following value, and the next directory, on
                // an even offset.
                if (values.size() % 2) values.push_back(0);
            }
        }
        // Remembered in the order of the directory() calls, which is the index link() takes. The
        // zero written here ends the chain unless link() replaces it.
        _nextFields.push_back(_b.size());
        _b.u32(0);
        _b.append(values);
        return at;
    }
    void link(size_t dirIndex, uint32_t next) { _b.put32(_nextFields.at(dirIndex), next); }
    void patch(size_t at, uint32_t v) { _b.put32(at, v); }
    Bytes& bytes() { return _b; }
    bool big() const { return _big; }

    std::vector<uint8_t> u16(std::initializer_list<uint32_t> v) const
    {
        Bytes b(_big);
        for (uint32_t x : v) b.u16(x);
        return b.data();
    }
    std::vector<uint8_t> u32(std::initializer_list<uint32_t> v) const
    {
        Bytes b(_big);
        for (uint32_t x : v) b.u32(x);
        return b.data();
    }
    static std::vector<uint8_t> ascii(const std::string& s)
    {
        std::vector<uint8_t> v(s.begin(), s.end());
        v.push_back(0);
        return v;
    }

private:
    bool _big;
    // Only a placeholder: the first directory() call replaces it with a buffer in the chosen byte
    // order, so nothing may be written through bytes() before that.
    Bytes _b{true};
    std::vector<size_t> _nextFields;
};

// The length field counts its own two bytes but not the marker, so "sky" as payload gives length
// 5. It has 16 bits, which limits the payload to 65533 bytes.
inline Bytes jpegSegment(uint16_t marker, const std::vector<uint8_t>& payload)
{
    Bytes s(true);
    s.u16(marker).u16(uint32_t(payload.size() + 2)).append(payload);
    return s;
}

// The EXIF block of the test photograph, little endian: orientation, date with sub-seconds,
// flash, colour space and a GPS directory.
inline std::vector<uint8_t> sampleExifTiff()
{
    TiffBuilder t(false);
    const uint32_t ifd0 = t.directory({
        {274, 3, 1, t.u16({6})},
        {306, 2, 20, TiffBuilder::ascii("2013:06:01 12:00:00")},
        {34665, 4, 1, t.u32({0})},
        {34853, 4, 1, t.u32({0})},
    });
    (void)ifd0;
    const uint32_t exif = t.directory({
        {36867, 2, 20, TiffBuilder::ascii("2013:06:01 12:00:00")},
        {37385, 3, 1, t.u16({25})},
        {37521, 2, 3, TiffBuilder::ascii("45")},
        {40961, 3, 1, t.u16({1})},
    });
    // Each rational is a numerator and a denominator: 48/1, 51/1 and 30/1 are 48 degrees, 51
    // minutes and 30 seconds, which the reader test expects as 48,51.50000N.
    const uint32_t gps = t.directory({
        {0, 1, 4, {2, 2, 0, 0}},
        {1, 2, 2, TiffBuilder::ascii("N")},
        {2, 5, 3, t.u32({48, 1, 51, 1, 30, 1})},
        {3, 2, 2, TiffBuilder::ascii("E")},
        {4, 5, 3, t.u32({2, 1, 21, 1, 0, 1})},
        {7, 5, 3, t.u32({12, 1, 34, 1, 5630, 100})},
        {29, 2, 11, TiffBuilder::ascii("2013:06:01")},
    });
    // value fields of the two pointers in IFD0 (entries 3 and 4)
    t.patch(8 + 2 + 12 * 2 + 8, exif);
    // The value field lies 8 bytes into its entry, after tag, type and count. For the fourth entry
    // that is 8 + 2 + 36 + 8 = 54.
    t.patch(8 + 2 + 12 * 3 + 8, gps);
    return t.bytes().data();
}

// Its orientation of 1 contradicts the 6 in the EXIF block, so a test can tell which of the two
// the reader prefers.
inline std::string sampleXmpPacket()
{
    return "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
           "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
           "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' "
           "xmlns:tiff='http://ns.adobe.com/tiff/1.0/' xmlns:dc='http://purl.org/dc/elements/1.1/'>"
           "<xmp:Rating>5</xmp:Rating><tiff:Orientation>1</tiff:Orientation>"
           "<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li><rdf:li>Bo</rdf:li></rdf:Seq></dc:creator>"
           "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Harbour</rdf:li></rdf:Alt></dc:title>"
           "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
}

// A JPEG header with an EXIF block, an XMP packet, a profile in two chunks and IPTC keywords.
inline std::vector<uint8_t> sampleJpegHeader()
{
    Bytes j(true);
    j.u16(0xFFD8);
    Bytes exif(true);
    exif.text("Exif").zeros(2).append(sampleExifTiff());
    j.append(jpegSegment(0xFFE1, exif.data()).data());
    Bytes xmp(true);
    xmp.text("http://ns.adobe.com/xap/1.0/").u8(0).text(sampleXmpPacket());
    j.append(jpegSegment(0xFFE1, xmp.data()).data());
    for (int chunk = 1; chunk <= 2; ++chunk)
    {
        Bytes icc(true);
        // Chunk numbers start at 1 and are followed by the total, here 2.
        icc.text("ICC_PROFILE").u8(0).u8(uint8_t(chunk)).u8(2).text(chunk == 1 ? "ABCD" : "EFGH");
        j.append(jpegSegment(0xFFE2, icc.data()).data());
    }
    Bytes iptc(true);
    iptc.u8s({0x1C, 2, 25}).u16(3).text("sky").u8s({0x1C, 2, 25}).u16(3).text("sea");
    Bytes ps(true);
    ps.text("Photoshop 3.0").u8(0).text("8BIM").u16(1028).u16(0).u32(uint32_t(iptc.size())).append(iptc.data());
    j.append(jpegSegment(0xFFED, ps.data()).data());
    // Scan data follows the start of scan, as in any real file.
    j.u16(0xFFDA).u16(2).zeros(32).u16(0xFFD9);
    return j.data();
}

} // namespace oru::test
