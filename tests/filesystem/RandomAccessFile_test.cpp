/*
 * Checks RandomAccessFileStd: its open modes, positioned and unpositioned reads, and how it
 * reports errors. A constructor that cannot open throws RAFException, while open returns false and
 * leaves the object closed. Operations on an open file answer with a bool or a byte count, so a
 * failure is seen as false or a short count, with error giving the cause of a failed write. Misuse
 * such as a null pointer or a missing file is also reported as an assertion, which
 * AssertionRecorder catches.
 */
#include "filesystem/RandomAccessFile.h"

#include "filesystem/TempDir.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include <sys/stat.h>

namespace oru::filesystem {

namespace random_access_file_test {
namespace {

using test::TempDir;
using text::FastString;

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(RandomAccessFile, ReadWriteSeekTell)
{
    TempDir dir;
    const FastString path(dir.file("r.bin"));
    {
        RandomAccessFileStd f(path, RandomAccessFileStd::CreateAlways);
        EXPECT_EQ(20u, f.write(20, "0123456789abcdefghij"));
        EXPECT_TRUE(f.flush());
        uint64_t size = 0;
        EXPECT_TRUE(f.size(&size));
        EXPECT_EQ(20u, size);
        // The position was 20; ten back from the end leaves ten bytes for a request of 100.
        EXPECT_TRUE(f.seek(-10, RandomAccessFile::End));
        char buf[100];
        EXPECT_EQ(10u, f.read(100, buf)) << "fewer bytes at the end of the file";
        EXPECT_EQ("abcdefghij", std::string(buf, 10));
        uint64_t at = 0;
        EXPECT_TRUE(f.tell(&at));
        EXPECT_EQ(20u, at);
        // 2 from the start and 3 further on give offset 5, which holds '5'.
        EXPECT_TRUE(f.seek(2, RandomAccessFile::Begin));
        EXPECT_TRUE(f.seek(3, RandomAccessFile::Current));
        EXPECT_EQ(1u, f.read(1, buf));
        EXPECT_EQ('5', buf[0]);
    }
    RandomAccessFileStd f(path, 7); // an unlisted mode opens read-only
    char c;
    EXPECT_EQ(1u, f.read(1, &c));
    EXPECT_EQ(0u, f.write(1, "x"));
}

TEST(RandomAccessFile, ReadAtLeavesThePositionAndIsForReadOnlyFilesOnly)
{
    TempDir dir;
    const std::string name = dir.file("at.bin");
    std::ofstream(name, std::ios::binary) << "0123456789abcdefghij";
    RandomAccessFileStd f(FastString(name), RandomAccessFileStd::ReadOnly);
    char c = 0;
    ASSERT_EQ(1u, f.read(1, &c)); // buffered: the stream holds the bytes after it
    struct Case {
        uint64_t offset, count;
        std::string want;
    };
    // The file has 20 bytes, so 10 bytes from offset 16 give only the last four. Offset 25 lies
    // past the end, which is no failure: the call succeeds with a count of 0.
    for (const Case& k : {Case{10, 4, "abcd"}, Case{16, 10, "ghij"}, Case{25, 3, ""}, Case{0, 0, ""}}) {
        char buf[16] = {};
        uint64_t got = 99;
        ASSERT_TRUE(f.readAt(k.offset, k.count, buf, &got)) << k.offset;
        EXPECT_EQ(k.want, std::string(buf, got)) << k.offset;
    }
    ASSERT_EQ(1u, f.read(1, &c));
    EXPECT_EQ('1', c) << "the stream's position moved";
    // With writes about, buffered bytes would be missed: such files read by seek and read.
    RandomAccessFileStd w(FastString(dir.file("w.bin")), RandomAccessFileStd::CreateAlways);
    EXPECT_EQ(3u, w.write(3, "abc"));
    char buf[4];
    uint64_t got = 0;
    EXPECT_FALSE(w.readAt(0, 3, buf, &got));
}

TEST(RandomAccessFile, OpenModes)
{
    TempDir dir;
    const FastString path(dir.file("é.bin"));
    std::ofstream(dir.file("é.bin")) << "content";

    try {
        RandomAccessFileStd f(path, RandomAccessFileStd::CreateNew);
        FAIL();
    } catch (const RAFException& e) {
        EXPECT_STREQ("file already exists", e.what());
    }
    // open returns false where the constructor throws. The object stays usable after that: it
    // opens new.bin further down.
    RandomAccessFileStd g;
    EXPECT_FALSE(g.open(path, RandomAccessFileStd::CreateNew));
    EXPECT_FALSE(g.isOpen());
    EXPECT_EQ("content", readAll(dir.file("é.bin")));

    {
        // ReadWrite keeps the content and starts at offset 0, so only the first letter changes.
        // The block closes the file before it is read back.
        RandomAccessFileStd rw(path, RandomAccessFileStd::ReadWrite);
        rw.write(1, "C");
    }
    EXPECT_EQ("Content", readAll(dir.file("é.bin")));
    { RandomAccessFileStd f(path, RandomAccessFileStd::CreateAlways); }
    EXPECT_EQ("", readAll(dir.file("é.bin")));

    EXPECT_TRUE(g.open(FastString(dir.file("new.bin")), RandomAccessFileStd::CreateNew));
    try {
        RandomAccessFileStd f(FastString(dir.file("missing")), RandomAccessFileStd::ReadOnly);
        FAIL();
    } catch (const RAFException& e) {
        EXPECT_EQ("failed to open file " + dir.file("missing"), std::string(e.what()));
    }
}

// Reading never waits on a FIFO without a writer and takes only regular files.
TEST(RandomAccessFile, ReadOnlyRefusesAnythingButARegularFile)
{
    TempDir dir;
    // An ordinary open for reading blocks on a FIFO until a writer comes, which would hang the
    // test.
    ASSERT_EQ(0, ::mkfifo(dir.file("fifo").c_str(), 0600));
    struct Case {
        std::string path;
        int error;
    };
    for (const Case& c : {Case{dir.file("fifo"), EINVAL}, Case{dir.path(), EISDIR}, Case{"/dev/null", EINVAL}}) {
        SCOPED_TRACE(c.path);
        RandomAccessFileStd f;
        // Cleared so that the value checked below comes from this open: EISDIR for the directory,
        // EINVAL for the FIFO and the device.
        errno = 0;
        EXPECT_FALSE(f.open(FastString(c.path), RandomAccessFileStd::ReadOnly));
        EXPECT_EQ(errno, c.error);
        EXPECT_FALSE(f.isOpen());
    }
}

// After a failed write nothing else is written (a later header rewrite would land over the
// start of a file that is cut short), and close reports the first failure.
TEST(RandomAccessFile, WriteFailureIsStickyAndReportedByClose)
{
    RandomAccessFileStd f;
    // /dev/full is a Linux device on which writes fail with ENOSPC.
    ASSERT_TRUE(f.open(FastString("/dev/full"), RandomAccessFileStd::ReadWrite));
    // A few bytes could wait in a stream buffer and pass as written until a flush. 65536 bytes are
    // more than such a buffer usually holds, so the failure shows in write itself.
    std::string block(1 << 16, 'x');
    EXPECT_LT(f.write(block.size(), block.data()), block.size());
    EXPECT_EQ(f.error(), ENOSPC);
    EXPECT_EQ(0u, f.write(1, "y"));
    EXPECT_FALSE(f.flush());
    EXPECT_FALSE(f.close());
    // The cause can still be asked for after the close.
    EXPECT_EQ(f.error(), ENOSPC);
}

TEST(RandomAccessFile, MisuseReportsAndFails)
{
    oru::test::AssertionRecorder rec;
    RandomAccessFileStd none;
    uint64_t v = 0;
    char buf[4];
    EXPECT_FALSE(none.size(&v));
    EXPECT_FALSE(none.flush());
    EXPECT_EQ(0u, none.read(4, buf));
    EXPECT_EQ(0u, none.write(4, buf));
    EXPECT_FALSE(none.seek(0, 0));
    EXPECT_FALSE(none.tell(&v));
    // Six calls and six reports: none of them fails silently without an open file.
    EXPECT_EQ(6u, rec.countOf("\"false\" \"No open file\""));

    TempDir dir;
    RandomAccessFileStd f(FastString(dir.file("a")), RandomAccessFileStd::CreateAlways);
    f.write(4, "abcd");
    rec.clear();
    EXPECT_FALSE(f.seek(1, 3));
    EXPECT_TRUE(rec.saw("false\" \"Invalid origin"));
    uint64_t at = 99;
    EXPECT_TRUE(f.tell(&at));
    EXPECT_EQ(4u, at) << "an invalid origin does not move";
    EXPECT_FALSE(f.size(nullptr));
    EXPECT_EQ(0u, f.read(1, nullptr));
    EXPECT_EQ(0u, f.write(1, nullptr));
    EXPECT_FALSE(f.tell(nullptr));
    EXPECT_TRUE(rec.saw("false\" \"'size' pointer may not be null"));
    EXPECT_TRUE(rec.saw("false\" \"'dst' pointer may not be null"));
    EXPECT_TRUE(rec.saw("false\" \"'src' pointer may not be null"));
    EXPECT_TRUE(rec.saw("false\" \"'position' pointer may not be null"));

    rec.clear();
    // The path is a new one, so the refusal comes from f being open already.
    EXPECT_FALSE(f.open(FastString(dir.file("b")), RandomAccessFileStd::CreateAlways));
    EXPECT_TRUE(rec.saw("false\" \"2. call to fopen. Used wrong constructor?"));
    EXPECT_TRUE(f.flush()) << "the first file stays open";
}

TEST(RandomAccessFile, CloneKeepsType)
{
    const RAFException e(std::string("boom"));
    // Cloning through the base must give the derived type; a copy cut down to Exception would fail
    // the dynamic_cast. The caller owns the clone, hence the unique_ptr.
    std::unique_ptr<Exception> copy(static_cast<const Exception&>(e).clone());
    EXPECT_NE(nullptr, dynamic_cast<RAFException*>(copy.get()));
    EXPECT_STREQ("boom", copy->what());
}

} // namespace
} // namespace random_access_file_test

} // namespace oru::filesystem
