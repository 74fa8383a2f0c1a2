// Writes the fuzzers' seed files into a folder: small images in the TIFF, PNG and JPEG variants
// that libtiff, libpng and libjpeg write (compressions, layouts, depths, colour models, byte
// orders, interlacing, progressive and restart coding), several carrying an ICC profile and an
// EXIF block with a maker note, and one TIFF whose many entries share one large value.
// scripts/fuzz.sh adds IPTC and XMP to copies with exiftool.
//
//   fuzz_make_seeds FOLDER

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <lcms2.h>
#include <png.h>
#include <tiffio.h>

extern "C" {
#include <jpeglib.h>
}

namespace {

// 24 is not a multiple of the 16-pixel tile side, so the second tile column runs past the right
// edge. The 16 rows fill one row of tiles, one JPEG strip or four strips of 4 rows exactly.
constexpr int kW = 24, kH = 16;

std::string g_folder;
int g_count = 0;

std::string path(const std::string& name)
{
    // Counts the name when it is handed out, before the file is opened, so a writer calls this
    // once per file. A full run reaches 254: 181 TIFF, 30 PNG, 21 JPEG and 22 XMP names.
    ++g_count;
    return g_folder + "/" + name;
}

std::vector<std::uint8_t> iccProfile()
{
    cmsHPROFILE p = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    // With a null buffer lcms just stores the length needed in size; the second call fills a
    // buffer of that length.
    cmsSaveProfileToMem(p, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(p, bytes.data(), &size);
    cmsCloseProfile(p);
    return bytes;
}

// A repeatable pattern that wraps modulo 256: x=23, y=15, k=0, salt=3 gives 253 + 105 + 3 = 361,
// stored as 105. Callers derive x from a byte index, not a pixel, so wider samples are put
// together from neighbouring bytes.
std::uint8_t sample(int x, int y, int k, int salt) { return std::uint8_t(x * 11 + y * 7 + k * 50 + salt); }

// A little-endian EXIF block: IFD0 (make, model, orientation, resolution, EXIF pointer), the EXIF
// IFD (date, maker note) and a maker note that is itself a small IFD.
std::vector<std::uint8_t> exifBlock()
{
    // Offsets count from the first byte of this block, so writeJpeg can put a prefix before it
    // without changing them. The header ends with 8, the offset of IFD0.
    std::vector<std::uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto u16 = [&](unsigned v) { b.push_back(std::uint8_t(v)); b.push_back(std::uint8_t(v >> 8)); };
    auto u32 = [&](std::uint32_t v) { for (int s = 0; s < 32; s += 8) b.push_back(std::uint8_t(v >> s)); };
    // An entry takes 2 + 2 + 4 + 4 = 12 bytes. A value of up to 4 bytes sits in the last field
    // itself, low byte first, so the SHORT 6 can be written as a u32; for a longer one the field
    // holds its offset.
    auto entry = [&](unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) {
        u16(tag), u16(type), u32(count), u32(value);
    };
    // IFD0 at 8: 6 entries -> 2 + 72 + 4 = 78 bytes, data from 86.
    const std::uint32_t make = 86, model = 92, xres = 100, exif = 108;
    // The count must match the entries below, whose tags rise as TIFF demands. One more entry
    // would move what follows by 12 bytes, so the offsets here and those of the EXIF IFD would
    // have to change with it.
    u16(6);
    entry(0x010F, 2, 6, make);
    entry(0x0110, 2, 8, model);
    entry(0x0112, 3, 1, 6);
    entry(0x011A, 5, 1, xres);
    entry(0x0128, 3, 1, 2);
    entry(0x8769, 4, 1, exif);
    u32(0);
    // The explicit length keeps the closing NUL, which the entry's count of 6 includes; made from
    // the literal alone, the string would stop before it and the later offsets would be off by
    // one.
    for (char c : std::string("Canon\0", 6)) b.push_back(std::uint8_t(c));
    for (char c : std::string("Model 1\0", 8)) b.push_back(std::uint8_t(c));
    // The resolution as a fraction, 300/1: 8 bytes at offset 100, which bring the EXIF IFD to 108.
    u32(300), u32(1);
    // EXIF IFD at 108: 2 entries -> 30 bytes, date at 138 (20), maker note at 158.
    const std::uint32_t date = 138, note = 158;
    u16(2);
    entry(0x9003, 2, 20, date);
    // The count is the maker note's length in bytes: two entries make 2 + 24 + 4 = 30, so the
    // block ends at 158 + 30 = 188.
    entry(0x927C, 7, 2 + 2 * 12 + 4, note);
    u32(0);
    for (char c : std::string("2013:06:01 12:00:00\0", 20)) b.push_back(std::uint8_t(c));
    u16(2);
    // Two SHORTs share the value field: 0x00020001 is stored as 01 00 02 00 and reads as 1, then
    // 2.
    entry(0x0001, 3, 2, 0x00020001);
    entry(0x0006, 2, 4, 0x00414243);
    u32(0);
    return b;
}

void writeTiff(const std::string& name, const char* mode, int bits, int samples, int photometric, int compression,
               bool tiled, bool planar, bool floats, bool extras)
{
    // In libtiff's mode string 'b' asks for big-endian, not binary, and '8' for BigTIFF; a plain
    // "w" takes the machine's own byte order.
    TIFF* t = TIFFOpen(path(name).c_str(), mode);
    if (!t)
        return;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kW);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, kH);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    // Has to come before JPEGCOLORMODE below, a pseudo-tag that libtiff accepts once the JPEG
    // codec is chosen.
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    if (floats)
        TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    // RGB accounts for three samples, so a fourth has to be declared; CMYK uses its four as inks
    // and needs no such entry.
    if (extras) {
        const std::uint16_t type = EXTRASAMPLE_ASSOCALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &type);
    }
    // libtiff reads 2^bits values from each of the three arrays, so the depth must already be set
    // and the map be that long. The factor 257 stretches a byte to 16 bits: 255 * 257 = 65535. One
    // map for three channels gives greys.
    if (photometric == PHOTOMETRIC_PALETTE) {
        std::vector<std::uint16_t> map(std::size_t(1) << bits);
        for (std::size_t i = 0; i < map.size(); ++i)
            map[i] = std::uint16_t(i * 257);
        TIFFSetField(t, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
    }
    // Lets the rows below be plain RGB, which the codec converts and subsamples. Without it
    // libtiff would expect data that is already subsampled, and the buffer sizes it reports would
    // be for that layout.
    if (compression == COMPRESSION_JPEG && photometric == PHOTOMETRIC_YCBCR)
        TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0f);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (samples >= 3 && photometric != PHOTOMETRIC_SEPARATED) {
        const auto icc = iccProfile();
        TIFFSetField(t, TIFFTAG_ICCPROFILE, std::uint32_t(icc.size()), icc.data());
    }
    // Separate planes are written one after another with one sample per pixel, interleaved samples
    // as a single plane: rgb8 makes 3 planes or 1. perPixel serves just as the salt of the
    // pattern, since libtiff reports the buffer sizes.
    const int planes = planar ? samples : 1;
    const int perPixel = planar ? 1 : samples;
    if (tiled) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
        // The size depends on the depth, sample, planar and tile fields set above: an interleaved
        // rgb8 tile has 16 * 16 * 3 = 768 bytes, a planar one 256, a bilevel one 32.
        std::vector<std::uint8_t> tile(std::size_t(TIFFTileSize(t)));
        for (int p = 0; p < planes; ++p)
            for (int ty = 0; ty < kH; ty += 16)
                for (int tx = 0; tx < kW; tx += 16) {
                    // libtiff takes complete tiles, so the part beyond column 24 is filled too.
                    // The pattern treats the buffer as rows of 16 bytes whatever the sample size.
                    for (std::size_t i = 0; i < tile.size(); ++i)
                        tile[i] = sample(int(i) % 16 + tx, int(i) / 16 + ty, p, perPixel);
                    TIFFWriteTile(t, tile.data(), std::uint32_t(tx), std::uint32_t(ty), 0, std::uint16_t(p));
                }
    } else {
        // A JPEG strip must hold whole blocks: a multiple of 8 rows, or of 16 where chroma is
        // halved vertically. The other codings get 16 / 4 = 4 strips, so their directories list
        // several offsets and lengths.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, compression == COMPRESSION_JPEG ? 16 : 4);
        std::vector<std::uint8_t> row(std::size_t(TIFFScanlineSize(t)));
        for (int p = 0; p < planes; ++p)
            for (int y = 0; y < kH; ++y) {
                // Filled anew for each row, because libtiff may swap the bytes of the caller's
                // buffer in place when it writes wide samples in the other byte order.
                for (std::size_t i = 0; i < row.size(); ++i)
                    row[i] = sample(int(i), y, p, perPixel);
                TIFFWriteScanline(t, row.data(), std::uint32_t(y), std::uint16_t(p));
            }
    }
    TIFFClose(t);
}

void writeTiffs()
{
    struct Model {
        const char* name;
        int bits, samples, photometric;
        bool floats, extras;
    };
    // Five one-sample models have 2 layouts and the seven others 4, which makes 5 * 2 + 7 * 4 = 38
    // files per compression and 152 for the four. The big-endian and BigTIFF variants add 12 * 2 =
    // 24.
    const Model models[] = {
        {"bilevel", 1, 1, PHOTOMETRIC_MINISBLACK, false, false},
        {"grey8", 8, 1, PHOTOMETRIC_MINISBLACK, false, false},
        {"grey16", 16, 1, PHOTOMETRIC_MINISWHITE, false, false},
        {"palette4", 4, 1, PHOTOMETRIC_PALETTE, false, false},
        {"palette8", 8, 1, PHOTOMETRIC_PALETTE, false, false},
        {"rgb8", 8, 3, PHOTOMETRIC_RGB, false, false},
        {"rgb16", 16, 3, PHOTOMETRIC_RGB, false, false},
        {"rgba8", 8, 4, PHOTOMETRIC_RGB, false, true},
        {"rgba16", 16, 4, PHOTOMETRIC_RGB, false, true},
        {"rgb32f", 32, 3, PHOTOMETRIC_RGB, true, false},
        {"cmyk8", 8, 4, PHOTOMETRIC_SEPARATED, false, false},
        {"lab8", 8, 3, PHOTOMETRIC_CIELAB, false, false},
    };
    const std::pair<const char*, int> compressions[] = {{"none", COMPRESSION_NONE},
                                                        {"lzw", COMPRESSION_LZW},
                                                        {"deflate", COMPRESSION_ADOBE_DEFLATE},
                                                        {"packbits", COMPRESSION_PACKBITS}};
    for (const Model& m : models)
        for (const auto& [cname, compression] : compressions)
            for (int layout = 0; layout < 4; ++layout) {
                // Bit 0 picks tiles and bit 1 separate planes, so layout 3 means planar tiles.
                const bool tiled = layout & 1, planar = (layout & 2) && m.samples > 1;
                // With one sample there is nothing to separate: the file would take the name of
                // layout 0 or 1, overwrite it and be counted twice.
                if ((layout & 2) && m.samples == 1)
                    continue;
                for (const char* mode : {"w", "wb", "w8"}) {
                    // Little-endian, big-endian and BigTIFF, the last two for the plain files only.
                    if (mode[1] && (compression != COMPRESSION_NONE || layout != 0))
                        continue;
                    const std::string name = std::string("tiff-") + m.name + "-" + cname + (tiled ? "-tiles" : "-strips") +
                                             (planar ? "-planar" : "") + (mode[1] == 'b' ? "-mm" : mode[1] == '8' ? "-big" : "") +
                                             ".tif";
                    writeTiff(name, mode[1] == 'b' ? "wb" : mode, m.bits, m.samples, m.photometric, compression, tiled,
                              planar, m.floats, m.extras);
                }
            }
    // JPEG stays outside the table because it is used with 8-bit samples here and suits few of the
    // models. The pixels are handed over as RGB for both colour variants; the photometric decides
    // whether the codec converts them.
    writeTiff("tiff-rgb8-jpeg-strips.tif", "w", 8, 3, PHOTOMETRIC_RGB, COMPRESSION_JPEG, false, false, false, false);
    writeTiff("tiff-ycbcr8-jpeg-strips.tif", "w", 8, 3, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG, false, false, false, false);
    writeTiff("tiff-ycbcr8-jpeg-tiles.tif", "w", 8, 3, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG, true, false, false, false);
    writeTiff("tiff-grey8-jpeg-strips.tif", "w", 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_JPEG, false, false, false,
              false);
}

// An uncompressed RGB image in one strip whose directory also holds hundreds of unknown entries,
// all pointing at one value of 80 000 bytes: read once per entry, it would be copied hundreds of
// times.
void writeSharedValueTiff()
{
    // Copied once per entry, the value would grow to 300 * 80000 = 24 000 000 bytes, from a file
    // of 84 892. kFields must equal the number of entries written before the loop, since the
    // offsets are computed from it.
    constexpr std::uint32_t kEntries = 300, kValueBytes = 80000, kFields = 10;
    std::vector<std::uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto u16 = [&](unsigned v) {
        b.push_back(std::uint8_t(v));
        b.push_back(std::uint8_t(v >> 8));
    };
    auto u32 = [&](std::uint32_t v) {
        for (int s = 0; s < 32; s += 8)
            b.push_back(std::uint8_t(v >> s));
    };
    auto entry = [&](unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) {
        u16(tag), u16(type), u32(count), u32(value);
    };
    // The directory takes 2 + 12 * 310 + 4 = 3726 bytes after the 8-byte header, so bitsAt is
    // 3734, pixelsAt 3740 and valueAt 3740 + 1152 = 4892. The parts below must be appended in this
    // order and at these lengths.
    const std::uint32_t bitsAt = 8 + 2 + 12 * (kFields + kEntries) + 4, pixelsAt = bitsAt + 6;
    const std::uint32_t pixelBytes = kW * kH * 3, valueAt = pixelsAt + pixelBytes;
    u16(kFields + kEntries);
    // Three SHORTs need 6 bytes, too many for the value field, so tag 258 holds an offset. The
    // tags rise from here through 284 to 10299, which keeps the directory sorted.
    entry(256, 3, 1, kW), entry(257, 3, 1, kH), entry(258, 3, 3, bitsAt), entry(259, 3, 1, 1),
        entry(262, 3, 1, 2);
    entry(273, 4, 1, pixelsAt), entry(277, 3, 1, 3), entry(278, 3, 1, kH), entry(279, 4, 1, pixelBytes);
    entry(284, 3, 1, 1);
    for (std::uint32_t i = 0; i < kEntries; ++i)
        entry(10000 + i, 7, kValueBytes, valueAt);
    u32(0);
    u16(8), u16(8), u16(8);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW * 3; ++x)
            b.push_back(sample(x, y, 0, 3));
    b.resize(b.size() + kValueBytes, 0x5A);
    if (FILE* f = std::fopen(path("tiff-rgb8-shared-values.tif").c_str(), "wb")) {
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    }
}

// libpng forbids an error handler to return, so this jumps to the setjmp in writePng. It prints
// nothing: a refused image ends without a message.
void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void writePng(const std::string& name, int colorType, int depth, bool interlaced, bool extras)
{
    FILE* f = std::fopen(path(name).c_str(), "wb");
    if (!f)
        return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, nullptr);
    png_infop info = png_create_info_struct(png);
    // Zero on the first pass. An error in a later libpng call comes back here with 1, which drops
    // this image and lets the run go on.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, kW, kH, depth, colorType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[256];
        for (int i = 0; i < 256; ++i)
            palette[i] = {png_byte(i), png_byte(255 - i), png_byte(i * 7)};
        // Passes the first 2^depth colours, 2 at depth 1 and 256 at depth 8, so whatever index the
        // pattern yields has a colour.
        png_set_PLTE(png, info, palette, 1 << depth);
        // Two values fit even the smallest palette: index 0 is transparent, index 1 about half
        // opaque, and later ones count as opaque because tRNS leaves them out.
        png_byte alpha[2] = {0, 128};
        png_set_tRNS(png, info, alpha, 2, nullptr);
    }
    // An RGB profile suits colour images only; grey ones are refused it by libpng.
    static const std::vector<std::uint8_t> icc = iccProfile();
    if (extras && (colorType & PNG_COLOR_MASK_COLOR))
        png_set_iCCP(png, info, "sRGB", PNG_COMPRESSION_TYPE_BASE, icc.data(), png_uint_32(icc.size()));
    if (extras) {
        // 11811 pixels per metre * 0.0254 is 300 per inch, the density of the TIFF and JPEG seeds.
        png_set_pHYs(png, info, 11811, 11811, PNG_RESOLUTION_METER);
        png_text text[2] = {};
        text[0].compression = PNG_TEXT_COMPRESSION_NONE;
        text[0].key = const_cast<char*>("Comment");
        text[0].text = const_cast<char*>("seed");
        text[1].compression = PNG_TEXT_COMPRESSION_zTXt;
        text[1].key = const_cast<char*>("Description");
        text[1].text = const_cast<char*>("a compressed text of the seed");
        png_set_text(png, info, text, 2);
        png_set_gAMA(png, info, 0.45455);
    }
    // Writes the chunks that go before the pixels, so the palette, profile, density, texts and
    // gamma must be set by now.
    png_write_info(png, info);
    const int channels = colorType == PNG_COLOR_TYPE_RGB ? 3 : colorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                         : colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
    // Rounds the bits up to whole bytes: 1-bit grey needs (24 + 7) / 8 = 3 bytes, 16-bit RGB 24 *
    // 3 * 16 / 8 = 144.
    std::vector<std::uint8_t> row((std::size_t(kW) * channels * depth + 7) / 8);
    // png_write_image wants the pointers to the whole image at once, because Adam7 goes over it in
    // several passes. data owns the bytes, so it must stay unchanged in size while rows points
    // into it.
    std::vector<std::uint8_t*> rows(kH);
    std::vector<std::vector<std::uint8_t>> data(kH, row);
    for (int y = 0; y < kH; ++y) {
        for (std::size_t i = 0; i < row.size(); ++i)
            data[std::size_t(y)][i] = sample(int(i), y, 0, depth);
        rows[std::size_t(y)] = data[std::size_t(y)].data();
    }
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

void writePngs()
{
    // The depths that PNG permits for each colour type: 15 pairs, so 30 files with and without
    // interlacing. Those of depth 8 carry the extra chunks, hence their "-chunks" names.
    const std::pair<int, std::vector<int>> kinds[] = {
        {PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}}, {PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}},
        {PNG_COLOR_TYPE_RGB, {8, 16}},           {PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}},
        {PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}}};
    for (const auto& [type, depths] : kinds)
        for (int depth : depths)
            for (int interlaced = 0; interlaced < 2; ++interlaced)
                writePng("png-type" + std::to_string(type) + "-" + std::to_string(depth) + (interlaced ? "-adam7" : "") +
                             (depth == 8 ? "-chunks" : "") + ".png",
                         type, depth, interlaced, depth == 8);
}

void writeJpeg(const std::string& name, int components, J_COLOR_SPACE space, bool progressive, int restart,
               int subsampling, bool extras)
{
    FILE* f = std::fopen(path(name).c_str(), "wb");
    if (!f)
        return;
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // Must be in place before the compressor is created, which may already report errors. The
    // standard handler exits the program on a fatal one, whereas writePng gives up a single image.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = kW;
    c.image_height = kH;
    c.input_components = components;
    c.in_color_space = space;
    // Picks the file's colour space from in_color_space and resets the coding parameters, so it
    // belongs after the input fields and before quality, progression, restarts, sampling and
    // density, which it would overwrite.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    if (progressive)
        jpeg_simple_progression(&c);
    // Counted in MCUs: 1 puts a restart marker between neighbouring MCUs, 0 writes none.
    c.restart_interval = static_cast<unsigned>(restart);
    // 1: 4:4:4, 2: 4:2:2, 4: 4:2:0.
    if (components == 3) {
        // Chroma keeps the default factors 1x1, so luma alone sets the ratio. For 4 it gets 2x2:
        // an MCU covers 16x16 pixels and the width of 24 is padded to 32.
        c.comp_info[0].h_samp_factor = subsampling == 1 ? 1 : 2;
        c.comp_info[0].v_samp_factor = subsampling == 4 ? 2 : 1;
    }
    c.density_unit = 1;
    c.X_density = c.Y_density = 300;
    jpeg_start_compress(&c, TRUE);
    if (extras) {
        const auto exif = exifBlock();
        // Markers must follow jpeg_start_compress and precede the first row. This 6-byte prefix is
        // not part of the EXIF block, whose offsets start after it.
        std::vector<std::uint8_t> app1 = {'E', 'x', 'i', 'f', 0, 0};
        app1.insert(app1.end(), exif.begin(), exif.end());
        jpeg_write_marker(&c, JPEG_APP0 + 1, app1.data(), unsigned(app1.size()));
        const auto icc = iccProfile();
        // After the signature and its NUL, 1 and 1 mean chunk 1 of 1. A marker holds at most 65533
        // bytes, so beside these 14 a profile of up to 65519 fits; a larger one would have to be
        // split.
        std::vector<std::uint8_t> app2 = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
        app2.insert(app2.end(), icc.begin(), icc.end());
        jpeg_write_marker(&c, JPEG_APP0 + 2, app2.data(), unsigned(app2.size()));
    }
    std::vector<std::uint8_t> row(std::size_t(kW) * components);
    // jpeg_write_scanlines advances next_scanline, so the loop has no counter of its own.
    while (c.next_scanline < c.image_height) {
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = sample(int(i), int(c.next_scanline), 0, components);
        JSAMPROW rp = row.data();
        jpeg_write_scanlines(&c, &rp, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
}

void writeJpegs()
{
    struct Model {
        const char* name;
        int components;
        J_COLOR_SPACE space;
    };
    for (const Model& m : {Model{"grey", 1, JCS_GRAYSCALE}, Model{"ycc", 3, JCS_RGB}, Model{"cmyk", 4, JCS_CMYK}})
        for (int progressive = 0; progressive < 2; ++progressive)
            for (int restart : {0, 1})
                for (int subsampling : {1, 2, 4}) {
                    // The factors are set for three components alone, so other models would repeat
                    // the same image. ycc gives 2 * 2 * 3 = 12 files, grey and cmyk 4 each.
                    if (m.components != 3 && subsampling != 1)
                        continue;
                    writeJpeg(std::string("jpeg-") + m.name + (progressive ? "-progressive" : "-baseline") +
                                  (restart ? "-restart" : "") + "-sub" + std::to_string(subsampling) + ".jpg",
                              m.components, m.space, progressive, restart, subsampling, true);
                }
    writeJpeg("jpeg-ycc-plain.jpg", 3, JCS_RGB, false, 0, 2, false);
}

// XMP packets as text ("xmp-*.xml"): a plain one, and ones whose blanks between names are bytes
// that the toolkit reads as blanks, nested just past the bound.
void writeXmpPackets()
{
    // blank goes where XML wants white space after an element name. The structures are opened one
    // inside the other: with 253 of them, xmp:v lies at depth 3 + 253 + 1 = 257, counting
    // x:xmpmeta as 1.
    auto packet = [](const std::string& blank, int structures) {
        std::string p =
            "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
            "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description" +
            blank +
            "rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' "
            "xmlns:dc='http://purl.org/dc/elements/1.1/'"
            " xmp:Rating='4'><dc:subject><rdf:Bag><rdf:li>sky</rdf:li><rdf:li>sea</rdf:li></rdf:Bag>"
            "</dc:subject>";
        for (int i = 0; i < structures; ++i)
            p += "<xmp:s" + blank + "rdf:parseType='Resource'>";
        p += "<xmp:v>deep</xmp:v>";
        for (int i = 0; i < structures; ++i)
            p += "</xmp:s>";
        return p + "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
    };
    struct Blank
    {
        const char* name;
        std::string bytes;
    };
    // The NUL needs the length constructor, since a string made from the literal "\0" would be
    // empty.
    const Blank blanks[] = {
        {"space", " "}, {"x01", "\x01"}, {"x00", std::string(1, '\0')}, {"x0b", "\x0b"}, {"x7f", "\x7f"}};
    auto write = [](const std::string& name, const std::string& text) {
        if (FILE* f = std::fopen(path(name).c_str(), "wb")) {
            // Takes the length from the string, so a NUL blank does not cut the packet short.
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
    };
    for (const Blank& b : blanks)
        for (int structures : {0, 253, 300})
            write("xmp-" + std::string(b.name) + "-" + std::to_string(structures) + ".xml",
                  packet(b.bytes, structures));
    // Packets whose answers hold every kind of frame and end: forms of lists, structures and texts in
    // several languages; a repair's notes and what it left out; cuts of each bound; a packet nothing
    // of which can be read, and one past the bounds on namespaces.
    const std::string head = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
                             "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>";
    // Left without its closing '>', so that a packet can add attributes before it; tail closes the
    // elements that head and this open.
    const std::string description = "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' "
                                    "xmlns:dc='http://purl.org/dc/elements/1.1/' "
                                    "xmlns:stEvt='http://ns.adobe.com/xap/1.0/sType/ResourceEvent#' "
                                    "xmlns:xmpMM='http://ns.adobe.com/xap/1.0/mm/' xmp:Rating='4'";
    const std::string tail = "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
    const std::string titles = "<dc:title><rdf:Alt><rdf:li xml:lang='de'>Hafen</rdf:li><rdf:li xml:lang='x-default'>"
                               "Harbour</rdf:li><rdf:li xml:lang='fr'>Port</rdf:li></rdf:Alt></dc:title>";
    auto history = [](int events, int fields) {
        std::string h = "<xmpMM:History><rdf:Seq>";
        for (int e = 0; e < events; ++e) {
            h += "<rdf:li rdf:parseType='Resource'>";
            for (int f = 0; f < fields; ++f)
                h += "<stEvt:f" + std::to_string(f) + ">v</stEvt:f" + std::to_string(f) + ">";
            h += "</rdf:li>";
        }
        return h + "</rdf:Seq></xmpMM:History>";
    };
    write("xmp-forms.xml", head + description + ">" + titles + history(3, 3) + tail);
    // Three things strict XML or its namespaces reject or restrict come together: a DOCTYPE with
    // an entity, the undeclared prefix iX, and a second xmp:Rating on one element. The substr
    // drops head's own opening, which is replaced here.
    write("xmp-repaired.xml", "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><!DOCTYPE x:xmpmeta "
                              "[<!ENTITY e 'Harbour'>]><x:xmpmeta xmlns:x='adobe:ns:meta/' iX:v='1'>" +
                                  head.substr(head.find("<rdf:RDF")) + description +
                                  " xmp:Rating='5'><dc:description><rdf:Alt><rdf:li xml:lang='x-default'>&e;"
                                  "</rdf:li></rdf:Alt></dc:description>" + titles + tail);
    std::string keywords = "<dc:subject><rdf:Bag>";
    // Runs to 10000 inclusive, so there are 10001 keywords; the text in the next packet is
    // likewise one byte longer than 1 << 20.
    for (int i = 0; i <= 10000; ++i)
        keywords += "<rdf:li>" + std::to_string(i) + "</rdf:li>";
    write("xmp-cut-items.xml", head + description + ">" + keywords + "</rdf:Bag></dc:subject>" + tail);
    write("xmp-cut-bytes.xml", head + description + "><xmp:Nickname>" + std::string((1 << 20) + 1, 'n') +
                                   "</xmp:Nickname>" + tail);
    // 9000 events of 5 fields make 45000 leaves, with fewer list items than the keywords above.
    write("xmp-cut-nodes.xml", head + description + ">" + history(9000, 5) + tail);
    // Neither head nor this Description declares the prefix xmp, so the property has no namespace.
    write("xmp-unreadable.xml", head + "<rdf:Description rdf:about=''><xmp:Rating>4</xmp:Rating>" + tail);
    std::string namespaces = head + description + ">";
    // The 1001 structures are siblings, not nested, and each declares a prefix and a URI of its
    // own.
    for (int i = 0; i <= 1000; ++i)
        namespaces += "<xmp:n" + std::to_string(i) + " xmlns:q" + std::to_string(i) + "='http://q.example/" +
                      std::to_string(i) + "/' rdf:parseType='Resource'><q" + std::to_string(i) + ":v>1</q" +
                      std::to_string(i) + ":v></xmp:n" + std::to_string(i) + ">";
    write("xmp-beyond.xml", namespaces + tail);
}

} // namespace

int main(int argc, char** argv)
{
    const char* const usage = "usage: fuzz_make_seeds FOLDER   writes the fuzzers' seed images into FOLDER\n";
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(usage, stdout);
        return 0;
    }
    // A lone argument that starts with '-' is taken for an option, so such a folder has to be
    // given as "./-name".
    if (argc != 2 || argv[1][0] == '-') {
        if (argc == 2)
            std::fprintf(stderr, "fuzz_make_seeds: unknown option %s\n", argv[1]);
        else
            std::fprintf(stderr, "fuzz_make_seeds: one FOLDER is needed, %d given\n", argc - 1);
        std::fputs(usage, stderr);
        return 2;
    }
    // The writers reach the folder through path, so this comes before them. The folder must exist,
    // as opening a file does not create it.
    g_folder = argv[1];
    TIFFSetWarningHandler(nullptr);
    writeTiffs();
    writeSharedValueTiff();
    writePngs();
    writeJpegs();
    writeXmpPackets();
    std::printf("%d seed files in %s\n", g_count, g_folder.c_str());
    return 0;
}
