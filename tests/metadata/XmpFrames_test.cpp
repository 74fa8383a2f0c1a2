// The caller's decoder of the XMP helper's answers, fed as a socket hands the bytes over.

#include "metadata/XmpFrames.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace xmp_frames_test {

using namespace oru::metadata;

namespace {

// Builds a whole answer in the order a reader meets it: the head, a namespace, the properties, one
// cut, one note and the End frame last. The tests damage a copy of it or vary its three sizes.
std::string answerOf(std::size_t properties, std::size_t pathBytes, std::size_t valueBytes)
{
    std::string a(frames::kHead);
    frames::append(a, frames::Namespace, "t", "http://t.example/");
    for (std::size_t i = 0; i < properties; ++i) {
        // A `pathBytes` of 0 gives every property the same empty path. Otherwise the index keeps
        // the paths distinct, and padding only lengthens: with 3, "t:4" stays as it is; with 12,
        // it gains nine 'p's.
        std::string path = pathBytes ? "t:" + std::to_string(i) : "";
        if (path.size() < pathBytes)
            path.resize(pathBytes, 'p');
        frames::append(a, frames::Property, path, std::string(valueBytes, 'v'));
    }
    frames::append(a, frames::Cut, "t:list", encodeCut({10000, 20000, 99999, CutBound::Items}));
    frames::append(a, frames::Note, "a note", "");
    frames::append(a, frames::End, frames::kOk, "");
    return a;
}

struct Decoded
{
    bool ok = false;
    std::string error;
    std::vector<std::pair<std::string, std::string>> properties;
    std::string status;
};

// Feeds the bytes `piece` at a time; `piece` must be above 0 or the loop would not advance. What
// feed returns is dropped, so pieces keep coming after a fault and finish must still report that
// fault. Empty bytes reach finish with nothing fed.
Decoded decodeInPieces(const std::string& bytes, std::size_t piece)
{
    XmpAnswerReader reader;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        reader.feed(std::string_view(bytes).substr(at, piece));
    Decoded d;
    XmpAnswer answer;
    d.ok = reader.finish(answer, d.error);
    // Copied into strings of Decoded's own, since the answer ends with this function. A failed
    // decode is copied too, so what it leaves behind can be compared.
    for (const auto& [path, value] : answer.properties)
        d.properties.emplace_back(path, value);
    d.status = answer.status;
    return d;
}

} // namespace

// Cut anywhere, an answer reads as it does whole, and a fault is the same fault.
TEST(XmpAnswerReader, ReadsAnAnswerCutAnywhereAsItReadsWhole)
{
    const std::string good = answerOf(5, 3, 40);
    // One byte more, itself an unfinished frame, must be reported as coming after the end and not
    // as a frame cut off.
    std::string afterEnd = good + "P";
    // The last 11 bytes are the whole End frame, so what remains stops cleanly between two frames.
    // Dropping only 3, as a case below does, leaves that frame cut off and gives another error.
    std::string noEnd = good.substr(0, good.size() - 11);
    std::string tooLong(frames::kHead);
    // A kind byte, then a length in four bytes, lowest first: 0x7fffffff, far more than any field
    // may hold.
    tooLong += std::string("P\xff\xff\xff\x7f", 5);
    // A cut must say which bound made it, and one there is.
    std::string noBound(frames::kHead), unknownBound(frames::kHead);
    frames::append(noBound, frames::Cut, "t:list", "1 2 3");
    frames::append(unknownBound, frames::Cut, "t:list", "1 2 3 " + std::to_string(kLastCutBound + 1));
    // A disk's error is an errno value, and only a write that did not happen has one.
    std::string diskErrorOfNone(frames::kHead), diskErrorWritten(frames::kHead);
    frames::append(diskErrorOfNone, frames::DiskError, "0", "");
    // This frame is well formed by itself. The fault shows only with the ok End that follows in
    // the rest of `good`.
    frames::append(diskErrorWritten, frames::DiskError, "5", "Input/output error");
    const struct
    {
        const char* what;
        std::string bytes;
        bool ok;
        // Compared as a whole text, so rewording a reader's error means changing it here too.
        const char* error;
    } cases[] = {
        {"whole", good, true, ""},
        {"going on after its end", afterEnd, false, "it goes on after its end"},
        {"without an end", noEnd, false, "it has no end"},
        {"a field past the bounds", tooLong, false, "a frame is cut off or too long"},
        {"a frame cut off", good.substr(0, good.size() - 3), false, "a frame is cut off or too long"},
        {"another head", "ORUXMP1\n" + good.substr(frames::kHead.size()), false,
         "it does not begin as an answer"},
        {"empty", "", false, "it does not begin as an answer"},
        {"a cut without its bound", noBound + good.substr(frames::kHead.size()), false, "a cut is unreadable"},
        {"a cut of an unknown bound", unknownBound + good.substr(frames::kHead.size()), false,
         "a cut is unreadable"},
        {"a disk's error of no errno", diskErrorOfNone + good.substr(frames::kHead.size()), false,
         "a disk's error is unreadable"},
        {"a disk's error in a written answer", diskErrorWritten + good.substr(frames::kHead.size()), false,
         "a write that the disk refused ends as written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One more than the size puts everything in a single feed, and keeps the piece above 0 for
        // the empty case.
        const Decoded whole = decodeInPieces(c.bytes, c.bytes.size() + 1);
        EXPECT_EQ(whole.ok, c.ok);
        EXPECT_EQ(whole.error, c.error);
        if (c.ok) {
            ASSERT_EQ(whole.properties.size(), 5u);
            EXPECT_EQ(whole.properties[4], std::make_pair(std::string("t:4"), std::string(40, 'v')));
        }
        // Pieces of 1 byte cut inside every length and field; the longer ones move the cuts about
        // and let a piece span the end of one field and the start of the next.
        for (std::size_t piece = 1; piece <= 13; ++piece) {
            const Decoded cut = decodeInPieces(c.bytes, piece);
            EXPECT_EQ(cut.ok, whole.ok) << piece;
            EXPECT_EQ(cut.error, whole.error) << piece;
            EXPECT_EQ(cut.properties, whole.properties) << piece;
        }
    }
}

// What a decoded answer keeps of its properties is no larger than the answer (and the list of its
// blocks), whatever the shape within the bounds: the most properties, empty or short, or the longest
// values.
TEST(XmpAnswerReader, KeepsNoMoreThanTheAnswersBytes)
{
    const struct
    {
        const char* what;
        // Empty properties are the tightest shape: each adds only its frame's kind and lengths to
        // the answer, so what the reader keeps for each must fit in those few bytes.
        std::size_t properties, pathBytes, valueBytes;
    } shapes[] = {
        {"the most properties, empty", std::size_t(kMaxXmpProperties), 0, 0},
        {"the most properties, short", std::size_t(kMaxXmpProperties), 12, 20},
        {"long values", 60, 20, std::size_t(kMaxPropertyBytes)},
    };
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.what);
        const std::string bytes = answerOf(s.properties, s.pathBytes, s.valueBytes);
        XmpAnswerReader reader;
        for (std::size_t at = 0; at < bytes.size(); at += 65536)
            ASSERT_TRUE(reader.feed(std::string_view(bytes).substr(at, 65536))) << reader.error();
        XmpAnswer answer;
        std::string error;
        ASSERT_TRUE(reader.finish(answer, error)) << error;
        // The empty shape repeats one path throughout, so this also shows that properties of equal
        // path are not merged.
        EXPECT_EQ(answer.properties.size(), s.properties);
        // The 4096 is one allowance for the whole answer, not one for each property.
        EXPECT_LE(answer.properties.bytesHeld(), bytes.size() + 4096);
    }
}

// A request's list and tree carry their parts as fields: any byte of an item or a node, the bytes
// that once marked lists and trees among them, comes back as it went; a value that is no whole set
// of fields is refused.
TEST(XmpRequestFrames, ListsAndTreesCarryEveryByteOfTheirParts)
{
    // The literals are split because a hex escape takes in every hex digit after it: "\x1EAcme"
    // would read 'A' and 'c' as part of the escape. The count of 4 keeps the item whole past its
    // zero byte.
    const std::vector<std::string> items = {"\x1E"
                                            "Acme",
                                            "Cam\x1F"
                                            "One",
                                            "",
                                            std::string("a\0\x1D"
                                                        "b",
                                                        4)};
    // Empty paths, empty values and a form of 0 are among them, as each must come back as a field
    // of its own and not go missing.
    const std::vector<XmpNode> nodes = {{"", 0x600, ""},
                                        {"[1]", 0x100, ""},
                                        {"[1]/stEvt:action", 0,
                                         "\x1E"
                                         "saved\x1F"},
                                        {"[1]/stEvt:when", 0, ""}};
    std::string request(frames::kHead);
    frames::appendList(request, frames::SetBag, "dc:subject", items);
    frames::appendTree(request, "xmpMM:History", nodes);
    std::vector<frames::Frame> got;
    std::string error;
    ASSERT_TRUE(frames::split(request, kMaxXmpAnswerBytes, got, error)) << error;
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, frames::SetBag);
    std::vector<std::string> backItems;
    ASSERT_TRUE(frames::listItems(got[0].second, backItems));
    EXPECT_EQ(backItems, items);
    EXPECT_EQ(got[1].kind, frames::SetTree);
    std::vector<XmpNode> backNodes;
    ASSERT_TRUE(frames::treeNodes(got[1].second, backNodes));
    // Stops here on a wrong count, as the loop below indexes both vectors.
    ASSERT_EQ(backNodes.size(), nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(backNodes[i].path, nodes[i].path);
        EXPECT_EQ(backNodes[i].form, nodes[i].form);
        EXPECT_EQ(backNodes[i].value, nodes[i].value);
    }

    const std::string list(got[0].second);
    const std::string tree(got[1].second);
    // Each value breaks one rule. The cut list leaves 3 bytes where its last item claims 4; the
    // added length claims 5 where 2 follow. The cut tree loses the four length bytes of its last,
    // empty value, leaving a node of two fields. The 13 bytes are an empty path (4), the form "x"
    // (4 + 1) and an empty value (4).
    for (const auto& [what, value, isTree] : std::vector<std::tuple<std::string, std::string, bool>>{
             {"a list cut inside a field", list.substr(0, list.size() - 1), false},
             {"a list with a length past its end", list + std::string("\x05\0\0\0ab", 6), false},
             {"a tree cut inside a node", tree.substr(0, tree.size() - 4), true},
             {"a tree whose form is no number", std::string("\0\0\0\0\x01\0\0\0x\0\0\0\0", 13), true},
             {"an empty tree", "", true}}) {
        SCOPED_TRACE(what);
        std::vector<std::string> i;
        std::vector<XmpNode> n;
        EXPECT_FALSE(isTree ? frames::treeNodes(value, n) : frames::listItems(value, i));
    }
}

} // namespace xmp_frames_test
