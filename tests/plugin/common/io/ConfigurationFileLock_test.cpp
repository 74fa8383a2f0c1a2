#include "plugin/common/io/ConfigurationFileLock.h"

#include "plugin/common/io/Configuration.h"

#include <gtest/gtest.h>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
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
