// Saving under stress: a disk that fills up at any step of a save, and a save over the image that
// is being read. A full disk is a file-size limit (RLIMIT_FSIZE), which needs no privileges: a
// write past it fails with EFBIG as a full disk's fails with ENOSPC.

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <sys/resource.h>

#include "ImgioTestUtil.h"
#include "JpegTestUtil.h"
#include "filesystem/RandomAccessFile.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/ImageStorageManager.h"
#include "imaging/PixelFormat.h"
#include "imgio/ImageIOException.h"
#include "imgio/JpegSaver.h"
#include "imgio/Metadata.h"
#include "imgio/SaveTarget.h"
#include "imgio/TiffLoader.h"
#include "imgio/TiffSaver.h"

namespace save_target_test {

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

class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &_saved);
        _handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = _saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &_saved);
        std::signal(SIGXFSZ, _handler);
    }

private:
    rlimit _saved{};
    void (*_handler)(int) = SIG_DFL;
};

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

enum class Kind { Tiff, Jpeg };

int save(Kind kind, const imaging::Image::Ptr& image, const MetadataPtr& metadata, const std::string& path)
{
    if (kind == Kind::Tiff)
        return TiffSaver::create(image, {}, metadata, TiffSaver::None, 0)->save(path.c_str(), imaging::PfRGB16, {});
    return JpegSaver::create(image, {}, metadata, 95)->save(path.c_str(), imaging::PfRGB8, {});
}

class SaveTargetTest : public ::testing::Test {
protected:
    SaveTargetTest() { imaging::ImageStorageManager::instance(); }
    test::TempDir dir;
};

} // namespace

// Whichever step meets the full disk (the pixels, the directory or trailer written last, the
// metadata rewritten after), the save fails naming the cause, the old file stays and no twin is left.
TEST_F(SaveTargetTest, FullDiskAtAnyStepFailsTheSaveAndKeepsTheOldFile)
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

        struct Step {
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
                FileSizeLimit limit(step.limit);
                try {
                    save(kind, image, step.metadata, path);
                } catch (const ImageIOException& e) {
                    error = e.what();
                }
            }
            EXPECT_NE(error.find(*step.message ? step.message : tooLarge.c_str()), std::string::npos) << error;
            EXPECT_EQ(readText(path), "old");
            for (const auto& e : std::filesystem::directory_iterator(dir.path))
                EXPECT_EQ(e.path().filename().string(), "old" + ext);
            std::filesystem::remove(path);
        }
    }
}

// Saving over the file an image is read from: the save reads all it needs before the twin
// replaces the file, and the image still reads its old pixels afterwards.
TEST_F(SaveTargetTest, SavingOverTheOpenSourceLosesNothing)
{
    const std::string path = dir.file("photo.tif");
    const auto original = noise(300, 200);
    ASSERT_EQ(TiffSaver::create(original, {}, {}, TiffSaver::Lzw, 1)->save(path.c_str(), imaging::PfRGB16, {}), 0);
    filesystem::RandomAccessFileStd file(path.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
    TiffLoader loader(&file);
    ASSERT_TRUE(loader.readHeader());
    auto source = loader.load();
    ASSERT_TRUE(source);
    const auto image = imaging::Image::create(source);
    ASSERT_EQ(TiffSaver::create(image, {}, {}, TiffSaver::Deflate, 0)->save(path.c_str(), imaging::PfRGB16, {}), 0);
    const auto expected = test::readAll(*original->source());
    EXPECT_EQ(test::readAll(*source), expected);
    filesystem::RandomAccessFileStd again(path.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
    TiffLoader reloaded(&again);
    ASSERT_TRUE(reloaded.readHeader());
    auto back = reloaded.load();
    ASSERT_TRUE(back);
    EXPECT_EQ(test::readAll(*back), expected);
}

// An interrupted program removes the twins of its saves in flight and exits with 128 + signal.
TEST(SaveTargetDeathTest, SignalRemovesTwinsInFlight)
{
    test::TempDir dir;
    const std::string target = dir.file("out.tif");
    EXPECT_EXIT(
        {
            removeSaveTwinsOnSignals();
            detail::SaveTarget a(target);
            detail::SaveTarget b(dir.file("other.jpg"));
            test::writeFile(a.twinPath(), std::vector<std::uint8_t>(1, 'x'));
            test::writeFile(b.twinPath(), std::vector<std::uint8_t>(1, 'y'));
            std::raise(SIGTERM);
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 0);
}


// A program that saves without handling the signals itself (the script runner) gets the same.
TEST(SaveTargetDeathTest, SavingProgramsRemoveTwinsOnSignalsUnasked)
{
    test::TempDir dir;
    EXPECT_EXIT(
        {
            detail::SaveTarget a(dir.file("out.png"));
            test::writeFile(a.twinPath(), std::vector<std::uint8_t>(1, 'x'));
            std::raise(SIGINT);
        },
        ::testing::ExitedWithCode(128 + SIGINT), "");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 0);
}


// A twin handed on to the disk while it is written: committed, the target holds every byte and no
// twin is left; given up, the old file stays.
TEST_F(SaveTargetTest, TwinSyncedWhileWrittenIsCommittedWholeOrLeftOut)
{
    const std::string path = dir.file("out.bin");
    for (const bool keep : {true, false}) {
        test::writeFile(path, {'o', 'l', 'd'});
        std::string written;
        {
            detail::SaveTarget target(path);
            std::ofstream twin(target.twinPath(), std::ios::binary);
            for (int part = 0; part < 5; ++part) {
                const std::string bytes(100000, char('a' + part));
                twin.write(bytes.data(), std::streamsize(bytes.size()));
                twin.flush();
                written += bytes;
                target.startWriteback();
            }
            twin.close();
            if (keep) {
                ASSERT_TRUE(target.commit()) << target.error();
            }
        }
        EXPECT_EQ(readText(path), keep ? written : std::string("old"));
        for (const auto& e : std::filesystem::directory_iterator(dir.path))
            EXPECT_EQ(e.path().filename().string(), "out.bin");
    }
}

} // namespace save_target_test
