/*
 * Checks the path texts, argument splitting, queries, file actions and directory iteration of
 * oru::filesystem with small tables and a temporary directory. Table rows pair inputs with
 * expected outputs, and str turns results into std::string for the comparison. A broken
 * precondition does not throw: an AssertionRecorder alive around the call catches the reported
 * expression while the return value is checked as usual. QueriesAndActions is one long sequence
 * over the same directory, so later steps rely on the files that earlier ones left.
 */
#include "filesystem/FSOperations.h"

#include "filesystem/TempDir.h"
#include "support/TestLogWriter.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace oru::filesystem {
namespace {

using test::TempDir;
using text::FastString;

std::string str(const FastString& s)
{
    return s.toStdString();
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(FSOperations, PathTexts)
{
    struct Case { const char* op; const char* in; const char* out; };
    // fileName and leafName differ at a trailing separator: for "a/b/" the first gives "" and the
    // second "b". extension keeps its dot, looks only at the last component and ignores a dot that
    // starts it, so "dir.x/file" and ".hidden" both give "".
    const Case cases[] = {
        {"fileName", "a/b", "b"},          {"fileName", "a/b/", ""},         {"fileName", "abc", "abc"},
        {"fileName", "a\\b", "b"},         {"leafName", "a/b/", "b"},        {"leafName", "", ""},
        {"leafName", "a\\b", "b"},         {"parentPath", "a/b/c", "a/b"},   {"parentPath", "a/b/", "a"},
        {"parentPath", "/abc", "/"},       {"parentPath", "\\abc", "/"},     {"parentPath", "C:\\x", "C:"},
        {"extension", ".hidden", ""},      {"extension", "a.", "."},         {"extension", "a.tar.gz", ".gz"},
        {"extension", "dir/.cfg", ""},     {"extension", "dir.x/file", ""},  {"removeExtension", "a.b.c", "a.b"},
        {"removeExtension", "dir.x/file", "dir.x/file"},                     {"toForwardSlashes", "a\\b/c\\", "a/b/c/"},
        {"toNativeSeparators", "a/b", "a/b"},
    };
    for (const Case& c : cases) {
        const FastString in(c.in);
        const std::string op = c.op;
        // An op without a branch below leaves this empty, so a row with a new op needs its own
        // branch.
        FastString out;
        if (op == "fileName") out = fileName(in);
        else if (op == "leafName") out = leafName(in);
        else if (op == "parentPath") out = parentPath(in);
        else if (op == "extension") out = extension(in);
        else if (op == "removeExtension") out = removeExtension(in);
        else if (op == "toForwardSlashes") out = toForwardSlashes(in);
        else if (op == "toNativeSeparators") out = toNativeSeparators(in);
        EXPECT_EQ(c.out, str(out)) << op << "(" << c.in << ")";
    }
}

TEST(FSOperations, Join)
{
    struct Case { const char* a; const char* b; const char* out; };
    // The seam ends up with one separator, so "a/" and "/b" give "a/b", but only one is taken off:
    // the doubled one in "a//" stays. An empty side adds none.
    const Case cases[] = {
        {"a", "b", "a/b"}, {"a\\", "b", "a/b"}, {"", "b", "b"}, {"a", "", "a"},
        {"a\\b", "c\\d", "a/b/c/d"}, {"a/", "/b", "a/b"}, {"a//", "b", "a//b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.out, str(join(c.a, c.b))) << c.a << " + " << c.b;
    EXPECT_EQ("x/y", str(FSOperations::join("x", "y"))) << "callers may name the operations through FSOperations";
    oru::test::AssertionRecorder rec;
    EXPECT_EQ("", str(join("", "")));
    EXPECT_TRUE(rec.saw("!path1.empty() || !path2.empty()"));
}

TEST(FSOperations, FailedPreconditionsReportAndGoOn)
{
    // Each of the three calls breaks one precondition and still returns a value: a path without a
    // separator comes back whole, and the unclosed quote still yields "b". The final count of 3
    // shows that no call reports twice.
    oru::test::AssertionRecorder rec;
    EXPECT_EQ("abc", str(parentPath("abc")));
    EXPECT_TRUE(rec.saw("leafBegin > 0"));
    EXPECT_EQ("", str(toForwardSlashes("")));
    EXPECT_TRUE(rec.saw("!path.empty()"));
    EXPECT_EQ((std::vector<FastString>{"a", "b"}), splitArguments("a \"b"));
    EXPECT_TRUE(rec.saw("!quoted"));
    EXPECT_EQ(3u, rec.count());
}

TEST(FSOperations, SanitizeFileName)
{
    struct Case { const char* in; const char* rep; const char* out; };
    // Dots are replaced only at the ends, and outer spaces are trimmed, though a name of nothing
    // but spaces keeps one. The replacement goes in as given: "x?" with "<>" becomes "x<>",
    // although both characters are themselves replaced when they occur in a name.
    const Case cases[] = {
        {".a:b.", "_", "_a_b_"}, {"  x  ", "_", "x"}, {"   ", "_", " "}, {"", "_", ""},
        {"a/b\\c*d?e\"f<g>h|i", "-", "a-b-c-d-e-f-g-h-i"}, {"a.b c", "_", "a.b c"}, {"x?", "<>", "x<>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.out, str(sanitizeFileName(c.in, c.rep))) << "[" << c.in << "]";
}

TEST(FSOperations, SplitArguments)
{
    struct Case { const char* in; std::vector<std::string> out; };
    // A pair of quotes makes an argument even with nothing inside, whereas an empty line gives
    // none. A backslash before a space keeps that space in the argument, and a run of spaces is
    // one break.
    const Case cases[] = {
        {"ab \"c d\" e", {"ab", "c d", "e"}},
        {"\"\"", {""}},
        {"a\\ b", {"a b"}},
        {"", {}},
        {"  a   b  ", {"a", "b"}},
        {"x\"q\"", {"q"}},                 // text before an opening quote is dropped
        {"\"a\\\"b\"", {"a\"b"}},          // an escaped quote stays inside
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const FastString& s : splitArguments(c.in))
            got.push_back(str(s));
        EXPECT_EQ(c.out, got) << "[" << c.in << "]";
    }
}

TEST(FSOperations, QueriesAndActions)
{
    TempDir dir;
    const FastString file(dir.file("f.txt"));
    const FastString missing(dir.file("missing"));
    {
        oru::test::TestLogWriter log;
        EXPECT_FALSE(exists(missing));
        EXPECT_EQ(0u, log.count()) << "a plain missing file is not worth a line";
        // A name of 300 characters is over the 255-byte limit of common Linux file systems, so the
        // lookup fails for a reason other than absence, and that earns the log line.
        EXPECT_FALSE(exists(FastString(dir.file(std::string(300, 'n')))));
        ASSERT_EQ(1u, log.count());
        EXPECT_EQ(3, log.records()[0].level);
        EXPECT_EQ(0u, log.records()[0].text.find("File possibly not there: "));
    }
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // its size is asked for.
    std::ofstream(dir.file("f.txt")) << "old";
    std::ofstream(dir.file("g.txt")) << "new";
    EXPECT_TRUE(exists(file));
    EXPECT_FALSE(isDirectory(file));
    EXPECT_TRUE(isDirectory(FastString(dir.path())));
    EXPECT_FALSE(isDirectory(missing));
    EXPECT_EQ(3u, fileSize(file));
    EXPECT_FALSE(isEmpty(file));
    EXPECT_TRUE(isWritable(file));
    EXPECT_FALSE(isReadOnly(missing));
    // ".x" is never created: the leading dot in the name is enough.
    EXPECT_TRUE(isHidden(FastString(dir.file(".x"))));
    EXPECT_FALSE(isHidden(file));
    EXPECT_GT(lastWriteTime(file).toSeconds(), 1600000000);
    EXPECT_GT(creationTime(file).toSeconds(), 1600000000);

    try {
        fileSize(missing);
        FAIL();
    } catch (const FSException& e) {
        EXPECT_EQ(0u, std::string(e.what()).find("\"" + dir.file("missing") + "\" "));
    }
    try {
        lastWriteTime(missing);
        FAIL();
    } catch (const FSException& e) {
        EXPECT_EQ("\"" + dir.file("missing") + "\" couldn't retrieve last write time", std::string(e.what()));
    }

    // The target already holds "old", so this also shows that rename replaces an existing file.
    rename(FastString(dir.file("g.txt")), file);
    EXPECT_EQ("new", readAll(dir.file("f.txt")));
    EXPECT_FALSE(exists(FastString(dir.file("g.txt"))));
    try {
        rename(missing, file);
        FAIL();
    } catch (const FSException& e) {
        EXPECT_EQ(0u, std::string(e.what()).find("src \"" + dir.file("missing") + "\" dst\"" + dir.file("f.txt") + "\" "));
    }

    copyFile(file, FastString(dir.file("c.txt")));
    EXPECT_EQ("new", readAll(dir.file("c.txt")));
    // Unlike rename, copyFile refuses an existing target; "keep" shows that the refused copy did
    // not truncate it first.
    std::ofstream(dir.file("c.txt")) << "keep";
    EXPECT_THROW(copyFile(file, FastString(dir.file("c.txt"))), FSException);
    EXPECT_EQ("keep", readAll(dir.file("c.txt")));

    const FastString deep(dir.file("x/y/z"));
    createDirectories(deep);
    createDirectories(deep);
    EXPECT_TRUE(isDirectory(deep));
    EXPECT_TRUE(isEmpty(deep));
    std::ofstream(dir.file("x/y/z/f")) << "1";
    // Takes the whole tree with the file inside it. For a path that is not there, as below,
    // removeAll does nothing.
    removeAll(FastString(dir.file("x")));
    EXPECT_FALSE(exists(FastString(dir.file("x"))));
    removeAll(missing);
    // f.txt is a regular file, so no directory can be made below it.
    EXPECT_THROW(createDirectories(FastString(dir.file("f.txt/sub"))), FSException);
}

TEST(FSOperations, DirectoryIterator)
{
    TempDir dir;
    const DirectoryIterator end;
    // A directory without entries starts out equal to the default-constructed iterator, which
    // marks the end.
    EXPECT_TRUE(DirectoryIterator(FastString(dir.path())) == end);
    EXPECT_THROW(DirectoryIterator(FastString(dir.file("missing"))), FSException);
    EXPECT_EQ("", str(end.path()));

    std::ofstream(dir.file("a")) << "";
    std::ofstream(dir.file("b")) << "";
    std::filesystem::create_directory(dir.file("d"));
    std::set<std::string> seen;
    for (DirectoryIterator it{FastString(dir.path())}; it != end; ++it)
        seen.insert(str(it.path()));
    EXPECT_EQ((std::set<std::string>{dir.file("a"), dir.file("b"), dir.file("d")}), seen);

    // Copies share one position.
    DirectoryIterator first{FastString(dir.path())};
    DirectoryIterator copy = first;
    EXPECT_TRUE(first == copy);
    // The path text is taken before the step, because moving first moves copy as well.
    const std::string before = str(copy.path());
    ++first;
    EXPECT_NE(before, str(copy.path()));
    EXPECT_TRUE(first != end);
}

} // namespace
} // namespace oru::filesystem
