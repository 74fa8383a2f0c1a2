/*
 * Checks that a byte cursor keeps to its range and reports a bad move or read through a status
 * that stays set, giving zero or an empty result instead of data. Most tests use a plain block;
 * the last one reads through a small paged source that counts its fetches. Since a failed read
 * marks the cursor itself, the order of the checks within a test matters.
 */
#include "binary_parse/ByteArrayCursor.h"

#include <gtest/gtest.h>

using namespace oru::binary_parse;

TEST(ByteArrayCursor, NullAndEmptyBlocks)
{
    // A null block is an error from the start, whatever its length, while an empty block is fine
    // until something is read from it.
    ByteArrayCursor null(nullptr, 10);
    EXPECT_EQ(null.status(), CursorError);
    EXPECT_EQ(null.bytesLeft(), 0u);
    EXPECT_EQ(null.byteAt(0), 0);

    const uint8_t b = 7;
    ByteArrayCursor empty(&b, 0);
    EXPECT_EQ(empty.status(), CursorOk);
    EXPECT_EQ(empty.bytesLeft(), 0u);
    EXPECT_EQ(empty.byteAt(0), 0);
    EXPECT_EQ(empty.status(), CursorPastEnd);
}

TEST(ByteArrayCursor, MovesStopAtTheRangeAndStaySticky)
{
    const uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    ByteArrayCursor c(data, sizeof data);
    // The position just after the last byte is valid with 0 bytes left. One step more fails, and
    // the position stays at 10.
    ByteArrayCursor end = c + 10;
    EXPECT_TRUE(end.ok());
    EXPECT_EQ(end.bytesLeft(), 0u);
    ByteArrayCursor past = end + 1;
    EXPECT_EQ(past.status(), CursorPastEnd);
    EXPECT_EQ(past.position(), 10u);
    EXPECT_EQ((past - 1).status(), CursorPastEnd) << "a failed cursor never becomes valid again";

    ByteArrayCursor three = c + 3;
    EXPECT_EQ((three - 4).status(), CursorBeforeStart);
    EXPECT_EQ((three - 3).position(), 0u);
    EXPECT_TRUE(c.ok()) << "moves leave the original cursor alone";
}

TEST(ByteArrayCursor, TypedReadsAndStatusWord)
{
    const uint8_t data[] = {0x80, 0x00, 0xFF, 0xFF, 0x12, 0x34, 0x56, 0x78};
    ByteArrayCursor c(data, sizeof data);
    CursorStatus st = CursorOk;
    // The flag selects big-endian: 80 00 is 0x8000, or 32768 - 65536 = -32768 as a signed value.
    EXPECT_EQ(readS16(c, true, &st), -32768);
    ByteArrayCursor ff = c + 2;
    EXPECT_EQ(readS16(ff, true, &st), -1);
    ByteArrayCursor four = c + 4;
    EXPECT_EQ(readU32(four, true), 0x12345678u);
    EXPECT_EQ(readU32(four, false), 0x78563412u);
    EXPECT_EQ(readU16(four, false), 0x3412u);
    EXPECT_EQ(st, CursorOk);

    // One byte is left at offset 7 of 8, too few for 16 bits, so the read gives 0 and sets the
    // status word.
    ByteArrayCursor last = c + 7;
    EXPECT_EQ(readU16(last, true, &st), 0);
    EXPECT_EQ(st, CursorError);
    st = CursorPastEnd;
    readU16(last, true, &st);
    EXPECT_EQ(st, CursorPastEnd) << "an error already in the word is kept";
}

TEST(ByteArrayCursor, ExtractionAndComparison)
{
    const char text[] = {'a', 'b', 'c', 0, 'x', 'y', 'z'};
    ByteArrayCursor c(text, sizeof text);
    EXPECT_TRUE(c.extractBytes(0, 0).empty());
    EXPECT_TRUE(c.ok());
    // Extraction runs through the zero byte, so the expected string needs its explicit length of
    // 3.
    EXPECT_EQ(c.substring(2, 3), std::string("c\0x", 3));
    EXPECT_EQ(c.zeroTerminatedLength(), 3u);
    ByteArrayCursor tail = c + 4;
    EXPECT_EQ(tail.zeroTerminatedLength(), 3u) << "no terminating zero: stops at the end";
    EXPECT_EQ(tail.compareText("xyz"), 0);
    // The text outruns the three bytes left, which gives -1 and also fails the cursor, so this
    // check comes after the other uses of tail.
    EXPECT_EQ(tail.compareText("xyzw"), -1);
    EXPECT_EQ(tail.status(), CursorPastEnd);
    // UINT64_MAX + 2 wraps to 1, which would pass a simple comparison with the size of 7.
    EXPECT_TRUE(c.extractBytes(UINT64_MAX, 2).empty()) << "offset + length overflow";
    EXPECT_EQ(c.status(), CursorPastEnd);
}

TEST(ByteArrayCursor, SubCursorRestrictsTheRange)
{
    const uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    ByteArrayCursor c(data, sizeof data);
    c.byteAt(0); // loads the page window, which the sub-cursor must clip
    ByteArrayCursor sub = c.subCursor(2, 3);
    EXPECT_EQ(sub.bytesLeft(), 3u);
    EXPECT_EQ(sub.byteAt(0), 2);
    EXPECT_EQ(sub.byteAt(2), 4);
    // The parent holds a 5 here, but the sub-cursor covers offsets 2 to 4 only.
    EXPECT_EQ(sub.byteAt(3), 0);
    EXPECT_EQ(sub.status(), CursorPastEnd);
    EXPECT_EQ(sub.subOffset(), 0u);

    // 8 + 3 = 11 exceeds the 10 bytes, and the failure marks the parent as well as the result.
    ByteArrayCursor bad = c.subCursor(8, 3);
    EXPECT_EQ(bad.status(), CursorError);
    EXPECT_EQ(c.status(), CursorError);
}

namespace {
// Three pages of 4 bytes over 10 bytes, to exercise page switching.
class PagedArray : public PagedByteArray
{
public:
    uint64_t byteCount() const override { return 10; }
    uint64_t pageLength() const override { return 4; }
    // Page 2 is short: its end is min(10, 12), leaving two bytes. The holder is emptied because
    // the array itself owns the bytes, so it must outlive its cursors.
    void fetchPage(uint64_t index, const uint8_t** begin, const uint8_t** end, std::shared_ptr<void>* holder) const override
    {
        ++fetches;
        *begin = _data + index * 4;
        *end = _data + std::min<uint64_t>(10, index * 4 + 4);
        holder->reset();
    }
    mutable int fetches = 0;

private:
    uint8_t _data[10] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
};
} // namespace

TEST(ByteArrayCursor, PagedArrayReadsAcrossPages)
{
    PagedArray array;
    ByteArrayCursor c(array);
    ByteArrayCursor at3 = c + 3;
    // Offset 3 is the last byte of page 0 and offsets 4 to 6 lie in page 1, so the value 13, 14,
    // 15, 16 is joined from two pages.
    EXPECT_EQ(readU32(at3, true), 0x0D0E0F10u);
    EXPECT_EQ((c + 9).byteAt(0), 19);
    ByteArrayCursor in = c + 1;
    in.byteAt(0);
    int before = array.fetches;
    // Offsets 1 and 3 are both in page 0, which the first read has loaded.
    in.byteAt(2);
    EXPECT_EQ(array.fetches, before) << "reads inside the current page fetch nothing";
}
