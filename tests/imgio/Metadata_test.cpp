/*
 * Checks reading metadata and color profiles from memory and from files, recognising file types,
 * and writing a property map back into saved images. The reading tests feed hand-built blocks to
 * the reader while a fake profile opener, installed for the length of each test, records the
 * profile bytes it receives and answers with marker addresses. The large-file test counts the
 * bytes taken from a TIFF made by libtiff. The write-back tests save a small image, write
 * properties into it, and compare what exiftool and the reader itself find there.
 */
#include "imgio/Metadata.h"

#include "binary_parse/ByteArrayCursor.h"
#include "filesystem/RandomAccessFile.h"
#include "imgio/ProfileLookup.h"
#include "imgio/ProfileOpener.h"
#include "metadata/MetaDataParser.h"
#include "metadata/MetadataFixtures.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>
#include <unistd.h>

#include <jpeglib.h>
#include <tiffio.h>

using namespace oru::imgio;
using oru::filesystem::RandomAccessFileStd;

namespace {

// Each call makes a new directory, so files from different tests or parallel runs do not collide.
// mkdtemp fills in the X characters in place, which is why the template is a writable array.
std::string tempPath(const char* suffix)
{
    char dir[] = "/tmp/oru_imgio_XXXXXX";
    const char* d = mkdtemp(dir);
    return std::string(d ? d : "/tmp") + "/image" + suffix;
}

// The temporary stream is destroyed at the end of the statement, so the file is flushed and closed
// before a caller opens it again.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Profiles are told apart by address; the opener records what it was asked for.
char g_srgb, g_adobe, g_embedded;
// The address belongs to a global char, not to a real profile, so the deleter does nothing and the
// result may be compared but never dereferenced.
ColorProfilePtr tagged(char* p) { return ColorProfilePtr(reinterpret_cast<oru::icc::ColorProfile*>(p), oru::util::Function0<void>([] {})); }

// Stands in for the real opener. It keeps only the bytes of the latest request, and a request for
// a standard profile leaves them unchanged.
class FakeOpener : public IProfileOpener
{
public:
    ColorProfilePtr fromMemoryChecked(const uint8_t* bytes, uint64_t length) override
    {
        // Recorded before the length check, so a refused profile can be inspected too.
        opened.assign(bytes, bytes + length);
        // Eight bytes are the least it accepts: "PROFILE!" and the joined "ABCDEFGH" pass, while
        // "bad" takes the failure path.
        if (opened.size() < 8)
            throw std::runtime_error("Could not open given memory color profile");
        return tagged(&g_embedded);
    }
    ColorProfilePtr fromStandard(BuiltInProfile which) override
    {
        return tagged(which == BuiltInProfile::SRGB ? &g_srgb : &g_adobe);
    }
    std::string openedText() const { return std::string(opened.begin(), opened.end()); }
    std::vector<uint8_t> opened;
};

class MetadataTest : public ::testing::Test
{
protected:
    void SetUp() override { setProfileOpener(&opener); }
    // The opener is a member of the fixture and dies with it, so the global pointer must be
    // cleared first.
    void TearDown() override { setProfileOpener(nullptr); }

    bool readBytes(Metadata& m, const std::vector<uint8_t>& bytes, const std::string& packet = "")
    {
        oru::binary_parse::ByteArrayCursor c(bytes.data(), bytes.size());
        return readMetadataFromByteArray(m, c, FastString(packet));
    }
    static std::string get(const Metadata& m, const char* key)
    {
        // The placeholder remains when the key is not found, which sets an absent property apart
        // from one with an empty value.
        FastString v("<absent>");
        m.get(FastString(key), v);
        return v.toStdString();
    }

    FakeOpener opener;
};

// Builds a big-endian EXIF block whose first directory holds nothing but the pointer to the given
// entries. The extra segments follow it in the given order, ahead of the scan. Entry values
// written as raw bytes must be big endian as well: {0, 2, 0, 0} is the short value 2.
std::vector<uint8_t> exifJpeg(const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& extra,
                              const std::vector<oru::test::Entry>& exifEntries)
{
    oru::test::TiffBuilder t(true);
    t.directory({{34665, 4, 1, t.u32({0})}});
    uint32_t exif = t.directory(exifEntries);
    // The only entry starts at 8 + 2 = 10 and its value field 8 bytes later, at 18.
    t.patch(8 + 2 + 8, exif);
    oru::test::Bytes j(true);
    j.u16(0xFFD8);
    j.append(oru::test::jpegSegment(0xFFE1, oru::test::Bytes(true).text("Exif").zeros(2).append(t.bytes().data()).data()).data());
    for (const auto& [marker, payload] : extra)
        j.append(oru::test::jpegSegment(marker, payload).data());
    j.u16(0xFFDA).u16(2).zeros(16).u16(0xFFD9);
    return j.data();
}

// A profile that fits one segment: chunk 1 of 1.
std::vector<uint8_t> iccSegment(const std::string& bytes)
{
    return oru::test::Bytes(true).text("ICC_PROFILE").u8(0).u8(1).u8(1).text(bytes).data();
}

} // namespace

TEST_F(MetadataTest, ReadsTheSampleJpegAndItsProfile)
{
    Metadata m;
    m.set(FastString("old:Key"), FastString("x"));
    ASSERT_TRUE(readBytes(m, oru::test::sampleJpegHeader()));
    // The XMP packet says 1 and the EXIF block 6, so this also checks that EXIF wins.
    EXPECT_EQ(get(m, "tiff:Orientation"), "6");
    EXPECT_EQ(get(m, "exif:GPSLatitude"), "48,51.50000N");
    // List items are joined by the unit separator, 0x1F.
    EXPECT_EQ(get(m, "dc:subject"), "sky\x1F" "sea");
    EXPECT_EQ(get(m, "old:Key"), "<absent>") << "a read replaces the whole map";
    EXPECT_EQ(opener.openedText(), "ABCDEFGH") << "the two chunks form the embedded profile";
    EXPECT_EQ(m.colorProfile().get(), reinterpret_cast<oru::icc::ColorProfile*>(&g_embedded));

    // The profile is only withheld while the property says one channel. It must still be held, as
    // setting the count to 3 brings it back without another read.
    m.set(FastString("tiff:SamplesPerPixel"), FastString("1"));
    EXPECT_FALSE(m.colorProfile()) << "single-channel images carry no profile";
    m.set(FastString("tiff:SamplesPerPixel"), FastString("3"));
    EXPECT_TRUE(m.colorProfile());

    // The copy must own its properties, or the removal from the source would show in it.
    Metadata copy(m);
    m.remove(FastString("tiff:Orientation"));
    EXPECT_EQ(get(copy, "tiff:Orientation"), "6");
}

TEST_F(MetadataTest, ProfileFromHints)
{
    using Map = oru::metadata::PropertyMap;
    struct Case
    {
        Map properties;
        char* expected;
    };
    // A known interoperability index overrules the color space: R03 gives Adobe despite color
    // space 1, and R98 gives sRGB despite 2. "R9" is not a known index, so color space 2 decides
    // and gives Adobe. Color space 65535 or a profile name alone gives no profile.
    const Case cases[] = {
        {{{"exif:InteroperabilityIndex", "R03"}, {"exif:ColorSpace", "1"}}, &g_adobe},
        {{{"exif:InteroperabilityIndex", "R98"}, {"exif:ColorSpace", "2"}}, &g_srgb},
        {{{"exif:InteroperabilityIndex", "THM"}}, &g_srgb},
        {{{"exif:InteroperabilityIndex", "R9"}, {"exif:ColorSpace", "2"}}, &g_adobe},
        {{{"exif:ColorSpace", "1"}}, &g_srgb},
        {{{"exif:ColorSpace", "65535"}}, nullptr},
        {{{"photoshop:ICCProfile", "sRGB IEC61966-2.1"}}, nullptr},
    };
    for (const Case& c : cases)
    {
        oru::metadata::MetaDataParser parser;
        parser.setProperties(c.properties);
        EXPECT_EQ(getProfileFromMetadata(parser).get(), reinterpret_cast<oru::icc::ColorProfile*>(c.expected))
            << c.properties.begin()->first << "=" << c.properties.begin()->second;
    }
}

TEST_F(MetadataTest, EmbeddedProfileWinsOverHints)
{
    Metadata m;
    // Color space 2 alone would yield the Adobe marker, so getting the embedded one shows which
    // source comes first.
    ASSERT_TRUE(readBytes(m, exifJpeg({{0xFFE2, iccSegment("PROFILE!")}}, {{40961, 3, 1, {0, 2, 0, 0}}})));
    EXPECT_EQ(m.colorProfile().get(), reinterpret_cast<oru::icc::ColorProfile*>(&g_embedded));
    EXPECT_EQ(opener.openedText(), "PROFILE!");
}

TEST_F(MetadataTest, DamagedProfileLoadsWithoutOne)
{
    Metadata m;
    // Set beforehand so that the test notices if a successful read leaves the earlier profile in
    // place.
    m.setColorProfile(tagged(&g_srgb));
    // The three profile bytes make the opener throw. The read must still succeed, and it must not
    // fall back to the Adobe profile that color space 2 suggests.
    ASSERT_TRUE(readBytes(m, exifJpeg({{0xFFE2, iccSegment("bad")}}, {{40961, 3, 1, {0, 2, 0, 0}}})));
    EXPECT_EQ(get(m, "exif:ColorSpace"), "2");
    EXPECT_FALSE(m.colorProfile()) << "map and profile come from the same read";
}

// Metadata that does not parse is bad input: the read fails and logs, and no check fires. A packet
// given beside it that no one can read costs the read only itself, and is named.
TEST_F(MetadataTest, FailedReadsLeaveTheObjectAlone)
{
    // Lives through the whole test; its count at the end covers every failed read in between.
    oru::test::AssertionRecorder asserts;
    Metadata m;
    m.set(FastString("dc:title"), FastString("kept"));
    m.setColorProfile(tagged(&g_srgb));
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0};
    EXPECT_FALSE(readBytes(m, png));
    EXPECT_EQ(get(m, "dc:title"), "kept");
    EXPECT_TRUE(m.colorProfile());
    Metadata withBrokenPacket;
    EXPECT_TRUE(readBytes(withBrokenPacket, oru::test::sampleJpegHeader(), "<x:xmpmeta broken"));
    // The title comes from the packet inside the JPEG, which stays usable although the separate
    // packet is broken.
    EXPECT_EQ(get(withBrokenPacket, "dc:title"), "Harbour");
    EXPECT_NE(withBrokenPacket.leftOut().find("an XMP packet, as the XMP toolkit cannot read it"), std::string::npos)
        << withBrokenPacket.leftOut();

    std::string empty = tempPath(".jpg");
    writeFile(empty, {});
    RandomAccessFileStd file;
    ASSERT_TRUE(file.open(FastString(empty), 0));
    // An empty file counts as a successful read, but unlike other successful reads it leaves the
    // existing properties in place.
    EXPECT_TRUE(readMetadataFromStream(m, file));
    EXPECT_EQ(get(m, "dc:title"), "kept");

    // A file of a kind the reader knows, which it cannot read, says what it lost.
    const std::string tiff = tempPath(".tif");
    // The last four bytes are the little-endian offset 0x000186A0, or 100000, in a file of 8
    // bytes.
    writeFile(tiff, {'I', 'I', 42, 0, 0xA0, 0x86, 0x01, 0}); // its first directory beyond its end
    RandomAccessFileStd damaged;
    ASSERT_TRUE(damaged.open(FastString(tiff), 0));
    Metadata lost;
    EXPECT_FALSE(readMetadataFromStream(lost, damaged));
    EXPECT_EQ(lost.leftOut(),
              "all of it, as it cannot be read (it ends before a directory or a value it points at)");
    EXPECT_EQ(asserts.count(), 0u);
}

TEST_F(MetadataTest, ReadsFromAStream)
{
    std::string path = tempPath(".jpg");
    writeFile(path, oru::test::sampleJpegHeader());
    RandomAccessFileStd file;
    ASSERT_TRUE(file.open(FastString(path), 0));
    Metadata m;
    EXPECT_TRUE(readMetadataFromStream(m, file));
    // The time comes from one EXIF tag and the fraction .45 from the separate sub-second tag.
    EXPECT_EQ(get(m, "exif:DateTimeOriginal"), "2013-06-01T12:00:00.45");
}

namespace {

// Counts what the reader takes from the file.
class CountingFile : public oru::filesystem::RandomAccessFile
{
public:
    explicit CountingFile(const std::string& path) : _file(FastString(path), RandomAccessFileStd::ReadOnly) {}
    bool size(uint64_t* size) override { return _file.size(size); }
    bool flush() override { return true; }
    uint64_t read(uint64_t count, void* dst) override
    {
        const uint64_t n = _file.read(count, dst);
        // Adds what was delivered, not what was asked for, so a short read at the end of the file
        // does not inflate the total.
        bytesRead += n;
        return n;
    }
    uint64_t write(uint64_t, const void*) override { return 0; }
    bool seek(int64_t offset, int origin) override { return _file.seek(offset, origin); }
    bool tell(uint64_t* position) override { return _file.tell(position); }

    uint64_t bytesRead = 0;

private:
    RandomAccessFileStd _file;
};

} // namespace

// A large TIFF keeps its directory, profile and XMP packet behind the pixels, as libtiff writes
// them. Both blocks are larger than the reader's pages, so they cross page boundaries.
TEST_F(MetadataTest, LargeTiffIsReadOnlyWhereItsMetadataIs)
{
    const std::string path = tempPath(".tif");
    const uint32_t width = 2000, height = 1000;
    std::vector<uint8_t> profile(150000);
    // The first term repeats every 256 bytes; the second shifts the pattern every 251, so data
    // taken from a wrong page is unlikely to compare equal.
    for (size_t i = 0; i < profile.size(); ++i)
        profile[i] = uint8_t(i * 7 + i / 251);
    std::string label(100000, 'x');
    // Varies along its length like the profile, but uses only the letters a to z, which need no
    // escaping in XML.
    for (size_t i = 0; i < label.size(); ++i)
        label[i] = char('a' + (i * 13 + i / 97) % 26);
    const std::string packet = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
                               "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                               "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                               "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/'>"
                               "<xmp:Label>" + label + "</xmp:Label></rdf:Description></rdf:RDF></x:xmpmeta>"
                               "<?xpacket end='w'?>";
    {
        TIFF* t = TIFFOpen(path.c_str(), "w");
        ASSERT_TRUE(t);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 64);
        TIFFSetField(t, TIFFTAG_MAKE, "Maker");
        TIFFSetField(t, TIFFTAG_ICCPROFILE, uint32_t(profile.size()), profile.data());
        TIFFSetField(t, TIFFTAG_XMLPACKET, uint32_t(packet.size()), packet.data());
        std::vector<uint8_t> row(width * 3, 77);
        for (uint32_t y = 0; y < height; ++y)
            ASSERT_EQ(TIFFWriteScanline(t, row.data(), y, 0), 1);
        // Closing writes the directory, so it has to happen before the file is opened for reading.
        TIFFClose(t);
    }
    CountingFile file(path);
    uint64_t size = 0;
    ASSERT_TRUE(file.size(&size));
    Metadata m;
    ASSERT_TRUE(readMetadataFromStream(m, file));
    EXPECT_EQ(get(m, "tiff:Make"), "Maker");
    EXPECT_EQ(get(m, "xmp:Label"), label);
    EXPECT_EQ(opener.opened, profile);
    // The pixels alone take 2000 * 3 * 1000 = 6,000,000 bytes, so the limit is above 600,000. The
    // profile and the packet need about 250,000, which leaves room for whole pages but not for the
    // image.
    EXPECT_LT(file.bytesRead, size / 10) << "the pixels are not read for the metadata";
}

TEST(MetadataFileTypes, ExtensionsAndSignatures)
{
    struct Case { const char* path; bool tiff; bool jpeg; };
    // Case does not matter, and only the last extension counts. Both slash and backslash end a
    // directory name, and a name that is nothing but ".tif" has no extension.
    const Case cases[] = {
        {"photo.tif", true, false}, {"PHOTO.TIFF", true, false}, {"a.b.Tif", true, false},
        {"dir.tif\\photo", false, false}, {".tif", false, false}, {"dir.tif/photo", false, false},
        {"x.jpeg", false, true}, {"x.JPG", false, true}, {"x.jpe", false, false}, {"noext", false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(hasTiffExtension(FastString(c.path)), c.tiff) << c.path;
        EXPECT_EQ(hasJpegExtension(FastString(c.path)), c.jpeg) << c.path;
    }

    struct Stream { std::vector<uint8_t> bytes; bool tiff, jpeg, png; };
    // Three bytes are enough for JPEG, while a TIFF signature needs four, so the truncated 49 49
    // 2A is refused.
    const Stream streams[] = {
        {{0xFF, 0xD8, 0xFF}, false, true, false},
        {{0x49, 0x49, 0x2A}, false, false, false},
        {{0x4D, 0x4D, 0x00, 0x2A}, true, false, false},
        {{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}, false, false, true},
    };
    for (const Stream& s : streams)
    {
        std::string path = tempPath(".bin");
        writeFile(path, s.bytes);
        RandomAccessFileStd f;
        ASSERT_TRUE(f.open(FastString(path), 0));
        // The three checks share one open file, so each must work wherever the one before left the
        // position.
        EXPECT_EQ(isTiffStream(f), s.tiff);
        EXPECT_EQ(isJpegStream(f), s.jpeg);
        EXPECT_EQ(isPngStream(f), s.png);
    }
}

// ---- writing back into saved files, checked with an independent reader ----

namespace {

// Writes a plain grey image of 16 by 8 pixels without any EXIF or XMP, so the properties found
// later come from the write-back.
void saveJpeg(const std::string& path)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    FILE* f = std::fopen(path.c_str(), "wb");
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = 16;
    cinfo.image_height = 8;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(16 * 3, 128);
    while (cinfo.next_scanline < cinfo.image_height)
    {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // libjpeg does not close the stream it was given, and it still writes to it in
    // jpeg_finish_compress, so the close comes last.
    std::fclose(f);
}

// The TIFF counterpart of saveJpeg, with all 8 rows in a single strip. The file is complete only
// after TIFFClose.
void saveTiff(const std::string& path)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 16);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 8);
    std::vector<uint8_t> row(16 * 3, 200);
    for (uint32_t y = 0; y < 8; ++y)
        TIFFWriteScanline(t, row.data(), y, 0);
    TIFFClose(t);
}

// XMP and EXIF tags as exiftool reads them ("Tag: value" per line).
std::map<std::string, std::string> exiftoolXmp(const std::string& path)
{
    std::map<std::string, std::string> tags;
    std::string command = "exiftool -s -s -XMP:all -EXIF:all -- '" + path + "' 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return tags;
    char line[1024];
    while (std::fgets(line, sizeof line, p))
    {
        std::string l(line);
        // Only the first ": " separates, so the colons within a date stay in the value. For
        // "Rating: 4" it is at 6 and the last character at 8, which gives a value of 8 - 6 - 1 = 1
        // character from position 8.
        size_t colon = l.find(": ");
        if (colon != std::string::npos)
            tags[l.substr(0, colon)] = l.substr(colon + 2, l.find_last_not_of("\r\n") - colon - 1);
    }
    pclose(p);
    return tags;
}

} // namespace

// The parameter is the file extension, which selects the kind of image to save.
class MetadataWriteBack : public ::testing::TestWithParam<const char*>
{
};

TEST_P(MetadataWriteBack, SavedFileCarriesTheMap)
{
    const std::string ext = GetParam();
    std::string path = tempPath(ext.c_str());
    if (ext == ".jpg")
        saveJpeg(path);
    else
        saveTiff(path);

    Metadata m;
    m.set(FastString("xmp:Rating"), FastString("4"));
    m.setValue(FastString("dc:subject"), oru::metadata::PropertyValue::list({"sky", "sea"}));
    m.set(FastString("exif:DateTimeOriginal"), FastString("2013-06-01T12:00:00.45"));
    m.set(FastString("exif:Flash/exif:Fired"), FastString("True"));
    // The saved image is 16 pixels wide, so 999 would be easy to recognise if it reached the file.
    m.set(FastString("tiff:ImageWidth"), FastString("999"));
    // Whether the fresh file "had" a packet is up to the toolkit's file handler; the packet is written either way.
    m.writeToFile(FastString(path));

    std::map<std::string, std::string> tags = exiftoolXmp(path);
    // An empty result can also mean that the write failed, so the test is skipped only if exiftool
    // itself cannot run. Skipping leaves the test here, before the read-back below.
    if (tags.empty() && system("exiftool -ver >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "exiftool is not installed";
    // Looking up a tag that exiftool did not print gives an empty string, so the equality checks
    // fail for it rather than crash.
    EXPECT_EQ(tags["Rating"], "4");
    EXPECT_EQ(tags["Subject"], "sky, sea");
    // The toolkit files EXIF-namespace properties into the file's native EXIF block.
    EXPECT_EQ(tags["DateTimeOriginal"], "2013:06:01 12:00:00");
    // The fraction of the single date property ends up in a tag of its own; the read-back below
    // expects the two joined again.
    EXPECT_EQ(tags["SubSecTimeOriginal"], "45");
    // Compares only the start of the text, as exiftool may add further words about the flash.
    EXPECT_EQ(tags["Flash"].rfind("Fired", 0), 0u) << tags["Flash"];
    EXPECT_NE(tags["ImageWidth"], "999") << "sizes are never written back";

    RandomAccessFileStd file;
    ASSERT_TRUE(file.open(FastString(path), 0));
    Metadata back;
    ASSERT_TRUE(readMetadataFromStream(back, file));
    FastString v;
    EXPECT_TRUE(back.get(FastString("xmp:Rating"), v));
    EXPECT_EQ(v.toStdString(), "4");
    EXPECT_TRUE(back.get(FastString("dc:subject"), v));
    EXPECT_EQ(v.toStdString(), "sky\x1F" "sea");
    EXPECT_TRUE(back.get(FastString("exif:DateTimeOriginal"), v));
    EXPECT_EQ(v.toStdString(), "2013-06-01T12:00:00.45");

    // A second write finds the packet and succeeds.
    back.set(FastString("xmp:Rating"), FastString("2"));
    EXPECT_TRUE(back.writeToFile(FastString(path)));
    // The rating was 4 after the first write, so 2 shows that the packet was updated and not just
    // found.
    EXPECT_EQ(exiftoolXmp(path)["Rating"], "2");
}

INSTANTIATE_TEST_SUITE_P(JpegAndTiff, MetadataWriteBack, ::testing::Values(".jpg", ".tif"));
