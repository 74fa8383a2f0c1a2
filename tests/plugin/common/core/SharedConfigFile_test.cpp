/*
 * Covers the settings file shared by a family of products and the upgrade of old integer settings
 * to names. A SharedConfigFile loads when constructed; in WriteBack mode it creates the user's
 * file at once and saves on destruction, in ReadOnly mode it leaves the disk alone. The tests
 * therefore wrap each object in a block and inspect the file afterwards. upgradeConfiguration()
 * works in place on any Configuration, so most of its tests need no file.
 */
#include "plugin/common/core/SharedConfigFile.h"

#include "plugin/common/base/FakeConstantsStore.h"
#include "support/TestLogWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace oru::plugin_common {

namespace shared_config_file_test {
namespace test = oru::test;
namespace {

namespace fs = std::filesystem;
using text::FastString;

// Binary, so the bytes compare exactly; a file that cannot be opened reads as an empty string.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Removes write permission from the shared folder for the whole test. Mode bits do not hold back
// root, so the first test also checks that the folder stays empty.
struct SharedFileScope : test::DataHomeScope
{
    SharedFileScope()
    {
        // Other accounts' folder: nothing may be read from or created in it.
        chmod(shared.c_str(), 0555);
    }
    std::string folder() const { return home + "/Ferrow/Oru Collection"; }
    std::string path() const { return folder() + "/OruCollection.cfg"; }
};

TEST(SharedConfigFile, WriteBackCreatesTheUsersFileAndReadOnlyCreatesNothing)
{
    SharedFileScope scope;
    {
        SharedConfigFile readOnly(SharedConfigFile::ReadOnly);
        // The setter works in memory, but the change is dropped with the object.
        readOnly.setBool("Instrumentation", "AllowSending", true, true);
    }
    // Not even the parent folder may appear after a read-only visit.
    EXPECT_FALSE(fs::exists(scope.home + "/Ferrow"));
    EXPECT_TRUE(fs::is_empty(scope.shared));
    {
        SharedConfigFile shared(SharedConfigFile::WriteBack);
        // Created at once, before anything is set.
        EXPECT_TRUE(fs::exists(scope.path()));
        shared.setBool("Instrumentation", "AllowSending", true, true);
    }
    EXPECT_NE(readFile(scope.path()).find("name=\"AllowSending\" type=\"bool\""), std::string::npos);
    EXPECT_TRUE(fs::is_empty(scope.shared));
    {
        SharedConfigFile shared(SharedConfigFile::ReadOnly);
        EXPECT_TRUE(shared.getBool("Instrumentation", "AllowSending", false));
        // Sets the opposite of the stored value; the next object must still read true, which shows
        // that this change never reached the file.
        shared.setBool("Instrumentation", "AllowSending", false, true);
    }
    SharedConfigFile again(SharedConfigFile::ReadOnly);
    EXPECT_TRUE(again.getBool("Instrumentation", "AllowSending", false));
}

TEST(SharedConfigFile, AnAllUsersCopyServesOnlyWhenNobodyElseCanChangeIt)
{
    SharedFileScope scope;
    // Undoes the scope's write protection, so that the test can install an all-users copy.
    chmod(scope.shared.c_str(), 0755);
    const std::string folder = scope.shared + "/Ferrow/Oru Collection";
    const std::string common = folder + "/OruCollection.cfg";
    fs::create_directories(folder);
    std::ofstream(common) << "<configuration><group name=\"Checkforupdate\">"
                             "<key name=\"Server\" type=\"string\" value=\"updates.example\"/></group></configuration>";
    // Opens the file anew on every call, so each call judges the permissions as they are then. An
    // empty result means that the copy was not used.
    auto server = [] {
        SharedConfigFile shared(SharedConfigFile::ReadOnly);
        return shared.getString("Checkforupdate", "Server", "").toStdString();
    };
    EXPECT_EQ(server(), "updates.example");

    // Anyone may write to the file itself.
    chmod(common.c_str(), 0666);
    EXPECT_EQ(server(), "");
    // Restored before the folder is opened up, so that only one condition is wrong at a time.
    chmod(common.c_str(), 0644);
    // The file is in order again, but whoever can write to its folder could replace it.
    chmod(folder.c_str(), 0777);
    EXPECT_EQ(server(), "");
    chmod(folder.c_str(), 0755);
    // Giving a file to another user normally takes root, so this part is skipped otherwise. Both
    // modes are back to normal here, which leaves the foreign owner as the only reason for
    // refusal.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(common.c_str(), 65534, 65534), 0);
        EXPECT_EQ(server(), "");
    }
    EXPECT_FALSE(fs::exists(scope.home + "/Ferrow"));
}

TEST(SharedConfigFile, AFileThatDoesNotLoadIsKeptAsideAndReplaced)
{
    SharedFileScope scope;
    fs::create_directories(scope.folder());
    std::ofstream(scope.path()) << "<configuration><group";
    test::TestLogWriter log;
    {
        SharedConfigFile readOnly(SharedConfigFile::ReadOnly);
        // Read-only mode treats the damaged file as empty and leaves its bytes where they are.
        EXPECT_TRUE(readOnly.groupNames().empty());
    }
    EXPECT_EQ(readFile(scope.path()), "<configuration><group");
    {
        // Write-back mode needs the name for a new file, so it first moves the damaged one to
        // ".damaged".
        SharedConfigFile shared(SharedConfigFile::WriteBack);
        shared.setString("EULA", "Accepted", "2", true);
    }
    EXPECT_EQ(readFile(scope.path() + ".damaged"), "<configuration><group");
    SharedConfigFile shared(SharedConfigFile::ReadOnly);
    EXPECT_EQ(shared.getString("EULA", "Accepted", "").toStdString(), "2");
    // The file is opened three times in this test, but only the opening that moves it may write
    // this message.
    EXPECT_EQ(log.countContaining("OruCollection.cfg.damaged"), 1u);
}

TEST(SharedConfigFile, WithoutAConstantsStoreItIsEmptyAndWritesNothing)
{
    // No DataHomeScope here, hence no constants store to derive a path from. The object can still
    // be used, and its empty name shows that it has no file.
    SharedConfigFile shared(SharedConfigFile::WriteBack);
    shared.setString("EULA", "Accepted", "1", true);
    EXPECT_TRUE(shared.name().empty());
}

// One stored integer and the name it should turn into.
struct UpgradeCase
{
    const char* group;
    const char* key;
    int stored;
    const char* expected; // null: the integer stays
};

TEST(UpgradeConfiguration, RewritesKnownIntegersAsNames)
{
    // Numbers without a name, such as preview mode 9, stay integers. Zoom steps 5 and 7 both
    // become LAST_SETTING in a configuration that was not loaded from a file.
    const UpgradeCase cases[] = {
        {"General Settings", "def_preview_mode", 0, "LAST_SETTING"},
        {"General Settings", "def_preview_mode", 1, "SIDE_BY_SIDE_VIEW"},
        {"General Settings", "def_preview_mode", 3, "SINGLE_VIEW"},
        {"General Settings", "def_preview_mode", 9, nullptr},
        {"General Settings", "def_zoom_state", 0, "Z_400"},
        {"General Settings", "def_zoom_state", 5, "LAST_SETTING"},
        {"General Settings", "def_zoom_state", 6, "Z_006"},
        {"General Settings", "def_zoom_state", 7, "LAST_SETTING"},
        {"General Settings", "def_backgroundColorMode", 1, "BLACK"},
        {"General Settings", "def_backgroundColorMode", 3, "WHITE"},
        {"AfterOKClick Settings", "action_after_ok", 1, "FILTER_TO_SEPERATE_LAYER"},
        {"AfterOKClick Settings", "action_after_ok", 0, "FILTER_TO_CURRENT_LAYER"},
        {"AfterOKClick Settings", "action_after_ok", 2, nullptr},
    };
    for (const UpgradeCase& c : cases) {
        // A fresh configuration with a single key for each case, so that no upgrade can influence
        // another.
        Configuration configuration;
        configuration.setInt(c.group, c.key, c.stored, true);
        upgradeConfiguration(&configuration);
        if (c.expected) {
            // The key keeps its place and only its type changes, from integer to string.
            EXPECT_EQ(configuration.valueType(c.group, c.key), Configuration::String) << c.key << c.stored;
            EXPECT_EQ(configuration.getString(c.group, c.key, "").toStdString(), c.expected) << c.key << c.stored;
        } else {
            // The default of -1 is not among the stored numbers, so a key that was removed would
            // be noticed.
            EXPECT_EQ(configuration.getInt(c.group, c.key, -1), c.stored) << c.key;
        }
    }
    // A null pointer must be accepted and do nothing.
    upgradeConfiguration(nullptr);
}

TEST(UpgradeConfiguration, ZoomStepFiveKeepsTheEighthOnlyInTheSiblingsFile)
{
    test::DataHomeScope scope;
    // The file's name matters: the same stored 5 gives LAST_SETTING in the table above, but Z_012
    // when loaded from this file.
    const std::string path = scope.root + "/Luxfold2.cfg";
    std::ofstream(path) << "<configuration><group name=\"General Settings\">"
                           "<key name=\"def_zoom_state\" type=\"int\" value=\"5\"/></group></configuration>";
    Configuration configuration;
    // Loading is what ties the configuration to its path; setting the value in memory would not
    // reach this case.
    ASSERT_TRUE(configuration.load(path));
    upgradeConfiguration(&configuration);
    EXPECT_EQ(configuration.getString("General Settings", "def_zoom_state", "").toStdString(), "Z_012");
}

TEST(UpgradeConfiguration, OldAppearanceMovesIntoTheBackgroundAndWins)
{
    Configuration configuration;
    // With no background stored, appearance 2 becomes the background GRAY and the old key
    // disappears.
    configuration.setInt("General Settings", "def_appearance", 2, true);
    upgradeConfiguration(&configuration);
    EXPECT_EQ(configuration.getString("General Settings", "def_backgroundColorMode", "").toStdString(), "GRAY");
    EXPECT_FALSE(configuration.hasKey("General Settings", "def_appearance"));

    // Replaces the GRAY left by the first upgrade. On its own this 1 would become BLACK, but
    // appearance 3 wins and gives WHITE.
    configuration.setInt("General Settings", "def_backgroundColorMode", 1, true);
    configuration.setInt("General Settings", "def_appearance", 3, true);
    upgradeConfiguration(&configuration);
    EXPECT_EQ(configuration.getString("General Settings", "def_backgroundColorMode", "").toStdString(), "WHITE");

    // An unknown number is dropped all the same; strings are never touched.
    configuration.setInt("General Settings", "def_appearance", 42, true);
    configuration.setString("General Settings", "def_zoom_state", "Z_050", true);
    upgradeConfiguration(&configuration);
    EXPECT_FALSE(configuration.hasKey("General Settings", "def_appearance"));
    // The 42 has no name, so the WHITE from the previous step stays.
    EXPECT_EQ(configuration.getString("General Settings", "def_backgroundColorMode", "").toStdString(), "WHITE");
    EXPECT_EQ(configuration.getString("General Settings", "def_zoom_state", "").toStdString(), "Z_050");

    // Without the group the background steps write nothing.
    Configuration empty;
    empty.setInt("Other", "x", 1, true);
    upgradeConfiguration(&empty);
    // An index of -1 means that the upgrade did not create the group in passing.
    EXPECT_EQ(empty.groupIndex("General Settings"), -1);
}

} // namespace
} // namespace shared_config_file_test

} // namespace oru::plugin_common
