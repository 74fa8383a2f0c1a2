// The parsers of what another selection owner writes, on bytes alone: a value whose type, format,
// count or length is wrong is refused, and a value never grows past its cap.

#include "platform/x11/SelectionProperty.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace selection_property_test {

using namespace oru::platform::x11;

namespace {

// Numbers 4 and 31 are the atoms the X protocol predefines for ATOM and STRING; the rest are made
// up and need only differ from one another. The cases repeat them as plain numbers: a target list
// may be typed 4 or 100, 101 marks an INCR notice, and 102 and 31 are the text types asked for.
const SelectionAtoms kAtoms{4, 100, 101, 102, 103, 31, 104};

// A value with its fields as given, the count not necessarily matching the bytes.
struct Value
{
    // Type, format and count are set apart from the bytes so that a case can lie about them, as
    // with count 9 over the three bytes "abc".
    unsigned long type;
    int format;
    unsigned long count;
    std::string bytes;

    // The view borrows the string's bytes, so the Value has to outlive it. A temporary Value
    // inside a call's argument list is fine, because it lives until the whole expression ends.
    PropertyView view() const
    {
        return PropertyView{type, format, count, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                            bytes.size()};
    }
};

// Packs the items at four bytes apiece in the machine's own byte order, so three items give 12
// bytes. The length follows the items and not the platform's long, which is what the parsers
// expect of format 32.
std::string items32(std::vector<std::uint32_t> items)
{
    std::string s(items.size() * 4, '\0');
    std::memcpy(s.data(), items.data(), s.size());
    return s;
}

} // namespace

// A target list is accepted when its type is 4 or 100, its format is 32 and count times four
// equals the byte length exactly; a count that is too small is refused just like one that is too
// large.
TEST(SelectionProperty, TargetsAndIncrNoticesAreCheckedBeforeUse)
{
    struct Case
    {
        const char* name;
        Value v;
        bool ok;
        std::vector<unsigned long> targets;
    };
    for (const Case& c : {
             // Three items go in and two come out: the 0 in the middle names no atom and is
             // skipped without refusing the list.
             Case{"atoms", {4, 32, 3, items32({102, 0, 31})}, true, {102, 31}},
             Case{"typed TARGETS", {100, 32, 1, items32({102})}, true, {102}},
             Case{"empty", {4, 32, 0, ""}, true, {}},
             Case{"format 8", {4, 8, 4, items32({102})}, false, {}},
             Case{"format 16", {4, 16, 2, items32({102})}, false, {}},
             Case{"odd format", {4, 7, 1, items32({102})}, false, {}},
             Case{"type STRING", {31, 32, 1, items32({102})}, false, {}},
             Case{"count beyond the bytes", {4, 32, 5, items32({102})}, false, {}},
             Case{"count short of the bytes", {4, 32, 1, items32({102, 31})}, false, {}},
             Case{"count that overflows", {4, 32, ~0ul, items32({102})}, false, {}},
             Case{"bytes between items", {4, 32, 1, items32({102}) + "x"}, false, {}},
         }) {
        // The leftover 999 shows that the parser replaces the list's old content, on refusal too:
        // a refused value must leave it empty, not untouched.
        std::vector<unsigned long> targets{999};
        EXPECT_EQ(parseTargets(c.v.view(), kAtoms, targets), c.ok) << c.name;
        EXPECT_EQ(targets, c.targets) << c.name;
    }
    // Ten items more than the limit are no error: the list is accepted and shortened to
    // kMaxTargets.
    std::vector<std::uint32_t> many(kMaxTargets + 10, 102);
    std::vector<unsigned long> targets;
    const std::string bytes = items32(many);
    ASSERT_TRUE(parseTargets(Value{4, 32, many.size(), bytes}.view(), kAtoms, targets));
    EXPECT_EQ(targets.size(), kMaxTargets);

    std::uint32_t announced = 0;
    // The one 32-bit item of an INCR notice is the size the owner announces, here 5000.
    EXPECT_TRUE(parseIncrNotice(Value{101, 32, 1, items32({5000})}.view(), kAtoms, announced));
    EXPECT_EQ(announced, 5000u);
    EXPECT_FALSE(parseIncrNotice(Value{101, 32, 0, ""}.view(), kAtoms, announced));
    // These are the same four bytes as in the accepted notice, but declared as format 8, so the
    // fields alone decide the refusal.
    EXPECT_FALSE(parseIncrNotice(Value{101, 8, 4, items32({5000})}.view(), kAtoms, announced));
    EXPECT_FALSE(parseIncrNotice(Value{102, 32, 1, items32({5000})}.view(), kAtoms, announced));
}

// Covers the direct answer, the transfer in pieces and the cap. The second argument of answer()
// and piece() is how much the server still holds beyond the bytes that were read, 0 meaning the
// value was read whole.
TEST(SelectionProperty, AssemblyTakesPiecesToTheCapAndStopsAtTheFirstBrokenOne)
{
    using Step = SelectionAssembly::Step;
    // The text wanted is of format 8 and of type 102 or 31; a value of another type or format is
    // malformed.
    const SelectionExpectation text{8, {102, 31}};
    {
        SelectionAssembly a(kAtoms, text, 100);
        EXPECT_EQ(a.answer(Value{102, 8, 3, "abc"}.view(), 0), Step::Done);
        EXPECT_EQ(a.data(), "abc");
        EXPECT_EQ(a.type(), 102u);
    }
    {
        // Pieces until an empty one.
        SelectionAssembly a(kAtoms, text, 100);
        // The INCR notice itself adds nothing to the data: its item only announces a size, and
        // More asks for the first piece.
        EXPECT_EQ(a.answer(Value{101, 32, 1, items32({6})}.view(), 0), Step::More);
        EXPECT_EQ(a.piece(Value{102, 8, 3, "abc"}.view(), 0), Step::More);
        EXPECT_EQ(a.piece(Value{102, 8, 3, "def"}.view(), 0), Step::More);
        // An empty piece of the right type and format is the regular end of the transfer, not a
        // fault.
        EXPECT_EQ(a.piece(Value{102, 8, 0, ""}.view(), 0), Step::Done);
        EXPECT_EQ(a.data(), "abcdef");
    }
    {
        // A piece past the cap keeps what fits and asks for no more.
        SelectionAssembly a(kAtoms, text, 5);
        EXPECT_EQ(a.answer(Value{101, 32, 1, items32({6})}.view(), 0), Step::More);
        EXPECT_EQ(a.piece(Value{102, 8, 3, "abc"}.view(), 0), Step::More);
        // With a cap of 5 and "abc" already held, two bytes of "def" still fit, which gives
        // "abcde".
        EXPECT_EQ(a.piece(Value{102, 8, 3, "def"}.view(), 0), Step::Cut);
        EXPECT_EQ(a.data(), "abcde");
        // Cut is final: even the empty piece that would otherwise end the transfer is refused
        // afterwards.
        EXPECT_EQ(a.piece(Value{102, 8, 0, ""}.view(), 0), Step::Malformed);
    }
    {
        // A value the server held more of than was read is cut; a list only at a whole item.
        SelectionAssembly a(kAtoms, text, 100);
        EXPECT_EQ(a.answer(Value{102, 8, 3, "abc"}.view(), 7), Step::Cut);
        // Two items are 8 bytes against a cap of 6. Six bytes would split the second item, so the
        // data is cut back to 4 bytes, one whole item.
        SelectionAssembly list(kAtoms, SelectionExpectation{32, {4}}, 6);
        EXPECT_EQ(list.answer(Value{4, 32, 2, items32({1, 2})}.view(), 0), Step::Cut);
        EXPECT_EQ(list.data().size(), 4u);
    }
    struct Case
    {
        const char* name;
        std::vector<Value> values;
    };
    for (const Case& c : {
             Case{"no property", {{0, 0, 0, ""}}},
             Case{"answer of another type", {{4, 8, 3, "abc"}}},
             Case{"answer of format 32", {{102, 32, 1, items32({1})}}},
             Case{"answer whose count lies", {{102, 8, 9, "abc"}}},
             Case{"INCR notice of format 8", {{101, 8, 4, "abcd"}}},
             Case{"INCR notice without items", {{101, 32, 0, ""}}},
             Case{"piece of another type than the first",
                  {{101, 32, 1, items32({6})}, {102, 8, 1, "a"}, {31, 8, 1, "b"}}},
             Case{"piece of format 16", {{101, 32, 1, items32({6})}, {102, 16, 1, "ab"}}},
             Case{"piece whose count lies", {{101, 32, 1, items32({6})}, {102, 8, 0, "abc"}}},
             Case{"a second INCR notice", {{101, 32, 1, items32({6})}, {101, 32, 1, items32({6})}}},
         }) {
        SelectionAssembly a(kAtoms, text, 100);
        Step step = a.answer(c.values[0].view(), 0);
        // Pieces are fed for as long as the assembly asks for more, so a case passes when the last
        // value fed is the one refused.
        for (std::size_t i = 1; i < c.values.size() && step == Step::More; ++i)
            step = a.piece(c.values[i].view(), 0);
        EXPECT_EQ(step, Step::Malformed) << c.name;
        EXPECT_NE(a.fault(), nullptr) << c.name;
        // What earlier pieces brought is dropped as well: in the case with a piece of another
        // type, "a" had been accepted before the fault.
        EXPECT_TRUE(a.data().empty()) << c.name;
    }
}

// Whatever the input, the result has to be whole UTF-8 characters within the cap, with cut telling
// whether something was left out.
TEST(SelectionProperty, TextIsValidUtf8WithinItsCap)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        // Both flags are inputs: latin1 selects the source encoding, and truncated says the bytes
        // stop short of the full value.
        bool latin1, truncated;
        std::size_t cap;
        std::string text;
        bool cut;
    };
    // Bytes that cannot form a character are replaced one by one, so the surrogate ED A0 80 gives
    // three replacements; a correct start that breaks off, such as E2 82, gives one. The cap
    // counts output bytes: three Latin-1 letters of two bytes need 6, so a cap of 5 keeps two.
    // With truncated set, an unfinished tail is dropped instead of replaced, and cut is true even
    // when the last character is whole.
    for (const Case& c : {
             Case{"utf-8",
                  "Gr\xc3\xbc\xc3\x9f"
                  "e",
                  false, false, 100,
                  "Gr\xc3\xbc\xc3\x9f"
                  "e",
                  false},
             Case{"latin-1", "caf\xe9", true, false, 100, "caf\xc3\xa9", false},
             Case{"NUL ends it", std::string("ab\0cd", 5), false, false, 100, "ab", false},
             Case{"stray continuation",
                  "a\x80"
                  "b",
                  false, false, 100,
                  "a\xef\xbf\xbd"
                  "b",
                  false},
             Case{"overlong", "\xc0\xaf", false, false, 100, "\xef\xbf\xbd\xef\xbf\xbd", false},
             Case{"surrogate", "\xed\xa0\x80", false, false, 100, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd",
                  false},
             Case{"past U+10FFFF", "\xf4\x90\x80\x80", false, false, 100,
                  "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", false},
             // A broken sequence is one replacement, and the character after it survives.
             Case{"sequence broken at the end", "a\xe2\x82", false, false, 100, "a\xef\xbf\xbd", false},
             Case{"sequence broken by a character",
                  "\xf0\x9f\x98"
                  "b",
                  false, false, 100,
                  "\xef\xbf\xbd"
                  "b",
                  false},
             Case{"cut at a character", "ab\xe2\x82\xac", false, false, 4, "ab", true},
             Case{"latin-1 grows past the cap", "\xe9\xe9\xe9", true, false, 5, "\xc3\xa9\xc3\xa9", true},
             Case{"truncated inside a character", "ab\xe2\x82", false, true, 100, "ab", true},
             Case{"truncated after a character", "ab\xe2\x82\xac", false, true, 100, "ab\xe2\x82\xac", true},
         }) {
        // Starting from the opposite of the expected value makes the check fail if selectionText
        // leaves cut unwritten.
        bool cut = !c.cut;
        EXPECT_EQ(selectionText(c.bytes, c.latin1, c.truncated, c.cap, cut), c.text) << c.name;
        EXPECT_EQ(cut, c.cut) << c.name;
    }
}

} // namespace selection_property_test
