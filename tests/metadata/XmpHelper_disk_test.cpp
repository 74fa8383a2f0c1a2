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
#include "support/TestLogWriter.h"

#include <gtest/gtest.h>

#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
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
        // The save fails on this disk.
        bool fails;
    };
    // A disk that takes a kilobyte a second, where the helper has a second of processor time and of
    // idle time: its write waits for the disk several times as long.
    const Case cases[] = {
        {"a JPEG on a disk of 1 KB a second", ".jpg", {1 * kKB, false}, 0, false},
        {"a PNG on a disk of 1 KB a second", ".png", {1 * kKB, false}, 0, false},
        {"a JPEG on a disk that never takes the write", ".jpg", {0, false}, 1, true},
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
        errno = 0;
        const bool written = metadata.writeToNewFile(oru::text::FastString(saved));
        const int error = errno;
        const std::string note = ::testing::internal::GetCapturedStderr();
        resetXmpHelperLimits();
        EXPECT_EQ(written, !c.fails);
        EXPECT_EQ(note, "");
        EXPECT_GE(disk.disk.slowWrites(), 1u) << "the helper's write went to the slow disk";
        if (!c.fails) {
            EXPECT_EQ(propertiesOf(saved), propertiesOf(reference));
        } else {
            // The save fails there, naming the disk, and tries no smaller write on it.
            EXPECT_EQ(error, ETIMEDOUT) << std::strerror(error);
            EXPECT_EQ(oru::test::readAll(saved), std::string(bare.begin(), bare.end()));
            EXPECT_EQ(disk.disk.writesGivenUp(), 1u);
        }
        EXPECT_EQ(disk.backing.names(), std::vector<std::string>{base});
    }
}

} // namespace

// A photograph saved to a slow disk keeps its XMP, EXIF and IPTC whole, with no note; the save of one
// on a disk that never takes the write fails there, naming the disk.
TEST(XmpHelperDisk, AJpegAndAPngSavedToASlowDiskKeepAllTheirMetadata)
{
    if (const std::string why = oru::test::slowDiskUnavailable(); !why.empty())
        GTEST_SKIP() << "no slow disk can be mounted here: " << why;
    oru::test::runInAFreshProcess(photographsOnASlowDisk);
}

namespace {

// The children of this process not yet reaped, alive or not, of all its threads.
std::vector<pid_t> unreapedChildren()
{
    std::vector<pid_t> all;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "children");
        for (pid_t pid = 0; in >> pid;)
            all.push_back(pid);
    }
    return all;
}

// Waits, up to a bound, for every child of this process to be reaped by whoever reaps it: for each,
// its end, then its reap, which follows at once.
bool allChildrenReaped(std::chrono::seconds bound)
{
    const auto until = std::chrono::steady_clock::now() + bound;
    for (std::vector<pid_t> left = unreapedChildren(); !left.empty(); left = unreapedChildren()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until)
            return false;
        const int pidfd = int(::syscall(SYS_pidfd_open, left.front(), 0));
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            ::poll(&p, 1, int(std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count()));
            ::close(pidfd);
        }
        sched_yield();
    }
    return true;
}

// A TIFF of `side` by `side` grey pixels, its directory after them, as a camera's converter writes it.
std::vector<uint8_t> bareTiff(const std::string& folder, std::uint32_t side)
{
    const std::string path = folder + "/bare.tif";
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, side);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, side);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, side);
    std::vector<uint8_t> row(side, 128);
    for (std::uint32_t y = 0; y < side; ++y)
        TIFFWriteScanline(tiff, row.data(), y, 0);
    TIFFClose(tiff);
    const std::string bytes = oru::test::readAll(path);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void photographsOnADiskThatStops()
{
    mountsOfItsOwn();
    struct Case
    {
        const char* what;
        std::string ext;
        SlowDisk::Speed speed;
    };
    const std::uint64_t fast = std::uint64_t(1) << 30;
    // A TIFF of 2 MB: two whole files of it would take a disk of 16 KB a second over 4 minutes; its
    // helper reads and writes a few KB of it.
    const Case cases[] = {
        {"a JPEG on a disk that stops at the helper's write", ".jpg", {0, false, 0, true, false}},
        {"a JPEG on a disk that stops at the helper's close", ".jpg", {fast, false, 0, false, true}},
        {"a TIFF of 2 MB on a disk that stops at the helper's write", ".tif", {0, false, 0, true, false}},
    };
    const oru::imgio::Metadata metadata = taggedMetadata();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder scratch;
        const std::vector<uint8_t> bare = c.ext == ".jpg" ? bareJpeg() : bareTiff(scratch.path, 1448);
        auto disk = std::make_unique<MountedDisk>(c.speed);
        ASSERT_TRUE(disk->disk.mounted()) << disk->disk.why();
        const std::string base = ".out.saving-1-3" + c.ext;
        const std::string saved = disk->mountPoint.path + "/" + base;
        writeBytes(saved, bare);
        XmpHelperLimits limits;
        limits.seconds = 1;
        limits.wallSeconds = 1;
        setXmpHelperLimits(limits);
        oru::test::TestLogWriter log;
        // The write ends on its own, within its bounds; where it would not, the disk is ended so
        // that the test goes on.
        std::mutex mutex;
        std::condition_variable changed;
        bool ended = false, written = true;
        int error = 0;
        std::thread save([&] {
            errno = 0;
            const bool w = metadata.writeToNewFile(oru::text::FastString(saved));
            const int e = errno;
            std::lock_guard<std::mutex> lock(mutex);
            ended = true;
            written = w;
            error = e;
            changed.notify_all();
        });
        {
            std::unique_lock<std::mutex> lock(mutex);
            EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return ended; }))
                << "the save waits on the disk that stopped";
        }
        EXPECT_TRUE(disk->disk.stopped());
        // One helper, held by the disk still: no smaller write was tried on it.
        std::vector<pid_t> helpers = unreapedChildren();
        helpers.erase(std::remove(helpers.begin(), helpers.end(), disk->disk.server()), helpers.end());
        EXPECT_LE(helpers.size(), 1u);
        disk->disk.end();
        save.join();
        resetXmpHelperLimits();
        EXPECT_FALSE(written);
        EXPECT_EQ(error, ETIMEDOUT) << std::strerror(error);
        EXPECT_EQ(log.countContaining("the disk did not take the XMP helper's write within 1 s"), 1u);
        EXPECT_TRUE(allChildrenReaped(std::chrono::seconds(60))) << "the helper the disk held is reaped";
        EXPECT_TRUE(oru::test::readAll(disk->backing.path + "/" + base) ==
                    std::string(bare.begin(), bare.end()))
            << "the file is as it was";
        disk.reset();
    }
}

} // namespace

// A disk that stops answering while the helper writes (or closes) ends the save at its bound, a TIFF's
// bound that of what its helper writes: the save fails naming the disk, tries no smaller write there,
// waits on that disk for nothing after, and the helper it held is reaped once it answers.
TEST(XmpHelperDisk, ADiskThatStopsAnsweringEndsTheSaveAtItsBoundAndItsHelperIsReapedOnceItAnswers)
{
    if (const std::string why = oru::test::slowDiskUnavailable(); !why.empty())
        GTEST_SKIP() << "no slow disk can be mounted here: " << why;
    oru::test::runInAFreshProcess(photographsOnADiskThatStops);
}

namespace {

// The connection of the slow disk mounted in the namespace of the process `pid` (of any of its
// threads: one that ended first shows no mounts), aborted through the connections' own file system,
// mounted here where it is not: whatever waits on that disk ends.
void abortDiskOf(pid_t pid)
{
    const std::string connections = "/sys/fs/fuse/connections";
    if (std::filesystem::is_empty(connections))
        ::mount("fusectl", connections.c_str(), "fusectl", 0, nullptr);
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream in(task.path() / "mountinfo");
        for (std::string line; std::getline(in, line);) {
            if (line.find(" oru_slow_disk ") == std::string::npos)
                continue;
            std::istringstream fields(line);
            std::string id, parent, device;
            fields >> id >> parent >> device;
            std::ofstream(connections + "/" + device.substr(device.find(':') + 1) + "/abort") << "1";
        }
    }
}

void aTestEndedFromOutside()
{
    // The connections' file system, should it be mounted to end a disk, goes with this process.
    mountsOfItsOwn();
    Folder backing, mountPoint;
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t test = ::fork();
    ASSERT_GE(test, 0) << std::strerror(errno);
    if (test == 0) {
        // The test: its disk, and a file of its own open on it as its first descriptor, the first
        // its end closes.
        ::close(ready[0]);
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(1);
        SlowDisk disk(backing.path, mountPoint.path, {std::uint64_t(1) << 30, false});
        const int file = ::open((mountPoint.path + "/open.jpg").c_str(), O_WRONLY | O_CREAT, 0600);
        if (!disk.mounted() || file < 0 || ::write(file, "x", 1) != 1 || ::dup2(file, 0) != 0 ||
            ::write(ready[1], "r", 1) != 1)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char r = 0;
    ASSERT_EQ(::read(ready[0], &r, 1), 1) << "the test mounted its disk";
    ::close(ready[0]);
    const int pidfd = int(::syscall(SYS_pidfd_open, test, 0));
    ASSERT_GE(pidfd, 0) << std::strerror(errno);
    // Ended from outside, as a run that times out is.
    ASSERT_EQ(::kill(test, SIGKILL), 0);
    pollfd p{pidfd, POLLIN, 0};
    const bool ends = ::poll(&p, 1, 60'000) == 1;
    EXPECT_TRUE(ends) << "the killed test waits on its own disk";
    if (!ends)
        abortDiskOf(test);
    ::close(pidfd);
    int status = 0;
    EXPECT_EQ(::waitpid(test, &status, 0), test);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_TRUE(allChildrenReaped(std::chrono::seconds(60)));
}

} // namespace

// A test ended from outside while it has a file open on its disk ends: its disk's server, a process
// of its own, answers its last close and then ends with it, leaving nothing in D.
TEST(XmpHelperDisk, ATestEndedFromOutsideLeavesNothingWaitingOnItsDisk)
{
    if (const std::string why = oru::test::slowDiskUnavailable(); !why.empty())
        GTEST_SKIP() << "no slow disk can be mounted here: " << why;
    oru::test::runInAFreshProcess(aTestEndedFromOutside);
}

} // namespace xmp_helper_disk_test
