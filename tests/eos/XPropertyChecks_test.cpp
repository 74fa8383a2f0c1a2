// The checks of properties other X clients write: each value is built as Xlib hands it over, in a
// buffer of exactly its size, so a read past the items the check allowed is caught by the sanitizer.

#include "eos/XPropertyChecks.h"

#include "debug/ILogWriter.h"
#include "debug/Log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace xproperty_checks_test {

using namespace oru::eos;
using oru::math::Recti;

namespace {

// X's predefined atoms (Xlib's names clash with the test framework's).
constexpr unsigned long XA_ATOM = 4, XA_CARDINAL = 6, XA_INTEGER = 19, XA_STRING = 31, XA_WINDOW = 33;

// A value whose data holds `bytes`, allocated to that size and no more.
class Value
{
public:
    Value(unsigned long type, int format, unsigned long items, std::vector<unsigned char> bytes,
          unsigned long after = 0)
        : _bytes(new unsigned char[bytes.size() ? bytes.size() : 1])
    {
        if (!bytes.empty())
            std::memcpy(_bytes.get(), bytes.data(), bytes.size());
        v.type = type;
        v.format = format;
        v.items = items;
        v.bytesAfter = after;
        v.data = _bytes.get();
        v.size = bytes.size();
    }
    XPropertyValue v;

private:
    std::unique_ptr<unsigned char[]> _bytes;
};

// Format-32 items as Xlib keeps them, one long each.
std::vector<unsigned char> longs(const std::vector<long>& items)
{
    std::vector<unsigned char> bytes(items.size() * sizeof(long));
    if (!items.empty())
        std::memcpy(bytes.data(), items.data(), bytes.size());
    return bytes;
}

Value words(unsigned long type, const std::vector<long>& items)
{
    return Value(type, 32, items.size(), longs(items));
}

} // namespace

TEST(XPropertyChecks, ListsOfWordsTakeOnlyTheirTypeFormatAndCount)
{
    const auto ok = xPropertyWords(words(XA_ATOM, {7, 9, 11}).v, XA_ATOM, 0, 256);
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, (std::vector<std::uint32_t>{7, 9, 11}));
    EXPECT_TRUE(xPropertyWords(words(XA_ATOM, {}).v, XA_ATOM, 0, 256)->empty());

    struct Case
    {
        const char* what;
        Value value;
    };
    const Case refused[] = {
        // 1 KB of bytes claimed as atoms: read as longs they would be 8 KB.
        {"format 8", Value(XA_ATOM, 8, 1024, std::vector<unsigned char>(1024, 0x41))},
        {"format 16", Value(XA_ATOM, 16, 8, std::vector<unsigned char>(8 * sizeof(short)))},
        {"format 0", Value(XA_ATOM, 0, 4, longs({1, 2, 3, 4}))},
        {"another type", words(XA_CARDINAL, {1, 2})},
        {"more items than bytes", Value(XA_ATOM, 32, 5, longs({1, 2}))},
        {"more items than asked for", words(XA_ATOM, std::vector<long>(257, 1))},
        {"no data", Value(XA_ATOM, 32, 3, {})},
    };
    for (const Case& c : refused)
        EXPECT_FALSE(xPropertyWords(c.value.v, XA_ATOM, 0, 256)) << c.what;

    XPropertyValue missing;
    missing.type = XA_ATOM;
    missing.format = 32;
    missing.items = 2;
    EXPECT_FALSE(xPropertyWords(missing, XA_ATOM, 0, 256)) << "null data";
}

TEST(XPropertyChecks, SingleWordNeedsOneItemOfItsType)
{
    EXPECT_EQ(xPropertyWord(words(XA_WINDOW, {0x1200007}).v, XA_WINDOW), 0x1200007u);
    // Only the 32 bits the server sent count.
    EXPECT_EQ(xPropertyWord(words(XA_ATOM, {long(0xFFFFFFFF00000005)}).v, XA_ATOM), 5u);
    EXPECT_FALSE(xPropertyWord(words(XA_WINDOW, {}).v, XA_WINDOW));
    EXPECT_FALSE(xPropertyWord(Value(XA_WINDOW, 8, 1, {1}).v, XA_WINDOW));
    EXPECT_FALSE(xPropertyWord(words(XA_ATOM, {5}).v, XA_WINDOW));
}

TEST(XPropertyChecks, WorkAreaAndFrameExtentsStayWithinXCoordinates)
{
    EXPECT_EQ(xWorkArea(words(XA_CARDINAL, {0, 24, 1920, 1056, 0, 0, 1, 1}).v), Recti(0, 24, 1920, 1056));
    EXPECT_EQ(xWorkArea(words(XA_CARDINAL, {long(0xFFFFFB00), 0, 1280, 1024}).v),
              Recti(-1280, 0, 1280, 1024));
    for (const std::vector<long>& bad : std::vector<std::vector<long>>{
             {0, 0, 1920},                // short
             {0, 0, 0, 1080},             // no width
             {0, 0, 1920, 0x7FFFFFFF},    // beyond 16 bits
             {0x40000000, 0, 1920, 1080}, // position beyond 16 bits
         })
        EXPECT_FALSE(xWorkArea(words(XA_CARDINAL, bad).v)) << bad.size();
    EXPECT_FALSE(xWorkArea(words(XA_INTEGER, {0, 0, 100, 100}).v));

    const auto extents = xFrameExtents(words(XA_CARDINAL, {1, 2, 30, 4}).v);
    ASSERT_TRUE(extents);
    EXPECT_EQ(extents->left + extents->right + extents->top + extents->bottom, 37);
    // Sizes that would overflow the window's size when added to it.
    EXPECT_FALSE(xFrameExtents(words(XA_CARDINAL, {0x3FFFFFFF, 0x3FFFFFFF, 0, 0}).v));
    EXPECT_FALSE(xFrameExtents(words(XA_CARDINAL, {1, 2, 3}).v));
    EXPECT_FALSE(xFrameExtents(Value(XA_CARDINAL, 8, 4, {1, 2, 3, 4}).v));
}

TEST(XPropertyChecks, IccProfileOnlyWhole)
{
    const std::vector<unsigned char> bytes{'a', 'c', 's', 'p', 0, 1};
    EXPECT_EQ(xIccProfile(Value(XA_CARDINAL, 8, 6, bytes).v),
              std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    EXPECT_FALSE(xIccProfile(Value(XA_CARDINAL, 8, 6, bytes, 4096).v)) << "cut short";
    EXPECT_FALSE(xIccProfile(Value(XA_CARDINAL, 8, 7, bytes).v)) << "more items than bytes";
    EXPECT_FALSE(xIccProfile(Value(XA_CARDINAL, 32, 6, longs({1, 2, 3, 4, 5, 6})).v)) << "format 32";
    EXPECT_FALSE(xIccProfile(Value(XA_STRING, 8, 6, bytes).v)) << "type STRING";
    EXPECT_FALSE(xIccProfile(Value(XA_CARDINAL, 8, 0, {}).v)) << "empty";
}

// A peer that keeps sending a malformed value fills no log: each kind is told once.
TEST(XPropertyChecks, MalformedValuesAreLoggedOncePerName)
{
    struct Records : oru::debug::ILogWriter
    {
        void write(const char*, int, int, const char* text) override { texts.emplace_back(text); }
        std::vector<std::string> texts;
    } records;
    // Told once per process: a repetition needs names of its own.
    static int run = 0;
    const std::string a = "_TEST_ONCE_A" + std::to_string(++run), b = "_TEST_ONCE_B" + std::to_string(run);
    oru::debug::addLogWriter(&records);
    for (int i = 0; i < 3; ++i) {
        logMalformedXValue(a.c_str());
        logMalformedXValue(b.c_str());
    }
    oru::debug::removeLogWriter(&records);
    ASSERT_EQ(records.texts.size(), 2u);
    EXPECT_NE(records.texts[0].find(a), std::string::npos);
    EXPECT_NE(records.texts[1].find(b), std::string::npos);
}

} // namespace xproperty_checks_test
