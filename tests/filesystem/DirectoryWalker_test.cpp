/*
 * Walks temporary folders and checks what the visitor is told, in which order, and which error
 * code comes back. Recorder logs the callbacks of walk(), and listDirectory() is checked as the
 * form that fills plain lists. A walk covers one level, its pattern applies to files but not to
 * folders, and a folder that can't be opened causes no callback at all. File lists are sorted
 * before comparing, because the order of a directory listing isn't fixed.
 */
#include "filesystem/DirectoryWalker.h"

#include "filesystem/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace oru::filesystem {
namespace {

using test::TempDir;

// Copies names and paths into strings, so nothing depends on how long an entry's pointers stay
// valid. calls keeps the order across all callbacks, while files and sizes grow together and share
// their indexes.
struct Recorder : DirEntryGetter
{
    std::vector<std::string> files, dirs, paths, calls;
    std::vector<uint32_t> sizes;
    int onFile(const DirEntry& e) override
    {
        files.push_back(e.name);
        sizes.push_back(e.size);
        // Building a std::string from a null pointer is undefined, so an entry without a path is
        // skipped.
        if (e.path)
            paths.push_back(e.path);
        calls.push_back("file");
        return 0;
    }
    int onDirectory(const DirEntry& e) override
    {
        dirs.push_back(e.name);
        calls.push_back("dir");
        return 1;
    }
    void onBegin(const DirEntry& e) override
    {
        EXPECT_EQ(nullptr, e.name);
        calls.push_back("begin");
    }
    void onEnd(const DirEntry&) override { calls.push_back("end"); }
};

std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

TEST(DirectoryWalker, EmptyFolderCallsOnlyBeginAndEnd)
{
    TempDir dir;
    Recorder r;
    DirectoryWalker walker(false, &r);
    EXPECT_EQ(0, walker.walk(dir.path().c_str(), nullptr));
    EXPECT_EQ((std::vector<std::string>{"begin", "end"}), r.calls);
}

TEST(DirectoryWalker, PatternFiltersFilesOnlyAndFoldersAreNotEntered)
{
    TempDir dir;
    for (const char* name : {"a.log", "b.LOG", "c.txt"})
        std::ofstream(dir.file(name)) << "12345";
    std::filesystem::create_directory(dir.file("sub"));
    // Matches the pattern used below, so its absence from the results shows that "sub" is reported
    // but not entered.
    std::ofstream(dir.file("sub/inner.log")) << "x";
    Recorder r;
    DirectoryWalker walker(true, &r);
    EXPECT_EQ(0, walker.walk(dir.path().c_str(), "*.log"));
    // "b.LOG" is found by "*.log", so the pattern ignores case.
    EXPECT_EQ((std::vector<std::string>{"a.log", "b.LOG"}), sorted(r.files));
    EXPECT_EQ((std::vector<std::string>{"sub"}), r.dirs);
    EXPECT_EQ((std::vector<std::string>{dir.file("a.log"), dir.file("b.LOG")}), sorted(r.paths));
    // All matching files hold five bytes, so the check doesn't depend on which one is listed
    // first.
    EXPECT_EQ(5u, r.sizes[0]);
    EXPECT_EQ("begin", r.calls.front());
    EXPECT_EQ("end", r.calls.back());
}

TEST(DirectoryWalker, Failures)
{
    TempDir dir;
    Recorder r;
    DirectoryWalker walker(false, &r);
    EXPECT_EQ(1, walker.walk(dir.file("missing").c_str(), nullptr));
    EXPECT_TRUE(r.calls.empty());
    // 1036 bytes plus the four of the listing pattern reach the buffer size; 1035 are tried.
    EXPECT_EQ(2, walker.walk(std::string(1036, 'x').c_str(), nullptr));
    EXPECT_EQ(1, walker.walk(std::string(1035, 'x').c_str(), nullptr));
    EXPECT_TRUE(r.calls.empty());
    EXPECT_STREQ("Ok", DirectoryWalker::errorName(0));
    EXPECT_STREQ("ErrCantOpenDirectory", DirectoryWalker::errorName(1));
    EXPECT_STREQ("ErrFileNameTooLong", DirectoryWalker::errorName(2));
    EXPECT_STREQ("ErrReadDirectory", DirectoryWalker::errorName(3));
    EXPECT_STREQ("ErrUnknown", DirectoryWalker::errorName(9));
}

TEST(DirectoryWalker, ListDirectory)
{
    TempDir dir;
    std::ofstream(dir.file("f1")) << "";
    std::ofstream(dir.file(".hidden")) << "";
    std::filesystem::create_directory(dir.file("d1"));
    std::vector<std::string> dirs, files;
    EXPECT_EQ(0, DirectoryWalker::listDirectory(dir.path().c_str(), &dirs, &files));
    // Names with a leading dot are listed like others, but "." and ".." don't appear among the
    // folders below.
    EXPECT_EQ((std::vector<std::string>{".hidden", "f1"}), sorted(files));
    EXPECT_EQ((std::vector<std::string>{"d1"}), dirs);
    // Either list may be null when the caller doesn't want it.
    EXPECT_EQ(0, DirectoryWalker::listDirectory(dir.path().c_str(), nullptr, nullptr));
}

TEST(DirectoryWalker, ThrowingVisitorLeavesWalkerUsable)
{
    struct Thrower : DirEntryGetter
    {
        int onFile(const DirEntry&) override { throw 1; }
        int onDirectory(const DirEntry&) override { return 1; }
    } thrower;
    TempDir dir;
    std::ofstream(dir.file("f")) << "";
    DirectoryWalker walker(false, &thrower);
    EXPECT_THROW(walker.walk(dir.path().c_str(), nullptr), int);
    // The pattern matches no file, so the visitor isn't called to throw again, and the 0 shows
    // that the same walker can start a new walk after an exception passed through it.
    EXPECT_EQ(0, walker.walk(dir.path().c_str(), "*.none"));
}

} // namespace
} // namespace oru::filesystem
