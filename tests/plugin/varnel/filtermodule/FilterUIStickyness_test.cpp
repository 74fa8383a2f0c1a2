/*
 * Checks how the collapse flags travel between FilterUIStickyness and the global configuration.
 * The fixture installs a configuration with its file path in a temporary folder as the global
 * instance, which is how load and save reach it without an argument. A flag that is true means
 * collapsed. The final test does without the fixture and runs with an empty instance.
 */
#include "plugin/varnel/filtermodule/FilterUIStickyness.h"

#include "plugin/common/core/GlobalConfiguration.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace oru::varnel {
namespace {

using plugin_common::GlobalConfiguration;

class FilterUIStickynessTest : public ::testing::Test
{
protected:
    FilterUIStickynessTest()
    {
        // The process id keeps test processes running at the same time out of each other's folder.
        folder = std::filesystem::temp_directory_path() / ("oru_varnel_sticky_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        configuration = util::SharedPtr<GlobalConfiguration>(
            new GlobalConfiguration(text::FastString((folder / "test.cfg").string())));
        GlobalConfiguration::Instance(configuration);
    }
    ~FilterUIStickynessTest() override
    {
        // The fixture lets go of the configuration before the folder that holds its file is
        // removed.
        configuration.reset();
        std::filesystem::remove_all(folder);
    }

    text::FastString group{FilterUIStickyness::groupName};
    std::filesystem::path folder;
    util::SharedPtr<GlobalConfiguration> configuration;
};

TEST_F(FilterUIStickynessTest, WithoutStoredValuesTheFirstThreeSectionsOpenAndEverythingElseIsCollapsed)
{
    FilterUIStickyness sticky;
    sticky.load();
    // Walks the values from 0 to FlagCount - 1, so a newly added flag is checked too and is
    // expected to start collapsed.
    for (int i = 0; i < FilterUIStickyness::FlagCount; ++i) {
        const auto f = static_cast<FilterUIStickyness::Flag>(i);
        const bool expanded = f == FilterUIStickyness::CollapseMain || f == FilterUIStickyness::CollapseControlPoint ||
                              f == FilterUIStickyness::CollapseColorFilter;
        EXPECT_EQ(sticky.flag(f), !expanded) << FilterUIStickyness::key(f);
    }
}

TEST_F(FilterUIStickynessTest, SavedFlagsComeBackInTheNextRun)
{
    // save does not create the group, so it has to exist before the flags can be stored.
    configuration->findOrAddGroup(group);
    {
        // The scope ends the first object, so next can get the values only from the configuration.
        // Both differ from the defaults: the colour filter starts expanded and is saved as
        // collapsed, and the LAC flag is the reverse.
        FilterUIStickyness sticky;
        sticky.setFlag(FilterUIStickyness::CollapseColorFilter, true);
        sticky.setFlag(FilterUIStickyness::CollapseFilmTypesLAC, false);
        sticky.save();
    }
    EXPECT_TRUE(configuration->getBool(group, "CollapseColorFilter", false));
    FilterUIStickyness next;
    next.load();
    EXPECT_TRUE(next.flag(FilterUIStickyness::CollapseColorFilter));
    EXPECT_FALSE(next.flag(FilterUIStickyness::CollapseFilmTypesLAC));
}

TEST_F(FilterUIStickynessTest, SaveCreatesNoGroupAndWritesNothingWithoutIt)
{
    FilterUIStickyness sticky;
    sticky.setFlag(FilterUIStickyness::CollapseMain, true);
    sticky.save();
    // An index of -1 means that the group does not exist.
    EXPECT_EQ(configuration->groupIndex(group), -1);
}

TEST_F(FilterUIStickynessTest, BrightnessKeyKeepsItsStoredSpellingAndWrongTypesReadAsDefault)
{
    configuration->setBool(group, "CollapseMainBrightness", false, true);
    configuration->setBool(group, "CollapseMainBirghtness", false, true);
    // An integer 0 under a flag's key is not taken as false; the flag falls back to its default,
    // collapsed.
    configuration->setInt(group, "CollapseFilmTypes", 0, true);
    FilterUIStickyness sticky;
    sticky.load();
    EXPECT_FALSE(sticky.flag(FilterUIStickyness::CollapseMainBrightness));
    EXPECT_TRUE(sticky.flag(FilterUIStickyness::CollapseFilmTypes));

    // Only the key spelled "Birghtness" changes while the other stays false, so the flag turning
    // true proves which one is read. Correcting the spelling would lose the values already stored.
    configuration->setBool(group, "CollapseMainBirghtness", true, false);
    sticky.load();
    EXPECT_TRUE(sticky.flag(FilterUIStickyness::CollapseMainBrightness));
}

TEST(FilterUIStickynessNoConfiguration, LoadAndSaveChangeNothing)
{
    GlobalConfiguration::Instance(util::WeakPtr<GlobalConfiguration>());
    FilterUIStickyness sticky;
    sticky.setFlag(FilterUIStickyness::CollapseMain, true);
    sticky.load();
    // Applying defaults would have turned this flag to false, since CollapseMain starts expanded.
    // Without a configuration, load leaves the flags untouched.
    EXPECT_TRUE(sticky.flag(FilterUIStickyness::CollapseMain));
    sticky.save();
}

} // namespace
} // namespace oru::varnel
