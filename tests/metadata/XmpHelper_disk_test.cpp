// The XMP helper on a slow disk: the time it waits for the disk is progress, and no part of its
// time on the clock, so a photograph saved to a slow disk keeps its metadata; a disk that never takes
// the write ends it, and the reason says the disk did. The disk is a file system in user space served
// from a process of the test's own (tests/metadata/SlowDisk.h), mounted in a fresh process of the test's.

#include "metadata/XmpHelper.h"

#include "binary_parse/ByteArrayCursor.h"
#include "imgio/JpegTestUtil.h"
#include "imgio/Metadata.h"
#include "metadata/MetaDataParser.h"
#include "metadata/MetadataFixtures.h"
#include "metadata/SlowDisk.h"
#include "metadata/XmpHelperFixture.h"
#include "support/FreshProcess.h"

#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <vector>

namespace xmp_helper_disk_test {

using namespace oru::metadata;
using oru::test::SlowDisk;
using namespace oru::test::xmp_helper_fixture;

namespace {

// A slow disk over a folder of the test's, mounted in this process's own mount namespace, with which
// it goes. `backing` shows what was written to it.
struct MountedDisk
{
    explicit MountedDisk(SlowDisk::Speed speed) : disk(backing.path, mountPoint.path, speed) {}
    Folder backing, mountPoint;
    SlowDisk disk;
};

// Mounts made from here on are this process's own.
void mountsOfItsOwn()
{
    ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << std::strerror(errno);
    ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
}

constexpr std::uint64_t kKB = 1024;

void aHelperWaitingForItsDisk()
{
    mountsOfItsOwn();
    struct Case
    {
        const char* what;
        SlowDisk::Speed speed;
        // The file's size, and what the stand-in writes over it in one write.
        std::uint64_t bytes;
        // The photograph's time on the clock; 0: 30 s.
        unsigned wallSeconds;
        XmpHelperResult result;
        const char* failure;
    };
    const Case cases[] = {
        {"writing through to a disk of 16 KB a second, three times its idle time",
         {16 * kKB, false},
         48 * kKB,
         0,
         XmpHelperResult::Answered,
         ""},
        {"waiting for a disk of 16 KB a second to take what it cached",
         {16 * kKB, true},
         48 * kKB,
         0,
         XmpHelperResult::Answered,
         ""},
        {"waiting for a slow disk past the photograph's time on the clock",
         {16 * kKB, false},
         48 * kKB,
         1,
         XmpHelperResult::Answered,
         ""},
        {"waiting for a disk that never takes the write",
         {0, false},
         1 * kKB,
         1,
         XmpHelperResult::TimedOut,
         "the disk did not take the XMP helper's write within 1 s"},
    };
    std::string answer(frames::kHead);
    frames::append(answer, frames::End, frames::kOk, "");
    std::string request(frames::kHead);
    frames::append(request, frames::SetText, "xmp:Rating", "4");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MountedDisk disk(c.speed);
        ASSERT_TRUE(disk.disk.mounted()) << disk.disk.why();
        const std::string file = disk.mountPoint.path + "/out.jpg";
        writeBytes(file, std::vector<uint8_t>(c.bytes, 'x'));
        Folder helperFolder;
        StandIn helper(helperFolder,
                       "cat >/dev/null; printf '%" + std::to_string(c.bytes) + "s' '' > \"${12}\"; printf '" +
                           printfBytes(answer) + "'",
                       1, c.wallSeconds);
        const std::chrono::milliseconds second(1000);
        const XmpHelperRun run =
            runXmpHelper(protocol::kVerbWrite, file, request, XmpHelperTime{second, second});
        EXPECT_EQ(run.result, c.result) << run.failure;
        EXPECT_EQ(run.failure, c.failure);
        EXPECT_GE(disk.disk.slowWrites(), 1u) << "the helper's write went to the slow disk";
        if (c.result == XmpHelperResult::Answered) {
            EXPECT_EQ(std::filesystem::file_size(disk.backing.path + "/out.jpg"), c.bytes);
        }
    }
}

} // namespace

TEST(XmpHelperDisk, AHelperWaitingForItsDiskIsGivenTheDisksTimeAndOneThatNeverTakesTheWriteIsEndedNamingIt)
{
    if (const std::string why = oru::test::slowDiskUnavailable(); !why.empty())
        GTEST_SKIP() << "no slow disk can be mounted here: " << why;
    oru::test::runInAFreshProcess(aHelperWaitingForItsDisk);
}

namespace {

std::vector<uint8_t> bareJpeg()
{
    return oru::imgio::test::encodeJpeg(8, 8, 3);
}

std::vector<uint8_t> barePng()
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep d, png_size_t n) {
            auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            o->insert(o->end(), d, d + n);
        },
        nullptr);
    png_set_IHDR(png, info, 4, 4, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::uint8_t row[4] = {0, 80, 160, 240};
    for (int y = 0; y < 4; ++y)
        png_write_row(png, row);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// What a camera's JPEG holds once its photographer titled and tagged it: EXIF, IPTC keywords and XMP
// of the photographer's and of a photo manager's.
oru::imgio::Metadata taggedMetadata()
{
    const std::vector<uint8_t> jpeg = oru::test::sampleJpegHeader();
    oru::binary_parse::ByteArrayCursor cursor(jpeg.data(), jpeg.size());
    oru::imgio::Metadata m;
    readMetadataFromByteArray(m, cursor, oru::text::FastString());
    m.set(oru::text::FastString("tiff:Make"), oru::text::FastString("Gullcam"));
    m.set(oru::text::FastString("xmpMM:InstanceID"), oru::text::FastString("xmp.iid:1"));
    m.set(oru::text::FastString("crs:Exposure2012"), oru::text::FastString("+0.50"));
    return m;
}

// What the file holds: a JPEG's blocks, a PNG's XMP packet.
PropertyMap propertiesOf(const std::string& file)
{
    MetaDataParser back;
    if (file.size() < 4 || file.compare(file.size() - 4, 4, ".png") != 0) {
        back.parseFile(file);
        return back.properties();
    }
    const std::string bytes = oru::test::readAll(file);
    const std::string end = "</x:xmpmeta>";
    const std::size_t from = bytes.find("<x:xmpmeta"), to = bytes.find(end);
    if (from == std::string::npos || to == std::string::npos)
        return {};
    back.loadXMPData(bytes.substr(from, to + end.size() - from));
    return back.properties();
}

void photographsOnASlowDisk()
{
    mountsOfItsOwn();
    struct Case
    {
        const char* what;
        std::string ext;
        SlowDisk::Speed speed;
        // The photograph's time on the clock; 0: 30 s.
        unsigned wallSeconds;
        // Empty: all its metadata is kept.
        const char* note;
    };
    // A disk that takes a kilobyte a second, where the helper has a second of processor time and of
    // idle time: its write waits for the disk several times as long.
    const Case cases[] = {
        {"a JPEG on a disk of 1 KB a second", ".jpg", {1 * kKB, false}, 0, ""},
        {"a PNG on a disk of 1 KB a second", ".png", {1 * kKB, false}, 0, ""},
        {"a JPEG on a disk that never takes the write",
         ".jpg",
         {0, false},
         1,
         " is written without its metadata (XMP, EXIF and IPTC lost): the disk did not take the XMP helper's "
         "write within 1 s\n"},
    };
    const oru::imgio::Metadata metadata = taggedMetadata();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bare = c.ext == ".jpg" ? bareJpeg() : barePng();
        Folder fast;
        const std::string reference = fast.path + "/.ref.saving-1-1" + c.ext;
        writeBytes(reference, bare);
        ASSERT_TRUE(metadata.writeToNewFile(oru::text::FastString(reference)));
        ASSERT_EQ(propertiesOf(reference).count("xmpMM:InstanceID"), 1u);

        MountedDisk disk(c.speed);
        ASSERT_TRUE(disk.disk.mounted()) << disk.disk.why();
        const std::string base = ".out.saving-1-2" + c.ext;
        const std::string saved = disk.mountPoint.path + "/" + base;
        writeBytes(saved, bare);
        XmpHelperLimits limits;
        limits.seconds = 1;
        limits.wallSeconds = c.wallSeconds;
        setXmpHelperLimits(limits);
        ::testing::internal::CaptureStderr();
        const bool written = metadata.writeToNewFile(oru::text::FastString(saved));
        const std::string note = ::testing::internal::GetCapturedStderr();
        resetXmpHelperLimits();
        EXPECT_TRUE(written);
        EXPECT_GE(disk.disk.slowWrites(), 1u) << "the helper's write went to the slow disk";
        if (*c.note == 0) {
            EXPECT_EQ(note, "");
            EXPECT_EQ(propertiesOf(saved), propertiesOf(reference));
        } else {
            EXPECT_EQ(note, "note: " + disk.mountPoint.path + "/out" + c.ext + c.note);
            EXPECT_EQ(oru::test::readAll(saved), std::string(bare.begin(), bare.end()));
            // No smaller write was tried on it.
            EXPECT_EQ(disk.disk.writesGivenUp(), 1u);
        }
        EXPECT_EQ(disk.backing.names(), std::vector<std::string>{base});
    }
}

} // namespace

// A photograph saved to a slow disk keeps its XMP, EXIF and IPTC whole, with no note; one on a disk
// that never takes the write is written without them, the note naming the disk.
TEST(XmpHelperDisk, AJpegAndAPngSavedToASlowDiskKeepAllTheirMetadata)
{
    if (const std::string why = oru::test::slowDiskUnavailable(); !why.empty())
        GTEST_SKIP() << "no slow disk can be mounted here: " << why;
    oru::test::runInAFreshProcess(photographsOnASlowDisk);
}

} // namespace xmp_helper_disk_test
