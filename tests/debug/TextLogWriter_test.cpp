#include "debug/TextLogWriter.h"

#include "debug/Log.h"
#include "sync/ThreadId.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using oru::debug::FileLogWriter;

namespace {

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

fs::path tempLog(const char* name)
{
    return fs::temp_directory_path() /
           (std::string("oru_") + name + "_" + std::to_string(::getpid()) + ".txt");
}

// "hh:mm:ss.uuuuuu"
bool isTimeField(const std::string& t)
{
    const std::string shape = "dd:dd:dd.dddddd";
    if (t.size() != shape.size())
        return false;
    for (std::size_t i = 0; i < t.size(); ++i)
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(t[i])) : t[i] != shape[i])
            return false;
    return true;
}

} // namespace

TEST(FileLogWriter, WritesOneTabSeparatedLinePerRecord)
{
    const fs::path path = tempLog("filelog");
    {
        FileLogWriter writer(path.c_str());
        ASSERT_TRUE(writer.isOpen());
        writer.write("util/Thing.cpp", 12, 3, "hello world");
        writer.write("", 0, 9, "");
        // Flushed at once: on disc before the writer goes.
        EXPECT_NE(readFile(path).find("hello world"), std::string::npos);
    }
    const std::string text = readFile(path);
    char id[16];
    std::snprintf(id, sizeof id, "%5d", static_cast<int>(oru::sync::currentThreadId()));

    const std::size_t firstEnd = text.find("\r\n");
    ASSERT_NE(firstEnd, std::string::npos);
    const std::string first = text.substr(0, firstEnd);
    EXPECT_EQ(first.substr(0, 8), "WARNING\t");
    EXPECT_EQ(first.substr(8, std::strlen(id) + 1), std::string(id) + "\t");
    const std::size_t timeStart = 8 + std::strlen(id) + 1;
    EXPECT_TRUE(isTimeField(first.substr(timeStart, 15))) << first;
    EXPECT_EQ(first.substr(timeStart + 15), "\tutil/Thing.cpp:12 hello world ");

    const std::string second = text.substr(firstEnd + 2);
    EXPECT_EQ(second.substr(0, 8), "UNKNOWN\t");
    EXPECT_EQ(second.substr(second.size() - 7), "\t:0  \r\n"); // empty source and text
    EXPECT_EQ(text.find('\n'), firstEnd + 1);                  // every line ends in CR LF
    fs::remove(path);
}

TEST(FileLogWriter, ReachesTheFileThroughTheDispatcherAndLeavesIt)
{
    const fs::path path = tempLog("dispatched");
    {
        FileLogWriter writer(path.c_str());
        oru::debug::addLogWriter(&writer);
        ORU_LOG(oru::debug::LogError, "value %*") % 42;
    }
    // Removed from the dispatcher by its destructor: this record must not reach it.
    ORU_LOG(oru::debug::LogError, "after");
    const std::string text = readFile(path);
    EXPECT_EQ(text.substr(0, 6), "ERROR\t");
    EXPECT_NE(text.find("TextLogWriter_test.cpp:"), std::string::npos);
    EXPECT_NE(text.find(" value 42 \r\n"), std::string::npos);
    EXPECT_EQ(text.find("after"), std::string::npos);
    fs::remove(path);
}

TEST(FileLogWriter, UnopenableFileIsReportedOnceAndIgnored)
{
    std::string reported;
    oru::setAssertionCallback([](const char* t, int, void* user) { *static_cast<std::string*>(user) += t; },
                              &reported);
    {
        FileLogWriter writer("/nonexistent-folder/x/log.txt");
        EXPECT_FALSE(writer.isOpen());
        writer.write("a", 1, 2, "dropped");
    }
    oru::setAssertionCallback(nullptr, nullptr);
    EXPECT_NE(reported.find("\"_file\""), std::string::npos);
}

// Another program logging into the file (it holds its shared lock) keeps its lines: the new writer
// adds to them; with nobody else there the file is begun anew.
TEST(FileLogWriter, BeginsTheFileAnewOnlyWhenNobodyElseWritesIt)
{
    const fs::path path = tempLog("shared");
    std::ofstream(path, std::ios::binary) << "INFO\t1\t00:00:00.000000\t:1 other \r\n";
    const int other = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_SH), 0);
    {
        FileLogWriter writer(path.c_str());
        writer.write("", 2, 2, "mine");
    }
    std::string text = readFile(path);
    EXPECT_EQ(text.rfind("INFO\t1\t00:00:00.000000\t:1 other \r\n", 0), 0u) << text;
    EXPECT_NE(text.find(":2 mine \r\n"), std::string::npos) << text;
    ::close(other);
    {
        FileLogWriter writer(path.c_str());
        writer.write("", 3, 2, "fresh");
    }
    text = readFile(path);
    EXPECT_EQ(text.find("other"), std::string::npos) << text;
    EXPECT_EQ(text.find("mine"), std::string::npos) << text;
    EXPECT_NE(text.find(":3 fresh \r\n"), std::string::npos) << text;
    fs::remove(path);
}

// Whoever can read the log can keep it locked (another user through a descriptor open for reading):
// a run waits a moment for its shared lock, then logs without it and says so in the log. The test
// gives the writer far longer than its own bound before calling it stuck.
TEST(FileLogWriter, ALogKeptLockedDelaysTheRunOnlyAMoment)
{
    const fs::path path = tempLog("kept");
    std::ofstream(path, std::ios::binary) << "INFO\t1\t00:00:00.000000\t:1 other \r\n";
    const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    auto logging = std::async(std::launch::async, [&] {
        FileLogWriter writer(path.c_str());
        writer.write("", 2, 2, "mine");
    });
    const bool ended = logging.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
    ::close(other);
    logging.get();
    EXPECT_TRUE(ended) << "the writer waited for the lock";
    const std::string text = readFile(path);
    EXPECT_EQ(text.rfind("INFO\t1\t00:00:00.000000\t:1 other \r\n", 0), 0u) << text;
    EXPECT_NE(text.find("WARNING\t"), std::string::npos) << text;
    EXPECT_NE(text.find("kept locked by another program; logging without its lock \r\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find(":2 mine \r\n"), std::string::npos) << text;
    fs::remove(path);
}
