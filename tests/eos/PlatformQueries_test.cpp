#include "eos/PlatformQueries.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

using namespace oru::eos;

namespace {

TEST(PlatformQueriesTest, OneInstancePerIdentifierAcrossProcesses)
{
    const std::string id = "tonvale.test." + std::to_string(::getpid());
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const char result = isUniqueAppInstance(id.c_str()) ? '1' : '0';
        (void)!::write(toParent[1], &result, 1);
        char done;
        (void)!::read(toChild[0], &done, 1);
        ::_exit(0);
    }
    char first = 0;
    ASSERT_EQ(::read(toParent[0], &first, 1), 1);
    EXPECT_EQ(first, '1');
    EXPECT_TRUE(activateOtherInstance(id.c_str()));
    EXPECT_FALSE(isUniqueAppInstance(id.c_str()));
    EXPECT_TRUE(isUniqueAppInstance((id + ".other").c_str()));
    EXPECT_TRUE(isUniqueAppInstance(id.c_str())); // this process holds a marker now

    (void)!::write(toChild[1], "x", 1);
    int status;
    ::waitpid(child, &status, 0);
    std::filesystem::remove(uniqueAppMarkerPath(id.c_str()));
    std::filesystem::remove(uniqueAppMarkerPath((id + ".other").c_str()));
}

TEST(PlatformQueriesTest, IdentifiersStayInsideTheRuntimeFolder)
{
    const std::string path = uniqueAppMarkerPath("../../etc/x y");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(std::filesystem::path(path).filename(), "UniqueAppID-.._.._etc_x_y.lock");
}

TEST(PlatformQueriesTest, SystemTexts)
{
    EXPECT_EQ(platformName(), "LINUX");
    EXPECT_FALSE(osVersionName().empty());
    EXPECT_GT(osVersionNumber(), 2000);
    EXPECT_FALSE(userName().empty());
    EXPECT_FALSE(isWow64());
}

TEST(PlatformQueriesTest, LocaleCodes)
{
    const char* old = std::getenv("LC_ALL");
    const std::string saved = old ? old : "";
    ::setenv("LC_ALL", "de_AT.UTF-8@euro", 1);
    EXPECT_EQ(languageCode(), "de");
    EXPECT_EQ(countryCode(), "AT");
    ::setenv("LC_ALL", "C", 1);
    EXPECT_EQ(languageCode(), "");
    EXPECT_EQ(countryName(), "");
    old ? ::setenv("LC_ALL", saved.c_str(), 1) : ::unsetenv("LC_ALL");
}

TEST(PlatformQueriesTest, ShellExecuteRunsNoShell)
{
    const std::string marker = std::filesystem::temp_directory_path() / ("oru_shell_" + std::to_string(::getpid()));
    EXPECT_TRUE(shellExecuteAndWait("/bin/echo", ("$(touch " + marker + ")").c_str()));
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_FALSE(shellExecuteAndWait("echo", "relative names are refused"));
    EXPECT_FALSE(shellExecuteAndWait("", ""));
}

} // namespace
