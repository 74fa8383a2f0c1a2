/*
 * Checks the descriptor-level and path-level functions of NativeFile against real files, a pipe
 * and a temporary directory. Failures come back in different ways, and the tests pin down which:
 * -1 from the descriptor and size calls, false or an empty string from some path calls,
 * std::runtime_error from others. Several tests write through the library and read back through
 * the local stream helpers, so that the two sides do not share code. Two tests change process-wide
 * state, the file-size limit and the temp folder, and must put it back.
 */
#include "filesystem/NativeFile.h"

#include "filesystem/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace oru::filesystem {

namespace native_file_test {
namespace {

using test::TempDir;

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeAll(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

TEST(NativeFile, IntegersAreLittleEndianAndReadBack)
{
    TempDir dir;
    const std::string path = dir.file("ints.bin");
    int fd = openForWriting(path.c_str());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(4, writeInt32(fd, 258));
    EXPECT_EQ(8, writeInt64(fd, -2));
    EXPECT_EQ(0, closeFile(fd));
    // 258 is 0x0102, hence 02 01 00 00, and -2 is fe followed by seven ff. The explicit length 5
    // keeps the zero bytes in the string.
    EXPECT_EQ(std::string("\x02\x01\x00\x00\xfe", 5) + std::string(7, '\xff'), readAll(path));

    fd = openForReading(path.c_str());
    int32_t i32 = 0;
    int64_t i64 = 0;
    EXPECT_EQ(4, readInt32(fd, &i32));
    EXPECT_EQ(8, readInt64(fd, &i64));
    EXPECT_EQ(258, i32);
    EXPECT_EQ(-2, i64);
    EXPECT_EQ(-1, readInt32(fd, &i32)) << "nothing left to read";
    EXPECT_EQ(12, descriptorSize(fd));
    EXPECT_EQ(0, rewindFile(fd));
    EXPECT_EQ(0, tellFile(fd));
    // Origin 2 counts from the end, so 12 - 2 gives 10. There is no origin 3, hence the -1 below.
    EXPECT_EQ(10, seekFile(fd, -2, 2));
    EXPECT_EQ(-1, seekFile(fd, 0, 3));
    closeFile(fd);
}

TEST(NativeFile, WriteBytesWritesLargeBuffersWhole)
{
    TempDir dir;
    const std::string path = dir.file("big.bin");
    std::string data(200000, '\0');
    // i * 7 alone repeats every 256 bytes and would make all 64 KiB stretches alike. Adding i /
    // 65536 raises each stretch by one more, so a repeated or swapped one shows.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 + i / 65536);
    const int fd = openForWriting(path.c_str());
    EXPECT_EQ(200000, writeBytes(fd, data.data(), data.size()));
    closeFile(fd);
    EXPECT_EQ(data, readAll(path));
}

TEST(NativeFile, WriteBytesContinuesAfterShortWrites)
{
    // A pipe whose reader drains in small bites gives short writes for large pieces.
    int fds[2];
    ASSERT_EQ(0, ::pipe(fds));
    ::fcntl(fds[1], F_SETPIPE_SZ, 4096);
    std::string data(300000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i % 251);
    std::string received;
    // Writer and reader need separate processes: the data is far larger than the pipe, so a single
    // process would block in its own write.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        const int64_t n = writeBytes(fds[1], data.data(), data.size());
        ::_exit(n == static_cast<int64_t>(data.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    // read gives 0 only once every write end is closed, hence the close in the parent just before.
    // Draining comes before waitpid, because the child cannot finish while the pipe is full.
    char buf[1000];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        received.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ(data, received);
}

// A write that the file system cuts short (here at the file-size limit, as a full disk would) goes
// on with the rest, and the one that can take nothing more fails with its cause.
TEST(NativeFile, WriteAllEndsWithTheCauseOfWhatStoppedIt)
{
    TempDir dir;
    const std::string path = dir.file("limited.bin");
    const int fd = openForWriting(path.c_str());
    ASSERT_GE(fd, 0);
    const std::string data(10000, 'x');
    rlimit saved{};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &saved));
    // By default SIGXFSZ ends the process; ignored, it lets the write fail with EFBIG.
    void (*handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    // Only the soft limit drops, so the process may raise it again afterwards. Of the 10000 bytes
    // 4096 fit, and the write after them fails.
    limit.rlim_cur = 4096;
    ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &limit));
    errno = 0;
    // The qualifier is needed: the helper writeAll above, which takes a path, hides the library
    // function.
    const bool written = filesystem::writeAll(fd, data.data(), data.size());
    // Saved before the restoring calls can overwrite errno. The limit and the handler go back
    // before the checks, so that a failing check cannot leave them changed.
    const int error = errno;
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, handler);
    EXPECT_FALSE(written);
    EXPECT_EQ(EFBIG, error);
    EXPECT_EQ(4096, descriptorSize(fd)) << "the part that fitted was written";
    closeFile(fd);

    const int readOnly = openForReading(path.c_str());
    EXPECT_FALSE(filesystem::writeAll(readOnly, "x", 1));
    EXPECT_EQ(EBADF, errno);
    closeFile(readOnly);
    // With a length of zero even an invalid descriptor does not matter.
    EXPECT_TRUE(filesystem::writeAll(-1, "", 0)) << "nothing to write is written";
}

TEST(NativeFile, OpenModes)
{
    TempDir dir;
    const std::string path = dir.file("f.txt");
    EXPECT_EQ(-1, openForReading(path.c_str()));
    EXPECT_EQ(-1, openForReadWrite(path.c_str()));
    // Append creates the missing file, which the two opens above refuse to do, and the second
    // append below adds to it.
    int fd = openForAppend(path.c_str());
    ASSERT_GE(fd, 0);
    writeBytes(fd, "ab", 2);
    closeFile(fd);
    fd = openForAppend(path.c_str());
    writeBytes(fd, "cd", 2);
    closeFile(fd);
    EXPECT_EQ("abcd", readAll(path));
    fd = openForWriting(path.c_str());
    closeFile(fd);
    EXPECT_EQ("", readAll(path));
    // readAll gives "" for a missing file too; a size of 0 instead of -1 shows that the file was
    // emptied, not removed.
    EXPECT_EQ(0, fileSizeOf(path.c_str()));
    EXPECT_EQ(-1, fileSizeOf(dir.file("missing").c_str()));
}

TEST(NativeFile, PathQueries)
{
    TempDir dir;
    const std::string path = dir.file("q.txt");
    writeAll(path, "xyz");
    EXPECT_TRUE(fileExists(path.c_str()));
    EXPECT_TRUE(fileExists(dir.path().c_str()));
    EXPECT_FALSE(isFileReadOnly(path.c_str()));
    // A missing path counts as read-only here, whereas isReadOnly from FSOperations gives false
    // for one.
    EXPECT_TRUE(isFileReadOnly(dir.file("none").c_str()));
    EXPECT_THROW(isFileReadOnly(nullptr), std::runtime_error);
    EXPECT_GT(fileModificationTime(path.c_str()), 1600000000);
    EXPECT_GT(fileCreationTime(path.c_str()), 1600000000);
    EXPECT_EQ(-1, fileModificationTime(dir.file("none").c_str()));

    uint64_t created = 1, modified = 1, accessed = 1;
    getFileTimes(dir.file("none").c_str(), &created, &modified, &accessed);
    EXPECT_EQ(1u, modified) << "outputs untouched for a missing path";
    // The constant below is the span from 1601 to 1970 in ticks. A value of 132444736000000000
    // leaves 16000000000000000 ticks, which is 1600000000 seconds.
    getFileTimes(path.c_str(), &created, &modified, &accessed);
    // 100-ns ticks since 1601: the modification time agrees with the seconds since 1970.
    EXPECT_EQ(static_cast<uint64_t>(fileModificationTime(path.c_str())), (modified - 116444736000000000ULL) / 10000000ULL);

    EXPECT_EQ(0, renameFile(path.c_str(), dir.file("r.txt").c_str()));
    EXPECT_EQ(0, deleteFile(dir.file("r.txt").c_str()));
    EXPECT_EQ(-1, deleteFile(dir.file("r.txt").c_str()));
}

TEST(NativeFile, ReadWholeFile)
{
    TempDir dir;
    std::string out = "kept";
    try {
        readWholeFile(dir.file("none").c_str(), out);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("file could not open.", e.what());
    }
    EXPECT_EQ("kept", out);
    // The explicit length keeps the zero byte, which must survive the reading. The result replaces
    // "kept" and is not appended to it.
    writeAll(dir.file("a"), std::string("a\0b", 3));
    readWholeFile(dir.file("a").c_str(), out);
    EXPECT_EQ(std::string("a\0b", 3), out);
}

TEST(NativeFile, MatchesFilePattern)
{
    struct Case { const char* name; const char* pattern; bool match; };
    // Case is ignored and the star may be left out: "photo.JPG" matches "*.jpg" and ".jpg" alike.
    // "g" is shorter than ".jpg" and must not match through its last letter.
    const Case cases[] = {
        {"photo.JPG", "*.jpg", true}, {"photo.JPG", ".jpg", true}, {"photo.JPG", "*", true},
        {"photo.JPG", "*.png", false}, {"g", "*.jpg", false}, {"", "*", true}, {"a.log", "*.LOG", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.match, matchesFilePattern(c.name, c.pattern)) << c.name << " vs " << c.pattern;
    try {
        matchesFilePattern(nullptr, "*");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("first parameter invalid", e.what());
    }
    try {
        matchesFilePattern("a", nullptr);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("second parameter invalid", e.what());
    }
}

TEST(NativeFile, NativePathTexts)
{
    EXPECT_EQ("dir/sub", normalizeNativePath("dir/sub/"));
    EXPECT_EQ("dir/sub", normalizeNativePath("dir\\sub\\"));
    EXPECT_EQ("/", normalizeNativePath("/"));
    EXPECT_EQ(".", nativeParentFolder("file.txt"));
    EXPECT_EQ("/x", nativeParentFolder("/x/y.txt"));
    EXPECT_EQ("y.txt", nativeFileName("/x/y.txt"));
    EXPECT_EQ("y.txt", nativeFileName("y.txt"));
    // The result has no dot, and a leading dot counts, so ".profile" gives "profile". extension
    // from FSOperations differs on both points: it keeps the dot and gives "" for such names.
    EXPECT_EQ("profile", fileExtensionOf(".profile"));
    EXPECT_EQ("", fileExtensionOf("a.b/c"));
    EXPECT_EQ("gz", fileExtensionOf("a.tar.gz"));
    // Empty parts are kept, both before the leading separator and between doubled ones.
    EXPECT_EQ((std::vector<std::string>{"", "a", "", "b"}), splitNativePath("/a//b"));
    EXPECT_EQ("a/b", joinNativePath("a/", "b"));
    EXPECT_EQ("a/b/c", joinNativePath("a", "b/", "c"));
    // The low half is negative as an int32_t and must be widened as unsigned, since sign extension
    // would fill the high half with ones. The sum is 4294967296 + 2147483648 = 6442450944.
    EXPECT_EQ(0x0000000180000000LL, makeInt64(1, static_cast<int32_t>(0x80000000u)));
}

TEST(NativeFile, Folders)
{
    TempDir dir;
    const std::string deep = dir.file("a/b/c");
    EXPECT_FALSE(folderExists(deep.c_str()));
    EXPECT_FALSE(folderExists(nullptr));
    createFolderPath(deep);
    EXPECT_TRUE(folderExists(deep.c_str()));
    createFolderPath(deep); // present already: nothing happens
    EXPECT_FALSE(createFolder(""));
    EXPECT_THROW(createFolder(deep.c_str()), std::runtime_error);
    EXPECT_TRUE(removeFolder(deep.c_str()));
    try {
        removeFolder(deep.c_str());
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("can't erase directory", e.what());
    }
    double space = -1;
    EXPECT_TRUE(freeDiskSpace(dir.path().c_str(), &space));
    EXPECT_GT(space, 0);
    EXPECT_FALSE(freeDiskSpace(dir.file("none").c_str(), &space));
    // A failed query sets the output to 0, unlike getFileTimes, which leaves its outputs alone.
    EXPECT_EQ(0, space);
    const std::string volume = volumePath(dir.path().c_str());
    ASSERT_FALSE(volume.empty());
    EXPECT_EQ('/', volume.back());
    EXPECT_EQ("", volumePath(dir.file("none").c_str()));
}

TEST(NativeFile, TempFiles)
{
    TempDir dir;
    // The temp folder is shared by the whole process, so the old value is kept here and put back
    // after the last createTempFile.
    const std::string before = tempFolder();
    setTempFolder(dir.path() + "/");
    EXPECT_EQ(dir.path() + "/", tempFolder());
    const std::string a = createTempFile("abcdef");
    const std::string b = createTempFile("abcdef");
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    // The prefix is cut to three characters, followed by six random ones (which may be 'd').
    EXPECT_EQ(0u, nativeFileName(a).find("abc"));
    EXPECT_EQ(9u, nativeFileName(a).size());
    struct stat st;
    ASSERT_EQ(0, ::stat(a.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777u);
    setTempFolder(dir.file("missing") + "/");
    EXPECT_EQ("", createTempFile("x"));
    setTempFolder(before);
    EXPECT_EQ('/', systemTempFolder().back());
}

} // namespace
} // namespace native_file_test

} // namespace oru::filesystem
