/*
 * Checks what the base filter interface takes from the host's record, and how it pastes a picture
 * from a temporary file into the document. A small subclass supplies empty runs, so the tests
 * exercise the base class alone. For the paste, TempFile lays out the bytes, and runFrom puts the
 * encoded path and the paste flag into the descriptor before it calls runFromTempFile. The tests
 * then compare the answer, the host's pixels and the number of advance calls.
 */
#include "plugin/common/host_integration/photoshop/filter/PhotoshopFilterInterface.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "plugin/common/host_integration/HostFixture.h"
#include "text/Encode.h"
#include "util/AssertionRecorder.h"

namespace oru::test {
namespace {

using hostapp::DescriptorEntry;

class Filter : public photoshop::PhotoshopFilterInterface
{
public:
    using PhotoshopFilterInterface::PhotoshopFilterInterface;
    std::int32_t runAbout() override { return 0; }
    std::int32_t runWithDialog() override { return 0; }
    std::int32_t runWithoutDialog() override { return 0; }
};

TEST(PhotoshopFilterInterface, FirstRunIsTheFirstInvocationInTheProcess)
{
    HostFixture f(64, 64, 1);
    // The slot outlives the filter objects: it is zero before the first run and nonzero after it,
    // which is how a second filter on the same slot knows that it is not the first.
    std::intptr_t slot = 0;
    std::int16_t result = 0;
    {
        Filter first(f.record, &slot, &result);
        EXPECT_TRUE(first.isFirstRun());
    }
    ASSERT_NE(slot, 0);
    {
        Filter second(f.record, &slot, &result);
        EXPECT_FALSE(second.isFirstRun());
    }
    // Without a data slot every run counts as the first.
    Filter noSlot(f.record, nullptr, &result);
    EXPECT_TRUE(noSlot.isFirstRun());
    Filter about(photoshop::PhotoshopFilterRecord::Ptr(), nullptr, &result);
    EXPECT_FALSE(about.hasFilterRecord());
    EXPECT_TRUE(about.runsWithoutDialog());
}

TEST(PhotoshopFilterInterface, IncomingFlagsAndHostQueries)
{
    HostFixture f(64, 64, 1);
    f.core->setDescriptor({DescriptorEntry::integer(host::fourCC("cpTI"), 1),
                           DescriptorEntry::integer(host::fourCC("dmmy"), -5)});
    std::int16_t result = 0;
    Filter filter(f.record, nullptr, &result);
    EXPECT_TRUE(filter.pasteFromTempFile());
    EXPECT_TRUE(filter.hasMemoryRequest());
    EXPECT_EQ(filter.memoryRequest(), -5);
    EXPECT_TRUE(filter.isPhotoshopHost());
    EXPECT_TRUE(filter.separateLayerAllowed());
    EXPECT_FALSE(filter.runsWithoutDialog());
    // The limit is inclusive: 0xA00000 itself still gives 0 and one more gives 1.
    EXPECT_EQ(filter.bufferSpaceFor(0xA00000), 0);
    EXPECT_EQ(filter.bufferSpaceFor(0xA00001), 1);

    // A value of 2 does not count as the paste flag. Without a dmmy entry there is no memory
    // request, while the -5 above was a request despite its sign.
    f.core->setDescriptor({DescriptorEntry::integer(host::fourCC("cpTI"), 2)});
    f.core->setPlayInfo(0);
    Filter replay(f.record, nullptr, &result);
    EXPECT_FALSE(replay.pasteFromTempFile());
    EXPECT_FALSE(replay.hasMemoryRequest());
    EXPECT_TRUE(replay.runsWithoutDialog());
}

// A private folder (0700) for the test's temporary image files, as the result writer's folder is.
const std::string& privateFolder()
{
    // Runs once per process, so the files share one folder. mkdtemp fills in the X characters in
    // place, hence the writable array, and creates the folder with mode 0700.
    static const std::string folder = [] {
        char name[] = "/tmp/oru_tempfile_test_XXXXXX";
        return std::string(::mkdtemp(name) ? name : "/nonexistent");
    }();
    return folder;
}

// A temporary image file as the result writer lays it out: mode 0600, in a private folder.
class TempFile
{
public:
    TempFile() : _path(privateFolder() + "/tvl2-" + std::to_string(::getpid()) + "_" + std::to_string(_count++)) {}
    ~TempFile() { std::remove(_path.c_str()); }
    // Appends the lowest byte first: 2 becomes 02 00 00 00, and -1 becomes four FF bytes.
    TempFile& i32(std::int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            _bytes.push_back(char(std::uint32_t(v) >> (8 * i)));
        return *this;
    }
    TempFile& u16(std::uint16_t v)
    {
        _bytes.push_back(char(v & 0xFF));
        _bytes.push_back(char(v >> 8));
        return *this;
    }
    TempFile& u8(std::uint8_t v)
    {
        _bytes.push_back(char(v));
        return *this;
    }
    // O_EXCL demands a new file, so an earlier one is removed first. The mode is set again by
    // fchmod because the umask can take bits away at open, and the 0644 case depends on others
    // being able to read.
    const std::string& write(mode_t mode = 0600)
    {
        std::remove(_path.c_str());
        const int fd = ::open(_path.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
        EXPECT_GE(fd, 0) << _path;
        if (fd >= 0) {
            EXPECT_EQ(::write(fd, _bytes.data(), _bytes.size()), ssize_t(_bytes.size()));
            ::fchmod(fd, mode);
            ::close(fd);
        }
        return _path;
    }
    const std::string& path() const { return _path; }

private:
    static inline int _count = 0;
    std::string _path;
    std::vector<char> _bytes;
};

std::int32_t runFrom(HostFixture& f, const std::string& path)
{
    // The path is encoded together with its final zero, hence size() + 1.
    f.core->setDescriptor(
        {DescriptorEntry::integer(host::fourCC("cpTI"), 1),
         DescriptorEntry::text(host::fourCC("TIfn"),
                               text::base64Encode(path.c_str(), path.size() + 1).toStdString())});
    std::int16_t result = 0;
    Filter filter(f.record, nullptr, &result);
    EXPECT_TRUE(filter.pasteFromTempFile());
    const std::int32_t answer = filter.runFromTempFile();
    f.core->commitOutput();
    return answer;
}

TempFile& exampleTile(TempFile& t)
{
    // The header says 2 wide, 1 high and 2 bytes a sample; the rectangle runs from (0, 0) to (2,
    // 1), end exclusive. That is two pixels of three channels, so six samples must follow.
    t.i32(2).i32(1).i32(2).i32(0).i32(0).i32(2).i32(1);
    for (std::uint16_t v : {0xFFFF, 0x8000, 0x0000, 0x0001, 0x0002, 0x0003})
        t.u16(v);
    return t;
}

TEST(PhotoshopTempFileRun, ConvertsSixteenBitSamplesToTheDocumentDepth)
{
    {
        HostFixture f(4, 4, 1);
        TempFile t;
        ASSERT_EQ(runFrom(f, exampleTile(t).write()), 0);
        // In an 8-bit document the high byte is what remains: 0x8000 gives 0x80, and 1, 2 and 3
        // give 0.
        const std::uint8_t* p = f.core->pixel(0, 0);
        EXPECT_EQ(std::vector<std::uint8_t>(p, p + 6), (std::vector<std::uint8_t>{0xFF, 0x80, 0, 0, 0, 0}));
    }
    HostFixture f(4, 4, 2);
    TempFile t;
    // A record with x0 = x1 is only its rectangle.
    exampleTile(t).i32(1).i32(1).i32(1).i32(3);
    ASSERT_EQ(runFrom(f, t.write()), 0);
    // The 16-bit document's samples run from 0 to 32768, and the expected values fit v * 32768 /
    // 65535 rounded down: 0xFFFF gives 32768, and 3 gives 1.5, so 1.
    const std::uint16_t expected[] = {32768, 16384, 0, 0, 1, 1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(f.core->sample16(i / 3, 0, i % 3), expected[i]) << i;
    EXPECT_EQ(f.core->advanceCalls(), 1);
}

TEST(PhotoshopTempFileRun, BadFilesLeaveTheDocumentUntouched)
{
    // The first row is the exception among the bad files: a complete header with no tiles is valid
    // and answers 0 without an advance.
    struct Case
    {
        const char* what;
        std::function<void(TempFile&)> fill;
        std::int32_t answer;
        int advanceCalls;
    } cases[] = {
        {"header only", [](TempFile& t) { t.i32(2).i32(1).i32(2); }, 0, 0},
        {"short header", [](TempFile& t) { t.i32(2).i32(1); }, -128, 0},
        {"zero sample size", [](TempFile& t) { t.i32(2).i32(1).i32(0); }, -128, 0},
        {"three-byte samples", [](TempFile& t) { t.i32(2).i32(1).i32(3).i32(0).i32(0).i32(1).i32(1); }, -128,
         0},
        // 8-bit samples have no conversion into a 16-bit document: refused, not written as nothing.
        {"8-bit into 16-bit",
         [](TempFile& t) { t.i32(1).i32(1).i32(1).i32(0).i32(0).i32(1).i32(1).u8(1).u8(2).u8(3); }, -128, 0},
        // A tile cut short would put stale bytes into the document.
        {"truncated tile",
         [](TempFile& t) { t.i32(2).i32(1).i32(2).i32(0).i32(0).i32(2).i32(1).u16(5).u16(6); }, -128, 0},
        {"tile beyond the document",
         [](TempFile& t) {
             // All six samples of the 2 x 1 tile are present, so the refusal comes from its
             // position: x runs from 3 to 5 in a document 4 wide.
             t.i32(2).i32(1).i32(2).i32(3).i32(0).i32(5).i32(1);
             for (int i = 0; i < 6; ++i)
                 t.u16(7);
         },
         -128, 0},
        {"negative corner",
         [](TempFile& t) {
             t.i32(2).i32(1).i32(2).i32(-1).i32(0).i32(0).i32(1);
             for (int i = 0; i < 3; ++i)
                 t.u16(7);
         },
         -128, 0},
        {"huge tile",
         [](TempFile& t) { t.i32(2).i32(1).i32(2).i32(0).i32(0).i32(0x7FFFFFFF).i32(0x7FFFFFFF); }, -128, 0},
    };
    // The byte size of the huge tile, 0x7FFFFFFF squared times three channels of 2 bytes, is more
    // than 64 bits hold; a wrapped product must not pass for a small tile.
    for (const Case& c : cases) {
        HostFixture f(4, 4, 2);
        AssertionRecorder asserts;
        TempFile t;
        c.fill(t);
        EXPECT_EQ(runFrom(f, t.write()), c.answer) << c.what;
        EXPECT_EQ(f.core->advanceCalls(), c.advanceCalls) << c.what;
        for (std::uint8_t b : f.core->pixels())
            ASSERT_EQ(b, 0) << c.what;
    }
    HostFixture f(4, 4, 2);
    EXPECT_EQ(runFrom(f, "/nonexistent/oru_tempfile"), -128);
    f.core->setDescriptor({DescriptorEntry::integer(host::fourCC("cpTI"), 1)});
    std::int16_t result = 0;
    Filter filter(f.record, nullptr, &result);
    EXPECT_EQ(filter.runFromTempFile(), -128);
}

TEST(PhotoshopTempFileRun, OnlyARegularPrivateFileOfTheExpectedSizeIsRead)
{
    // A setting may name any path: whatever is not a temporary image file as the result writer
    // makes it is refused before a byte goes into the document, and nothing blocks or reads for ever.
    TempFile good;
    exampleTile(good).write();
    // A plain open of a FIFO for reading waits for a writer, and none ever comes here, so getting
    // an answer at all shows that the run did not wait.
    const std::string fifo = privateFolder() + "/tvl2-fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = privateFolder() + "/tvl2-link";
    ASSERT_EQ(::symlink(good.path().c_str(), link.c_str()), 0);
    // The copy placed here is itself 0600 and its bytes are good; only the folder, opened to
    // others with 0755, is the reason to refuse it.
    char open[] = "/tmp/oru_tempfile_open_XXXXXX";
    ASSERT_TRUE(::mkdtemp(open));
    ::chmod(open, 0755);
    const std::string shared = std::string(open) + "/tvl2-shared";
    std::filesystem::copy_file(good.path(), shared);
    ::chmod(shared.c_str(), 0600);
    TempFile readable, trailing, overlapping;
    exampleTile(readable).write(0644);
    exampleTile(trailing).u8(0).write();
    exampleTile(overlapping);
    // Repeats the first rectangle: two tiles of 2 pixels claim 4 pixels, while the header's
    // picture has 2.
    overlapping.i32(0).i32(0).i32(2).i32(1);
    for (int i = 0; i < 6; ++i)
        overlapping.u16(9);
    overlapping.write();
    struct Case
    {
        const char* what;
        std::string path;
    } cases[] = {
        {"a FIFO", fifo},
        {"a character device", "/dev/zero"},
        {"a symbolic link", link},
        {"a folder", privateFolder()},
        {"a file others can read", readable.path()},
        {"a file in a folder others can read", shared},
        {"bytes after the last tile", trailing.path()},
        {"tiles covering more than the picture", overlapping.path()},
    };
    for (const Case& c : cases) {
        HostFixture f(4, 4, 2);
        AssertionRecorder asserts;
        EXPECT_EQ(runFrom(f, c.path), -128) << c.what;
        // The trailing byte and the overlap come after a valid first tile, so zero advances mean
        // that the whole file is checked before a tile is written.
        EXPECT_EQ(f.core->advanceCalls(), 0) << c.what;
        for (std::uint8_t b : f.core->pixels())
            ASSERT_EQ(b, 0) << c.what;
    }
    HostFixture f(4, 4, 2);
    EXPECT_EQ(runFrom(f, good.path()), 0);
    EXPECT_EQ(f.core->sample16(0, 0, 0), 32768);
    std::remove(fifo.c_str());
    std::remove(link.c_str());
    std::filesystem::remove_all(open);
}

TEST(PhotoshopTempFileRun, ARefusedTileIsSkipped)
{
    HostFixture f(4, 4, 1);
    TempFile t;
    t.i32(2).i32(1).i32(1).i32(0).i32(0).i32(1).i32(1).u8(1).u8(2).u8(3);
    t.i32(1).i32(0).i32(2).i32(1).u8(4).u8(5).u8(6);
    // The first advance, for the left pixel, fails with -30. The run still answers 0 and goes on:
    // the left pixel stays 0 and the right one gets its 4.
    f.core->failAdvanceAt(1, -30);
    EXPECT_EQ(runFrom(f, t.write()), 0);
    EXPECT_EQ(f.core->pixel(0, 0)[0], 0);
    EXPECT_EQ(f.core->pixel(1, 0)[0], 4);
}

} // namespace
} // namespace oru::test
