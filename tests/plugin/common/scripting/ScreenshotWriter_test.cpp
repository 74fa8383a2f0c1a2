/*
 * Checks that a picture of the window becomes an LZW-compressed TIFF that reads upright, that
 * names do not collide, and that a missing picture or folder leaves no file. Each test writes into
 * a temporary folder of its own and judges the result by the returned name, the log and, for the
 * picture itself, libtiff. The test picture has one plain colour per row, so a flipped image shows
 * up as a wrong colour.
 */
#include "plugin/common/scripting/ScreenshotWriter.h"

#include "imaging/ImageData.h"
#include "support/TestLogWriter.h"

#include <gtest/gtest.h>

#include <tiffio.h>

#include <array>
#include <ctime>
#include <filesystem>
#include <unistd.h>
#include <vector>

using namespace oru;
using namespace oru::plugin_common::scripting;
using text::FastString;

namespace {

constexpr int Width = 5, Height = 3;
// Row y of the window's picture, top first: red, green, blue.
const std::array<std::uint8_t, 3> RowColour[Height] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

// The window's picture as the viewport gives it: top row first.
imaging::Image::Ptr windowPicture()
{
    auto data = imaging::ImageData<std::uint8_t, 4>::create(Width, Height);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            // Rows start stride() apart, which may be more than the 20 bytes of five RGBA pixels,
            // so the offset must not be worked out from Width.
            std::uint8_t* p = data->data() + y * data->stride() + x * 4;
            p[0] = RowColour[y][0];
            p[1] = RowColour[y][1];
            p[2] = RowColour[y][2];
            p[3] = 255;
        }
    return imaging::Image::fromImageData(data);
}

// The folder name joins the process id and the test's name, so test processes running side by side
// do not see or delete each other's files.
struct ScreenshotWriter : ::testing::Test
{
    ScreenshotWriter()
    {
        folder = std::filesystem::temp_directory_path() / ("oru_shots_" + std::to_string(::getpid()) + "_" +
                                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    ~ScreenshotWriter() override { std::filesystem::remove_all(folder); }

    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives its entries in no fixed order, so they are sorted to make the
        // result repeatable.
        std::sort(names.begin(), names.end());
        return names;
    }

    test::TestLogWriter log;
    std::filesystem::path folder;
};

TEST_F(ScreenshotWriter, WritesAnLzwTiffInStripsThatShowsTheWindowUpright)
{
    const FastString written =
        saveScreenshotImage(screenImageForFile(windowPicture()), FastString(folder.string()));
    ASSERT_FALSE(written.empty());
    const std::string expected = (folder / (std::to_string(std::time(nullptr)) + ".tiff")).string();
    // The name is the second of the shot; allow for a second that passed meanwhile.
    EXPECT_LE(std::abs(std::stol(std::filesystem::path(written.toStdString()).stem().string()) -
                       std::stol(std::filesystem::path(expected).stem().string())),
              1);
    EXPECT_EQ(log.countContaining("Written Screenshot: " + written.toStdString()), 1u);

    TIFF* tif = TIFFOpen(written.c_str(), "r");
    ASSERT_TRUE(tif);
    // TIFFGetField leaves its target untouched when a tag is absent. Zero is no valid value for
    // either tag, so a missing one fails the checks below.
    std::uint16_t orientation = 0, compression = 0;
    TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    EXPECT_EQ(orientation, ORIENTATION_TOPLEFT);
    EXPECT_EQ(compression, COMPRESSION_LZW);
    EXPECT_FALSE(TIFFIsTiled(tif));
    // The first row stored is the window's top row, so that programs ignoring the tag show it upright.
    std::vector<std::uint8_t> first(TIFFScanlineSize(tif));
    ASSERT_EQ(TIFFReadScanline(tif, first.data(), 0), 1);
    // Two channels are enough to tell the rows apart: the top row begins 255, 0, the middle one 0,
    // 255 and the bottom one 0, 0.
    EXPECT_EQ(first[0], RowColour[0][0]);
    EXPECT_EQ(first[1], RowColour[0][1]);
    // And the file reads as the window showed it.
    std::vector<std::uint32_t> raster(Width * Height);
    // The raster is asked for with its origin at the top left, as libtiff's plain RGBA read would
    // put the bottom row first. Raster row y is then window row y.
    ASSERT_TRUE(TIFFReadRGBAImageOriented(tif, Width, Height, raster.data(), ORIENTATION_TOPLEFT, 0));
    TIFFClose(tif);
    for (int y = 0; y < Height; ++y) {
        // Takes the middle pixel of each row, at raster indexes 2, 7 and 12.
        const std::uint32_t pixel = raster[y * Width + 2];
        EXPECT_EQ(TIFFGetR(pixel), RowColour[y][0]) << y;
        EXPECT_EQ(TIFFGetG(pixel), RowColour[y][1]) << y;
        EXPECT_EQ(TIFFGetB(pixel), RowColour[y][2]) << y;
    }
}

TEST_F(ScreenshotWriter, ShotsOfOneSecondDoNotReplaceEachOther)
{
    // Both names are asked for before any picture is written, so they must differ without a first
    // screenshot on disk.
    const FastString first = screenshotFileName(FastString(folder.string()));
    const FastString second = screenshotFileName(FastString(folder.string()));
    EXPECT_NE(first.toStdString(), second.toStdString());
    // A name given with its extension keeps it; any other gets ".tiff".
    EXPECT_STREQ(writeScreenshotTiff(windowPicture(), FastString((folder / "a.TIF").string())).fileName.c_str(),
                 (folder / "a.TIF").c_str());
    const ScreenshotResult shot = writeScreenshotTiff(windowPicture(), first);
    EXPECT_TRUE(shot.written);
    EXPECT_EQ(shot.fileName.toStdString(), first.toStdString() + ".tiff");
}

TEST_F(ScreenshotWriter, NoPictureOrNoFolderWritesNothing)
{
    EXPECT_FALSE(screenImageForFile(imaging::Image::Ptr()));
    EXPECT_TRUE(saveScreenshotImage(imaging::Image::Ptr(), FastString(folder.string())).empty());
    EXPECT_EQ(log.countContaining("No screen picture"), 1u);
    // The missing subfolder is not created for the caller: opening the file fails, and the empty
    // name reports it.
    EXPECT_TRUE(saveScreenshotImage(windowPicture(), FastString((folder / "missing").string())).empty());
    EXPECT_EQ(log.countContaining("Tiff handler could not be initialized"), 1u);
    EXPECT_EQ(log.countContaining("Written Screenshot"), 0u);
    EXPECT_TRUE(files().empty());
}

} // namespace
