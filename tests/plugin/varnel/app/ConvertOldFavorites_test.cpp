/*
 * Runs convertOldFavorites() on real files in a data home of the test's own and checks both the
 * files and the log afterwards. The fixture derives the old and new paths from that data home, and
 * each test arranges the folder before calling the conversion. The failing move runs in a forked
 * child, which reports back through its exit code.
 */
#include "plugin/varnel/app/ConvertOldFavorites.h"

#include "plugin/common/base/FakeConstantsStore.h"
#include "plugin/common/stylebrowser/PresetFixture.h"
#include "support/TestLogWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace oru::varnel {
namespace {

namespace fs = std::filesystem;

class Favorites : public ::testing::Test
{
protected:
    std::string folder() const { return data.productFolder() + "/Favorites"; }
    std::string oldFile() const { return folder() + "/Favorites.xml"; }
    std::string newFile() const { return folder() + "/Favorites_Styles.xml"; }
    void write(const std::string& path, const std::string& text)
    {
        fs::create_directories(fs::path(path).parent_path());
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the conversion looks for it.
        std::ofstream(path) << text;
    }

    // convertOldFavorites() takes no path, so the test files reach it through the data home set up
    // here.
    oru::test::DataHomeScope data;
    oru::test::TestLogWriter log;
};

TEST_F(Favorites, TheOldFileMovesToTheNewNameOnce)
{
    write(oldFile(), "<tags>mine</tags>");
    convertOldFavorites();
    EXPECT_FALSE(fs::exists(oldFile()));
    EXPECT_EQ(oru::test::readFile(newFile()), "<tags>mine</tags>");
    EXPECT_EQ(log.countContaining("Converted favorites file"), 1u);

    // Both present: the new list wins and nothing is touched.
    write(oldFile(), "<tags>older</tags>");
    log.clear();
    convertOldFavorites();
    EXPECT_EQ(oru::test::readFile(oldFile()), "<tags>older</tags>");
    EXPECT_EQ(oru::test::readFile(newFile()), "<tags>mine</tags>");
    EXPECT_EQ(log.count(), 0u);
}

TEST_F(Favorites, NoFolderCreatesNothing)
{
    convertOldFavorites();
    EXPECT_FALSE(fs::exists(folder()));
    EXPECT_EQ(log.count(), 0u);
}

TEST_F(Favorites, AFailedMoveIsLoggedAndKeepsTheOldFile)
{
    write(oldFile(), "<tags>mine</tags>");
    // A folder its user may not write to; root writes anywhere, so the move runs as nobody.
    ::chmod(data.root.c_str(), 0755);
    ::chmod(folder().c_str(), 0555);
    // Giving up root cannot be undone, so only a child process does it and the parent keeps its
    // rights for the clean-up and the later tests.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit code 3 means the user could not be changed, which keeps it apart from 1, a missing
        // or repeated log message.
        if (::geteuid() == 0 && ::setuid(65534) != 0)
            ::_exit(3);
        oru::test::TestLogWriter childLog;
        convertOldFavorites();
        ::_exit(childLog.countContaining("FSException: '") == 1 ? 0 : 1);
    }
    // The folder becomes writable again before the first ASSERT that could leave the test early.
    int status = 0;
    ::waitpid(child, &status, 0);
    ::chmod(folder().c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(oru::test::readFile(oldFile()), "<tags>mine</tags>");
    EXPECT_FALSE(fs::exists(newFile()));
}

} // namespace
} // namespace oru::varnel
