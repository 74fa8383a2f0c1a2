// The folder a metadata write has of its own beside the twin, in folders other users share: names
// they take ahead and a folder they swap for a link cost the photograph nothing and lend nothing of
// the person's to them. As the superuser the person and the other user are two users of their own
// (the person in a fresh process of the test that becomes that user); otherwise both are this user,
// which still takes the names ahead and swaps the folder.

#include "imgio/JpegTestUtil.h"
#include "metadata/MetadataFixtures.h"
#include "metadata/MetaDataParser.h"
#include "imgio/Metadata.h"
#include "support/FreshProcess.h"
#include "support/LimitedRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace xmp_file_write_test {

using oru::test::TiffBuilder;

namespace {

// The person who saves, and the other user who shares the folder with them: as the superuser, two
// users nothing else is (taken once, in the test's process: children take the same); else this
// user, twice.
uid_t user(int index)
{
    static const uid_t users[2] = {::geteuid() == 0 ? oru::test::limitedUid(0) : ::geteuid(),
                                   ::geteuid() == 0 ? oru::test::limitedUid(1) : ::geteuid()};
    return users[index];
}
uid_t person()
{
    return user(1);
}
uid_t other()
{
    return user(0);
}

bool become(uid_t uid)
{
    return ::geteuid() == uid ||
           (::setgroups(0, nullptr) == 0 && ::setgid(gid_t(uid)) == 0 && ::setuid(uid) == 0);
}

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> all;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        all.push_back(e.path().filename().string());
    std::sort(all.begin(), all.end());
    return all;
}

// A folder of the test's own with the mode asked for, owned by `owner`; removed with it.
struct Folder
{
    Folder(mode_t mode, uid_t owner)
    {
        char name[] = "/tmp/oru_xmp_writefolder_test_XXXXXX";
        path = ::mkdtemp(name);
        ::chmod(path.c_str(), mode);
        ::chown(path.c_str(), owner, gid_t(owner));
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::vector<std::string> names() const { return namesIn(path); }
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

std::vector<uint8_t> bareFile(const std::string& ext)
{
    if (ext == ".jpg")
        return oru::imgio::test::encodeJpeg(8, 8, 3);
    TiffBuilder t(false);
    t.directory({{271, 2, 8, TiffBuilder::ascii("Gullcam")}});
    return t.bytes().data();
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

oru::imgio::Metadata titled()
{
    oru::imgio::Metadata m;
    m.set(oru::text::FastString("dc:title"), oru::text::FastString("Red kite"));
    m.set(oru::text::FastString("exif:ExposureTime"), oru::text::FastString("1/250"));
    return m;
}

std::string titleOf(const std::string& file)
{
    oru::metadata::MetaDataParser back;
    if (back.parseFile(file) != 0)
        return "(unreadable)";
    std::string v;
    back.value("dc:title", v);
    return v;
}

// In a child of this process, as `user`: the write of the twin `twin`, which ends the child with 0
// when it wrote without a note, else with 1 and the note on standard error.
[[noreturn]] void writeAs(uid_t user, const std::string& twin)
{
    if (!become(user)) {
        std::fprintf(stderr, "the person's user could not be taken\n");
        ::_exit(1);
    }
    ::testing::internal::CaptureStderr();
    const bool written = titled().writeToNewFile(oru::text::FastString(twin));
    const std::string note = ::testing::internal::GetCapturedStderr();
    std::fprintf(stderr, "%s%s", note.c_str(), written ? "" : "not written\n");
    ::_exit(written && note.empty() ? 0 : 1);
}

// Forks, after the output so far is out (a child would write it again).
pid_t forked()
{
    std::fflush(nullptr);
    return ::fork();
}

const char* const kExts[] = {".jpg", ".tif"};
const std::string kTwin = ".out.saving-1-2";

// Another user who saw the twin appear in a sticky shared folder takes the write folder's name (a
// folder of theirs, or a link to one) and the work copy's name beside the twin (a link into their
// folder): the write takes names of its own, keeps the metadata, writes nothing through theirs and
// leaves their names as they were.
void namesTakenAhead()
{
    struct Case
    {
        const char* what;
        bool folder, folderLink, copyLink;
    };
    const Case cases[] = {
        {"a folder at the write folder's name", true, false, false},
        {"a link to their folder at the write folder's name", false, true, false},
        {"a folder there and a link at the work copy's name", true, false, true},
        {"a link at the work copy's name alone", false, false, true},
    };
    for (const char* ext : kExts)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(ext) + ", " + c.what);
            Folder shared(01777, 0), theirs(0777, other());
            const std::string twin = shared.file(kTwin + ext);
            writeBytes(twin, bareFile(ext));
            ::chown(twin.c_str(), person(), gid_t(person()));
            std::vector<std::string> planted;
            auto plant = [&](const std::string& name) {
                ::lchown(shared.file(name).c_str(), other(), gid_t(other()));
                planted.push_back(name);
            };
            if (c.folder) {
                ASSERT_EQ(::mkdir(shared.file(kTwin + ext + "._d_").c_str(), 0777), 0);
                // Not empty: a folder someone uses, not one a write of this twin's left.
                std::ofstream(shared.file(kTwin + ext + "._d_/theirs.txt")) << "theirs";
                ::chmod(shared.file(kTwin + ext + "._d_").c_str(), 0777);
                ::chown(shared.file(kTwin + ext + "._d_/theirs.txt").c_str(), other(), gid_t(other()));
                plant(kTwin + ext + "._d_");
            }
            if (c.folderLink) {
                ASSERT_EQ(::symlink(theirs.path.c_str(), shared.file(kTwin + ext + "._d_").c_str()), 0);
                plant(kTwin + ext + "._d_");
            }
            if (c.copyLink) {
                ASSERT_EQ(::symlink(theirs.file("stolen").c_str(), shared.file(kTwin + ext + "._w_").c_str()), 0);
                plant(kTwin + ext + "._w_");
            }
            const pid_t child = forked();
            if (child == 0)
                writeAs(person(), twin);
            int status = -1;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write failed or gave a note";
            EXPECT_EQ(titleOf(twin), "Red kite");
            EXPECT_TRUE(std::filesystem::is_empty(theirs.path)) << "written through their link";
            planted.push_back(kTwin + ext);
            std::sort(planted.begin(), planted.end());
            EXPECT_EQ(shared.names(), planted);
            if (c.folder) {
                EXPECT_EQ(namesIn(shared.file(kTwin + ext + "._d_")), std::vector<std::string>{"theirs.txt"});
            }
        }
}

// In a folder of another user's that the person may write in (not sticky), that user, told that the
// write's folder was made (by the test's hold between its making and its use, as inotify would tell
// them), renames it away and puts a link to a folder of their own in its place: the write makes and
// reads nothing of the person's in their folder and still keeps the metadata.
void folderSwappedForALink()
{
    for (const char* ext : kExts) {
        SCOPED_TRACE(ext);
        Folder shared(0777, other()), theirs(0777, other());
        const std::string twin = shared.file(kTwin + ext);
        writeBytes(twin, bareFile(ext));
        ::chown(twin.c_str(), person(), gid_t(person()));
        const std::string fifo = theirs.path + ".hold";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
        ::chmod(fifo.c_str(), 0666);
        // Read by the other user: the folder's name comes there while the write waits for it.
        const int hold = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(hold, 0);
        // Open while the person's write runs: its end tells the other user that no hold came.
        int ended[2];
        ASSERT_EQ(::pipe2(ended, O_CLOEXEC), 0);
        const pid_t swapper = forked();
        if (swapper == 0) {
            ::close(ended[1]);
            if (!become(other()))
                ::_exit(3);
            pollfd p[2] = {{hold, POLLIN, 0}, {ended[0], POLLIN, 0}};
            std::string name;
            while (name.empty() || name.back() != '\n') {
                if (::poll(p, 2, 60000) <= 0 || (p[0].revents & POLLIN) == 0)
                    ::_exit(2);
                char c[256];
                const ssize_t n = ::read(hold, c, sizeof c);
                if (n <= 0)
                    ::_exit(2);
                name.append(c, std::size_t(n));
            }
            name.pop_back();
            const std::string made = shared.file(name);
            if (::rename(made.c_str(), shared.file("moved").c_str()) != 0 ||
                ::symlink(theirs.path.c_str(), made.c_str()) != 0)
                ::_exit(4);
            ::close(hold);
            ::_exit(0);
        }
        ::close(hold);
        ::close(ended[0]);
        const pid_t writer = forked();
        if (writer == 0) {
            ::setenv("ORU_TEST_HOLD_WRITE_FOLDER", fifo.c_str(), 1);
            writeAs(person(), twin);
        }
        ::close(ended[1]);
        int status = -1;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write failed or gave a note";
        ASSERT_EQ(::waitpid(swapper, &status, 0), swapper);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 3) << "the other user could not be taken";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write folder was not held for the swap";
        EXPECT_EQ(titleOf(twin), "Red kite");
        EXPECT_TRUE(std::filesystem::is_empty(theirs.path)) << "a file of the person's made in their folder";
        std::filesystem::remove(fifo);
    }
}

// The other user, told as above that the write's folder was made, renames it away and renames an
// empty folder of the person's there in its place: the write uses nothing but the folder it made,
// and the person's folder stays, empty, where the other user put it.
void folderSwappedForAnotherOfThePersons()
{
    for (const char* ext : kExts) {
        SCOPED_TRACE(ext);
        Folder shared(0777, other());
        const std::string twin = shared.file(kTwin + ext);
        writeBytes(twin, bareFile(ext));
        ::chown(twin.c_str(), person(), gid_t(person()));
        const std::string mine = shared.file("mine");
        ASSERT_EQ(::mkdir(mine.c_str(), 0700), 0);
        ::chown(mine.c_str(), person(), gid_t(person()));
        struct stat minest
        {
        };
        ASSERT_EQ(::stat(mine.c_str(), &minest), 0);
        const std::string fifo = shared.path + ".hold";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
        ::chmod(fifo.c_str(), 0666);
        const int hold = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(hold, 0);
        const pid_t swapper = forked();
        if (swapper == 0) {
            if (!become(other()))
                ::_exit(3);
            pollfd p{hold, POLLIN, 0};
            std::string name;
            while (name.empty() || name.back() != '\n') {
                char c[256];
                const ssize_t n = ::poll(&p, 1, 60000) == 1 ? ::read(hold, c, sizeof c) : -1;
                if (n <= 0)
                    ::_exit(2);
                name.append(c, std::size_t(n));
            }
            name.pop_back();
            const std::string made = shared.file(name);
            if (::rename(made.c_str(), shared.file("moved").c_str()) != 0 ||
                ::rename(shared.file("mine").c_str(), made.c_str()) != 0)
                ::_exit(4);
            ::close(hold);
            ::_exit(0);
        }
        ::close(hold);
        const pid_t writer = forked();
        if (writer == 0) {
            ::setenv("ORU_TEST_HOLD_WRITE_FOLDER", fifo.c_str(), 1);
            writeAs(person(), twin);
        }
        int status = -1;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write failed or gave a note";
        ASSERT_EQ(::waitpid(swapper, &status, 0), swapper);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 3) << "the other user could not be taken";
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write folder was not held for the swap";
        EXPECT_EQ(titleOf(twin), "Red kite");
        bool kept = false;
        for (const auto& e : std::filesystem::directory_iterator(shared.path)) {
            struct stat st
            {
            };
            kept = kept || (::lstat(e.path().c_str(), &st) == 0 && st.st_ino == minest.st_ino &&
                            st.st_dev == minest.st_dev);
        }
        EXPECT_TRUE(kept) << "the person's folder was taken for the write's and removed";
        std::filesystem::remove(fifo);
    }
}

// A folder the person may write in but not list (a drop box): another user's (0733), their own
// (0333) or the superuser's (1733). The write keeps the metadata and leaves nothing beside the twin.
void writtenInADropBox()
{
    struct Case
    {
        const char* what;
        mode_t mode;
        int owner; // 0: the other user, 1: the person, 2: the superuser
    };
    const Case cases[] = {
        {"another user's, 0733", 0733, 0},
        {"the person's own, 0333", 0333, 1},
        {"the superuser's, 1733", 01733, 2},
    };
    if (::geteuid() != 0)
        std::printf("not the superuser: only the person's own drop box, as no second user can be had\n");
    for (const char* ext : kExts)
        for (const Case& c : cases) {
            if (::geteuid() != 0 && c.owner != 1)
                continue;
            SCOPED_TRACE(std::string(ext) + ", " + c.what);
            Folder box(0700, c.owner == 0 ? other() : c.owner == 1 ? person() : 0);
            const std::string twin = box.file(kTwin + ext);
            writeBytes(twin, bareFile(ext));
            ::chown(twin.c_str(), person(), gid_t(person()));
            ASSERT_EQ(::chmod(box.path.c_str(), c.mode), 0);
            const pid_t child = forked();
            if (child == 0)
                writeAs(person(), twin);
            int status = -1;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write failed or gave a note";
            ::chmod(box.path.c_str(), 0700);
            EXPECT_EQ(titleOf(twin), "Red kite");
            EXPECT_EQ(box.names(), std::vector<std::string>{kTwin + ext});
        }
}

} // namespace

TEST(XmpWriteFolder, ADropBoxKeepsTheMetadata)
{
    oru::test::runInAFreshProcess(writtenInADropBox);
}

TEST(XmpWriteFolder, AWriteFolderSwappedForAnotherOfThePersonsIsNeitherUsedNorRemoved)
{
    oru::test::runInAFreshProcess(folderSwappedForAnotherOfThePersons);
}

TEST(XmpWriteFolder, AWriteFolderSwappedForALinkLeadsNothingIntoTheOtherUsersFolder)
{
    oru::test::runInAFreshProcess(folderSwappedForALink);
}

TEST(XmpWriteFolder, NamesTakenAheadInASharedFolderCostTheWriteNothing)
{
    oru::test::runInAFreshProcess(namesTakenAhead);
}

} // namespace xmp_file_write_test
