/*
 * Builds, parses, prints, loads and saves XML documents and compares the outcome with exact
 * strings, error texts, log records and folder contents. The in-memory tests go from text or
 * builder calls through node and attribute handles and back to text; the file tests work in a
 * temporary folder, whose listing shows what a save leaves beside its target. Errors come by two
 * ways: handles and saves throw XmlException, while parsing and loading give an empty document and
 * may log a record. Tests that count records therefore create their log writer before the call
 * they check.
 */
#include "xml/XmlDocument.h"

#include "filesystem/TempDir.h"
#include "support/TestLogWriter.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

namespace oru::xml {
namespace {

using filesystem::test::TempDir;
using text::FastString;
using Node = XmlDocument::NodeIterator;

std::string str(const FastString& s)
{
    return s.toStdString();
}

// Binary mode keeps line ends as they are on disk. A file that cannot be opened gives an empty
// string, the same as an empty file.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Catches XmlException alone: an exception of another type passes through and fails the test. When
// nothing is thrown the marker text is returned, so the comparison fails with a readable message.
template <class F>
std::string thrownText(F f)
{
    try {
        f();
    } catch (const XmlException& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

TEST(XmlDocument, BuildAndPrint)
{
    XmlDocument doc("root");
    Node root = doc.root();
    EXPECT_EQ("root", str(root.name()));
    Node child = root.addChild("item");
    AttributeIterator first = child.addAttribute("k", "1");
    // A second add of a name does not replace the first: both are printed below, yet the handle
    // returned here reads "1", not "2".
    AttributeIterator second = child.addAttribute("k", "2");
    EXPECT_EQ("1", str(second.value())) << "the first attribute of a name is found";
    EXPECT_EQ("1", str(child.attribute("k").value()));
    // Doubles are written with six significant digits, so 0.1234567 becomes 0.123457 and loses its
    // last digit in the text.
    child.addAttribute("d", 0.1234567);
    child.addAttribute("e", 1e20);
    child.addAttribute("i", -42);
    // A value that holds double quotes is printed between single ones, so its own quotes stay as
    // they are while < and & become entities.
    child.addAttribute("q", "a<b&\"c\"");
    root.addChild("text").setValue("hello");
    EXPECT_EQ("<root>\n\t<item k=\"1\" k=\"2\" d=\"0.123457\" e=\"1e+20\" i=\"-42\" q='a&lt;b&amp;\"c\"'/>\n"
              "\t<text>hello</text>\n</root>\n\n",
              str(doc.toString()));
    // Goes from item up to the root, down to item again and on to its sibling. A node prints its
    // own subtree and ends in one newline, where a document ends in two.
    EXPECT_EQ("<text>hello</text>\n", str(child.parent().firstChild().operator++().toString()));

    // What is printed reads back the same.
    XmlDocument again = XmlDocument::fromString(doc.toString());
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(str(doc.toString()), str(again.toString()));
    EXPECT_EQ("a<b&\"c\"", str(again.root().firstChild().attribute("q").value()));
}

TEST(XmlDocument, NumberConversions)
{
    XmlDocument doc("r");
    Node n = doc.root();
    // intOk covers both toInt and toLong; i and d are not looked at when their flag is false.
    struct Case { const char* text; bool intOk; int i; bool doubleOk; double d; };
    // Text after a number is ignored: "12abc" gives 12, and "2.5e3" gives 2 as an int, which stops
    // at the point, but 2500 as a double. Zeros are held to exact spellings: " 0" is refused
    // although " -7" passes, and "0.0" is a double while "0.00" is not.
    const Case cases[] = {
        {"0", true, 0, true, 0.0},      {"12abc", true, 12, true, 12.0}, {"00", false, 0, false, 0},
        {"-0", false, 0, true, -0.0},   {" 0", false, 0, false, 0},      {"abc", false, 0, false, 0},
        {"0.0", false, 0, true, 0.0},   {"-0.0", false, 0, true, -0.0},  {"0.00", false, 0, false, 0},
        {"0e0", false, 0, false, 0},    {" -7", true, -7, true, -7.0},   {"2.5e3", true, 2, true, 2500.0},
    };
    for (const Case& c : cases) {
        // Each row gets an attribute name of its own. Under one shared name, each handle would
        // read the first row's "0".
        AttributeIterator a = n.addAttribute(FastString("a") + c.text, c.text);
        if (c.intOk) {
            EXPECT_EQ(c.i, a.toInt()) << c.text;
            EXPECT_EQ(c.i, a.toLong()) << c.text;
        } else {
            EXPECT_EQ("Cannot convert to int", thrownText([&] { a.toInt(); })) << c.text;
            EXPECT_EQ("Cannot convert to long", thrownText([&] { a.toLong(); })) << c.text;
        }
        if (c.doubleOk)
            EXPECT_EQ(c.d, a.toDouble()) << c.text;
        else
            EXPECT_EQ("Cannot convert to double", thrownText([&] { a.toDouble(); })) << c.text;
    }
    // A negative zero is written as "-0" and must read back.
    AttributeIterator z = n.addAttribute("z", -0.0);
    EXPECT_EQ("-0", str(z.value()));
    // The sign needs its own check: -0.0 and 0.0 compare equal, so the table above cannot tell
    // them apart.
    EXPECT_TRUE(std::signbit(z.toDouble()));
}

TEST(XmlDocument, HandlesAndErrors)
{
    XmlDocument doc = XmlDocument::fromString("<r a=\"1\" b=\"2\" c=\"3\"><x/><y/></r>");
    Node r = doc.root();
    EXPECT_EQ("Required xml attribute 'zz' not found", thrownText([&] { r.requiredAttribute("zz"); }));
    EXPECT_EQ("2", str(r.requiredAttribute("b").value()));
    // Removing b from a, b, c returns a handle to c, the next attribute, which still knows its
    // node.
    AttributeIterator next = r.removeAttribute(r.attribute("b"));
    EXPECT_EQ("c", str(next.name()));
    EXPECT_EQ("r", str(next.node().name()));
    AttributeIterator a = r.firstAttribute();
    EXPECT_EQ("a", str((a++).name()));
    EXPECT_EQ("c", str(a.name()));
    ++a;
    EXPECT_FALSE(a.valid());
    // Stepping past the last attribute gives a handle equal to a default-built one, which is what
    // loops compare against; reading through it throws.
    EXPECT_TRUE(a == AttributeIterator());
    EXPECT_EQ("Attribute is not valid", thrownText([&] { a.value(); }));

    Node c = r.firstChild();
    EXPECT_EQ("x", str(c.name()));
    ++c;
    EXPECT_EQ("y", str(c.name()));
    // Nodes also step backwards: old keeps y while c moves to x.
    Node old = c--;
    EXPECT_EQ("y", str(old.name()));
    EXPECT_EQ("x", str(c.name()));
    ++c;
    ++c;
    EXPECT_TRUE(c == Node());
    EXPECT_EQ("Node is not valid", thrownText([&] { c.name(); }));

    // Unlike removeAttribute, this does not return the next sibling: the handle is invalid
    // although y is still there, so a loop that removes children must not take it for the end of
    // the list.
    EXPECT_FALSE(r.removeChild(r.firstChild()).valid());
    EXPECT_EQ("y", str(r.firstChild().name()));
    EXPECT_FALSE(r.parent().valid() && r.parent().parent().valid());
}

TEST(XmlDocument, ParsingRules)
{
    XmlDocument doc = XmlDocument::fromString("<?xml version=\"1.0\"?><e><!-- note --><inner/>some text</e>");
    ASSERT_FALSE(doc.empty());
    Node e = doc.root();
    EXPECT_EQ("e", str(e.name()));
    // The value of an element is its text, found here although the element inner stands before it.
    EXPECT_EQ("some text", str(e.value()));
    Node child = e.firstChild();
    EXPECT_EQ("inner", str(child.name()));
    ++child;
    EXPECT_TRUE(child.valid());
    // Text is a child node of its own with an empty name, so code that walks children must expect
    // nameless nodes among the elements.
    EXPECT_EQ("", str(child.name()));
    EXPECT_EQ("some text", str(child.value()));
    ++child;
    EXPECT_FALSE(child.valid());
    EXPECT_EQ(std::string::npos, str(doc.toString()).find("note"));

    EXPECT_FALSE(XmlDocument::fromString("<a><b></c></a>").empty()) << "closing names are not compared";
    // Created after the parses above, so the one record counted belongs to the unclosed "<a><b>".
    // The records are read before the parses further down can add more.
    oru::test::TestLogWriter log;
    EXPECT_TRUE(XmlDocument::fromString("<a><b>").empty());
    ASSERT_EQ(1u, log.count());
    EXPECT_EQ("Error parsing data", log.records()[0].text);
    EXPECT_EQ(4, log.records()[0].level);
    EXPECT_TRUE(XmlDocument::fromString("").empty());
    EXPECT_TRUE(XmlDocument::fromString("<!-- only a comment -->").empty());
    EXPECT_EQ("x&y", str(XmlDocument::fromString("<a>x&amp;y</a>").root().value()));
}

TEST(XmlDocument, OnlyOneRootElementIsADocument)
{
    // A CDATA section at the head used to become the "root": a nameless node, written back as "</>".
    const char* refused[] = {
        "<![CDATA[x]]><configuration/>",
        "<![CDATA[<configuration/>]]>",
        "<configuration/><![CDATA[x]]>",
        "<configuration/><second/>",
        "<a x=\"1\"/>\0<b/>",
    };
    for (const char* text : refused) {
        // A new writer for each text ties the single expected record to that text.
        oru::test::TestLogWriter log;
        // The last entry holds a NUL after its first 10 bytes. Built without a length, the string
        // would end there and leave a valid element; 15 takes in the NUL and the 4 bytes of
        // "<b/>". The entry is picked by comparing pointers, not contents.
        const std::string bytes = text == refused[4] ? std::string(text, 15) : std::string(text);
        EXPECT_TRUE(XmlDocument::fromString(FastString(bytes.data(), bytes.size())).empty()) << text;
        EXPECT_EQ(1u, log.countContaining("Error parsing data")) << text;
    }
    // A C string's terminating NULs are not part of the text.
    const std::string terminated("<a x=\"1\"/>\0\0", 12);
    XmlDocument doc = XmlDocument::fromString(FastString(terminated.data(), terminated.size()));
    ASSERT_FALSE(doc.empty());
    EXPECT_EQ("1", str(doc.root().attribute("x").value()));
    // Comments and declarations around the one element are fine.
    EXPECT_FALSE(XmlDocument::fromString("<?xml version=\"1.0\"?><!-- a --><a/><!-- b -->").empty());
}

TEST(XmlDocument, EveryAttributeValueReadsBackAsWritten)
{
    // Every byte value, quotes of both kinds and markup among them.
    std::string all;
    for (int c = 0; c < 256; ++c)
        all += static_cast<char>(c);
    // Each value has its own trap. With both kinds of quote, one must be escaped whichever kind
    // surrounds the value. The literal text "&#0;" needs its & escaped, or it would read back as a
    // NUL. Tabs and line ends written raw would be turned into blanks by XML's attribute rules.
    const std::string values[] = {all, std::string("a\0b", 3), "\t\n\r", "'\"", "x'y", "&#0;", "]]>"};
    for (const std::string& value : values) {
        XmlDocument doc("e");
        doc.root().addAttribute("v", FastString(value.data(), value.size()));
        const std::string text = str(doc.toString());
        EXPECT_EQ(std::string::npos, text.find('\0')) << "a raw NUL ends the text for the next reader";
        XmlDocument back = XmlDocument::fromString(FastString(text.data(), text.size()));
        ASSERT_FALSE(back.empty()) << text;
        EXPECT_EQ(value, str(back.root().attribute("v").value())) << text;
        // Printing what was read gives the same text again, so repeated loads and saves do not
        // change the escaping.
        EXPECT_EQ(text, str(back.toString()));
    }
    // A character reference to NUL is read, and written again as a reference, not as the byte.
    XmlDocument doc = XmlDocument::fromString("<e v=\"a&#0;b\"/>");
    ASSERT_FALSE(doc.empty());
    EXPECT_EQ(std::string("a\0b", 3), str(doc.root().attribute("v").value()));
    EXPECT_EQ("<e v=\"a&#0;b\"/>\n\n", str(doc.toString()));
    // Text keeps its line ends and tabs as they are.
    XmlDocument textDoc("e");
    textDoc.root().setValue("line\n\tnext\x01");
    EXPECT_EQ("<e>line\n\tnext&#1;</e>\n\n", str(textDoc.toString()));
}

// The quoted > in each tag tests a depth count that would end a tag at the first >. A depth of 2
// gives "<n a='>'><n a='>'></n></n>".
std::string nested(int depth)
{
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += "<n a='>'>";
    for (int i = 0; i < depth; ++i)
        s += "</n>";
    return s;
}

TEST(XmlDocument, DeepNestingIsRefusedWithoutRecursing)
{
    // The limit lies somewhere between these two depths; its exact value is not fixed here. Code
    // that recursed once per level could run out of stack at 100000.
    EXPECT_FALSE(XmlDocument::fromString(nested(200)).empty());
    EXPECT_TRUE(XmlDocument::fromString(nested(100000)).empty());
    // Self-closed, commented and quoted tags do not count as nesting.
    std::string flat;
    // Each turn adds four things that look like opening tags (x, y, z and w). Counted as nesting
    // they would add up to 4000 levels, while the real elements are all direct children of r.
    for (int i = 0; i < 1000; ++i)
        flat += "<x/><!-- <y> --><z a=\"<w>\"/>";
    EXPECT_FALSE(XmlDocument::fromString("<r>" + flat + "</r>").empty());
}

TEST(XmlDocument, RootHandleKeepsDocumentAlive)
{
    Node root;
    {
        XmlDocument doc = XmlDocument::fromString("<keep v=\"1\"><c/></keep>");
        root = doc.root();
    }
    EXPECT_EQ("keep", str(root.name()));
    EXPECT_EQ("c", str(root.firstChild().name()));
    // The document object is gone here, so the handle alone must keep the tree, for changes as
    // well as for reading.
    root.addChild("more");
    EXPECT_EQ("1", str(root.attribute("v").value()));
}

TEST(XmlDocument, LoadRepairsInterruptedSave)
{
    TempDir dir;
    const FastString path(dir.file("a.xml"));
    // Sets up a save cut off before its rename: the twin is there, the file is not. The stream is
    // a temporary, closed at the end of the statement, so the text is on disk before the load.
    std::ofstream(dir.file("a.xml.tmp")) << "<twin/>";
    XmlDocument doc = XmlDocument::load(path, true);
    ASSERT_FALSE(doc.empty());
    EXPECT_EQ("twin", str(doc.root().name()));
    EXPECT_TRUE(std::filesystem::exists(dir.file("a.xml")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.xml.tmp")));

    oru::test::TestLogWriter log;
    EXPECT_TRUE(XmlDocument::load(FastString(dir.file("none.xml")), false).empty());
    ASSERT_EQ(1u, log.count());
    EXPECT_EQ("Error neither '" + dir.file("none.xml") + "' nor '" + dir.file("none.xml.tmp") + "' exist",
              log.records()[0].text);
    std::ofstream(dir.file("bad.xml")) << "<a>";
    EXPECT_TRUE(XmlDocument::load(FastString(dir.file("bad.xml")), false).empty());
    // A folder's path, whose twin lies inside it, is refused, not thrown.
    EXPECT_TRUE(XmlDocument::load(FastString(dir.file("")), true).empty());
}

TEST(XmlDocument, SaveThroughTwin)
{
    TempDir dir;
    const FastString path(dir.file("s.xml"));
    XmlDocument("first").save(path, true, true);
    EXPECT_EQ("<first/>\n\n", readAll(dir.file("s.xml")));
    // The leftover has 19 bytes and the new text 11, so writing over it without cutting it short
    // would leave a tail that the next check finds.
    std::ofstream(dir.file("s.xml.tmp")) << "stale leftover twin";
    XmlDocument("second").save(path, true, true);
    EXPECT_EQ("<second/>\n\n", readAll(dir.file("s.xml")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("s.xml.tmp")));
    XmlDocument("third").save(path, false, false);
    EXPECT_EQ("<third/>\n\n", readAll(dir.file("s.xml")));
}

// A write that fails on the way (a full disk; a file size limit here) leaves the old file whole,
// with or without the twin flag.
TEST(XmlDocument, AWriteThatFailsKeepsTheOldFile)
{
    TempDir dir;
    const FastString path(dir.file("s.xml"));
    XmlDocument("old").save(path, true, true);
    XmlDocument big("big");
    // Makes the text far longer than the 64 bytes allowed below, so the write starts and then
    // fails on the way.
    big.root().addAttribute("text", FastString(std::string(1000, 'b')));
    struct rlimit limit
    {
    };
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    // Lowers the soft limit alone. The hard limit stays, as an unprivileged process could not
    // raise it again afterwards.
    const struct rlimit small = {64, limit.rlim_max};
    // The default action of SIGXFSZ ends the process; ignored, the write fails with an error the
    // save can report.
    const auto previous = ::signal(SIGXFSZ, SIG_IGN);
    oru::test::TestLogWriter log;
    // Results are kept here and checked once the limit is lifted, since the limit holds for each
    // file the process writes, a redirected test report among them.
    std::vector<std::string> thrown;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    for (const bool twin : {true, false})
        thrown.push_back(thrownText([&] { big.save(path, true, twin); }));
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, previous);
    for (const std::string& text : thrown)
        EXPECT_EQ("Unable to write xml file" + str(path), text);
    EXPECT_EQ("<old/>\n\n", readAll(str(path)));
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.path()), {}));
    // Two failing saves with three records each, the same three as for the single failing save in
    // FailedSaveThrowsAndLosesNothing.
    EXPECT_EQ(6u, log.countContaining("XmlDocument: failed to write file '" + str(path) + "': "));
}

// What an older version left under the name it saved through ("<path>.tmp") beside the file is a
// save of its that was cut off: a load reads the file and removes it, and so does a save. Neither
// waits for a lock someone keeps on it (a run of that version saving now only tries its rename
// again).
TEST(XmlDocument, AnOlderVersionsLeftoverBesideTheFileGoesWithoutWaiting)
{
    for (const bool loading : {true, false}) {
        SCOPED_TRACE(loading ? "load" : "save");
        TempDir dir;
        const FastString path(dir.file("Tonvale2.cfg"));
        XmlDocument("first").save(path, true, true);
        const std::string old = dir.file("Tonvale2.cfg.tmp");
        // Not well-formed, so a load that took this in place of the real file could not give
        // "first".
        std::ofstream(old) << "<cut";
        const int held = ::open(old.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        // An flock belongs to the open file, not to the process, so a second open of the same file
        // by the thread below would meet this lock as another program would.
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        // Runs on its own thread so that a wait for the lock shows as a timeout and a failed
        // check, not as a test that hangs.
        auto done = std::async(std::launch::async, [&] {
            if (loading)
                return XmlDocument::load(path, true);
            XmlDocument("second").save(path, true, true);
            return XmlDocument::load(path, false);
        });
        // Far beyond any bound of the program's own: one still waiting then waits for the lock.
        const bool ended = done.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
        ::close(held);
        // Comes after the close, which drops the lock: a thread still waiting for it can then
        // finish, and get() returns.
        const XmlDocument read = done.get();
        EXPECT_TRUE(ended) << "waited for the lock kept on " << old;
        ASSERT_FALSE(read.empty());
        EXPECT_EQ(loading ? "first" : "second", str(read.root().name()));
        EXPECT_FALSE(std::filesystem::exists(old));
        EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.path()), {}));
    }
}

TEST(XmlDocument, FailedSaveThrowsAndLosesNothing)
{
    TempDir dir;
    // The parent folders do not exist, and a save does not create them: it throws.
    const std::string missingFolder = dir.file("no/such/folder/f.xml");
    EXPECT_EQ("Unable to write xml file" + missingFolder,
              thrownText([&] { XmlDocument("x").save(FastString(missingFolder), false, true); }));

    // A folder standing where the file should be is never removed.
    oru::test::TestLogWriter log;
    std::filesystem::create_directories(dir.file("f.xml/inside"));
    std::ofstream(dir.file("f.xml/inside/precious")) << "data";
    EXPECT_EQ("Unable to write xml file" + dir.file("f.xml"),
              thrownText([&] { XmlDocument("x").save(FastString(dir.file("f.xml")), true, true); }));
    EXPECT_EQ("data", readAll(dir.file("f.xml/inside/precious")));
    EXPECT_EQ(3u, log.countContaining("XmlDocument: failed to write file '" + dir.file("f.xml") + "': "));
}

TEST(XmlDocument, ConcurrentLoadAndSaveKeepFileWellFormed)
{
    TempDir dir;
    const FastString path(dir.file("shared.xml"));
    XmlDocument("doc").save(path, true, true);
    std::vector<std::thread> threads;
    std::atomic<int> emptyLoads{0};
    // Eight threads make 15 rounds each, 120 saves at most. Two threads may load the same content,
    // and the later save then drops the other's entry, so the end asks for more than zero entries
    // and not for 120.
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 15; ++i) {
                XmlDocument doc = XmlDocument::load(path, true);
                // The file exists from the first save on, so an empty load means that a thread saw
                // it missing or half written. It is counted and the round left out, as there is no
                // root to add to.
                if (doc.empty()) {
                    ++emptyLoads;
                    continue;
                }
                Node entry = doc.root().addChild("entry");
                entry.addAttribute("thread", t);
                // Length and letter differ by thread, from 200 times 'a' to 550 times 'h', so the
                // saves differ in size and a mixture of two is likely to break the markup.
                entry.setValue(FastString(std::string(200 + t * 50, 'a' + t)));
                doc.save(path, true, true);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(0, emptyLoads.load());
    XmlDocument final = XmlDocument::load(path, true);
    ASSERT_FALSE(final.empty());
    int entries = 0;
    for (Node n = final.root().firstChild(); n != Node(); ++n)
        ++entries;
    EXPECT_GT(entries, 0);
    // No twin is left behind, of whatever name.
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.path()), {}));
}

} // namespace
} // namespace oru::xml
