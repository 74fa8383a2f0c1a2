#include "plugin/common/io/ConfigurationFileLock.h"

#include "plugin/common/io/Configuration.h"
#include "support/TestLogWriter.h"

#include <gtest/gtest.h>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>

namespace oru::plugin_common {
namespace {

using text::FastString;

struct TempFile
{
    TempFile()
    {
        char pattern[] = "/tmp/oru-cfglock-XXXXXX";
        folder = mkdtemp(pattern);
        path = folder + "/OruCollection.cfg";
    }
    ~TempFile()
    {
        unlink(path.c_str());
        unlink((path + ".lock").c_str());
        rmdir(folder.c_str());
    }
    std::string folder, path;
};

TEST(ConfigurationFileLock, OnlyTheChangedKeyIsWrittenOverWhatOthersSaved)
{
    TempFile file;
    // The update check read the file long ago; meanwhile the user turned sending off.
    {
        Configuration other;
        other.setBool(FastString("Instrumentation"), FastString("AllowSending"), false, true);
        other.setString(FastString("Checkforupdate"), FastString("LastCheck"), FastString("5"), true);
        ASSERT_TRUE(other.saveAs(FastString(file.path.c_str()), true));
    }
    ASSERT_TRUE(updateConfigurationFile(FastString(file.path.c_str()), [](Configuration& c) {
        c.setString(FastString("Checkforupdate"), FastString("LastCheck"), FastString("1700000000"), true);
    }));
    Configuration after;
    ASSERT_TRUE(after.load(FastString(file.path.c_str())));
    EXPECT_FALSE(after.getBool(FastString("Instrumentation"), FastString("AllowSending"), true));
    EXPECT_EQ(after.getString(FastString("Checkforupdate"), FastString("LastCheck"), FastString()),
              FastString("1700000000"));
}

TEST(ConfigurationFileLock, UnreadableFileIsLeftAsItIs)
{
    TempFile file;
    std::ofstream(file.path) << "<configuration><group";
    EXPECT_FALSE(updateConfigurationFile(FastString(file.path.c_str()), [](Configuration&) {}));
    std::stringstream content;
    content << std::ifstream(file.path).rdbuf();
    EXPECT_EQ(content.str(), "<configuration><group");
}

// A program that keeps the lock (a run stuck while it holds it) delays an update by a moment only:
// the file is then left as it was, which a save without the lock could not promise, and a warning
// says why. The test gives the update far longer than its own bound before calling it stuck.
TEST(ConfigurationFileLock, ALockKeptElsewhereLeavesTheFileAsItWas)
{
    TempFile file;
    const FastString path(file.path.c_str());
    {
        Configuration other;
        other.setString(FastString("Checkforupdate"), FastString("LastCheck"), FastString("5"), true);
        ASSERT_TRUE(other.saveAs(path, true));
    }
    std::stringstream before;
    before << std::ifstream(file.path).rdbuf();
    const int held = open((file.path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    test::TestLogWriter log;
    auto updating = std::async(std::launch::async, [&] {
        return updateConfigurationFile(path, [](Configuration& c) {
            c.setString(FastString("Checkforupdate"), FastString("LastCheck"), FastString("1700000000"),
                        true);
        });
    });
    const bool ended = updating.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
    close(held);
    const bool updated = updating.get();
    ASSERT_TRUE(ended) << "the update waited for the lock";
    EXPECT_FALSE(updated);
    std::stringstream after;
    after << std::ifstream(file.path).rdbuf();
    EXPECT_EQ(after.str(), before.str());
    EXPECT_EQ(log.countContaining("Not updating '" + file.path + "': another program keeps it locked"), 1u);
    EXPECT_EQ(log.count(), 1u);
}

TEST(ConfigurationFileLock, LockIsExclusive)
{
    TempFile file;
    ConfigurationFileLock held(FastString(file.path.c_str()));
    ASSERT_TRUE(held.isLocked());
    const int fd = open((file.path + ".lock").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
    close(fd);
}

} // namespace
} // namespace oru::plugin_common
