/*
 * Checks loading and saving against real files, each test working in its own throwaway folder and
 * most of them creating the FileIOUtilities object through Io. The helpers make the inputs:
 * gradient gives predictable 16-bit pixels, writeJpeg puts them on disk, and recordFor wraps them
 * in the record that save takes. Refusals are compared as user-visible text through uiText, so
 * changing a message breaks tests here. Save tests also list the whole folder afterwards, which
 * catches an intermediate file left behind as well as a wrong result. Two tests install a
 * GlobalConfiguration as the shared instance before they call the code that depends on it.
 */
#include "plugin/common/fileio/FileIOUtilities.h"

#include "filesystem/RandomAccessFile.h"
#include "filesystem/SaveTarget.h"
#include "imaging/ImageData.h"
#include "imaging/ImageSource.h"
#include "imgio/ImageLoaderFactory.h"
#include "imgio/ImageLoaderInterface.h"
#include "imgio/ImageRowReader.h"
#include "imgio/JpegSaver.h"
#include "imgio/Metadata.h"
#include "imgio/TiffSaver.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/io/ExceptionWithUIString.h"
#include "plugin/common/io/SupportedFileType.h"
#include "support/TestLogWriter.h"

#include <gtest/gtest.h>
#include <png.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace oru::plugin_common {

namespace file_io_utilities_test {
namespace test = oru::test;
namespace {

using text::FastString;
namespace fs = std::filesystem;

// Owns a folder on disk for the length of a test. The destructor deletes the whole tree, so
// declare it before whatever still uses files in it: locals are destroyed in reverse order. Don't
// copy it, since both copies would delete the same path.
struct TempFolder
{
    TempFolder()
    {
        // mkdtemp overwrites the six X characters in the buffer it is given, so the pattern has to
        // be a modifiable string and not a literal.
        std::string pattern = (fs::temp_directory_path() / "oru_fileio_XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(path); }
    std::string operator/(const std::string& name) const { return (fs::path(path) / name).string(); }
    std::vector<std::string> names() const
    {
        std::vector<std::string> all;
        for (const auto& entry : fs::directory_iterator(path))
            all.push_back(entry.path().filename().string());
        // directory_iterator gives no particular order. Sorting lets the tests compare the result
        // with a fixed list.
        std::sort(all.begin(), all.end());
        return all;
    }
    std::string path;
};

// Returns at most count bytes from the start, or the whole file by default. A file that can't be
// opened gives an empty string, not an error, so a comparison with expected bytes then fails.
std::string readBytes(const std::string& path, std::size_t count = std::string::npos)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.substr(0, count);
}

imaging::Image::Ptr gradient(int w, int h)
{
    auto data = imaging::ImageData<std::uint16_t, 3>::create(w, h);
    // The three factors make neighbouring pixels and channels differ, and the mask wraps the sum
    // to 16 bits. Pixel (1, 0) holds 997, 20997 and 40997. At (95, 63) the first channel sums to
    // 133334 and is stored as 2262.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                data->line(y)[x * 3 + c] = static_cast<std::uint16_t>((x * 997 + y * 613 + c * 20000) & 0xFFFF);
    return imaging::Image::fromImageData(data);
}

void writeJpeg(const std::string& path, int w, int h, const util::SharedPtr<imgio::Metadata>& metadata = {},
               const imgio::ColorProfilePtr& profile = {})
{
    auto saver = imgio::JpegSaver::create(gradient(w, h), profile, metadata, 90);
    // ASSERT_EQ leaves only the function it stands in, which must therefore return void. After a
    // failed save the calling test is marked as failed but still runs on.
    ASSERT_EQ(saver->save(FastString(path), imaging::PfRGB8, {}), 0);
}

// An empty list gives a metadata object without entries, which is not the same input as a null
// pointer; the profile test below passes both.
util::SharedPtr<imgio::Metadata> metadataWith(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    util::SharedPtr<imgio::Metadata> metadata(new imgio::Metadata);
    for (const auto& [key, value] : entries)
        metadata->set(FastString(key), FastString(value));
    return metadata;
}

// Turns a refusal into a string that can be compared. Only ExceptionWithUIString is caught:
// another exception type escapes and fails the test, so matching the text also proves the type. A
// call that doesn't throw yields "no exception", which matches none of the expected messages.
std::string uiText(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ExceptionWithUIString& e) {
        return e.what();
    }
    return "no exception";
}

// Creates the object under test with a plain file type and the program name that saved files are
// expected to carry as xmp:CreatorTool. The save tests compare against that same string, so change
// them together.
struct Io
{
    Io() : io(FileIOUtilities::create(util::SharedPtr<SupportedFileType>(new BaseSupportedFileType),
                                      FastString("Ferrow Tonvale 2 2.8.0 2.8.0")))
    {
    }
    // This reference keeps the shared instance alive. When the holder goes out of scope,
    // instance() is empty again.
    FileIOUtilities::Ptr io;
};

// instance() must not own the object. If it did, the last check would still find it after the
// holder has gone, and one test's object would leak into the next.
TEST(FileIOUtilities, TheInstanceLivesAsLongAsItsCreatorHoldsIt)
{
    EXPECT_FALSE(FileIOUtilities::instance());
    {
        Io holder;
        EXPECT_EQ(FileIOUtilities::instance(), holder.io);
    }
    EXPECT_FALSE(FileIOUtilities::instance());
}

TEST(FileIOUtilities, LoadsImagesOfAtLeast64PixelsEachWay)
{
    TempFolder folder;
    Io io;
    const std::string ok = folder / "ok.jpg";
    // One key that loading drops and one that it keeps, so the test can tell selective removal
    // from losing all the metadata.
    writeJpeg(ok, 64, 64, metadataWith({{"xmpMM:History", "edited"}, {"tiff:Model", "X100"}}));
    std::vector<double> progress;
    auto record = io.io->load(FastString(ok), [&](double v) { progress.push_back(v); });
    ASSERT_TRUE(record && record->image);
    EXPECT_EQ(record->image->size(), math::Vec2i(64, 64));
    EXPECT_EQ(record->fileName, FastString(ok));
    FastString value;
    // load itself takes the edit history out. removeConfiguredMetadata, tested further down,
    // leaves this key alone.
    EXPECT_FALSE(record->metadata->get(FastString("xmpMM:History"), value));
    EXPECT_TRUE(record->metadata->get(FastString("tiff:Model"), value));
    ASSERT_FALSE(progress.empty());
    // Progress has to start at exactly 0 and end at exactly 1. The sort check allows repeated
    // values but no step backwards.
    EXPECT_EQ(progress.front(), 0.0);
    EXPECT_EQ(progress.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    const std::string tooSmall = "Image size is too small. Please use images with more than 64x64 pixels.";
    // The limit applies to each edge by itself and 64 is still accepted, as the file above shows.
    // With one edge of 63 the image is refused even though the other is 200, and both orders are
    // tried so that neither width nor height goes unchecked.
    for (auto [w, h] : {std::pair{63, 200}, std::pair{200, 63}}) {
        const std::string path = folder / ("small" + std::to_string(w) + ".jpg");
        writeJpeg(path, w, h);
        EXPECT_EQ(uiText([&] { io.io->load(FastString(path), {}); }), tooSmall) << w << "x" << h;
    }
}

TEST(FileIOUtilities, FilesAreRecognisedByContentNotByName)
{
    TempFolder folder;
    Io io;
    const std::string text = folder / "notes.jpg";
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // load opens the file.
    std::ofstream(text) << "just some text, not a picture\n";
    EXPECT_EQ(uiText([&] { io.io->load(FastString(text), {}); }), "Unsupported Image format");
    // A file that doesn't exist gets the same message as one whose content isn't recognised.
    EXPECT_EQ(uiText([&] { io.io->load(FastString(folder / "missing.jpg"), {}); }), "Unsupported Image format");

    // JPEG bytes under a TIFF name: choosing the loader by extension would fail here.
    const std::string disguised = folder / "photo.tif";
    writeJpeg(disguised, 80, 80);
    EXPECT_EQ(io.io->load(FastString(disguised), {})->image->size(), math::Vec2i(80, 80));
}

// The editor converts RGB photographs as the host program does: a greyscale PNG, which its loader makes
// RGB, converts; a greyscale TIFF is refused with what it is and what to do.
TEST(FileIOUtilities, AGreyscalePngConvertsAndAGreyscaleTiffIsRefusedWithWhatToDo)
{
    TempFolder folder;
    Io io;
    const std::string path = folder / "grey.png";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, 64, 64, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(64, 128);
    for (int y = 0; y < 64; ++y)
        png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the buffered end of the PNG. Without it load could see a cut-off file.
    std::fclose(f);
    // 64 x 64 8-bit greyscale, one uncompressed strip: the TIFF loader refuses it by its header.
    std::vector<std::uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 9, 0};
    // Appends one 12-byte directory entry, low byte first: two bytes of tag, two of type, a
    // four-byte count of 1 and a four-byte value. Tag 273 is written as 17, 1. A short also sits
    // correctly in the four-byte value field, because in little-endian order its two bytes come
    // first.
    auto entry = [&tiff](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
        for (std::uint32_t v : {std::uint32_t(tag), std::uint32_t(type)})
            tiff.insert(tiff.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
        tiff.insert(tiff.end(), {1, 0, 0, 0});
        for (int b = 0; b < 4; ++b)
            tiff.push_back(std::uint8_t(value >> (8 * b)));
    };
    // Where the pixels begin: 8 bytes of header, 2 for the entry count, 9 entries of 12 bytes and
    // 4 for the offset of the next directory, 122 in all. The 9 must agree with the count in the
    // header bytes above and with the entries written below, five from the table and four single
    // ones.
    const std::uint32_t data = 8 + 2 + 9 * 12 + 4;
    const std::pair<std::uint16_t, std::uint32_t> shorts[] = {
        {256, 64}, {257, 64}, {258, 8}, {259, 1}, {262, 1}};
    for (const auto& [tag, value] : shorts)
        entry(tag, 3, value);
    // TIFF wants the entries in ascending tag order, so these follow the table, whose last tag is
    // 262.
    entry(273, 4, data);
    entry(277, 3, 1);
    entry(278, 3, 64);
    entry(279, 4, 64 * 64);
    // A zero offset says that no further directory follows.
    tiff.insert(tiff.end(), {0, 0, 0, 0});
    // resize keeps the 122 bytes already written and fills just the added 4096 with mid grey, for
    // a file of 4218 bytes.
    tiff.resize(data + 64 * 64, 128);
    const std::string greyTiff = folder / "grey.tif";
    std::ofstream(greyTiff, std::ios::binary)
        .write(reinterpret_cast<const char*>(tiff.data()), std::streamsize(tiff.size()));
    const auto loaded = io.io->load(FastString(path), {});
    ASSERT_TRUE(loaded && loaded->image);
    EXPECT_EQ(loaded->image->size(), math::Vec2i(64, 64));
    EXPECT_EQ(
        uiText([&] { io.io->load(FastString(greyTiff), {}); }),
        "Unsupported Image format: a greyscale TIFF image; convert it to RGB with 8 or 16 bits per channel "
        "first");
}

TEST(FileIOUtilities, TheInteroperabilityIndexStandsInForAMissingProfile)
{
    struct Case
    {
        const char* index; // null: no index
        int expected;      // -1: no profile
    };
    // The index must match exactly: "R03 " with a trailing space and lower-case "r03" give no
    // profile, the same as having no index at all.
    const Case cases[] = {{"R03", icc::ADOBE_RGB_1998}, {"R98", icc::SRGB}, {"THM", icc::SRGB},
                          {"R03 ", -1},                {"r03", -1},        {nullptr, -1}};
    for (const Case& c : cases) {
        auto metadata = c.index ? metadataWith({{"exif:InteroperabilityIndex", c.index}}) : metadataWith({});
        const icc::ColorProfile::Ptr profile = FileIOUtilities::profileFromMetadata(metadata);
        // Tested before the cast below, since -1 is a marker and not a StandardColorProfile.
        // Profiles are compared by description; a missing one counts as an empty description, so
        // it shows up as a mismatch and not as a null dereference.
        if (c.expected < 0)
            EXPECT_FALSE(profile) << (c.index ? c.index : "none");
        else
            EXPECT_EQ(profile ? profile->description() : FastString(),
                      icc::ColorProfile::fromStandard(icc::StandardColorProfile(c.expected))->description())
                << c.index;
    }
    // Null metadata is accepted and gives no profile.
    EXPECT_FALSE(FileIOUtilities::profileFromMetadata({}));
    test::TestLogWriter log;
    // A profile name in the Photoshop entry is not used to look up a profile. It leaves one line
    // in the log and the result stays empty.
    EXPECT_FALSE(FileIOUtilities::profileFromMetadata(metadataWith({{"photoshop:ICCProfile", "Adobe RGB (1998)"}})));
    EXPECT_EQ(log.countContaining("Photoshop xmp has ICCProfile info but embedded profile was removed"), 1u);
}

// Most scans and many exports carry no profile: a note in the log, not an error.
TEST(FileIOUtilities, AnImageWithoutAnyProfileIsANoteThatSrgbIsAssumed)
{
    TempFolder folder;
    Io io;
    const std::string path = folder / "scan.tif";
    ASSERT_EQ(imgio::TiffSaver::create(gradient(64, 64), {}, {}, imgio::TiffSaver::None, 0)
                  ->save(FastString(path), imaging::PfRGB16, {}),
              0);
    test::TestLogWriter log;
    auto record = io.io->load(FastString(path), {});
    ASSERT_TRUE(record && record->image);
    // The sRGB assumption is made only in the log. The record's profile stays null, so code that
    // uses a loaded record has to cope with that.
    EXPECT_FALSE(record->colorProfile);
    EXPECT_EQ(log.countContaining("No color profile found: sRGB assumed"), 1u);
    // The note must stay below error level, and so must whatever else the load logs.
    for (const test::LogRecord& r : log.records())
        EXPECT_LT(r.level, debug::LogError) << r.text;
}

TEST(FileIOUtilities, AnEmbeddedProfileWinsOverTheIndex)
{
    TempFolder folder;
    Io io;
    const std::string embedded = folder / "embedded.jpg";
    // The two sources disagree on purpose: going by the index alone would give Adobe RGB, as the
    // table test above shows, while the embedded profile is ProPhoto. The description checked
    // below tells which one was used.
    writeJpeg(embedded, 64, 64, metadataWith({{"exif:InteroperabilityIndex", "R03"}}),
              util::constPointerCast<icc::ColorProfile>(icc::ColorProfile::fromStandard(icc::PROPHOTO_RGB)));
    auto fromFile = io.io->load(FastString(embedded), {});
    ASSERT_TRUE(fromFile->colorProfile);
    EXPECT_EQ(fromFile->colorProfile->description(), icc::ColorProfile::fromStandard(icc::PROPHOTO_RGB)->description());
}

TEST(FileIOUtilities, ConfiguredKeysAreRemovedAfterLoading)
{
    TempFolder folder;
    auto config = util::SharedPtr<GlobalConfiguration>(new GlobalConfiguration(FastString(folder / "t.cfg")));
    // removeConfiguredMetadata gets no configuration as an argument, so the list of keys has to be
    // in place in the shared instance before the call.
    GlobalConfiguration::Instance(config);
    config->setStringArray(FastString("Metadata"), FastString("Delete"), {FastString("tiff:Model")}, true);
    auto metadata = metadataWith({{"xmpMM:History", "edited"}, {"tiff:Model", "X100"}});
    FileIOUtilities::removeConfiguredMetadata(metadata);
    FastString value;
    // Just the keys listed in the configuration go. The history, which load drops by itself, stays
    // here.
    EXPECT_TRUE(metadata->get(FastString("xmpMM:History"), value));
    EXPECT_FALSE(metadata->get(FastString("tiff:Model"), value));
}

// Builds what save needs: the target path as fileName, a 16-bit RGB image, the metadata and an
// sRGB profile. At 96 by 64 the image meets the minimum size, so a saved file can be loaded again
// for checking.
ImageFileAbstraction::Ptr recordFor(const std::string& path, const util::SharedPtr<imgio::Metadata>& metadata)
{
    ImageFileAbstraction::Ptr record(new ImageFileAbstraction);
    record->fileName = FastString(path);
    record->image = gradient(96, 64);
    record->metadata = metadata;
    record->colorProfile = icc::ColorProfile::fromStandard(icc::SRGB);
    return record;
}

TEST(FileIOUtilities, SavingReplacesTheOldFileAndLeavesNothingBehind)
{
    TempFolder folder;
    Io io;
    const std::string target = folder / "x.tif";
    std::ofstream(target) << "the old file";
    io.io->save(recordFor(target, metadataWith({{"xmp:CreatorTool", "old tool"}})), {}, imaging::PfInvalid);

    // One name in the folder means that the old file was replaced and no intermediate file
    // remained.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"x.tif"});
    const std::string magic = readBytes(target, 4);
    // TIFF allows both byte orders, so either signature will do. The explicit length 4 matters:
    // without it the string would end at the zero byte and "II*" would never equal the four bytes
    // read.
    EXPECT_TRUE(magic == std::string("II*\0", 4) || magic == std::string("MM\0*", 4));
    auto reloaded = io.io->load(FastString(target), {});
    // PfInvalid asked for no particular format, and the 16-bit source was written with 16 bits per
    // channel.
    EXPECT_EQ(reloaded->image->source()->pixelFormat(), imaging::PfRGB16);
    FastString tool;
    ASSERT_TRUE(reloaded->metadata->get(FastString("xmp:CreatorTool"), tool));
    // Saving overwrote the "old tool" entry with the name given to FileIOUtilities::create.
    EXPECT_EQ(tool, FastString("Ferrow Tonvale 2 2.8.0 2.8.0"));
}

TEST(FileIOUtilities, TheWriterFollowsTheExtension)
{
    TempFolder folder;
    Io io;
    const std::string jpeg("\xFF\xD8\xFF", 3), png("\x89PNG", 4), tiffLE("II*\0", 4), tiffBE("MM\0*", 4);
    // The extension counts in either case, and a name without one gets a JPEG. In this table
    // tiffLE stands for a TIFF of either byte order; the check below allows for that.
    const struct
    {
        const char* name;
        std::string magic;
    } cases[] = {{"a.TIFF", tiffLE}, {"b.tif", tiffLE}, {"c.png", png},  {"d.PNG", png},
                 {"e.jpeg", jpeg},   {"f.JPG", jpeg},   {"g.jpe", jpeg}, {"no_extension", jpeg}};
    for (const auto& c : cases) {
        const std::string path = folder / c.name;
        io.io->save(recordFor(path, metadataWith({})), {}, imaging::PfInvalid);
        const std::string magic = readBytes(path, c.magic.size());
        EXPECT_TRUE(magic == c.magic || (c.magic == tiffLE && magic == tiffBE)) << c.name;
    }
    // Eight distinct names go in, so a ninth entry would be a leftover from one of the saves.
    EXPECT_EQ(folder.names().size(), std::size(cases));
}

// Reads the whole image as tightly packed 16-bit RGB. The last argument is the row length in
// bytes: 576 for a width of 96, from three channels of two bytes. A failed read returns an empty
// vector, so callers must rule that out before comparing, or two failures would look equal.
std::vector<std::uint16_t> readPixels16(const imaging::Image& image)
{
    const math::Vec2i size = image.size();
    std::vector<std::uint16_t> pixels(std::size_t(size.x) * size.y * 3);
    if (!imgio::detail::ImageRowReader::readRegion(image, math::Recti(math::Vec2i(0, 0), size), imaging::PfRGB16,
                                                   reinterpret_cast<std::uint8_t*>(pixels.data()),
                                                   std::size_t(size.x) * 3 * sizeof(std::uint16_t)))
        pixels.clear();
    return pixels;
}

// What other programs read of a PNG: its depth, its embedded profile and its XMP packet.
struct PngChunks
{
    int bitDepth = 0;
    // No PNG colour type is negative, so -1 means that nothing was read.
    int colorType = -1;
    std::vector<unsigned char> icc;
    std::string xmp;
};

// Reads the file with libpng directly and not through load, so a mistake shared by our writer and
// loader can't hide. If the file can't be opened or libpng reports an error, the result holds only
// the default values.
PngChunks readPngChunks(const std::string& path)
{
    PngChunks chunks;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return chunks;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handler given, libpng reports errors by jumping back to this point, so it has
    // to be set before the first reading call. The branch returns a fresh object, so half-read
    // values don't reach the test.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return PngChunks();
    }
    png_init_io(png, file);
    png_read_info(png, info);
    chunks.bitDepth = png_get_bit_depth(png, info);
    chunks.colorType = png_get_color_type(png, info);
    png_charp name = nullptr;
    int compression = 0;
    png_bytep icc = nullptr;
    png_uint_32 iccSize = 0;
    // The profile pointer belongs to libpng and dies with the read struct, so the bytes are copied
    // out before that is destroyed.
    if (png_get_iCCP(png, info, &name, &compression, &icc, &iccSize) == PNG_INFO_iCCP)
        chunks.icc.assign(icc, icc + iccSize);
    png_textp texts = nullptr;
    int count = 0;
    // png_read_info stopped at the first pixel data, so this finds text stored ahead of the
    // pixels. With no text chunks count stays 0 and the loop is skipped.
    png_get_text(png, info, &texts, &count);
    for (int i = 0; i < count; ++i)
        if (std::string(texts[i].key) == "XML:com.adobe.xmp" && texts[i].text)
            chunks.xmp = texts[i].text;
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return chunks;
}

TEST(FileIOUtilities, PngKeepsSixteenBitsTheProfileAndTheMetadata)
{
    TempFolder folder;
    Io io;
    const std::string deep = folder / "deep.png";
    const auto record = recordFor(deep, metadataWith({{"tiff:Model", "X100"}}));
    io.io->save(record, {}, imaging::PfInvalid);
    const PngChunks chunks = readPngChunks(deep);
    EXPECT_EQ(chunks.bitDepth, 16);
    EXPECT_EQ(chunks.colorType, PNG_COLOR_TYPE_RGB);
    // The embedded profile must match byte for byte, not merely by name.
    EXPECT_EQ(chunks.icc, record->colorProfile->data());
    EXPECT_NE(chunks.xmp.find("X100"), std::string::npos);
    EXPECT_NE(chunks.xmp.find("Ferrow Tonvale 2 2.8.0 2.8.0"), std::string::npos) << "the creator tool";
    // The pixels come back as they went in.
    auto reloaded = io.io->load(FastString(deep), {});
    ASSERT_EQ(reloaded->image->source()->pixelFormat(), imaging::PfRGB16);
    const auto saved = readPixels16(*record->image), loaded = readPixels16(*reloaded->image);
    // PNG is lossless, so the pixels must be equal. The emptiness check keeps two failed reads
    // from passing as a match.
    EXPECT_TRUE(!saved.empty() && saved == loaded);

    // An 8-bit save asks for 8 bits.
    const std::string flat = folder / "flat.png";
    io.io->save(recordFor(flat, metadataWith({})), {}, imaging::PfRGB8);
    EXPECT_EQ(readPngChunks(flat).bitDepth, 8);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"deep.png", "flat.png"}));
}

TEST(FileIOUtilities, AnExtensionNoWriterHasIsRefusedAndTheOldFileStays)
{
    TempFolder folder;
    Io io;
    // The last name shows that the final extension decides: ".tif" in the middle doesn't help. An
    // unknown extension is refused, whereas a name with none is saved as JPEG, as the test above
    // shows.
    for (const char* name : {"x.bmp", "x.gif", "x.tif.txt"}) {
        const std::string target = folder / name;
        std::ofstream(target) << "the old file";
        EXPECT_EQ(uiText([&] { io.io->save(recordFor(target, metadataWith({})), {}, imaging::PfInvalid); }),
                  "The image cannot be saved in this format. Please choose a name ending in .jpg, .tif or .png.")
            << name;
        EXPECT_EQ(readBytes(target), "the old file") << name;
    }
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"x.bmp", "x.gif", "x.tif.txt"}));
}

TEST(FileIOUtilities, TheCreatorToolCanBeSwitchedOff)
{
    TempFolder folder;
    auto config = util::SharedPtr<GlobalConfiguration>(new GlobalConfiguration(FastString(folder / "t.cfg")));
    GlobalConfiguration::Instance(config);
    // With the switch off, save keeps the record's own entry; it neither replaces nor deletes it.
    // The setting is made on the shared instance before the save.
    config->setBool(FastString("INTERN"), FastString("WriteCreatorTool"), false, true);
    Io io;
    const std::string target = folder / "keep.jpg";
    io.io->save(recordFor(target, metadataWith({{"xmp:CreatorTool", "old tool"}})), {}, imaging::PfInvalid);
    FastString tool;
    ASSERT_TRUE(io.io->load(FastString(target), {})->metadata->get(FastString("xmp:CreatorTool"), tool));
    EXPECT_EQ(tool, FastString("old tool"));
}

// The editor's save writes the twin every program of ours writes, so that the next save of the file
// clears what a save of it killed outright left there: its twins that nobody holds, never the twin
// of a save in progress nor another file's.
TEST(FileIOUtilities, SavesGoThroughTheOneTwinAndClearTheTwinsOfDeadSaves)
{
    TempFolder folder;
    Io io;
    // Gets a process id that belongs to no running process. The child leaves through _exit, so it
    // doesn't run the test program's exit handlers or flush its buffers a second time. Waiting for
    // it matters, since an unreaped child still counts as existing and its twins would look as if
    // they were in use.
    pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string target = folder / "x.jpg";
    // Holds a twin for the same target throughout the test, standing for another save still under
    // way. It must survive the save below.
    const filesystem::SaveTarget inProgress(target);
    const std::string alive = fs::path(inProgress.twinPath()).filename().string();
    // Two leftovers of the dead process: one for this target, which the save must clear, and one
    // for another file, which it must leave.
    const std::string dead = ".x.saving-" + std::to_string(gone) + "-3.jpg";
    const std::string deadOther = ".y.saving-" + std::to_string(gone) + "-0.tif";
    for (const std::string& name : {dead, deadOther})
        std::ofstream(folder / name).flush();

    // Each progress call overwrites the list, so it ends up as the folder's state at the last
    // call. Three names are expected then: the dead twin is already gone and x.jpg isn't there
    // yet.
    std::vector<std::string> whileSaving;
    io.io->save(
        recordFor(target, metadataWith({})), [&](double) { whileSaving = folder.names(); },
        imaging::PfInvalid);
    const std::string twinHead = ".x.saving-" + std::to_string(::getpid()) + "-";
    ASSERT_EQ(whileSaving.size(), 3u) << "the twin of the save, the one in progress and the other file's";
    std::string twin;
    for (const std::string& name : whileSaving)
        if (name != alive && name != deadOther)
            twin = name;
    // rfind with position 0 looks at the start of the string only, which makes it a prefix test.
    EXPECT_EQ(twin.rfind(twinHead, 0), 0u) << twin;
    EXPECT_EQ(fs::path(twin).extension(), ".jpg");
    // The save's own twin has become x.jpg, and the twin of the save in progress is still there
    // because its owner is still in scope.
    std::vector<std::string> expected = {alive, deadOther, "x.jpg"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folder.names(), expected);
}

// Links planted under every twin name a guesser could foresee (this process's pid and small numbers
// after it) neither stop the save nor are written through.
TEST(FileIOUtilities, PlantedTwinNamesNeitherStopTheSaveNorAreWrittenThrough)
{
    TempFolder folder;
    Io io;
    const std::string victim = folder / "victim.txt";
    std::ofstream(victim) << "precious";
    const std::string target = folder / "x.jpg";
    // Numbers 0 to 4999 under this process's own id. All links point at the victim, so writing
    // through one of them would change its text.
    for (int n = 0; n < 5000; ++n)
        fs::create_symlink(
            victim, folder / (".x.saving-" + std::to_string(::getpid()) + "-" + std::to_string(n) + ".jpg"));
    io.io->save(recordFor(target, metadataWith({})), {}, imaging::PfInvalid);
    EXPECT_EQ(readBytes(victim), "precious");
    EXPECT_TRUE(fs::is_regular_file(target));
    // The 5000 links also survive the clearing of old twins: the id in their names belongs to a
    // running process.
    EXPECT_EQ(folder.names().size(), 5002u) << "the planted links, the victim and the saved file";
}

TEST(FileIOUtilities, AFailedSaveKeepsTheOldFileAndSaysSo)
{
    TempFolder folder;
    Io io;
    // Nothing handed over to save is a failure, not a save that wrote no file.
    EXPECT_EQ(uiText([&] { io.io->save({}, {}, imaging::PfInvalid); }), "There is no image to save yet.");

    // No intermediate file can be made in a missing folder: refused, nothing written in place.
    EXPECT_EQ(uiText([&] { io.io->save(recordFor(folder / "none/x.jpg", metadataWith({})), {}, imaging::PfInvalid); }),
              "Could not save the image. Please check that the folder exists and is writable.");

    // The writer refuses the format: its error reaches the caller, the old file stays.
    const std::string target = folder / "x.tif";
    std::ofstream(target) << "the old file";
    // This error comes as the general Exception, so the test checks its type and not a message,
    // unlike the refusals around it.
    EXPECT_THROW(io.io->save(recordFor(target, metadataWith({})), {}, imaging::PfRGB16F), Exception);
    EXPECT_EQ(readBytes(target), "the old file");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"x.tif"});

    // The final rename cannot replace a folder of that name.
    fs::create_directory(folder / "taken.jpg");
    // A file inside keeps the folder from being empty, so it can't be quietly removed to make room
    // for the saved image.
    fs::path inside = fs::path(folder / "taken.jpg") / "keep";
    std::ofstream(inside.string()) << "x";
    EXPECT_EQ(uiText([&] { io.io->save(recordFor(folder / "taken.jpg", metadataWith({})), {}, imaging::PfInvalid); }),
              "Could not save the image. Please check that the folder exists and is writable.");
    // The image had been written by the time the rename failed, so this also shows that the
    // intermediate file is cleaned up on that path.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"taken.jpg", "x.tif"}));
}

} // namespace
} // namespace file_io_utilities_test

} // namespace oru::plugin_common
