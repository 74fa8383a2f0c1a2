#pragma once

// Hand-assembled metadata blocks for the parser tests.

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace oru::test {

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
            h.text(_big ? "MM" : "II").u16(42).u32(8);
            _b = h;
        }
        uint32_t at = uint32_t(_b.size());
        size_t valuesAt = at + 2 + 12 * entries.size() + 4;
        std::vector<uint8_t> values;
        _b.u16(uint32_t(entries.size()));
        for (const Entry& e : entries)
        {
            _b.u16(e.tag).u16(e.type).u32(e.count);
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
                if (values.size() % 2) values.push_back(0);
            }
        }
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
    Bytes _b{true};
    std::vector<size_t> _nextFields;
};

inline Bytes jpegSegment(uint16_t marker, const std::vector<uint8_t>& payload)
{
    Bytes s(true);
    s.u16(marker).u16(uint32_t(payload.size() + 2)).append(payload);
    return s;
}

// The EXIF block of the test photograph, little endian: orientation, date with sub-seconds,
// flash, colour space and a GPS directory.
// A file's bytes, all of them.
inline std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The APP1 payload of a TIFF structure: "Exif", two zeros, the structure.
inline std::vector<uint8_t> asExifBlock(const std::vector<uint8_t>& tiff)
{
    return Bytes(false).text("Exif").zeros(2).append(tiff).data();
}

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
    t.patch(8 + 2 + 12 * 3 + 8, gps);
    return t.bytes().data();
}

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

// A 72 x 72 RGB photograph as a TIFF, big endian, with a Make, an XMP packet (title, rating), an
// IPTC keyword, an Exif directory (exposure time) and a GPS directory whose longitude lies past the
// end of the file: the position, its time and date cannot be read whole.
inline std::vector<uint8_t> tiffWithDamagedGpsDirectory()
{
    const std::string xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                            "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                            "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' "
                            "xmlns:dc='http://purl.org/dc/elements/1.1/' xmp:Rating='4'><dc:title><rdf:Alt>"
                            "<rdf:li xml:lang='x-default'>Harbour at dawn</rdf:li></rdf:Alt></dc:title>"
                            "</rdf:Description></rdf:RDF></x:xmpmeta>";
    const std::vector<uint8_t> packet(xmp.begin(), xmp.end());
    const std::vector<uint8_t> iptc = {0x1C, 2, 25, 0, 3, 's', 'e', 'a'};
    constexpr uint32_t kSide = 72; // the plug-in takes nothing smaller than 64 x 64
    TiffBuilder t(true);
    t.directory({
        {256, 3, 1, t.u16({kSide})},
        {257, 3, 1, t.u16({kSide})},
        {258, 3, 3, t.u16({8, 8, 8})},
        {262, 3, 1, t.u16({2})},
        {271, 2, 8, TiffBuilder::ascii("Gullcam")},
        {273, 4, 1, t.u32({0})},
        {277, 3, 1, t.u16({3})},
        {278, 3, 1, t.u16({kSide})},
        {279, 4, 1, t.u32({kSide * kSide * 3})},
        {700, 1, uint32_t(packet.size()), packet},
        {33723, 7, uint32_t(iptc.size()), iptc},
        {34665, 4, 1, t.u32({0})},
        {34853, 4, 1, t.u32({0})},
    });
    const uint32_t exif = t.directory({{33434, 5, 1, t.u32({1, 250})}});
    const uint32_t gps = t.directory({
        {1, 2, 2, TiffBuilder::ascii("N")},
        {2, 5, 3, t.u32({56, 1, 9, 1, 2158, 100})},
        {3, 2, 2, TiffBuilder::ascii("E")},
        {4, 5, 3, t.u32({10, 1, 12, 1, 2954, 100})},
        {7, 5, 3, t.u32({12, 1, 34, 1, 56, 1})},
        {29, 2, 11, TiffBuilder::ascii("2019:10:12")},
    });
    // The value fields of IFD0's strip offset, two pointers, and the GPS longitude's offset.
    t.patch(8 + 2 + 12 * 5 + 8, uint32_t(t.bytes().size()));
    t.patch(8 + 2 + 12 * 11 + 8, exif);
    t.patch(8 + 2 + 12 * 12 + 8, gps);
    t.patch(gps + 2 + 12 * 3 + 8, 0x7FFFFF00);
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x)
            t.bytes().u8s({uint8_t(x * 3), uint8_t(y * 3), uint8_t(255 - x - y)});
    return t.bytes().data();
}

// A TIFF file's bytes, for damaging one entry of a directory a program wrote.
class TiffFile
{
public:
    explicit TiffFile(std::string bytes) : _b(std::move(bytes)), _big(_b.compare(0, 2, "MM") == 0) {}

    // 0 past the end.
    uint32_t u16(size_t at) const
    {
        if (at + 2 > _b.size())
            return 0;
        return _big ? byte(at) << 8 | byte(at + 1) : byte(at + 1) << 8 | byte(at);
    }
    uint32_t u32(size_t at) const { return _big ? u16(at) << 16 | u16(at + 2) : u16(at + 2) << 16 | u16(at); }
    void put32(size_t at, uint32_t v)
    {
        for (size_t i = 0; i < 4; ++i)
            _b[at + i] = char(v >> (_big ? 24 - 8 * i : 8 * i));
    }
    // The place of the 12 bytes of entry `tag` in IFD0 (`pointer` 0), or in the directory IFD0's
    // tag `pointer` points at; 0 when there is none.
    size_t entry(uint32_t pointer, uint32_t tag) const
    {
        size_t dir = u32(4);
        if (pointer != 0) {
            const size_t at = entryOf(dir, pointer);
            dir = at ? u32(at + 8) : 0;
        }
        return dir ? entryOf(dir, tag) : 0;
    }
    const std::string& bytes() const { return _b; }

private:
    uint32_t byte(size_t at) const { return static_cast<unsigned char>(_b[at]); }
    size_t entryOf(size_t dir, uint32_t tag) const
    {
        const uint32_t n = u16(dir);
        for (uint32_t i = 0; i < n && dir + 14 + 12 * size_t(i) <= _b.size(); ++i)
            if (u16(dir + 2 + 12 * size_t(i)) == tag)
                return dir + 2 + 12 * size_t(i);
        return 0;
    }

    std::string _b;
    bool _big;
};

} // namespace oru::test
