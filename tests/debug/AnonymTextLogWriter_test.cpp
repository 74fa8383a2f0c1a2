/*
 * Checks a log writer that shortens source paths in assertion messages, leaves the source file out
 * of each line and stops at a size limit. The first test calls the rewriting function directly;
 * the others write through a temporary LogFile, end the writer and then read the lines back. The
 * helper tail skips the leading fields, as thread id and time differ from run to run.
 */
#include "debug/AnonymTextLogWriter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using oru::plugin_common::AnonymTextLogWriter;

namespace {

std::vector<std::string> readLines(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    // Each round moved start behind a CR LF, so it equals the text's size when the last line is
    // ended properly. An empty file passes as well, with 0 on both sides and no lines.
    EXPECT_EQ(start, text.size()) << "text after the last CR LF";
    return lines;
}

// The fields after the time: "source:line text ".
std::string tail(const std::string& line)
{
    // Each round steps behind one tab, so three rounds skip three fields. Without a tab, npos + 1
    // wraps to 0 and the whole line comes back.
    std::size_t tab = 0;
    for (int i = 0; i < 3; ++i)
        tab = line.find('\t', tab) + 1;
    return line.substr(tab);
}

struct LogFile
{
    // The process id keeps test programs running side by side apart. Two of these in one process
    // would share a path, so one must be gone before the next is made.
    LogFile() : path(fs::temp_directory_path() / ("oru_anonym_" + std::to_string(::getpid()) + ".txt")) {}
    ~LogFile() { fs::remove(path); }
    fs::path path;
};

} // namespace

TEST(AnonymTextLogWriter, RewritesAssertionPaths)
{
    // The cut falls behind the last backslash of the path: C:\a\b/c/d.cpp becomes b/c/d.cpp, with
    // its forward slashes kept. Backslashes in the quoted expression stay as they are.
    struct Case
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain text", "plain text"},
        {"assertion failed but no quote", "assertion failed but no quote"},
        {"a \"quote\" but no marker D:\\x\\y", "a \"quote\" but no marker D:\\x\\y"},
        {"assertion failed D:\\b\\src\\Grain.cpp:120\"x > 0\"", "assertion failed Grain.cpp:120\"x > 0\""},
        {"assertion failed util/SharedPtr.cpp:85\"p\"", "assertion failed util/SharedPtr.cpp:85\"p\""},
        {"assertion failed C:\\a\\b/c/d.cpp:1\"e\"", "assertion failed b/c/d.cpp:1\"e\""},
        {"assertion failed a\\b.cpp:1\"c\\\\d\" \"m\\n\"", "assertion failed b.cpp:1\"c\\\\d\" \"m\\n\""},
        {"x assertion failed D:\\p\\f.cpp:1\"", "x assertion failed f.cpp:1\""},
        // The first quote stands before the marker: the path runs to the first quote after it.
        {"say \"hi\" assertion failed D:\\p\\f.cpp:1\"y\"", "say \"hi\" assertion failed f.cpp:1\"y\""},
        {"say \"hi\" assertion failed D:\\p\\f.cpp:1", "say \"hi\" assertion failed D:\\p\\f.cpp:1"},
    };
    for (const Case& c : cases) {
        std::size_t length = 0;
        const std::string out = AnonymTextLogWriter::anonymize(c.in, &length);
        EXPECT_EQ(out, c.out) << c.in;
        EXPECT_EQ(length, out.size());
    }
    std::size_t length = 0;
    const char* same = "assertion failed nothing\"x\"";
    // Marker and quote are there, but the text between them holds no backslash, so there is
    // nothing to cut.
    EXPECT_EQ(AnonymTextLogWriter::anonymize(same, &length), same); // handed on in place
}

TEST(AnonymTextLogWriter, WritesWithoutSourceAndCountsOnlyText)
{
    LogFile file;
    {
        AnonymTextLogWriter writer(file.path.c_str());
        writer.write("plugin/Secret/Path.cpp", 77, 4, "assertion failed D:\\build\\src\\Grain.cpp:120\"x\"");
        writer.write("a.cpp", 5, 2, "");
        // The count takes the shortened message, not the prefix, the line number or the source
        // path; the empty second message adds 0.
        EXPECT_EQ(writer.bytesWritten(), std::strlen("assertion failed Grain.cpp:120\"x\""));
    }
    const auto lines = readLines(file.path);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 6), "ERROR\t");
    EXPECT_EQ(tail(lines[0]), ":77 assertion failed Grain.cpp:120\"x\" ");
    EXPECT_EQ(tail(lines[1]), ":5  ");
}

TEST(AnonymTextLogWriter, StopsAfterTheSizeLimitWithOneNotice)
{
    LogFile file;
    const std::string kib(1024, 'k');
    {
        AnonymTextLogWriter writer(file.path.c_str());
        for (int i = 0; i < 1024; ++i)
            writer.write("s", i, 2, kib.c_str());
        // 1024 messages of 1024 bytes reach the limit exactly. The next one still goes out,
        // because the limit is not yet passed.
        ASSERT_EQ(writer.bytesWritten(), AnonymTextLogWriter::SizeLimit);
        writer.write("s", 1, 2, "at the limit: still written");
        writer.write("s", 2, 5, "past the limit: replaced by the notice");
        writer.write("s", 3, 5, "silence");
        writer.write("s", 4, 5, "silence");
    }
    const auto lines = readLines(file.path);
    // The 1024 filler lines, the one at the limit and a single notice; the two later messages
    // leave no line.
    ASSERT_EQ(lines.size(), 1024u + 2u);
    EXPECT_EQ(tail(lines[1024]), ":1 at the limit: still written ");
    EXPECT_EQ(lines[1025].substr(0, 8), "WARNING\t");
    EXPECT_EQ(tail(lines[1025]), ":0 The log message size limit of 1 mega byte has been exceeded. Will stop "
                                 "writing to the log from here. ");
}
