/*
 * Checks the text that the shared pointer registry prints about recorded objects and the call
 * chains that reference them. Invented frame addresses pass through a replaceable symbol lookup,
 * so the names do not depend on the build. Output is captured by a log writer and compared line by
 * line. The registry's tables and lookup are shared by the whole process, so each test that
 * changes them must put them back.
 */
#include "util/SharedPtrRegistry.h"

#include "support/TestLogWriter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace oru;

namespace {

// Fake code addresses with names of the kinds the formatter folds.
const char* const s_frames[] = {"std::vector<int>::push_back", "std::__1::allocate",
                                "oru::imaging::Tile::create",  "boost::detail::run",
                                "boost::thread::start",        "oru::util::Function0<void>::call"};

// Compares addresses, not text: the address of an element of s_frames stands for a code address.
// Any other pointer is unknown and leaves name untouched.
bool fakeLookup(const void* address, std::string& name)
{
    for (const char* const& frame : s_frames) {
        if (address == &frame) {
            name = frame;
            return true;
        }
    }
    return false;
}

const void* frame(int i)
{
    return &s_frames[i];
}

// Ties the fake lookup to a scope, so it is removed even when an ASSERT leaves the test early.
struct FakeLookupInstalled
{
    FakeLookupInstalled() { util::setSharedPointerSymbolLookup(&fakeLookup); }
    ~FakeLookupInstalled() { util::setSharedPointerSymbolLookup(nullptr); }
};

std::vector<std::string> textsOf(const oru::test::TestLogWriter& log)
{
    std::vector<std::string> texts;
    for (const auto& record : log.records())
        texts.push_back(record.text);
    return texts;
}

const std::string s_row(64, '=');

} // namespace

TEST(SharedPtrRegistry, ChainFormatterFoldsLibraryRuns)
{
    FakeLookupInstalled lookup;
    const void* chain[] = {frame(0), frame(1), frame(2), frame(3), frame(4), nullptr};
    // Frames 0 and 1 fold into one std entry, and 3 and 4 into one boost entry. The dots mark a
    // run of more than one frame; nullptr ends the chain.
    EXPECT_EQ(util::formatSharedPointerChain(chain),
              " <- std::stuff ... <- oru::imaging::Tile::create <- boost::stuff ... <- End or unknown");

    // A std frame between boost frames does not end the boost run; unknown frames have no name.
    const void* mixed[] = {frame(3), frame(0), frame(4), frame(5), frame(5), &lookup, nullptr};
    // Frame 4 adds only dots after the std entry, because the boost run begun by frame 3 is still
    // open. The address of lookup is not in s_frames and gives the empty name.
    EXPECT_EQ(util::formatSharedPointerChain(mixed),
              " <- boost::stuff <- std::stuff ... <- oru::util::Function::stuff ... <-  <- End or unknown");
}

TEST(SharedPtrRegistry, EmptyTablesPrintBannersOnly)
{
    oru::test::TestLogWriter log;
    util::print_shared_pointers();
    EXPECT_EQ(textsOf(log), (std::vector<std::string>{
                                s_row, "==  oru::util::print_shared_pointers start           ", s_row,
                                "All currently shared objects:", s_row,
                                "==  oru::util::print_shared_pointers end                        ", s_row}));

    log.clear();
    util::print_shared_pointer_traces();
    EXPECT_EQ(log.count(), 6u);

    log.clear();
    util::print_shared_pointer_statistics(false, false);
    const auto texts = textsOf(log);
    ASSERT_EQ(texts.size(), 7u);
    EXPECT_EQ(texts[1], "==  oru::util::print_shared_pointer_statistics start            ");
    EXPECT_EQ(texts[3], "\n");
    EXPECT_EQ(texts[5], "==  oru::util::print_shared_pointer_statistics end              ");

    log.clear();
    int object = 0;
    // An object that was never recorded prints nothing, not even a banner.
    util::print_shared_pointer(&object);
    EXPECT_EQ(log.count(), 0u);
}

TEST(SharedPtrRegistry, RecordedObjectReportsCountDistinctChains)
{
    FakeLookupInstalled lookup;
    static const char* const typeName = "Tile";
    int object = 0;
    int ptr1 = 0, ptr2 = 0, ptr3 = 0;
    const void* common[] = {frame(2), nullptr};
    const void* other[] = {frame(0), nullptr};
    util::recordSharedObject(&object, typeName, 3);
    util::recordSharedReference(&object, &ptr1, common, 2);
    util::recordSharedReference(&object, &ptr2, common, 2);
    util::recordSharedReference(&object, &ptr3, other, 2);

    oru::test::TestLogWriter log;
    util::print_shared_pointer(&object);
    // Lines are counted by text, so the order in which the chains are printed does not matter.
    std::map<std::string, int> lines;
    for (const auto& text : textsOf(log))
        ++lines[text];
    EXPECT_EQ(lines["Object type (Tile)"], 1);
    // ptr1 and ptr2 were recorded with the same chain and merge into one line with count 2.
    EXPECT_EQ(lines["CNT(2):  <- oru::imaging::Tile::create <- End or unknown"], 1);
    EXPECT_EQ(lines["CNT(1):  <- std::stuff <- End or unknown"], 1);
    EXPECT_EQ(log.count(), 3u);

    log.clear();
    util::print_shared_pointer_statistics(false, false);
    // The figure is 1 although three references are recorded, so it does not count references.
    EXPECT_EQ(textsOf(log).at(3), "Tile\n1");

    // Without this the object would stay in the shared tables and upset a test that expects them
    // empty.
    util::forgetSharedObject(&object);
    log.clear();
    util::print_shared_pointer(&object);
    EXPECT_EQ(log.count(), 0u);
}
