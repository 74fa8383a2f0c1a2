/*
 * Pixels come from a formula the tests can recompute, so no expected images are kept. A `Layout`
 * becomes libtiff tags in `setLayout`, which both `writeTiff`, encoding samples, and
 * `writeStored`, writing finished bytes, call before any data. A damaged file is made by writing a
 * sound one, taking its bytes with `storedPieces`, altering a piece and writing the result under
 * the same layout. `TiffFileTest` then opens a loader over the file, and `samplesOf` turns the
 * loaded image back into numbers to compare.
 */
#pragma once
// TIFF fixtures of the loader's tests, written with libtiff: a pattern in any layout of strips,
// planes or tiles, tiles of given stored bytes, and a fixture that opens a loader over a file.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tiffio.h>

#include "ImgioTestUtil.h"
#include "filesystem/RandomAccessFile.h"
#include "imaging/ImageSource.h"
#include "imgio/TiffLoader.h"

namespace oru::imgio::test {

// Not reduced to the sample's depth: x = 100, y = 20, k = 2 gives 422, which an 8-bit file stores
// as 422 & 255 = 166. Whoever compares must apply the same mask.
inline int sampleValue(int x, int y, int k) { return x * 3 + y * 5 + k * 11; }

// The defaults give strips of 3, 3 and 1 rows, so the last strip is a short one. `samples` counts
// the extra sample too, and `rowsPerStrip` is ignored once `tile` is set.
struct Layout {
    int w = 7, h = 7, samples = 3, bits = 8;
    int photometric = PHOTOMETRIC_RGB;
    int planar = PLANARCONFIG_CONTIG;
    int compression = COMPRESSION_LZW;
    int rowsPerStrip = 3;
    int tile = 0; // tile edge; 0 for strips
    int sampleFormat = SAMPLEFORMAT_UINT;
    int extraSamples = -1; // type of the one extra sample; -1 for none
    int orientation = 1;
    int predictor = 1; // 2: horizontal differencing
};

inline void setLayout(TIFF* t, const Layout& l)
{
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, l.w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, l.h);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, l.samples);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, l.bits);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, l.photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, l.planar);
    // Must come before the JPEG colour mode and the predictor: those tags belong to a codec, and
    // libtiff knows them only once that codec is chosen.
    TIFFSetField(t, TIFFTAG_COMPRESSION, l.compression);
    // YCbCr JPEG is written from RGB samples, which libtiff converts.
    if (l.compression == COMPRESSION_JPEG && l.photometric == PHOTOMETRIC_YCBCR)
        TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, l.sampleFormat);
    TIFFSetField(t, TIFFTAG_ORIENTATION, l.orientation);
    // Left unset at 1, libtiff's default, because codecs without a predictor, such as JPEG, do not
    // know the tag.
    if (l.predictor != 1)
        TIFFSetField(t, TIFFTAG_PREDICTOR, l.predictor);
    if (l.extraSamples >= 0) {
        // libtiff takes a count and a pointer to 16-bit values and copies them, so a local is
        // enough.
        std::uint16_t type = static_cast<std::uint16_t>(l.extraSamples);
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &type);
    }
    // When writing, libtiff accepts only multiples of 16 as a tile edge.
    if (l.tile) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, l.tile);
        TIFFSetField(t, TIFFTAG_TILELENGTH, l.tile);
    } else {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, l.rowsPerStrip);
    }
}

// Writes the pattern sampleValue (masked to the bit depth), or `fill` when given.
inline void writeTiff(const std::string& path, const Layout& l,
                      const std::function<int(int x, int y, int k)>& fill = sampleValue)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    setLayout(t, l);
    const int bytes = l.bits / 8;
    // Depths are whole bytes, up to 32 bits: 8 gives 0xFF, 16 gives 0xFFFF. Negative values wrap,
    // so -1 is stored as 255 in 8 bits. The value goes in as a bit pattern whatever `sampleFormat`
    // says, so for float samples `fill` has to return the float's bits.
    const std::uint64_t mask = l.bits == 32 ? 0xFFFFFFFFull : (1ull << l.bits) - 1;
    auto put = [&](std::uint8_t* p, int v) {
        const std::uint64_t m = static_cast<std::uint64_t>(v) & mask;
        std::memcpy(p, &m, static_cast<std::size_t>(bytes)); // little-endian host
    };
    // Separate planes are written in one pass per sample with one value per pixel, where p picks
    // the sample; interleaved data takes one pass with all samples of a pixel, where k does.
    const int planes = l.planar == PLANARCONFIG_SEPARATE ? l.samples : 1;
    const int perPixel = planes == 1 ? l.samples : 1;
    if (l.tile) {
        // Room for a tile of the samples as given, which libtiff takes as they are (subsampled ones too).
        std::vector<std::uint8_t> buf(std::max(static_cast<std::size_t>(TIFFTileSize(t)),
                                               static_cast<std::size_t>(l.tile) * l.tile * perPixel * bytes));
        for (int p = 0; p < planes; ++p)
            for (int ty = 0; ty < l.h; ty += l.tile)
                for (int tx = 0; tx < l.w; tx += l.tile) {
                    // Clears what the previous tile left, so the part beyond the image is zero: at
                    // width 203 with tiles of 32, the last column starts at 192 and fills only 11
                    // of its 32 columns.
                    std::fill(buf.begin(), buf.end(), 0);
                    for (int y = 0; y < l.tile && ty + y < l.h; ++y)
                        for (int x = 0; x < l.tile && tx + x < l.w; ++x)
                            for (int k = 0; k < perPixel; ++k)
                                put(&buf[((static_cast<std::size_t>(y) * l.tile + x) * perPixel + k) * bytes],
                                    fill(tx + x, ty + y, planes == 1 ? k : p));
                    TIFFWriteTile(t, buf.data(), static_cast<std::uint32_t>(tx), static_cast<std::uint32_t>(ty), 0,
                                  static_cast<tsample_t>(p));
                }
    } else {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(l.w) * perPixel * bytes);
        for (int p = 0; p < planes; ++p)
            for (int y = 0; y < l.h; ++y) {
                for (int x = 0; x < l.w; ++x)
                    for (int k = 0; k < perPixel; ++k)
                        put(&row[(static_cast<std::size_t>(x) * perPixel + k) * bytes], fill(x, y, planes == 1 ? k : p));
                // Rows go in order and one plane is finished before the next, since a compressed
                // strip can only be written sequentially.
                TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(y), static_cast<tsample_t>(p));
            }
    }
    TIFFClose(t);
}

// A loader over a file the test writes.
class TiffFileTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order: the loader goes before the file it points to, and
    // the file before the directory.
    TempDir dir;
    std::unique_ptr<filesystem::RandomAccessFileStd> file;
    std::unique_ptr<TiffLoader> loader;

    TiffLoader& open(const Layout& l, const std::function<int(int, int, int)>& fill = sampleValue)
    {
        const std::string path = dir.file("x.tif");
        writeTiff(path, l, fill);
        return open(path);
    }
    // Each call destroys the previous loader, so a reference from an earlier `open` must not be
    // used afterwards.
    TiffLoader& open(const std::string& path)
    {
        // The old loader holds a raw pointer to the old file, so it goes first.
        loader.reset();
        file = std::make_unique<filesystem::RandomAccessFileStd>(path.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
        loader = std::make_unique<TiffLoader>(file.get());
        return *loader;
    }
};

// Samples of the image as numbers.
inline std::vector<std::uint64_t> samplesOf(imaging::ImageSource& img, int bytes)
{
    const auto px = readAll(img);
    std::vector<std::uint64_t> out(px.size() / static_cast<std::size_t>(bytes));
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Zeroed because only the low `bytes` bytes are copied in: on a little-endian host, 0x34
        // 0x12 becomes 0x1234.
        std::uint64_t v = 0;
        std::memcpy(&v, px.data() + i * bytes, static_cast<std::size_t>(bytes));
        out[i] = v;
    }
    return out;
}

// A tiled RGB file of 8 bits per sample (RGBA, unassociated, for 4 samples) whose tiles hold the
// stored bytes given, written as they are.
inline void writeRawTiles(const std::string& path, std::uint32_t w, std::uint32_t h, std::uint32_t tile,
                          int compression, const std::vector<std::vector<std::uint8_t>>& tiles, int samples = 3)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    // On failure this returns from the helper only; the calling test carries on, marked as failed.
    ASSERT_TRUE(t);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    if (samples == 4) {
        std::uint16_t type = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &type);
    }
    TIFFSetField(t, TIFFTAG_TILEWIDTH, tile);
    TIFFSetField(t, TIFFTAG_TILELENGTH, tile);
    // Tiles are numbered along each row, then downwards. Raw writes bypass the codec, so a stream
    // may hold fewer rows than the tile declares.
    for (std::size_t i = 0; i < tiles.size(); ++i)
        TIFFWriteRawTile(t, static_cast<std::uint32_t>(i), const_cast<std::uint8_t*>(tiles[i].data()),
                         static_cast<tmsize_t>(tiles[i].size()));
    TIFFClose(t);
}

// libtiff's LZW stream of `bytes` zeros.
inline std::vector<std::uint8_t> lzwZeros(const std::string& scratch, std::uint32_t bytes)
{
    TIFF* t = TIFFOpen(scratch.c_str(), "w");
    // One row in one strip makes the whole run a single stream.
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, bytes);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
    std::vector<std::uint8_t> zeros(bytes, 0);
    TIFFWriteEncodedStrip(t, 0, zeros.data(), static_cast<tmsize_t>(bytes));
    TIFFClose(t);
    // Reopened because the stored stream and its length are read back from the finished file.
    t = TIFFOpen(scratch.c_str(), "r");
    std::vector<std::uint8_t> stored(static_cast<std::size_t>(TIFFGetStrileByteCount(t, 0)));
    TIFFReadRawStrip(t, 0, stored.data(), static_cast<tmsize_t>(stored.size()));
    TIFFClose(t);
    return stored;
}

// What a file holds as stored: the bytes of every strip or tile in the file's order, and the JPEG
// tables its JPEG pieces share.
struct StoredPieces
{
    // With separate planes, all pieces of one plane precede the next: with 3 strips per plane,
    // piece 7 is the second strip of the third plane.
    std::vector<std::vector<std::uint8_t>> pieces;
    std::vector<std::uint8_t> jpegTables;
};

inline StoredPieces storedPieces(const std::string& path)
{
    StoredPieces stored;
    TIFF* t = TIFFOpen(path.c_str(), "r");
    // A file that does not open gives no pieces, so a caller's `at()` throws.
    if (!t)
        return stored;
    const std::uint32_t count = TIFFIsTiled(t) ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(TIFFGetStrileByteCount(t, i)));
        if (TIFFIsTiled(t))
            TIFFReadRawTile(t, i, bytes.data(), static_cast<tmsize_t>(bytes.size()));
        else
            TIFFReadRawStrip(t, i, bytes.data(), static_cast<tmsize_t>(bytes.size()));
        stored.pieces.push_back(std::move(bytes));
    }
    std::uint32_t tablesSize = 0;
    void* tables = nullptr;
    // The tables belong to libtiff and go with the handle, so they are copied before closing.
    // Files without them leave `jpegTables` empty.
    if (TIFFGetField(t, TIFFTAG_JPEGTABLES, &tablesSize, &tables) && tables)
        stored.jpegTables.assign(static_cast<const std::uint8_t*>(tables),
                                 static_cast<const std::uint8_t*>(tables) + tablesSize);
    TIFFClose(t);
    return stored;
}

// A file of the layout whose strips or tiles hold the stored bytes given, written as they are.
inline void writeStored(const std::string& path, const Layout& l, const StoredPieces& stored)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(t);
    setLayout(t, l);
    // JPEG pieces may leave out tables they share, and cannot be decoded without them. A piece
    // taken from another file is decoded with these tables, so both files must have been encoded
    // with the same ones.
    if (!stored.jpegTables.empty())
        TIFFSetField(t, TIFFTAG_JPEGTABLES, static_cast<std::uint32_t>(stored.jpegTables.size()),
                     stored.jpegTables.data());
    for (std::size_t i = 0; i < stored.pieces.size(); ++i) {
        auto* bytes = const_cast<std::uint8_t*>(stored.pieces[i].data());
        // The recorded byte count follows the vector, so a piece a test has shortened is stored as
        // a shorter one.
        const auto size = static_cast<tmsize_t>(stored.pieces[i].size());
        if (l.tile)
            TIFFWriteRawTile(t, static_cast<std::uint32_t>(i), bytes, size);
        else
            TIFFWriteRawStrip(t, static_cast<std::uint32_t>(i), bytes, size);
    }
    TIFFClose(t);
}

} // namespace oru::imgio::test
