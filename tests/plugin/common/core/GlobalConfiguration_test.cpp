/*
 * Runs the global settings through real files in the folders that a test::DataHomeScope provides.
 * create() reads the file or writes an empty one, setters change only memory, and destroying the
 * configuration writes the values back. That is why the tests reset the pointer or leave a block
 * before they look at the file. The registered instance is weak, and showDeveloperOptions()
 * answers from whichever configuration is registered at that moment. A file that cannot be parsed
 * is renamed before a new one takes its place.
 */
#include "plugin/common/core/GlobalConfiguration.h"

#include "filesystem/FSException.h"
#include "plugin/common/base/FakeConstantsStore.h"
#include "support/TestLogWriter.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace oru::plugin_common {
namespace {

// Reads in binary mode, so that line ends and NUL bytes compare exactly. A file that cannot be
// opened gives an empty string.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(GlobalConfiguration, FirstRunWritesAnEmptyFileAndValuesAppearAtDestruction)
{
    test::DataHomeScope scope;
    auto configuration = GlobalConfiguration::create();
    // create() also registers the configuration, without sharing its ownership.
    EXPECT_EQ(GlobalConfiguration::Instance().lock().get(), configuration.get());
    EXPECT_EQ(configuration->name().toStdString(), scope.configPath());
    EXPECT_EQ(readFile(scope.configPath()), "<configuration/>\n\n");

    configuration->setUInt("INTERN", "LogLevel", 0, true);
    configuration->setUInt("INTERN", "MaxFilterCount", 15, true);
    configuration->setBool("INTERN", "UseSafeMode", false, true);
    // Still the empty file: the three values exist only in memory so far.
    EXPECT_EQ(readFile(scope.configPath()), "<configuration/>\n\n");
    // The last owner goes, which writes the file and ends the registration.
    configuration.reset();
    EXPECT_FALSE(GlobalConfiguration::Instance().lock());
    EXPECT_EQ(readFile(scope.configPath()),
              "<configuration>\n"
              "\t<group name=\"INTERN\">\n"
              "\t\t<key name=\"LogLevel\" type=\"unsigned int\" value=\"0\"/>\n"
              "\t\t<key name=\"MaxFilterCount\" type=\"unsigned int\" value=\"15\"/>\n"
              "\t\t<key name=\"UseSafeMode\" type=\"bool\" value=\"0\"/>\n"
              "\t</group>\n"
              "</configuration>\n\n");
    // No temporary file may remain beside the settings once they are written.
    EXPECT_FALSE(std::filesystem::exists(scope.configPath() + ".tmp"));

    auto again = GlobalConfiguration::create();
    // The default of 0 differs from the stored 15, so a value that was not read back would show.
    EXPECT_EQ(again->getUInt("INTERN", "MaxFilterCount", 0), 15u);
}

TEST(GlobalConfiguration, ADamagedFileIsKeptAsideAndDefaultsAreUsed)
{
    test::DataHomeScope scope;
    std::filesystem::create_directories(scope.productFolder());
    // Cut off inside a key tag, so the text does not parse.
    const std::string damaged = "<configuration><group name=\"INTERN\"><key name=\"showDeveloperOptions\"";
    std::ofstream(scope.configPath()) << damaged;

    test::TestLogWriter log;
    auto configuration = GlobalConfiguration::create();
    EXPECT_FALSE(GlobalConfiguration::showDeveloperOptions());
    // The name is in use again by a fresh empty file, while the damaged bytes live on under
    // ".broken".
    EXPECT_EQ(readFile(scope.configPath()), "<configuration/>\n\n");
    EXPECT_EQ(readFile(scope.configPath() + ".broken"), damaged);
    EXPECT_EQ(log.countContaining("kept as '" + scope.configPath() + ".broken'"), 1u);

    // A second damaged file does not overwrite the first one kept aside.
    configuration.reset();
    // Written only after the old configuration is gone, because its destruction may write to the
    // same path. The stream truncates, so the file holds nothing but this text.
    std::ofstream(scope.configPath()) << "<configuration";
    configuration = GlobalConfiguration::create();
    EXPECT_EQ(readFile(scope.configPath() + ".broken"), damaged);
    EXPECT_EQ(readFile(scope.configPath() + ".broken.1"), "<configuration");
}

TEST(GlobalConfiguration, FilesThatDoNotReadBackAreKeptAsideBeforeTheyAreOverwritten)
{
    // Each read once as an empty settings file, written back at exit as "</>", or written a NUL
    // that made the next start refuse the file.
    const std::string cases[] = {
        "<![CDATA[x]]><configuration><group name=\"INTERN\"><key name=\"a\" type=\"int\" value=\"1\"/></group>"
        "</configuration>",
        "<configuration><group name=\"g\"/></configuration><configuration/>",
    };
    // Each case gets a scope of its own, so a ".broken" file from one cannot be taken for that of
    // the next.
    for (const std::string& text : cases) {
        test::DataHomeScope scope;
        std::filesystem::create_directories(scope.productFolder());
        std::ofstream(scope.configPath()) << text;
        auto configuration = GlobalConfiguration::create();
        // Gives the destructor a value to write, so the file is really overwritten after the
        // original was kept aside.
        configuration->setInt("INTERN", "b", 2, true);
        configuration.reset();
        EXPECT_EQ(readFile(scope.configPath() + ".broken"), text);
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the file begins with the root tag.
        EXPECT_EQ(readFile(scope.configPath()).rfind("<configuration>", 0), 0u) << readFile(scope.configPath());
    }

    test::DataHomeScope scope;
    std::filesystem::create_directories(scope.productFolder());
    std::ofstream(scope.configPath())
        << "<configuration><group name=\"g\"><key name=\"s\" type=\"string\" value=\"a&#0;b\"/></group>"
           "</configuration>";
    // The first pass loads the file written above, the second loads whatever the first left
    // behind, so the NUL has to survive a full round.
    for (int start = 0; start < 2; ++start) {
        auto configuration = GlobalConfiguration::create();
        // The explicit length of 3 keeps the NUL and the b; without it the expected string would
        // end after the a.
        EXPECT_EQ(configuration->getString("g", "s", "").toStdString(), std::string("a\0b", 3)) << start;
    }
    EXPECT_FALSE(std::filesystem::exists(scope.configPath() + ".broken"));
    EXPECT_NE(readFile(scope.configPath()).find("value=\"a&#0;b\""), std::string::npos);
}

TEST(GlobalConfiguration, NeverMovesOrWritesWhatItCannotRead)
{
    test::DataHomeScope scope;
    // A folder where the file should be stays where it is, and nothing is written.
    std::filesystem::create_directories(scope.configPath() + "/inside");
    test::TestLogWriter log;
    {
        auto configuration = GlobalConfiguration::create();
        // A change that would normally be written at destruction. The empty name shows that the
        // configuration is not bound to any file.
        configuration->setBool("INTERN", "x", true, true);
        EXPECT_TRUE(configuration->name().empty());
    }
    EXPECT_TRUE(std::filesystem::is_directory(scope.configPath() + "/inside"));
    EXPECT_EQ(log.countContaining("could not be read; running with defaults."), 1u);

    // Without the product's names there is no path at all.
    scope.store.reset();
    test::AssertionRecorder asserts;
    // Here create() does not fall back to defaults: the missing constants store raises an
    // assertion as well as the exception.
    EXPECT_THROW(GlobalConfiguration::create(), filesystem::FSException);
    EXPECT_TRUE(asserts.saw("constants"));
}

TEST(GlobalConfiguration, InstanceRegistersOnlyLiveConfigurations)
{
    test::DataHomeScope scope;
    // With no configuration registered the answer is false.
    EXPECT_FALSE(GlobalConfiguration::showDeveloperOptions());
    auto first = GlobalConfiguration::create();
    first->setBool("INTERN", "showDeveloperOptions", true, true);
    EXPECT_TRUE(GlobalConfiguration::showDeveloperOptions());

    // An empty weak pointer does not replace the registration; the call just returns the current
    // one.
    EXPECT_EQ(GlobalConfiguration::Instance(util::WeakPtr<GlobalConfiguration>()).lock().get(), first.get());
    util::SharedPtr<GlobalConfiguration> other(new GlobalConfiguration((scope.root + "/other.cfg").c_str()));
    EXPECT_EQ(GlobalConfiguration::Instance(other).lock().get(), other.get());
    // The option was set in first only, and other is the one being asked now.
    EXPECT_FALSE(GlobalConfiguration::showDeveloperOptions());
    other.reset();
    // The registration ends with other and does not return to first, although first is still
    // alive; it has to be registered again below.
    EXPECT_FALSE(GlobalConfiguration::Instance().lock());
    GlobalConfiguration::Instance(first);
    EXPECT_TRUE(GlobalConfiguration::showDeveloperOptions());
}

} // namespace
} // namespace oru::plugin_common
