/*
 * Tests PngLoader by writing PNG bytes to a temporary file, reading the header, then loading the
 * pixels and comparing both with values worked out by hand. The input comes from two sources:
 * encodePng lets libpng write well-formed images in a chosen layout, while PngBytes assembles
 * chunks by hand so that a file can lie about its lengths or carry odd chunks. The order of calls
 * matters throughout: readHeader has to succeed before metadata, the profile or an image can be
 * had from the loader, and refusal tells why a file was turned down.
 */
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include "ImgioTestUtil.h"
#include "JpegTestUtil.h"
#include "filesystem/RandomAccessFile.h"
#include "imaging/PixelFormat.h"
#include "icc/ColorProfile.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imgio/Metadata.h"
#include "imgio/PngLoader.h"
#include "imgio/PngSaver.h"

#include <lcms2.h>

namespace png_loader_test {

namespace test = oru::imgio::test;
using namespace oru;
using namespace oru::imgio;
using math::Vec2i;

namespace {

// Initialised by position in the case tables, so the field order matters. For a palette image trns
// adds alpha entries to the palette; for other types it names one grey level as transparent.
struct PngLayout {
    int colorType;
    int depth;
    bool trns;
    bool interlaced;
};

// libpng calls this for each piece of output. The io pointer is the vector that encodePng
// registered with png_set_write_fn, so the file grows in memory in the order libpng writes it.
void appendBytes(png_structp png, png_bytep data, png_size_t n)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// Sample k of pixel (x, y) of a row is a simple function of x, y and k, kept within the bit depth.
std::vector<std::uint8_t> encodePng(const PngLayout& s, int w, int h)
{
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, appendBytes, nullptr);
    // Everything set on info from here to png_write_info lands in the file ahead of the pixels; a
    // palette or transparency set later would miss its place before IDAT.
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), s.depth, s.colorType,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (s.colorType == PNG_COLOR_TYPE_PALETTE) {
        png_color pal[4] = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}};
        png_set_PLTE(png, info, pal, 4);
        if (s.trns) {
            // Two alphas for four colours: PNG treats palette entries beyond the tRNS list as
            // opaque, so entries 0 to 3 get alpha 0, 128, 255 and 255.
            png_byte alpha[2] = {0, 128};
            png_set_tRNS(png, info, alpha, 2, nullptr);
        }
    } else if (s.trns) {
        // Grey level 0 becomes the transparent colour. In the 1-bit case that makes the black
        // pixels alpha 0 and leaves the white ones at 255.
        png_color_16 grey{};
        grey.gray = 0;
        png_set_tRNS(png, info, nullptr, 0, &grey);
    }
    png_write_info(png, info);
    // Samples per pixel by PNG colour type: 2 is RGB, 6 RGB with alpha, 4 grey with alpha; plain
    // grey and palette images have one.
    const int channels = s.colorType == 2 ? 3 : s.colorType == 6 ? 4 : s.colorType == 4 ? 2 : 1;
    const int bytes = s.depth == 16 ? 2 : 1;
    std::vector<std::vector<std::uint8_t>> rows(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        auto& row = rows[static_cast<std::size_t>(y)];
        // Filled with zeros because the 1-bit branch sets bits with |= and leaves the others
        // untouched. Bit-packed rows need less than this one byte per pixel, so the size suits
        // them too.
        row.assign(static_cast<std::size_t>(w) * channels * bytes + 1, 0);
        for (int x = 0; x < w; ++x) {
            // PNG packs 1-bit pixels from the high bit down: pixel 0 is 0x80 of byte 0, and pixel
            // 9 is 0x80 >> 1 = 0x40 of byte 1.
            if (s.depth == 1) {
                if ((x + y) % 2)
                    row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            } else if (s.colorType == PNG_COLOR_TYPE_PALETTE) {
                row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>((x + y) % 4);
            } else {
                for (int k = 0; k < channels; ++k) {
                    // The mask keeps the value within 16 bits for wide images. At 8 bits the low
                    // byte alone is stored: x = 1, y = 0, k = 0 gives 1000 = 0x03E8, written as 03
                    // E8 at depth 16 and as E8 at depth 8.
                    const int v = (x * 1000 + y * 300 + k * 7777) & 0xFFFF;
                    std::uint8_t* p = row.data() + (static_cast<std::size_t>(x) * channels + k) * bytes;
                    if (bytes == 2) {
                        // PNG stores 16-bit samples high byte first, whatever the byte order of
                        // the machine.
                        p[0] = static_cast<std::uint8_t>(v >> 8);
                        p[1] = static_cast<std::uint8_t>(v);
                    } else
                        p[0] = static_cast<std::uint8_t>(v);
                }
            }
        }
    }
    // png_write_image wants one pointer per row. The pointers stay valid because rows is complete
    // by now and is not resized again.
    std::vector<png_bytep> ptrs;
    for (auto& r : rows)
        ptrs.push_back(r.data());
    // Runs all seven Adam7 passes itself when the layout is interlaced, so the rows are given
    // whole in both cases.
    png_write_image(png, ptrs.data());
    // Writes the closing IEND chunk; out is a complete file only after this.
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

class PngLoaderTest : public ::testing::Test {
protected:
    test::TempDir dir;
    // The file is written under one fixed name, so a test finishes with one file before it opens
    // the next. The loader gets a raw pointer to the result; the tests declare the file before the
    // loader so that it is destroyed after it.
    std::unique_ptr<filesystem::RandomAccessFileStd> open(const std::vector<std::uint8_t>& bytes)
    {
        const std::string path = dir.file("x.png");
        test::writeFile(path, bytes);
        return std::make_unique<filesystem::RandomAccessFileStd>(path.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
    }
};

} // namespace

// The loader widens what it reads: grey and palette images come out as RGB, transparency of either
// kind as a fourth channel, and 16-bit samples stay 16-bit. An interlaced file has to give the
// same pixels as a plain one.
TEST_F(PngLoaderTest, VariantsDecodeToTheirFormatsAndValues)
{
    const int W = 11, H = 5;
    struct Case {
        PngLayout layout;
        std::uint32_t pf;
        // Expected sample k of pixel (x, y) after decoding.
        int (*sample)(int x, int y, int k);
    };
    // Each lambda repeats the arithmetic of encodePng for its layout. In the grey-alpha case
    // samples 0 to 2 all expect the file's grey channel and sample 3 its second channel, hence the
    // factor 1 or 0 before 7777.
    const Case cases[] = {
        {{PNG_COLOR_TYPE_GRAY, 1, false, false}, imaging::PfRGB8, [](int x, int y, int) { return (x + y) % 2 ? 255 : 0; }},
        {{PNG_COLOR_TYPE_GRAY, 1, true, false}, imaging::PfRGBA8,
         [](int x, int y, int k) { return k == 3 ? ((x + y) % 2 ? 255 : 0) : ((x + y) % 2 ? 255 : 0); }},
        {{PNG_COLOR_TYPE_PALETTE, 8, false, false}, imaging::PfRGB8,
         [](int x, int y, int k) { return 10 + 30 * ((x + y) % 4) + 10 * k; }},
        {{PNG_COLOR_TYPE_PALETTE, 8, true, false}, imaging::PfRGBA8,
         [](int x, int y, int k) {
             const int i = (x + y) % 4;
             // Follows the palette in encodePng: index 1 gives 10 + 30 = 40, then 50 and 60 for
             // the three colours, with alpha 128.
             return k == 3 ? (i == 0 ? 0 : i == 1 ? 128 : 255) : 10 + 30 * i + 10 * k;
         }},
        {{PNG_COLOR_TYPE_RGB, 16, false, false}, imaging::PfRGB16,
         [](int x, int y, int k) { return (x * 1000 + y * 300 + k * 7777) & 0xFFFF; }},
        {{PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false}, imaging::PfRGBA16,
         [](int x, int y, int k) { return (x * 1000 + y * 300 + (k == 3 ? 1 : 0) * 7777) & 0xFFFF; }},
        {{PNG_COLOR_TYPE_RGB, 16, false, true}, imaging::PfRGB16,
         [](int x, int y, int k) { return (x * 1000 + y * 300 + k * 7777) & 0xFFFF; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.layout.colorType << " depth " << c.layout.depth << " trns "
                                        << c.layout.trns << " interlaced " << c.layout.interlaced);
        auto f = open(encodePng(c.layout, W, H));
        PngLoader loader(f.get());
        ASSERT_TRUE(loader.readHeader());
        // Collects each value the loader reports, so that both the number of calls and the last
        // value can be checked below.
        std::vector<double> progress;
        auto img = loader.load([&](double v) { progress.push_back(v); });
        ASSERT_TRUE(img);
        ASSERT_EQ(img->pixelFormat(), static_cast<imaging::PixelFormat>(c.pf));
        const int channels = c.pf == imaging::PfRGB8 || c.pf == imaging::PfRGB16 ? 3 : 4;
        const bool wide = c.pf == imaging::PfRGB16 || c.pf == imaging::PfRGBA16;
        const auto px = test::readAll(*img);
        int bad = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                for (int k = 0; k < channels; ++k) {
                    // Counts samples, not bytes, over rows packed without padding: with 3
                    // channels, sample 1 of pixel (2, 1) is (1 * 11 + 2) * 3 + 1 = 40. For 16-bit
                    // formats test::u16 takes the same index.
                    const std::size_t i = (static_cast<std::size_t>(y) * W + x) * channels + k;
                    // Mismatches are counted and checked once, so a wrong decode gives a single
                    // failure per case instead of one per sample.
                    bad += (wide ? test::u16(px, i) : px[i]) != c.sample(x, y, k);
                }
        EXPECT_EQ(bad, 0);
        if (c.layout.interlaced) {
            // Interlaced loading reports 8 times per row, 40 calls for 5 rows, and the last value
            // is 39/40 = 0.975: progress stops one step short of 1.
            ASSERT_EQ(progress.size(), 8u * H);
            EXPECT_DOUBLE_EQ(progress.back(), (8.0 * H - 1) / (8.0 * H));
        } else {
            EXPECT_EQ(progress.size(), static_cast<std::size_t>(H));
        }
    }
}

// Before readHeader the loader has neither an image nor metadata, and asking early must not spoil
// the header read that follows. A second readHeader returns false and leaves the recorded
// properties as they were.
TEST_F(PngLoaderTest, HeaderRecordsSizeKeysOnce)
{
    auto f = open(encodePng({PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false}, 640, 480));
    PngLoader loader(f.get());
    EXPECT_FALSE(loader.load());
    EXPECT_FALSE(loader.metadata());
    ASSERT_TRUE(loader.readHeader());
    // The whole map is compared, so an additional key fails the test just as a missing one does.
    // The 4 samples per pixel come from the RGBA layout.
    const Metadata::PropertyMap expected = {{"tiff:ImageWidth", "640"},      {"tiff:ImageLength", "480"},
                                            {"exif:PixelXDimension", "640"}, {"exif:PixelYDimension", "480"},
                                            {"tiff:SamplesPerPixel", "4"},   {"tiff:Orientation", "1"}};
    EXPECT_EQ(loader.metadata()->properties(), expected);
    EXPECT_FALSE(loader.colorProfile());
    EXPECT_FALSE(loader.readHeader());
    EXPECT_EQ(loader.metadata()->properties(), expected);
}

// Two stages of failure: files broken within the signature or header fail in readHeader, while
// files whose header is whole pass it and fail in load, with a refusal that tells truncation from
// damage.
TEST_F(PngLoaderTest, BrokenFilesAreRefusedOrGiveNoImage)
{
    const auto good = encodePng({PNG_COLOR_TYPE_RGB, 8, false, false}, 64, 64);
    for (const std::vector<std::uint8_t>& bytes : {
             std::vector<std::uint8_t>{0x89, 'P', 'N'},                      // shorter than the signature
             std::vector<std::uint8_t>(100, 'x'),                            // no signature
             std::vector<std::uint8_t>(good.begin(), good.begin() + 20),     // cut inside the header
         }) {
        auto f = open(bytes);
        PngLoader loader(f.get());
        EXPECT_FALSE(loader.readHeader());
        EXPECT_FALSE(loader.load());
    }
    // Cut inside the image data: the header reads, the load fails cleanly and says why, in the
    // words every program gives a file cut short; damaged data is named with libpng's words.
    auto cut = good;
    // The file ends with the 4-byte CRC of its last IDAT and the 12-byte IEND chunk, so taking 60
    // bytes off reaches past both.
    cut.resize(good.size() - 60);
    auto damaged = good;
    // Inverts one byte and keeps the length, so the failure has to come from decoding and not from
    // running out of file.
    damaged[good.size() - 60] ^= 0xFF;
    // These are openings of the message. The second stops at its bracket because libpng's own
    // wording follows there and is not pinned down.
    const std::pair<std::vector<std::uint8_t>, const char*> cases[] = {
        {cut, "the file is truncated"}, {damaged, "the image data cannot be decoded ("}};
    for (const auto& [bytes, refusal] : cases) {
        SCOPED_TRACE(refusal);
        auto f = open(bytes);
        PngLoader loader(f.get());
        ASSERT_TRUE(loader.readHeader());
        EXPECT_FALSE(loader.load());
        // rfind with position 0 can match at the very start only, which makes this a prefix test;
        // the message is printed if it fails.
        EXPECT_EQ(loader.refusal().rfind(refusal, 0), 0u) << loader.refusal();
    }
}

namespace {

// A PNG built byte by byte: the signature, then chunks with their true CRCs.
class PngBytes
{
public:
    // Every PngBytes starts with the 8-byte signature, even one used just to build chunks; code
    // that splices its chunks into another file has to skip those bytes.
    PngBytes() : _b{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A} {}
    // `declared` is the length field; the data written may be shorter (a lying chunk).
    PngBytes& chunk(const char* type, const std::vector<std::uint8_t>& data, std::uint32_t declared)
    {
        // A chunk is length, type, data and CRC. The length field is written as declared and
        // nothing checks it against data.size().
        put32(declared);
        // Taken after the length field, because PNG's CRC covers the type and the data but not the
        // length. The chunk's CRC is therefore right even when its declared length is not.
        const std::size_t start = _b.size();
        // Copies exactly four characters, so type must be a four-letter chunk name.
        _b.insert(_b.end(), type, type + 4);
        _b.insert(_b.end(), data.begin(), data.end());
        put32(static_cast<std::uint32_t>(
            crc32(0, _b.data() + start, static_cast<uInt>(_b.size() - start))));
        return *this;
    }
    // The honest form: the declared length is the size of the data.
    PngBytes& chunk(const char* type, const std::vector<std::uint8_t>& data)
    {
        return chunk(type, data, static_cast<std::uint32_t>(data.size()));
    }
    // Builds the 13 bytes of IHDR: two 4-byte sizes, depth, colour type, compression and filter
    // methods (both 0) and the interlace flag. With length, type and CRC the chunk takes 25 bytes,
    // a number the splicing helpers below rely on. Nothing is validated here, so impossible sizes
    // go through.
    PngBytes& header(std::uint32_t w, std::uint32_t h, int depth, int colorType, bool interlaced)
    {
        std::vector<std::uint8_t> d;
        for (std::uint32_t v : {w, h})
            for (int s = 24; s >= 0; s -= 8)
                d.push_back(static_cast<std::uint8_t>(v >> s));
        d.insert(d.end(), {static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(colorType), 0, 0,
                           static_cast<std::uint8_t>(interlaced ? 1 : 0)});
        return chunk("IHDR", d);
    }
    // A reference into the builder. The case tables call it on a temporary, which works because
    // the vector they initialise copies the bytes before the temporary is gone.
    const std::vector<std::uint8_t>& bytes() const { return _b; }

private:
    // Big-endian, as PNG wants: 0x80000000 is appended as 80 00 00 00.
    void put32(std::uint32_t v)
    {
        for (int s = 24; s >= 0; s -= 8)
            _b.push_back(static_cast<std::uint8_t>(v >> s));
    }
    std::vector<std::uint8_t> _b;
};

} // namespace

// Files that declare far more than they hold are refused at the header, before anything is
// allocated for them, with a reason a person can act on.
TEST_F(PngLoaderTest, DeclaredSizesTheFileCannotHoldAreRefused)
{
    const std::vector<std::uint8_t> someDeflate = {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    };
    // The first length, 0x80000000, is one more than the largest chunk length PNG allows, 2^31 -
    // 1. The second header asks for 30000 * 30000 * 8 bytes, 7.2 GB of samples, and the third for
    // 3 GB, while each file holds eight bytes of image data.
    const Case cases[] = {
        {"text chunk declaring 2 GiB",
         PngBytes().header(16, 16, 8, PNG_COLOR_TYPE_RGB, false).chunk("zTXt", {'k', 0, 0, 0x78}, 0x80000000u).bytes(),
         "damaged PNG data"},
        {"interlaced 30000 x 30000 RGBA16",
         PngBytes().header(30000, 30000, 16, PNG_COLOR_TYPE_RGB_ALPHA, true).chunk("IDAT", someDeflate).chunk("IEND", {}).bytes(),
         "the header declares 30000 x 30000 pixels, more than a file of"},
        {"1000000 x 1000 RGB8",
         PngBytes().header(1000000, 1000, 8, PNG_COLOR_TYPE_RGB, false).chunk("IDAT", someDeflate).chunk("IEND", {}).bytes(),
         "the header declares 1000000 x 1000 pixels, more than a file of"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = open(c.bytes);
        PngLoader loader(f.get());
        EXPECT_FALSE(loader.readHeader());
        // The reason is searched for inside the message, since the text goes on after the part
        // quoted in the table.
        EXPECT_NE(loader.refusal().find(c.reason), std::string::npos) << loader.refusal();
        EXPECT_FALSE(loader.load());
    }
}

// The tEXt chunk sits between the header and the data and must disturb neither. The pHYs values
// have to arrive as TIFF resolution properties.
TEST_F(PngLoaderTest, UnusedTextChunksAreSkippedAndPhysicalSizeKept)
{
    // A valid 2 x 1 image with a text chunk before its data and 300 dpi (11811 pixels per metre).
    const std::vector<std::uint8_t> pixels = {0, 1, 2, 3, 4, 5, 6};
    std::vector<std::uint8_t> idat(compressBound(pixels.size()));
    // compress reads size as the room available and overwrites it with the length used; without
    // the resize after it, unused bytes would end up in the IDAT chunk.
    uLongf size = idat.size();
    compress(idat.data(), &size, pixels.data(), pixels.size());
    idat.resize(size);
    const std::vector<std::uint8_t> phys = {0, 0, 0x2E, 0x23, 0, 0, 0x2E, 0x23, 1};
    auto f = open(PngBytes()
                      .header(2, 1, 8, PNG_COLOR_TYPE_RGB, false)
                      .chunk("tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'})
                      .chunk("pHYs", phys)
                      .chunk("IDAT", idat)
                      .chunk("IEND", {})
                      .bytes());
    PngLoader loader(f.get());
    ASSERT_TRUE(loader.readHeader()) << loader.refusal();
    text::FastString x, unit;
    ASSERT_TRUE(loader.metadata()->get(text::FastString("tiff:XResolution"), x));
    ASSERT_TRUE(loader.metadata()->get(text::FastString("tiff:ResolutionUnit"), unit));
    // 11811 pixels per metre are 118.11 per centimetre, kept as the fraction 1181100/10000. Unit 3
    // is TIFF's code for the centimetre.
    EXPECT_EQ(x.toStdString(), "1181100/10000");
    EXPECT_EQ(unit.toStdString(), "3");
    auto image = loader.load();
    ASSERT_TRUE(image);
    EXPECT_EQ(test::readAll(*image), std::vector<std::uint8_t>({1, 2, 3, 4, 5, 6}));
}

namespace {

// An absent property reads as "(none)", which keeps it apart from one that is present but empty
// and lets the case tables state absence as plain text.
std::string property(const Metadata& metadata, const char* key)
{
    text::FastString value;
    return metadata.get(text::FastString(key), value) ? value.toStdString() : std::string("(none)");
}

// Gives a zlib stream, the form PNG uses for compressed text. It works from the text's size and
// not from a terminator, so a string of zero bytes can be compressed as well.
std::vector<std::uint8_t> deflated(const std::string& text)
{
    std::vector<std::uint8_t> out(compressBound(text.size()));
    uLongf size = out.size();
    compress(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size());
    out.resize(size);
    return out;
}

// iTXt: keyword, compression flag and method, empty language and translated keyword, the text.
std::vector<std::uint8_t> itxt(const std::string& keyword, const std::string& text, bool compressed)
{
    std::vector<std::uint8_t> d(keyword.begin(), keyword.end());
    // Five bytes: the keyword's terminator, the compression flag, the method 0, then the
    // terminators of the empty language tag and the empty translated keyword. Leaving one out
    // would shift the text that follows.
    d.insert(d.end(), {0, static_cast<std::uint8_t>(compressed ? 1 : 0), 0, 0, 0});
    const std::vector<std::uint8_t> body = compressed ? deflated(text) : std::vector<std::uint8_t>(text.begin(), text.end());
    d.insert(d.end(), body.begin(), body.end());
    return d;
}

// Holds a single property, a dc:title with one x-default entry; the tests look for "Harbour at
// dawn" to tell whether the packet was read.
const char* const kXmpPacket =
    "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
    "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:title><rdf:Alt>"
    "<rdf:li xml:lang='x-default'>Harbour at dawn</rdf:li></rdf:Alt></dc:title></rdf:Description></rdf:RDF>"
    "</x:xmpmeta>";

// A little-endian EXIF block with one tag, the camera's make.
std::vector<std::uint8_t> exifWithMake()
{
    // Offsets count from the first byte of the block. The 8-byte header, 2-byte entry count,
    // 12-byte entry and 4-byte link add up to 26, which is where the text begins; its 8 bytes
    // include the terminator. An added entry would move the text and its offset by 12.
    return {'I', 'I', 42, 0, 8, 0, 0, 0,                      // header, directory at 8
            1, 0, 0x0F, 0x01, 2, 0, 8, 0, 0, 0, 26, 0, 0, 0,  // Make: 8 ASCII bytes at 26
            0, 0, 0, 0,                                       // no next directory
            'G', 'u', 'l', 'l', 'c', 'a', 'm', 0};
}

} // namespace

// What the host writes it reads back: the profile of a wide-gamut photograph and its XMP.
TEST_F(PngLoaderTest, ASavedFileKeepsItsProfileAndMetadata)
{
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
    // One gamma curve serves all three channels. Little CMS copies it into the profile, so it can
    // be freed once the profile exists, and it is freed once although the array names it three
    // times.
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    cmsUInt32Number size = 0;
    // Called with no buffer, this yields the size needed; the second call fills a buffer of that
    // size.
    cmsSaveProfileToMem(h, nullptr, &size);
    std::vector<std::uint8_t> icc(size);
    cmsSaveProfileToMem(h, icc.data(), &size);
    cmsCloseProfile(h);

    auto data = imaging::ImageData<std::uint8_t, 3>::create(6, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 18; ++x)
            data->line(y)[x] = static_cast<std::uint8_t>(x * 10 + y);
    auto metadata = MetadataPtr(new Metadata);
    metadata->set(text::FastString("dc:description"), text::FastString("Gull over the harbour"));
    metadata->set(text::FastString("tiff:Make"), text::FastString("Gullcam"));
    const std::string path = dir.file("saved.png");
    auto profile = util::constPointerCast<icc::ColorProfile>(icc::ColorProfile::createFromMemory(icc.data(), icc.size()));
    ASSERT_EQ(PngSaver::create(imaging::Image::fromImageData(data), profile, metadata)
                  ->save(text::FastString(path.c_str()), imaging::PfRGB8, {}),
              0);

    filesystem::RandomAccessFileStd f(path.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
    PngLoader loader(&f);
    ASSERT_TRUE(loader.readHeader());
    ASSERT_TRUE(loader.colorProfile());
    // The profile must come back byte for byte, not merely as an equivalent one.
    EXPECT_EQ(loader.colorProfile()->data(), icc);
    EXPECT_EQ(property(*loader.metadata(), "dc:description"), "Gull over the harbour");
    EXPECT_EQ(property(*loader.metadata(), "tiff:Make"), "Gullcam");
    // The width was not among the properties handed to the saver; it is there after reading along
    // with the ones that were.
    EXPECT_EQ(property(*loader.metadata(), "tiff:ImageWidth"), "6");
    auto image = loader.load();
    ASSERT_TRUE(image);
    // Index 17 is the last sample of the first row: 17 * 10 + 0 = 170.
    EXPECT_EQ(test::readAll(*image)[17], 170);
}

// EXIF and XMP are read independently: damage to one is noted in leftOut and costs neither the
// other nor the pixels. Chunks that are simply of no use, such as an iTXt with another keyword,
// leave no note.
TEST_F(PngLoaderTest, TheExifBlockAndTheXmpPacketAreRead)
{
    const auto good = encodePng({PNG_COLOR_TYPE_RGB, 8, false, false}, 3, 2);
    // Chunks go in right after the header chunk (8 signature bytes, 25 of IHDR).
    auto withChunks = [&good](const std::vector<std::pair<const char*, std::vector<std::uint8_t>>>& chunks) {
        PngBytes extra;
        for (const auto& [type, data] : chunks)
            extra.chunk(type, data);
        std::vector<std::uint8_t> out(good.begin(), good.begin() + 33);
        // Skips the signature with which extra starts; a second one in the middle of the file
        // would be read as a chunk.
        out.insert(out.end(), extra.bytes().begin() + 8, extra.bytes().end());
        out.insert(out.end(), good.begin() + 33, good.end());
        return out;
    };
    auto damagedExif = exifWithMake();
    damagedExif.resize(6); // cut inside the TIFF header
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* make;
        const char* title;
        const char* leftOut; // what the loader's note names
    };
    const Case cases[] = {
        {"exif and plain xmp",
         withChunks({{"eXIf", exifWithMake()}, {"iTXt", itxt("XML:com.adobe.xmp", kXmpPacket, false)}}),
         "Gullcam", "Harbour at dawn", ""},
        {"compressed xmp", withChunks({{"iTXt", itxt("XML:com.adobe.xmp", kXmpPacket, true)}}), "(none)",
         "Harbour at dawn", ""},
        {"other keyword", withChunks({{"iTXt", itxt("Comment", kXmpPacket, false)}}), "(none)", "(none)", ""},
        {"unknown ancillary chunk", withChunks({{"raNd", {1, 2, 3}}}), "(none)", "(none)", ""},
        {"damaged exif, xmp kept",
         withChunks({{"eXIf", damagedExif}, {"iTXt", itxt("XML:com.adobe.xmp", kXmpPacket, false)}}),
         "(none)", "Harbour at dawn", "the EXIF block, as it ends inside its header"},
        {"unreadable xmp, exif kept",
         withChunks(
             {{"eXIf", exifWithMake()}, {"iTXt", itxt("XML:com.adobe.xmp", "<x:xmpmeta><rdf:RDF", false)}}),
         "Gullcam", "(none)", "an XMP packet, as the XMP toolkit cannot read it (XML parsing failure)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = open(c.bytes);
        PngLoader loader(f.get());
        ASSERT_TRUE(loader.readHeader()) << loader.refusal();
        EXPECT_EQ(property(*loader.metadata(), "tiff:Make"), c.make);
        EXPECT_EQ(property(*loader.metadata(), "dc:title"), c.title);
        // Compared in full, so an empty string here means that nothing was reported as left out.
        EXPECT_EQ(loader.metadata()->leftOut(), c.leftOut);
        EXPECT_EQ(property(*loader.metadata(), "tiff:ImageWidth"), "3");
        EXPECT_TRUE(loader.load());
    }
    // A critical chunk this reader does not know means an image it cannot decode.
    auto f = open(withChunks({{"RAND", {1, 2, 3}}}));
    PngLoader loader(f.get());
    EXPECT_FALSE(loader.readHeader());
    EXPECT_NE(loader.refusal().find("damaged PNG data"), std::string::npos) << loader.refusal();
}

} // namespace png_loader_test

namespace png_loader_test {

namespace {

// `good` with the chunks put right after its header chunk (8 signature bytes, 25 of IHDR).
std::vector<std::uint8_t>
withChunksAfterHeader(const std::vector<std::uint8_t>& good,
                      const std::vector<std::pair<const char*, std::vector<std::uint8_t>>>& chunks)
{
    PngBytes extra;
    for (const auto& [type, data] : chunks)
        extra.chunk(type, data);
    // Assumes that good opens with the signature and IHDR, 33 bytes in all, as the output of
    // encodePng does. The new chunks keep the order given, which matters where an earlier packet
    // affects a later one.
    std::vector<std::uint8_t> out(good.begin(), good.begin() + 33);
    out.insert(out.end(), extra.bytes().begin() + 8, extra.bytes().end());
    out.insert(out.end(), good.begin() + 33, good.end());
    return out;
}

// A title beside structures nested so that the packet's elements reach `depth` levels.
std::string nestedXmpPacket(int depth)
{
    std::string p =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
        "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' "
        "xmlns:t='http://t.example/'>"
        "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Harbour at dawn</rdf:li></rdf:Alt></dc:title>";
    // xmpmeta, RDF, Description and the innermost t:v account for four levels, so depth 256 takes
    // 252 nested t:s elements. The title itself lies six levels down, whatever the depth.
    for (int i = 0; i < depth - 4; ++i)
        p += "<t:s rdf:parseType='Resource'>";
    p += "<t:v>deep</t:v>";
    for (int i = 0; i < depth - 4; ++i)
        p += "</t:s>";
    return p + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

} // namespace

// A packet nested past what the toolkit's parse can take is left out as if there were none, and a
// compressed XMP chunk that inflates past the cap spends the file's budget: later ones are not
// inflated. The pixels load in every case.
TEST_F(PngLoaderTest, HostileXmpChunksAreLeftOutAndThePixelsLoad)
{
    const auto good = encodePng({PNG_COLOR_TYPE_RGB, 8, false, false}, 3, 2);
    // The pixels of the file without extra chunks, which every case below has to reproduce. The
    // inner scope closes this file before the loop writes the next one under the same name.
    std::vector<std::uint8_t> pixels;
    {
        auto f = open(good);
        PngLoader loader(f.get());
        ASSERT_TRUE(loader.readHeader());
        pixels = test::readAll(*loader.load());
    }
    std::vector<std::uint8_t> damaged = deflated(kXmpPacket);
    // Half a zlib stream: it starts out valid, but inflating it cannot reach the end.
    damaged.resize(damaged.size() / 2);
    // 16 * 2^20 + 1 zero bytes, one more than the 16 MB cap, which shrink to a small chunk.
    std::vector<std::uint8_t> bomb = deflated(std::string((std::size_t(16) << 20) + 1, '\0'));
    // Writes the same prefix as itxt does for a compressed XMP packet but takes the body as it is,
    // so a broken or oversized stream can be put in without being compressed again.
    auto compressedItxt = [](const std::vector<std::uint8_t>& body) {
        std::vector<std::uint8_t> d = {'X', 'M', 'L', ':', 'c', 'o', 'm', '.', 'a', 'd', 'o',
                                       'b', 'e', '.', 'x', 'm', 'p', 0,   1,   0,   0,   0};
        d.insert(d.end(), body.begin(), body.end());
        return d;
    };
    // A title and 32 properties of 1,000 KB each: a packet of some 32 MB in a PNG of a few KB, whose
    // title comes through.
    std::string large =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
        "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
        "xmlns:t='http://t.example/' xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:title><rdf:Alt>"
        "<rdf:li xml:lang='x-default'>Harbour at dawn</rdf:li></rdf:Alt></dc:title>";
    // Each value is 1000 * 1024 = 1,024,000 bytes, so 32 of them make 32,768,000, well past the
    // cap of 16,777,216. The title stands ahead of them, within the part below the cap.
    for (int i = 0; i < 32; ++i)
        large += "<t:p" + std::to_string(i) + ">" + std::string(1000 << 10, 'p') + "</t:p" +
                 std::to_string(i) + ">";
    large += "</rdf:Description></rdf:RDF></x:xmpmeta>";
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* title;
        const char* leftOut; // what the loader's note names, from its start
    };
    // A damaged chunk leaves the budget alone, so the packet after it is still read. A chunk past
    // the cap uses the budget up, and the sound packet after it yields no title. Where the packet
    // itself holds a title but is too deep or too large, the title is kept and the note says that
    // the rest was dropped.
    const Case cases[] = {
        {"nested 256 deep",
         withChunksAfterHeader(good, {{"iTXt", itxt("XML:com.adobe.xmp", nestedXmpPacket(256), true)}}),
         "Harbour at dawn", ""},
        {"nested 200,000 deep",
         withChunksAfterHeader(good, {{"iTXt", itxt("XML:com.adobe.xmp", nestedXmpPacket(200000), true)}}),
         "Harbour at dawn", "the XMP packet but its dc:title, as "},
        {"a damaged chunk, then a packet",
         withChunksAfterHeader(good, {{"iTXt", compressedItxt(damaged)},
                                      {"iTXt", itxt("XML:com.adobe.xmp", kXmpPacket, true)}}),
         "Harbour at dawn", "an XMP packet, as its compressed text is damaged"},
        {"a chunk past the cap, then a packet",
         withChunksAfterHeader(
             good, {{"iTXt", compressedItxt(bomb)}, {"iTXt", itxt("XML:com.adobe.xmp", kXmpPacket, true)}}),
         "(none)",
         "an XMP packet, as its compressed text inflates past 16 MB; its further compressed XMP packets, as "
         "the "
         "file's XMP text passed 16 MB"},
        {"32 properties of 1,000 KB",
         withChunksAfterHeader(good, {{"iTXt", itxt("XML:com.adobe.xmp", large, true)}}), "Harbour at dawn",
         "an XMP packet but its dc:title, as its compressed text inflates past 16 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = open(c.bytes);
        PngLoader loader(f.get());
        ASSERT_TRUE(loader.readHeader()) << loader.refusal();
        EXPECT_EQ(property(*loader.metadata(), "dc:title"), c.title);
        // The note is compared over the length of the expected text, so a case may give just its
        // beginning.
        EXPECT_EQ(loader.metadata()->leftOut().substr(0, std::string(c.leftOut).size()), c.leftOut)
            << loader.metadata()->leftOut();
        // An empty expectation would match any note in the prefix test, so the absence of a note
        // needs a check of its own.
        if (!*c.leftOut)
            EXPECT_EQ(loader.metadata()->leftOut(), "");
        auto image = loader.load();
        ASSERT_TRUE(image);
        EXPECT_EQ(test::readAll(*image), pixels);
    }
}

} // namespace png_loader_test
