/*
 * Checks the folder paths derived from environment variables, from a user-dirs.dirs file and from
 * the running executable's location. The first two tests put made-up values into the process
 * environment through Env before they ask for a folder. Since localAppDataFolder() is asked again
 * after a change, a result cached from its first call would fail.
 */
#include "eos/AppFolders.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace oru::eos;

namespace {

// Sets environment variables for one test and restores them after.
class Env
{
public:
    ~Env()
    {
        for (auto& [name, value] : _saved)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }
    void set(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        // The old value is copied before setenv, which may invalidate the pointer getenv returned;
        // nullopt keeps "unset" distinct from an empty string.
        _saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> _saved;
};

TEST(AppFoldersTest, UserFoldersFollowTheBaseDirectories)
{
    Env env;
    env.set("HOME", "/home/tester/");
    env.set("XDG_DATA_HOME", nullptr);
    // A relative path doesn't count, so the expected folder falls back to .config under HOME.
    env.set("XDG_CONFIG_HOME", "relative/ignored");
    // Only the first entry is expected back, without its trailing slash.
    env.set("XDG_DATA_DIRS", "/opt/share/:/usr/share");
    env.set("TMPDIR", nullptr);
    EXPECT_EQ(localAppDataFolder(), "/home/tester/.local/share");
    EXPECT_EQ(roamingAppDataFolder(), "/home/tester/.config");
    EXPECT_EQ(commonAppDataFolder(), "/opt/share");
    EXPECT_EQ(documentsFolder(), "/home/tester/Documents");
    EXPECT_EQ(userTempFolder(), "/tmp/");

    env.set("XDG_DATA_HOME", "/data/home/");
    EXPECT_EQ(localAppDataFolder(), "/data/home");
}

TEST(AppFoldersTest, UserDirsFileNamesTheMediaFolders)
{
    const std::string base = std::filesystem::temp_directory_path() / ("oru_dirs_" + std::to_string(::getpid()));
    std::filesystem::create_directories(base + "/cfg");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // lookups read it.
    std::ofstream(base + "/cfg/user-dirs.dirs") << "# comment\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
                                                   "XDG_MUSIC_DIR=\"/srv/music/\"\n";
    Env env;
    env.set("HOME", "/home/tester");
    env.set("XDG_CONFIG_HOME", (base + "/cfg").c_str());
    EXPECT_EQ(picturesFolder(), "/home/tester/Bilder");
    EXPECT_EQ(musicFolder(), "/srv/music");
    // The file has no videos entry, hence the default under HOME.
    EXPECT_EQ(videosFolder(), "/home/tester/Videos");
    std::filesystem::remove_all(base);
}

TEST(AppFoldersTest, ModuleFolders)
{
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    ModuleLinux module; // linked into this program
    EXPECT_EQ(module.folder(), exe);
    EXPECT_EQ(moduleFolder(&module), exe);
    EXPECT_EQ(moduleFolder(nullptr), exe);
    EXPECT_EQ(resourceFolder(nullptr), exe + "/resource");
    EXPECT_EQ(profilesFolder(&module), exe + "/Profiles");
}

} // namespace
