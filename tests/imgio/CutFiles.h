#pragma once
// Small photographs cut where a loader cannot see the cut by itself: an arithmetic-coded JPEG cut
// inside its last row of blocks, a JPEG-compressed TIFF whose last strip's stream is cut short, and
// an LZW TIFF whose file ends inside its last strip. Every program must refuse each as truncated.

#include <cstdint>
#include <string>
#include <vector>

#include <tiffio.h>

#include "imgio/JpegTestUtil.h"

namespace oru::imgio::test {

// 96 x 80 pixels: five rows of blocks, of which the cut leaves the first four and half the last.
inline std::vector<std::uint8_t> arithmeticJpegCutInItsLastRow()
{
    std::vector<std::uint8_t> bytes = encodeJpeg(96, 80, 3, {}, {}, JpegCoding::Arithmetic);
    std::size_t data = 0;
    for (std::size_t i = 0; i + 3 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) {
            data = i + 2 + (std::size_t(bytes[i + 2]) << 8 | bytes[i + 3]);
            break;
        }
    bytes.resize(bytes.size() - 2 - (bytes.size() - 2 - data) / 10);
    return bytes;
}

// The layout of the cut TIFFs: 64 x 224 RGB pixels in seven strips of 32 rows.
inline void setCutTiffLayout(TIFF* t, std::uint16_t compression)
{
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 64);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 224);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, compression == COMPRESSION_JPEG ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB);
    if (compression == COMPRESSION_JPEG)
        TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 32);
}

// The stored bytes of the seven strips of a sound file written through `scratch`, and its JPEG
// tables when it has them.
inline std::vector<std::vector<std::uint8_t>> cutTiffStrips(const std::string& scratch, std::uint16_t compression,
                                                            std::vector<std::uint8_t>* jpegTables = nullptr)
{
    TIFF* t = TIFFOpen(scratch.c_str(), "w");
    if (!t)
        return {};
    setCutTiffLayout(t, compression);
    std::vector<std::uint8_t> row(64 * 3);
    for (std::uint32_t y = 0; y < 224; ++y) {
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<std::uint8_t>(i * 3 + y * 5);
        TIFFWriteScanline(t, row.data(), y, 0);
    }
    TIFFClose(t);
    t = TIFFOpen(scratch.c_str(), "r");
    if (!t)
        return {};
    std::vector<std::vector<std::uint8_t>> strips;
    for (std::uint32_t i = 0; i < TIFFNumberOfStrips(t); ++i) {
        strips.emplace_back(static_cast<std::size_t>(TIFFGetStrileByteCount(t, i)));
        TIFFReadRawStrip(t, i, strips.back().data(), static_cast<tmsize_t>(strips.back().size()));
    }
    std::uint32_t size = 0;
    void* tables = nullptr;
    if (jpegTables && TIFFGetField(t, TIFFTAG_JPEGTABLES, &size, &tables) && tables)
        jpegTables->assign(static_cast<const std::uint8_t*>(tables), static_cast<const std::uint8_t*>(tables) + size);
    TIFFClose(t);
    return strips;
}

// The last of its seven JPEG strips holds the first half of its stream, its byte count saying so.
inline void writeJpegTiffWithACutStrip(const std::string& path, const std::string& scratch)
{
    std::vector<std::uint8_t> tables;
    std::vector<std::vector<std::uint8_t>> strips = cutTiffStrips(scratch, COMPRESSION_JPEG, &tables);
    if (strips.empty())
        return;
    strips.back().resize(strips.back().size() / 2);
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t)
        return;
    setCutTiffLayout(t, COMPRESSION_JPEG);
    TIFFSetField(t, TIFFTAG_JPEGTABLES, static_cast<std::uint32_t>(tables.size()), tables.data());
    for (std::uint32_t i = 0; i < strips.size(); ++i)
        TIFFWriteRawStrip(t, i, strips[i].data(), static_cast<tmsize_t>(strips[i].size()));
    TIFFClose(t);
}

// An RGB file of 8-bit samples whose directory comes first, as many writers put it, so that a cut
// takes only image data: `w` x `h` pixels in strips of `rowsPerStrip` rows stored as given.
inline std::vector<std::uint8_t> directoryFirstTiff(std::uint32_t w, std::uint32_t h, std::uint32_t rowsPerStrip,
                                                    std::uint16_t compression,
                                                    const std::vector<std::vector<std::uint8_t>>& strips)
{
    std::vector<std::uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto u16 = [&](std::uint32_t v) { b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); };
    auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    const auto n = static_cast<std::uint32_t>(strips.size());
    const std::uint32_t entries = 10, bitsAt = 8 + 2 + 12 * entries + 4;
    const std::uint32_t offsetsAt = bitsAt + 6, countsAt = offsetsAt + 4 * n, dataAt = countsAt + 4 * n;
    std::vector<std::uint32_t> offsets, counts;
    for (std::uint32_t i = 0, at = dataAt; i < n; at += counts.back(), ++i) {
        offsets.push_back(at);
        counts.push_back(static_cast<std::uint32_t>(strips[i].size()));
    }
    // One value of four bytes stands in its entry.
    const std::uint32_t tags[entries][4] = {{256, 4, 1, w},
                                            {257, 4, 1, h},
                                            {258, 3, 3, bitsAt},
                                            {259, 3, 1, compression},
                                            {262, 3, 1, PHOTOMETRIC_RGB},
                                            {273, 4, n, n == 1 ? offsets[0] : offsetsAt},
                                            {277, 3, 1, 3},
                                            {278, 4, 1, rowsPerStrip},
                                            {279, 4, n, n == 1 ? counts[0] : countsAt},
                                            {284, 3, 1, PLANARCONFIG_CONTIG}};
    u16(entries);
    for (const auto& t : tags)
        u16(t[0]), u16(t[1]), u32(t[2]), u32(t[3]);
    u32(0);
    u16(8), u16(8), u16(8);
    for (std::uint32_t v : offsets)
        u32(v);
    for (std::uint32_t v : counts)
        u32(v);
    for (const auto& s : strips)
        b.insert(b.end(), s.begin(), s.end());
    return b;
}

// Seven LZW strips, the directory first, the file ending halfway into the last strip.
inline std::vector<std::uint8_t> tiffCutInItsLastStrip(const std::string& scratch)
{
    const std::vector<std::vector<std::uint8_t>> strips = cutTiffStrips(scratch, COMPRESSION_LZW);
    if (strips.empty())
        return {};
    std::vector<std::uint8_t> b = directoryFirstTiff(64, 224, 32, COMPRESSION_LZW, strips);
    b.resize(b.size() - strips.back().size() / 2);
    return b;
}

} // namespace oru::imgio::test
