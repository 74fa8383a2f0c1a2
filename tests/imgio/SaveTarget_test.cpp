// Saving under stress: a disk that fills up at any step of a save, and a save over the image that
// is being read. A full disk is a file-size limit (RLIMIT_FSIZE), which needs no privileges: a
// write past it fails with EFBIG as a full disk's fails with ENOSPC.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "imgio/PngSaver.h"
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

enum class Kind { Tiff, Jpeg, Png };

int save(Kind kind, const imaging::Image::Ptr& image, const MetadataPtr& metadata, const std::string& path)
{
    if (kind == Kind::Tiff)
        return TiffSaver::create(image, {}, metadata, TiffSaver::None, 0)->save(path.c_str(), imaging::PfRGB16, {});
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

// A pid that no process of this namespace has: one that has just ended.
pid_t endedPid()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// A twin as a save killed outright leaves it: the name the save gave it, nobody holding it.
std::string deadTwinOf(const std::string& target)
{
    std::string twin;
    {
        detail::SaveTarget killed(target);
        EXPECT_TRUE(killed.created()) << killed.error();
        twin = killed.twinPath();
    }
    test::writeFile(twin, {'x'});
    return std::filesystem::path(twin).filename().string();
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

// A save clears only what saves of the same file left when killed outright: twins nobody holds,
// whatever pid their name carries. Files that only look like twins, twins of other files and the
// twin of a save in progress stay.
TEST_F(SaveTargetTest, OnlyDeadTwinsOfTheSavedFileAreRemoved)
{
    const std::string gone = std::to_string(endedPid());
    const std::string parent = std::to_string(::getppid());
    const std::vector<std::string> kept = {
        ".report.saving-" + gone + "-0.docx", ".notes.saving-" + gone + "-7.txt.bak", "..saving-" + gone + "-2",
        ".other.saving-" + gone + "-0.tif",   ".out.saving-" + gone + "-3.tif.bak",  ".out.saving-" + gone + "-3.tiff",
        ".out.saving-0" + gone + "-3.tif",     "out.saving-" + gone + "-1.tif",       ".out.saving-" + gone + "-x.tif",
    };
    const std::vector<std::string> dead = {".out.saving-" + gone + "-3.tif", ".out.saving-" + parent + "-4.tif"};
    const std::string out = dir.file("out.tif");
    detail::SaveTarget live(out);
    ASSERT_TRUE(live.created()) << live.error();
    for (const auto& name : kept)
        test::writeFile(dir.file(name), {'k'});
    for (const auto& name : dead)
        test::writeFile(dir.file(name), {'d'});

    // The metadata toolkit puts a new file under the save's twin's name: held all the same.
    ASSERT_EQ(save(Kind::Tiff, noise(40, 30), ratingOnly(), out), 0);
    std::vector<std::string> expected = kept;
    expected.push_back("out.tif");
    expected.push_back(std::filesystem::path(live.twinPath()).filename().string());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(dir.path), expected);

    test::writeFile(live.twinPath(), {'l', 'i', 'v', 'e'});
    ASSERT_TRUE(live.commit()) << live.error();
    EXPECT_EQ(readText(out), "live");
}

// The metadata toolkit writes the twin anew beside it and renames that over it: the save takes the
// new file's lock, and a save of the same file meanwhile leaves it.
TEST_F(SaveTargetTest, ATwinWrittenAnewByTheMetadataToolkitStaysHeld)
{
    const std::string out = dir.file("out.jpg");
    ASSERT_EQ(save(Kind::Jpeg, noise(40, 30), {}, dir.file("pixels.jpg")), 0);
    const std::string pixels = readText(dir.file("pixels.jpg"));
    detail::SaveTarget target(out);
    std::ofstream(target.twinPath(), std::ios::binary) << pixels;
    struct stat before {}, after {};
    ASSERT_EQ(::stat(target.twinPath().c_str(), &before), 0);
    ASSERT_TRUE(ratingOnly()->writeToNewFile(text::FastString(target.twinPath())));
    ASSERT_EQ(::stat(target.twinPath().c_str(), &after), 0);
    ASSERT_NE(before.st_ino, after.st_ino) << "the toolkit wrote the file in place: nothing to test";
    target.relock();
    removeStaleSaveTwins(out);
    ASSERT_TRUE(std::filesystem::exists(target.twinPath()));
    ASSERT_TRUE(target.commit()) << target.error();
    EXPECT_GT(readText(out).size(), pixels.size());
}

// A save in another pid namespace (a container) whose pid is no process here: its twin is held,
// so a save from here leaves it, and both saves end well.
TEST_F(SaveTargetTest, ALiveSaveInAnotherPidNamespaceKeepsItsTwin)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a pid namespace of a chosen pid needs root";
    const pid_t wanted = endedPid();
    const std::string out = dir.file("out.tif");
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    constexpr int kNoNamespace = 77;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        // The namespace's own /proc, in a mount namespace of its own, sets the pid its next process gets.
        if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0 ||
            ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(kNoNamespace);
        const pid_t init = ::fork();
        if (init == 0) {
            const std::string last = std::to_string(wanted - 1);
            const int fd = ::mount("proc", "/proc", "proc", 0, nullptr) == 0
                               ? ::open("/proc/sys/kernel/ns_last_pid", O_WRONLY)
                               : -1;
            if (fd < 0 || ::write(fd, last.data(), last.size()) != ssize_t(last.size()))
                ::_exit(kNoNamespace);
            ::close(fd);
            const pid_t saver = ::fork();
            if (saver == 0) {
                detail::SaveTarget target(out);
                const std::string name = target.created() ? target.twinPath() + "\n" : "\n";
                if (::write(ready[1], name.data(), name.size()) != ssize_t(name.size()))
                    ::_exit(2);
                char byte;
                while (::read(release[0], &byte, 1) > 0) {
                }
                std::ofstream(target.twinPath(), std::ios::binary) << "theirs";
                ::_exit(target.commit() ? 0 : 1);
            }
            int status = 0;
            ::waitpid(saver, &status, 0);
            ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 3);
        }
        int status = 0;
        ::waitpid(init, &status, 0);
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 3);
    }
    ::close(ready[1]);
    ::close(release[0]);
    std::string twin;
    char c;
    while (::read(ready[0], &c, 1) == 1 && c != '\n')
        twin += c;
    ::close(ready[0]);
    if (twin.empty()) {
        ::close(release[1]);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == kNoNamespace)
            GTEST_SKIP() << "no pid namespace here";
        FAIL() << "the other save made no twin: " << status;
    }
    EXPECT_NE(twin.find(".saving-" + std::to_string(wanted) + "-"), std::string::npos) << twin;

    const bool saved = save(Kind::Tiff, noise(40, 30), ratingOnly(), out) == 0;
    EXPECT_TRUE(std::filesystem::exists(twin)) << twin;
    ::close(release[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(readText(out), "theirs");
}

// Every name the file system takes can be saved, whatever the format and with metadata (whose
// toolkit makes a longer name still beside the twin); a name it does not take fails with the cause.
TEST_F(SaveTargetTest, NamesUpToTheFileSystemsLimitAreSaved)
{
    const auto image = noise(40, 30);
    for (Kind kind : {Kind::Tiff, Kind::Jpeg, Kind::Png}) {
        const std::string ext = kind == Kind::Tiff ? ".tif" : kind == Kind::Jpeg ? ".jpg" : ".png";
        for (const std::size_t length : {std::size_t(225), std::size_t(236), std::size_t(250), std::size_t(255)}) {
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

// A cut twin's name still tells whose twin it is: two long names alike in their first 240 bytes
// have twins apart, and a save clears only its own file's dead ones.
TEST_F(SaveTargetTest, ALongNamesTwinIsItsFilesAlone)
{
    const std::string head(240, 'n');
    const std::string a = dir.file(head + "-one.jpg"), b = dir.file(head + "-two.jpg");
    const std::string deadOfA = deadTwinOf(a), deadOfB = deadTwinOf(b);
    EXPECT_NE(deadOfA.substr(0, deadOfA.find(".saving-")), deadOfB.substr(0, deadOfB.find(".saving-")));
    for (const std::string& twin : {deadOfA, deadOfB}) {
        // With room for the metadata toolkit's temporary file beside the twin.
        EXPECT_LE(twin.size() + std::strlen("._00_"), std::size_t(NAME_MAX)) << twin;
        EXPECT_EQ(std::filesystem::path(twin).extension(), ".jpg");
    }
    detail::SaveTarget liveOfA(a);
    ASSERT_TRUE(liveOfA.created()) << liveOfA.error();
    const std::string liveTwin = std::filesystem::path(liveOfA.twinPath()).filename().string();
    removeStaleSaveTwins(a);
    EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{std::min(deadOfB, liveTwin), std::max(deadOfB, liveTwin)}));
    removeStaleSaveTwins(b);
    EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{liveTwin});
}

} // namespace save_target_test
