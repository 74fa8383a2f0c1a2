// The savers on a disk that refuses the XMP helper's write: the save fails with the disk's words, as
// it does for the pixels, and the person's earlier file stays whole. The disk is a file system in user
// space (tests/metadata/SlowDisk.h) that fails other processes' writes and truncations, so that the
// save's own pixels go through and only the helper's write meets the fault.

#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/ImageStorageManager.h"
#include "imgio/ImageIOException.h"
#include "imgio/JpegSaver.h"
#include "imgio/Metadata.h"
#include "imgio/PngSaver.h"
#include "imgio/TiffSaver.h"
#include "metadata/SlowDisk.h"
#include "metadata/XmpHelperFixture.h"
#include "support/FreshProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <vector>

namespace savers_disk_test {

using namespace oru;
using oru::test::SlowDisk;
using namespace oru::test::xmp_helper_fixture;

namespace {

imaging::Image::Ptr smallImage()
{
    auto data = imaging::ImageData<std::uint8_t, 3>::create(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 48; ++x)
            data->line(y)[x] = std::uint8_t(x * 5 + y * 3);
    return imaging::Image::fromImageData(data);
}

imgio::MetadataPtr taggedMetadata()
{
    imgio::MetadataPtr m(new imgio::Metadata);
    m->set(text::FastString("dc:title"), text::FastString("Harbour at dawn"));
    m->set(text::FastString("xmp:Rating"), text::FastString("4"));
    m->set(text::FastString("tiff:Make"), text::FastString("Gullcam"));
    return m;
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void savesOnAFailingDisk()
{
    ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << std::strerror(errno);
    ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
    imaging::ImageStorageManager::instance();
    struct Case
    {
        const char* name;
        int error;
    };
    const Case cases[] = {
        {"old.jpg", EIO},
        {"old.png", EIO},
        {"old.tif", EIO},
        {"old.jpg", ENOSPC},
    };
    const imaging::Image::Ptr image = smallImage();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::strerror(c.error));
        Folder backing, mountPoint;
        SlowDisk::Speed speed;
        speed.bytesPerSecond = std::uint64_t(1) << 30;
        speed.error = c.error;
        SlowDisk disk(backing.path, mountPoint.path, speed);
        ASSERT_TRUE(disk.mounted()) << disk.why();
        const std::string path = mountPoint.path + "/" + c.name;
        const std::string earlier = "the person's earlier file";
        writeBytes(path, std::vector<uint8_t>(earlier.begin(), earlier.end()));
        const std::string ext = std::string(c.name).substr(4);
        std::string message;
        try {
            if (ext == "jpg")
                imgio::JpegSaver::create(image, {}, taggedMetadata(), 90)->save(path.c_str(), imaging::PfRGB8, {});
            else if (ext == "png")
                imgio::PngSaver::create(image, {}, taggedMetadata())->save(path.c_str(), imaging::PfRGB8, {});
            else
                imgio::TiffSaver::create(image, {}, taggedMetadata(), imgio::TiffSaver::Lzw, 0)
                    ->save(path.c_str(), imaging::PfRGB8, {});
        } catch (const imgio::ImageIOException& e) {
            message = e.what();
        }
        EXPECT_NE(message.find(std::string("(") + std::strerror(c.error) + ")"), std::string::npos)
            << "the save fails with the disk's words: " << message;
        EXPECT_GE(disk.refusals(), 1u) << "the helper's write met the failing disk";
        EXPECT_TRUE(readAll(backing.path + "/" + c.name) == earlier) << "the earlier file stays whole";
        EXPECT_EQ(backing.names(), std::vector<std::string>{c.name}) << "nothing of the save is left";
    }
}

} // namespace

TEST(SaversDisk, ADiskThatRefusesTheXmpHelpersWriteFailsTheSaveWithItsWordsAndKeepsTheEarlierFile)
{
    if (const std::string why = oru::test::slowDiskUnavailable(); !why.empty())
        GTEST_SKIP() << "no failing disk can be mounted here: " << why;
    oru::test::runInAFreshProcess(savesOnAFailingDisk);
}

} // namespace savers_disk_test
