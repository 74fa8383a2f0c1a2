/*
 * Saves a small 16-bit gradient through ImageSaving and reads the file back with plain libtiff or
 * libjpeg calls to see which format, compression and quality were really written. The fixture
 * installs a Configuration whose "Save Settings" entries steer the saving; tests change these and
 * save again. Two further tests cover the cloning of an exception that carries a UI text and the
 * ids of the TIFF settings.
 */
#include "plugin/common/io/file/ImageSaving.h"

#include "imaging/ImageData.h"
#include "imaging/PixelFormat.h"
#include "imgio/ImageIOException.h"
#include "plugin/common/io/ExceptionWithUIString.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include <jpeglib.h>
#include <tiffio.h>

namespace oru::plugin_common {
namespace {

namespace fs = std::filesystem;
using text::FastString;

// Each sample grows by 300 per column, 150 per row and 9000 per channel. At the 70 by 40 used here
// the largest is 20700 + 5850 + 18000 = 44550, so the modulo only matters for larger images.
imaging::Image::Ptr gradient(int w, int h)
{
    auto data = imaging::ImageData<std::uint16_t, 3>::create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k)
                data->line(y)[x * 3 + k] = std::uint16_t((x * 300 + y * 150 + k * 9000) % 65536);
    return imaging::Image::fromImageData(data);
}

struct SavingFixture : ::testing::Test
{
    void SetUp() override
    {
        // The process id keeps test runs that go on at the same time out of each other's folder.
        folder = fs::temp_directory_path() / ("oru_imagesaving_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        configuration = util::SharedPtr<Configuration>(new Configuration());
        ImageSaving::setConfiguration(configuration);
    }
    void TearDown() override
    {
        // The configuration is set on the class, not on an object, so it would otherwise carry
        // over into later tests.
        ImageSaving::setConfiguration(util::WeakPtr<Configuration>());
        fs::remove_all(folder);
    }
    FastString path(const char* name) const { return FastString((folder / name).string()); }
    void save(const FastString& target, int kind, std::uint32_t format = imaging::PfRGB16)
    {
        ImageSaving::saveImage(target, kind, gradient(70, 40), {}, {}, format, util::Function1<void, double>());
    }

    fs::path folder;
    // This is the owning pointer; ImageSaving is handed a weak one, so resetting this member takes
    // the settings away from it.
    util::SharedPtr<Configuration> configuration;
};

struct TiffFacts
{
    uint16_t compression = 0;
    bool tiled = false;
    uint16_t bitsPerSample = 0;
};

// A file that does not open leaves the zeros in place. No expected compression is zero
// (COMPRESSION_NONE is 1), so a missing file shows up as a failed comparison.
TiffFacts readTiff(const FastString& path)
{
    TiffFacts facts;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return facts;
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &facts.compression);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &facts.bitsPerSample);
    facts.tiled = TIFFIsTiled(tif) != 0;
    TIFFClose(tif);
    return facts;
}

struct JpegFacts
{
    int components = 0;
    int precision = 0;
    std::vector<unsigned> luminanceTable;
};

JpegFacts readJpeg(const FastString& path)
{
    JpegFacts facts;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return facts;
    jpeg_decompress_struct d;
    jpeg_error_mgr error;
    d.err = jpeg_std_error(&error);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, file);
    // Reading the header is enough: it covers the quantization tables and the frame data that come
    // before the first scan, and no pixels need decoding.
    jpeg_read_header(&d, TRUE);
    facts.components = d.num_components;
    facts.precision = d.data_precision;
    // The table belongs to the decompress object, so its 64 values are copied out before that is
    // destroyed.
    if (d.quant_tbl_ptrs[0])
        facts.luminanceTable.assign(d.quant_tbl_ptrs[0]->quantval, d.quant_tbl_ptrs[0]->quantval + DCTSIZE2);
    jpeg_destroy_decompress(&d);
    std::fclose(file);
    return facts;
}

// The luminance table libjpeg makes for a quality: the file's table tells its quality.
std::vector<unsigned> tableForQuality(int quality)
{
    jpeg_compress_struct c;
    jpeg_error_mgr error;
    c.err = jpeg_std_error(&error);
    jpeg_create_compress(&c);
    // The order matters: jpeg_set_defaults needs the input colour space and itself sets a default
    // quality, so the wanted quality has to come after it. No destination is needed because no
    // compression is started.
    c.in_color_space = JCS_RGB;
    c.input_components = 3;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    std::vector<unsigned> table(c.quant_tbl_ptrs[0]->quantval, c.quant_tbl_ptrs[0]->quantval + DCTSIZE2);
    jpeg_destroy_compress(&c);
    return table;
}

TEST_F(SavingFixture, TiffFollowsTheStoredCompressionAndLayout)
{
    struct Case
    {
        const char* compression;
        const char* layout;
        uint16_t expectedCompression;
        bool expectedTiled;
    } cases[] = {
        {"ZIP", "TILE", COMPRESSION_ADOBE_DEFLATE, true},
        {"LZW", "STRIPE", COMPRESSION_LZW, false},
        {"NONE", "TILE", COMPRESSION_NONE, true},
        // Names are exact: anything else is the default.
        {"zip", "tile", COMPRESSION_NONE, false},
        {"", "", COMPRESSION_NONE, false},
    };
    for (const Case& c : cases) {
        configuration->setString("Save Settings", "Compression", c.compression, true);
        configuration->setString("Save Settings", "TiffSaveTiled", c.layout, true);
        // Each case writes over the same file, so a result belongs to the settings stored just
        // before it.
        const FastString target = path("out.tif");
        save(target, ImageSaving::Tiff);
        const TiffFacts facts = readTiff(target);
        EXPECT_EQ(facts.compression, c.expectedCompression) << c.compression;
        EXPECT_EQ(facts.tiled, c.expectedTiled) << c.layout;
        EXPECT_EQ(facts.bitsPerSample, 16) << "the caller's pixel format holds for TIFF";
    }
}

TEST_F(SavingFixture, JpegIsEightBitRgbAtTheStoredQualityOrEighty)
{
    const FastString target = path("out.jpg");
    // 16-bit asked for: JPEG is 8-bit RGB whatever the caller says.
    save(target, ImageSaving::Jpeg, imaging::PfRGB16);
    JpegFacts facts = readJpeg(target);
    EXPECT_EQ(facts.components, 3);
    EXPECT_EQ(facts.precision, 8);
    EXPECT_EQ(facts.luminanceTable, tableForQuality(80));
    // Guards the comparison above: if neighbouring qualities gave equal tables, a match would not
    // prove that 80 was used.
    ASSERT_NE(tableForQuality(80), tableForQuality(82));

    configuration->setInt("Save Settings", "JPG Quality", 55, true);
    save(target, ImageSaving::Jpeg);
    EXPECT_EQ(readJpeg(target).luminanceTable, tableForQuality(55));

    // No configuration at all: the saving's own defaults.
    configuration.reset();
    // The stored 55 went away with the configuration. The compression value 0 is the id of NONE,
    // and untiled corresponds to STRIPE.
    EXPECT_EQ(ImageSaving::jpegQuality(), 80);
    EXPECT_EQ(ImageSaving::tiffCompression(), 0);
    EXPECT_FALSE(ImageSaving::tiffSaveTiled());
    save(target, ImageSaving::Jpeg);
    EXPECT_EQ(readJpeg(target).luminanceTable, tableForQuality(80));
}

TEST_F(SavingFixture, ATargetThatCannotBeWrittenIsAnError)
{
    // Saving does not create the missing folder, and both formats report this with the same
    // exception type.
    const FastString target = path("missing-folder/out.jpg");
    EXPECT_THROW(save(target, ImageSaving::Jpeg), imgio::ImageIOException);
    EXPECT_THROW(save(path("missing-folder/out.tif"), ImageSaving::Tiff), imgio::ImageIOException);
}

TEST(ExceptionWithUIString, KeepsItsTextAndItsTypeAcrossARethrow)
{
    const FastString text("Das Bild konnte nicht geladen werden \xE2\x80\x93 \xC3\xA4");
    ExceptionWithUIString original(text);
    EXPECT_STREQ(original.what(), text.c_str());
    // The clone is held through the base class on purpose. Catching the derived type after rethrow
    // shows that neither the copy nor the throw cut it down to Exception, and the text holds
    // multi-byte UTF-8 characters that must come through unchanged.
    std::unique_ptr<Exception> clone(original.clone());
    try {
        clone->rethrow();
        FAIL();
    } catch (const ExceptionWithUIString& e) {
        EXPECT_STREQ(e.what(), text.c_str());
    }
}

// Ids count from 0 separately for each setting type, in order of definition, so NONE and STRIPE
// are both 0. A change of order would change the ids.
TEST(TiffSettingIds, FollowTheirOrderAndNamesWithinTheirOwnType)
{
    EXPECT_EQ(TiffCompressionSetting::NONE.id, 0);
    EXPECT_EQ(TiffCompressionSetting::LZW.id, 1);
    EXPECT_EQ(TiffCompressionSetting::ZIP.id, 2);
    EXPECT_EQ(TiffSaveType::STRIPE.id, 0);
    EXPECT_EQ(TiffSaveType::TILE.id, 1);
    const auto& registry = util::NamedIdRegistry<TiffSaveType>::instance();
    // Addresses are compared, because the lookup must return the registered object itself and not
    // an equal copy.
    EXPECT_EQ(&registry.findByName("TILE", TiffSaveType::STRIPE), &TiffSaveType::TILE);
    // LZW exists only among the compressions, so the lookup in the save types falls back to the
    // default passed in.
    EXPECT_EQ(&registry.findByName("LZW", TiffSaveType::STRIPE), &TiffSaveType::STRIPE);
}

} // namespace
} // namespace oru::plugin_common
