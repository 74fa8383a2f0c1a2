/*
 * Checks that MD5 digests taken from files equal util::bufferMd5 over the same bytes, and that
 * failures are reported. computeMd5 and computeFileMd5 return false on failure, while fileMd5
 * throws. ShortReadFile takes the place of a real file so that a test can set how much each read
 * yields.
 */
#include "filesystem/FileMd5.h"

#include "filesystem/RandomAccessFile.h"
#include "filesystem/TempDir.h"
#include "support/TestLogWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace oru::filesystem {
namespace {

using test::TempDir;
using text::FastString;

// Each byte is the low eight bits of i * 13 + 7, so the text starts 7, 20, 33 and repeats only
// after 256 bytes.
std::string pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(i * 13 + 7);
    return s;
}

// A file over a string that hands out at most `piece` bytes per read.
class ShortReadFile : public RandomAccessFile
{
public:
    ShortReadFile(std::string data, uint64_t piece) : _data(std::move(data)), _piece(piece) {}
    bool size(uint64_t* s) override { *s = _data.size(); return true; }
    bool flush() override { return true; }
    uint64_t read(uint64_t count, void* dst) override
    {
        const uint64_t n = std::min({count, _piece, uint64_t(_data.size() - _at)});
        std::memcpy(dst, _data.data() + _at, n);
        _at += n;
        return n;
    }
    uint64_t write(uint64_t, const void*) override { return 0; }
    bool seek(int64_t offset, int origin) override { _at = origin == 0 ? offset : _at; return true; }
    bool tell(uint64_t* p) override { *p = _at; return true; }

private:
    std::string _data;
    uint64_t _piece;
    uint64_t _at = 0;
};

TEST(FileMd5, FilesOfEverySizeAroundTheReadBlock)
{
    TempDir dir;
    for (size_t n : {size_t(0), size_t(3), size_t(1023), size_t(1024), size_t(1025), size_t(5000)}) {
        // "abc" has a well-known digest, so the check after the loop does not depend on bufferMd5
        // being right.
        const std::string data = n == 3 ? std::string("abc") : pattern(n);
        const std::string path = dir.file("f" + std::to_string(n));
        std::ofstream(path, std::ios::binary) << data;
        util::Md5Digest d;
        ASSERT_TRUE(computeFileMd5(FastString(path), &d)) << n;
        EXPECT_EQ(util::bufferMd5(data.data(), static_cast<int32_t>(data.size())), d) << n;
        EXPECT_EQ(d, fileMd5(FastString(path)));
    }
    EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", fileMd5(FastString(dir.file("f3"))).toString());
}

TEST(FileMd5, ShortReadsDoNotSkipBytes)
{
    const std::string data = pattern(4000);
    // 4000 bytes at 100 per read take 40 reads. computeMd5 has to go on from the count returned,
    // not from the count it asked for.
    ShortReadFile file(data, 100);
    util::Md5Digest d;
    ASSERT_TRUE(computeMd5(&file, &d));
    EXPECT_EQ(util::bufferMd5(data.data(), 4000), d);
}

TEST(FileMd5, Failures)
{
    TempDir dir;
    util::Md5Digest d;
    EXPECT_FALSE(computeMd5(nullptr, &d));
    // Set up after the null call, so the count below covers the missing file alone.
    oru::test::TestLogWriter log;
    EXPECT_FALSE(computeFileMd5(FastString(dir.file("missing")), &d));
    EXPECT_EQ(util::Md5Digest(), d) << "output untouched";
    ASSERT_EQ(1u, log.count());
    EXPECT_EQ("Exception: failed to open file " + dir.file("missing"), log.records()[0].text);
    try {
        fileMd5(FastString(dir.file("missing")));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ("I/O Error", e.what());
    }
    // A file that claims more bytes than it gives.
    struct Truncated : ShortReadFile
    {
        Truncated() : ShortReadFile("abc", 10) {}
        // The first read gives the three bytes and the next gives 0, which computeMd5 must take as
        // failure instead of asking on for the other seven.
        bool size(uint64_t* s) override { *s = 10; return true; }
    } truncated;
    log.clear();
    EXPECT_FALSE(computeMd5(&truncated, &d));
    EXPECT_EQ(1u, log.countContaining("could not read file"));
}

} // namespace
} // namespace oru::filesystem
