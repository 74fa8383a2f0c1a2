// The savers on a disk that refuses the XMP helper's write, or stops answering it: the save fails with
// the disk's words, as it does for the pixels, and the person's earlier file stays whole. The disk is a
// file system in user space (tests/metadata/SlowDisk.h) whose faults meet other processes' calls, so
// that the save's own pixels go through and the helper's write meets the fault.

#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/ImageStorageManager.h"
#include "imgio/ImageIOException.h"
#include "imgio/JpegSaver.h"
#include "imgio/Metadata.h"
#include "imgio/PngSaver.h"
#include "imgio/TiffSaver.h"
#include "metadata/SlowDisk.h"
#include "metadata/XmpHelper.h"
#include "metadata/XmpHelperFixture.h"
#include "support/FreshProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <thread>
#include <vector>

namespace savers_disk_test {

using namespace oru;
using oru::test::SlowDisk;
using namespace oru::test::xmp_helper_fixture;

namespace {

// Each row has 48 samples, 16 pixels of three channels. The largest sum, 47 * 5 + 15 * 3 = 280,
// wraps to 24 in the cast; no test here compares pixels, so only the size and the format matter.
imaging::Image::Ptr smallImage()
{
    auto data = imaging::ImageData<std::uint8_t, 3>::create(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 48; ++x)
            data->line(y)[x] = std::uint8_t(x * 5 + y * 3);
    return imaging::Image::fromImageData(data);
}

// Gives every save properties to write after its pixels. That later write is the one the disk's
// faults are aimed at.
imgio::MetadataPtr taggedMetadata()
{
    imgio::MetadataPtr m(new imgio::Metadata);
    m->set(text::FastString("dc:title"), text::FastString("Harbour at dawn"));
    m->set(text::FastString("xmp:Rating"), text::FastString("4"));
    m->set(text::FastString("tiff:Make"), text::FastString("Gullcam"));
    return m;
}

// A file that cannot be opened reads as an empty string, so a lost earlier file shows as a failed
// comparison.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Saves the image with its metadata as `path` (a JPEG, PNG or TIFF by its extension) over what is
// there: the exception's words, empty when it saved.
std::string save(const imaging::Image::Ptr& image, const std::string& path)
{
    // The last three characters without the dot, "jpg" for "old.jpg". Whatever is neither "jpg"
    // nor "png" goes to the TIFF saver.
    const std::string ext = path.substr(path.size() - 3);
    try {
        if (ext == "jpg")
            imgio::JpegSaver::create(image, {}, taggedMetadata(), 90)
                ->save(path.c_str(), imaging::PfRGB8, {});
        else if (ext == "png")
            imgio::PngSaver::create(image, {}, taggedMetadata())->save(path.c_str(), imaging::PfRGB8, {});
        else
            imgio::TiffSaver::create(image, {}, taggedMetadata(), imgio::TiffSaver::Lzw, 0)
                ->save(path.c_str(), imaging::PfRGB8, {});
    } catch (const imgio::ImageIOException& e) {
        return e.what();
    }
    return std::string();
}

void savesOnAFailingDisk()
{
    // The order matters: the process first gets a mount namespace of its own, then makes every
    // mount in it private. Without the second step a shared root would pass the mounts made here
    // on to the namespace it came from.
    ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << std::strerror(errno);
    ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
    imaging::ImageStorageManager::instance();
    struct Case
    {
        const char* name;
        int error;
    };
    // Each format meets EIO; the JPEG meets ENOSPC as well, so that the words in the message must
    // follow the error the disk gave and cannot be fixed text.
    const Case cases[] = {
        {"old.jpg", EIO},
        {"old.png", EIO},
        {"old.tif", EIO},
        {"old.jpg", ENOSPC},
    };
    const imaging::Image::Ptr image = smallImage();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::strerror(c.error));
        // Declared before the disk, so destroyed after it: the disk ends while both of its folders
        // still exist.
        Folder backing, mountPoint;
        SlowDisk::Speed speed;
        // 2^30 bytes a second is far more than these tiny files need, so the error alone decides
        // the outcome and not the speed.
        speed.bytesPerSecond = std::uint64_t(1) << 30;
        speed.error = c.error;
        SlowDisk disk(backing.path, mountPoint.path, speed);
        ASSERT_TRUE(disk.mounted()) << disk.why();
        const std::string path = mountPoint.path + "/" + c.name;
        const std::string earlier = "the person's earlier file";
        writeBytes(path, std::vector<uint8_t>(earlier.begin(), earlier.end()));
        const std::string message = save(image, path);
        EXPECT_NE(message.find(std::string("(") + std::strerror(c.error) + ")"), std::string::npos)
            << "the save fails with the disk's words: " << message;
        // Without this check a save that failed for some other reason, before the helper reached
        // the disk, could pass for the case under test.
        EXPECT_GE(disk.refusals(), 1u) << "the helper's write met the failing disk";
        // Read from the backing folder and not through the mount, so this is what the disk really
        // holds.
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

namespace {

// Runs the save in a thread of its own, so that this thread can time it and end the disk if the
// save hangs.
void savesOnADiskThatStops()
{
    ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << std::strerror(errno);
    ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
    imaging::ImageStorageManager::instance();
    const imaging::Image::Ptr image = smallImage();
    for (const char* name : {"old.jpg", "old.png", "old.tif"}) {
        SCOPED_TRACE(name);
        Folder backing, mountPoint;
        SlowDisk::Speed speed;
        speed.stops = true;
        // Held by pointer because the disk must be ended by hand before the thread is joined, not
        // at the end of the scope.
        auto disk = std::make_unique<SlowDisk>(backing.path, mountPoint.path, speed);
        ASSERT_TRUE(disk->mounted()) << disk->why();
        const std::string path = mountPoint.path + "/" + name;
        const std::string earlier = "the person's earlier file";
        writeBytes(path, std::vector<uint8_t>(earlier.begin(), earlier.end()));
        // One second for each limit brings the helper's end well inside the 60 seconds the test
        // waits. The limits outlast this round, so they are reset below.
        metadata::XmpHelperLimits limits;
        limits.seconds = 1;
        limits.wallSeconds = 1;
        metadata::setXmpHelperLimits(limits);
        // The save ends at the disk's bound; where it would not, the disk is ended so that the test
        // goes on.
        std::mutex mutex;
        std::condition_variable changed;
        bool ended = false;
        std::string message;
        std::thread saving([&] {
            // The save runs without the lock; the lock is taken only to hand over the result.
            const std::string m = save(image, path);
            std::lock_guard<std::mutex> lock(mutex);
            ended = true;
            message = m;
            changed.notify_all();
        });
        {
            std::unique_lock<std::mutex> lock(mutex);
            // The condition is tested before the first wait, so a save that ended earlier is not
            // missed. The block around it gives the lock back before the join, as the thread needs
            // it to finish.
            EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return ended; }))
                << "the save waits on the disk that stopped";
        }
        // Asked before the reset, which leaves the pointer null.
        EXPECT_TRUE(disk->stopped());
        // A save still stuck on the disk comes back only once the disk is gone, so joining first
        // could wait for ever. After the join the message can be read without the lock.
        disk.reset();
        saving.join();
        metadata::resetXmpHelperLimits();
        EXPECT_NE(message.find("metadata could not be written (the disk did not take the write in its time"),
                  std::string::npos)
            << message;
        EXPECT_TRUE(readAll(backing.path + "/" + name) == earlier) << "the earlier file stays whole";
    }
}

} // namespace

TEST(SaversDisk, ADiskThatStopsAnsweringEndsTheSaveAtItsBoundNamingTheDiskAndKeepsTheEarlierFile)
{
    if (const std::string why = oru::test::slowDiskUnavailable(); !why.empty())
        GTEST_SKIP() << "no disk that stops can be mounted here: " << why;
    oru::test::runInAFreshProcess(savesOnADiskThatStops);
}

} // namespace savers_disk_test
