// The image savers through their twins, under stress: a disk that fills up at any step of a save, a
// save over the image that is being read, the metadata toolkit's own file beside the twin, and long
// names. A full disk is a file-size limit (RLIMIT_FSIZE), which needs no privileges: a write past it
// fails with EFBIG as a full disk's fails with ENOSPC.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ImgioTestUtil.h"
#include "JpegTestUtil.h"
#include "filesystem/RandomAccessFile.h"
#include "filesystem/SaveTarget.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/ImageStorageManager.h"
#include "imaging/PixelFormat.h"
#include "imgio/ImageIOException.h"
#include "imgio/JpegSaver.h"
#include "imgio/Metadata.h"
#include "imgio/PngSaver.h"
#include "imgio/TiffLoader.h"
#include "imgio/TiffSaver.h"
#include "metadata/XmpHelper.h"
#include "support/FileSizeLimit.h"

namespace savers_twin_test {

namespace test = oru::imgio::test;
using namespace oru;
using namespace oru::imgio;

namespace {

// Noise-like pixels, so that no compression makes the file small.
imaging::Image::Ptr noise(int w, int h)
{
    auto data = imaging::ImageData<std::uint16_t, 3>::create(w, h);
    std::uint32_t state = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 3 * w; ++x) {
            state = state * 1664525u + 1013904223u;
            data->line(y)[x] = static_cast<std::uint16_t>(state >> 16);
        }
    return imaging::Image::fromImageData(data);
}

std::string readText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

MetadataPtr ratingOnly()
{
    MetadataPtr m(new Metadata);
    m->set(text::FastString("xmp:Rating"), text::FastString("3"));
    return m;
}

enum class Kind
{
    Tiff,
    Jpeg,
    Png
};

int save(Kind kind, const imaging::Image::Ptr& image, const MetadataPtr& metadata, const std::string& path)
{
    if (kind == Kind::Tiff)
        return TiffSaver::create(image, {}, metadata, TiffSaver::None, 0)
            ->save(path.c_str(), imaging::PfRGB16, {});
    if (kind == Kind::Png)
        return PngSaver::create(image, {}, metadata)->save(path.c_str(), imaging::PfRGB16, {});
    return JpegSaver::create(image, {}, metadata, 95)->save(path.c_str(), imaging::PfRGB8, {});
}

std::vector<std::string> namesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class SaversTwin : public ::testing::Test
{
protected:
    SaversTwin() { imaging::ImageStorageManager::instance(); }
    test::TempDir dir;
};

} // namespace

// Whichever step meets the full disk (the pixels, the directory or trailer written last, the
// metadata rewritten after), the save fails naming the cause, the old file stays and no twin is left.
TEST_F(SaversTwin, FullDiskAtAnyStepFailsTheSaveAndKeepsTheOldFile)
{
    const auto image = noise(160, 120);
    for (Kind kind : {Kind::Tiff, Kind::Jpeg}) {
        const std::string ext = kind == Kind::Tiff ? ".tif" : ".jpg";
        SCOPED_TRACE(ext);
        const std::string probe = dir.file("probe" + ext);
        ASSERT_EQ(save(kind, image, {}, probe), 0);
        const auto bare = std::filesystem::file_size(probe);
        ASSERT_EQ(save(kind, image, ratingOnly(), probe), 0);
        const auto full = std::filesystem::file_size(probe);
        ASSERT_GT(full, bare);
        std::filesystem::remove(probe);

        struct Step
        {
            const char* name;
            rlim_t limit;
            MetadataPtr metadata;
            const char* message;
        };
        const std::string tooLarge = std::strerror(EFBIG);
        const Step steps[] = {
            {"pixels", bare / 3, {}, ""},
            {"last bytes", bare - 20, {}, ""},
            {"metadata", bare + (full - bare) / 2, ratingOnly(), "metadata could not be written"},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            const std::string path = dir.file("old" + ext);
            test::writeFile(path, {'o', 'l', 'd'});
            std::string error;
            {
                oru::test::FileSizeLimit limit(step.limit);
                try {
                    save(kind, image, step.metadata, path);
                } catch (const ImageIOException& e) {
                    error = e.what();
                }
            }
            EXPECT_NE(error.find(*step.message ? step.message : tooLarge.c_str()), std::string::npos)
                << error;
            EXPECT_EQ(readText(path), "old");
            for (const auto& e : std::filesystem::directory_iterator(dir.path))
                EXPECT_EQ(e.path().filename().string(), "old" + ext);
            std::filesystem::remove(path);
        }
    }
}

// Without its XMP helper a save of a photograph with metadata is refused before it begins, naming
// the helper and its folder: the old file stays and nothing is left beside it.
TEST_F(SaversTwin, AMissingHelperRefusesTheSaveBeforeItBegins)
{
    const auto image = noise(32, 24);
    oru::metadata::XmpHelperLimits limits;
    limits.program = dir.file("nowhere") + "/oru_xmp_helper";
    oru::metadata::setXmpHelperLimits(limits);
    for (Kind kind : {Kind::Tiff, Kind::Jpeg, Kind::Png}) {
        const std::string path = dir.file(kind == Kind::Tiff  ? "old.tif"
                                          : kind == Kind::Png ? "old.png"
                                                              : "old.jpg");
        SCOPED_TRACE(path);
        test::writeFile(path, {'o', 'l', 'd'});
        std::string error;
        try {
            save(kind, image, ratingOnly(), path);
        } catch (const ImageIOException& e) {
            error = e.what();
        }
        EXPECT_EQ(error.rfind("the XMP helper oru_xmp_helper is missing from " + dir.file("nowhere"), 0), 0u)
            << error;
        EXPECT_EQ(readText(path), "old");
        EXPECT_EQ(namesIn(dir.path),
                  std::vector<std::string>{std::filesystem::path(path).filename().string()});
        std::filesystem::remove(path);
    }
    oru::metadata::resetXmpHelperLimits();
}

// Saving over the file an image is read from: the save reads all it needs before the twin
// replaces the file, and the image still reads its old pixels afterwards.
TEST_F(SaversTwin, SavingOverTheOpenSourceLosesNothing)
{
    const std::string path = dir.file("photo.tif");
    const auto original = noise(300, 200);
    ASSERT_EQ(
        TiffSaver::create(original, {}, {}, TiffSaver::Lzw, 1)->save(path.c_str(), imaging::PfRGB16, {}), 0);
    filesystem::RandomAccessFileStd file(path.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
    TiffLoader loader(&file);
    ASSERT_TRUE(loader.readHeader());
    auto source = loader.load();
    ASSERT_TRUE(source);
    const auto image = imaging::Image::create(source);
    ASSERT_EQ(
        TiffSaver::create(image, {}, {}, TiffSaver::Deflate, 0)->save(path.c_str(), imaging::PfRGB16, {}), 0);
    const auto expected = test::readAll(*original->source());
    EXPECT_EQ(test::readAll(*source), expected);
    filesystem::RandomAccessFileStd again(path.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
    TiffLoader reloaded(&again);
    ASSERT_TRUE(reloaded.readHeader());
    auto back = reloaded.load();
    ASSERT_TRUE(back);
    EXPECT_EQ(test::readAll(*back), expected);
}

// The metadata toolkit writes the twin anew beside it and renames that over it: the save takes the
// new file's lock, and a save of the same file meanwhile leaves it.
TEST_F(SaversTwin, ATwinWrittenAnewByTheMetadataToolkitStaysHeld)
{
    const std::string out = dir.file("out.jpg");
    ASSERT_EQ(save(Kind::Jpeg, noise(40, 30), {}, dir.file("pixels.jpg")), 0);
    const std::string pixels = readText(dir.file("pixels.jpg"));
    filesystem::SaveTarget target(out);
    std::ofstream(target.twinPath(), std::ios::binary) << pixels;
    struct stat before
    {
    }, after{};
    ASSERT_EQ(::stat(target.twinPath().c_str(), &before), 0);
    ASSERT_TRUE(ratingOnly()->writeToNewFile(text::FastString(target.twinPath())));
    ASSERT_EQ(::stat(target.twinPath().c_str(), &after), 0);
    ASSERT_NE(before.st_ino, after.st_ino) << "the toolkit wrote the file in place: nothing to test";
    target.relock();
    filesystem::removeStaleSaveTwins(out);
    ASSERT_TRUE(std::filesystem::exists(target.twinPath()));
    ASSERT_TRUE(target.commit()) << target.error();
    EXPECT_GT(readText(out).size(), pixels.size());
}

// Every name the file system takes can be saved, whatever the format and with metadata (whose
// toolkit makes a longer name still beside the twin); a name it does not take fails with the cause.
TEST_F(SaversTwin, NamesUpToTheFileSystemsLimitAreSaved)
{
    const auto image = noise(40, 30);
    for (Kind kind : {Kind::Tiff, Kind::Jpeg, Kind::Png}) {
        const std::string ext = kind == Kind::Tiff ? ".tif" : kind == Kind::Jpeg ? ".jpg" : ".png";
        for (const std::size_t length :
             {std::size_t(225), std::size_t(236), std::size_t(250), std::size_t(255)}) {
            // Two-byte characters, so that a cut can fall inside one.
            std::string stem;
            while (stem.size() + ext.size() < length)
                stem += stem.size() + ext.size() + 1 == length ? "a" : "\xc3\xa9";
            const std::string name = stem + ext;
            SCOPED_TRACE(std::to_string(name.size()) + ext);
            test::writeFile(dir.file(name), {'o', 'l', 'd'});
            ASSERT_EQ(save(kind, image, ratingOnly(), dir.file(name)), 0);
            EXPECT_NE(readText(dir.file(name)), "old");
            EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{name});
            std::filesystem::remove(dir.file(name));
        }
        errno = 0;
        EXPECT_EQ(save(kind, image, ratingOnly(), dir.file(std::string(256 - ext.size(), 'a') + ext)), -1);
        EXPECT_EQ(errno, ENAMETOOLONG);
        EXPECT_TRUE(namesIn(dir.path).empty());
    }
}

} // namespace savers_twin_test
