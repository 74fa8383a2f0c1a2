/*
 * Checks what constructing an InitCleanupBase sets up, what its destruction undoes, and how
 * initApplicationFolders finds resources, swap folder and language. Each test first opens a
 * DataHomeScope, then builds the start-up object and inspects the real files below the temporary
 * folder. Inner blocks matter: they end an object's life at a chosen point, so that clean-up or a
 * second start can be observed. The GUI application, the language control and the configuration
 * are reached through process-wide access points, so tests that set the first two also take them
 * down.
 */
#include "plugin/common/base/InitCleanupBase.h"

#include "BuildPaths.h"
#include "debug/Log.h"
#include "gui/Application.h"
#include "gui/StartupFolders.h"
#include "gui/testkit/TestApplication.h"
#include "i18n/Translate.h"
#include "plugin/common/base/FakeConstantsStore.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/gui/optionsdialog/LanguageControl.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace oru::plugin_common {

namespace init_cleanup_base_test {
namespace test = oru::test;
namespace {

namespace fs = std::filesystem;

// Reads the bytes unchanged. A file that can't be opened gives an empty string, so a search for
// missing text means something only once the file is known to exist.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// "2018-10-30t142501_5124": digits where the pattern has 'd', a process id of any length at '+'.
bool isStamp(const std::string& text)
{
    // For "2018-10-30t142501_5124" the first 18 characters match one by one, then '+' takes 5124
    // and ends at the text's size, 22. The 't' is matched literally; 'd' can't be, since it stands
    // for a digit.
    const std::string pattern = "dddd-dd-ddtdddddd_+";
    size_t i = 0;
    for (char p : pattern) {
        if (p == '+') {
            const size_t start = i;
            while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
                ++i;
            // Needs at least one digit and nothing after the digits, so "2026-12-19t101503_x" and
            // a stamp with a suffix both fail.
            return i > start && i == text.size();
        }
        if (i >= text.size() ||
            (p == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != p))
            return false;
        ++i;
    }
    return false;
}

// The folders' part of the GUI application.
struct FakeGuiApplication : gui::testkit::TestApplication, gui::StartupFolders
{
    text::FastString resourceFolder() const override { return resource; }
    text::FastString moduleFileName() const override { return module; }
    void setResourceFolder(const text::FastString& folder) override { resource = folder; }
    void setSwapFolder(const text::FastString& folder) override { swap = folder; }
    // The setters just record, so a test reads here what the start-up code chose; module is the
    // input and stays empty until a test fills it.
    text::FastString module, resource, swap;
};

// Counts the requests without loading a catalogue, which keeps the folder test independent of
// language files.
struct CountingLanguage : LanguageControl
{
    void loadConfiguredLanguage() override { ++loads; }
    int loads = 0;
};

// The paths are copied out of the inner block because the log and the dump folder are examined
// again after the start-up object is gone.
TEST(InitCleanupBase, SetsUpTheLogAndRemovesTheEmptyDumpFolder)
{
    test::DataHomeScope scope;
    std::string logPath, dumpFolder;
    {
        InitCleanupBase startup{text::FastString(), text::FastString()};
        EXPECT_EQ(startup.userFolder().toStdString(), scope.productFolder() + "/");
        logPath = startup.logFilePath().toStdString();
        EXPECT_EQ(logPath, scope.productFolder() + "/Tonvale 2_log.txt");
        dumpFolder = startup.dumpFolder().toStdString();
        EXPECT_EQ(fs::path(dumpFolder).parent_path().string(), scope.productFolder());
        // The name carries time and process id, so its form is checked instead of a fixed value.
        EXPECT_TRUE(isStamp(fs::path(dumpFolder).filename())) << dumpFolder;
        EXPECT_TRUE(fs::is_directory(dumpFolder));
        EXPECT_TRUE(fs::exists(scope.configPath()));
        // The configuration is reachable through the weak instance while the start-up object
        // lives; after the block the same lock comes back empty.
        EXPECT_TRUE(GlobalConfiguration::Instance().lock());
        // The argument takes the place of %*, which gives the text ending in 42 that is searched
        // for below.
        ORU_LOG(debug::LogError, "Record for the log file %*") % 42;
    }
    EXPECT_NE(readFile(logPath).find("Record for the log file 42"), std::string::npos);
    EXPECT_FALSE(fs::exists(dumpFolder));
    EXPECT_FALSE(GlobalConfiguration::Instance().lock());
    // The writer is gone with the object.
    ORU_LOG(debug::LogError, "After the end");
    EXPECT_EQ(readFile(logPath).find("After the end"), std::string::npos);
}

// A run killed outright leaves its empty dump folder, unlocked: the next start removes it, and keeps a
// crash's folder, the folder of a run still going and every other folder.
TEST(InitCleanupBase, TheEmptyDumpFoldersOfDeadRunsGoAtTheNextStart)
{
    test::DataHomeScope scope;
    const std::string dead = scope.productFolder() + "/2026-12-19t101500_4711";
    const std::string crashed = scope.productFolder() + "/2026-12-19t101501_4712";
    const std::string running = scope.productFolder() + "/2026-12-19t101502_4713";
    // Each of the other three differs from the dead folder in one respect: crashed holds a file,
    // running is locked, and this one ends in a letter instead of a process id.
    const std::string other = scope.productFolder() + "/2026-12-19t101503_x";
    for (const std::string& folder : {dead, crashed, running, other})
        fs::create_directories(folder);
    std::ofstream(crashed + "/crash-4712.txt") << "report";
    // An flock lock belongs to the open file description, not to the process, so this one
    // conflicts with another open of the folder even from this same process. The descriptor has to
    // stay open until the checks are done.
    const int lock = ::open(running.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    {
        InitCleanupBase startup{text::FastString(), text::FastString()};
        EXPECT_FALSE(fs::exists(dead));
        EXPECT_TRUE(fs::exists(crashed + "/crash-4712.txt"));
        EXPECT_TRUE(fs::is_directory(running));
        EXPECT_TRUE(fs::is_directory(other));
        EXPECT_TRUE(fs::is_directory(startup.dumpFolder().toStdString()));
    }
    ::close(lock);
}

// The host runs the plug-in again after the editor's OK: that run adds to the editing session's log.
// A file left by an earlier process is started afresh.
TEST(InitCleanupBase, ALaterInstanceOfTheProcessAddsToTheLog)
{
    test::DataHomeScope scope;
    const std::string logPath = scope.productFolder() + "/Tonvale 2_log.txt";
    fs::create_directories(scope.productFolder());
    // The temporary stream closes at the end of the statement, so the old text is on disk before
    // the first start-up object opens the log.
    std::ofstream(logPath) << "an earlier process's session\n";
    {
        InitCleanupBase editing{text::FastString(), text::FastString()};
        ASSERT_EQ(editing.logFilePath().toStdString(), logPath);
        ORU_LOG(debug::LogError, "The editing session");
    }
    {
        InitCleanupBase applying{text::FastString(), text::FastString()};
        ORU_LOG(debug::LogError, "The apply run");
    }
    const std::string log = readFile(logPath);
    // The first instance dropped the old content, while the second must keep what the first wrote.
    EXPECT_EQ(log.find("an earlier process's session"), std::string::npos);
    const size_t editing = log.find("The editing session"), applying = log.find("The apply run");
    // Both positions are checked for npos first: it is the largest size_t, so a missing second
    // record would still satisfy the order check.
    EXPECT_NE(editing, std::string::npos);
    EXPECT_NE(applying, std::string::npos);
    EXPECT_LT(editing, applying);
}

// A user folder that doesn't exist yet is created, and a given dump folder is used as it stands,
// without a stamped folder below it.
TEST(InitCleanupBase, DateTimeLogNamesAndGivenFolders)
{
    test::DataHomeScope scope;
    {
        GlobalConfiguration configuration;
        // The block ends this configuration before start-up brings up its own, so the setting has
        // to arrive through the stored file.
        configuration.setBool("INTERN", "UseDateTimeForLog", true, true);
    }
    const std::string user = scope.root + "/user";
    const std::string dump = scope.root + "/dump";
    InitCleanupBase startup(user.c_str(), dump.c_str());
    EXPECT_TRUE(fs::is_directory(user));
    EXPECT_EQ(startup.dumpFolder().toStdString(), dump);
    const std::string name = fs::path(startup.logFilePath().toStdString()).filename();
    // Stops before the subtraction below could wrap around. "_log.txt" has 8 characters, so
    // "2018-10-30t142501_5124_log.txt" leaves its first 22 for the stamp check.
    ASSERT_GT(name.size(), 8u);
    EXPECT_EQ(name.substr(name.size() - 8), "_log.txt");
    EXPECT_TRUE(isStamp(name.substr(0, name.size() - 8))) << name;
    EXPECT_TRUE(fs::exists(startup.logFilePath().toStdString()));
}

// Creates all three candidate resource folders, then deletes the preferred one before each further
// call, so every step shows the next place in the order: beside the module, one level above it,
// then the shared data folder.
TEST(InitCleanupBase, ApplicationFoldersPreferTheModuleRelativeResources)
{
    test::DataHomeScope scope;
    InitCleanupBase startup{text::FastString(), text::FastString()};
    startup.initApplicationFolders(); // no GUI application: nothing to do

    const std::string plugins = scope.root + "/host/plugins";
    fs::create_directories(plugins + "/varnel/resource");
    fs::create_directories(scope.root + "/host/varnel/resource");
    fs::create_directories(scope.shared + "/Ferrow/Tonvale 2/resource");
    auto* app = new FakeGuiApplication;
    // Only the path matters; the module file itself is not created.
    app->module = (plugins + "/Tonvale 2.8bf").c_str();
    // Ownership passes to the GUI layer, but the raw pointer stays usable until destroyApplication
    // at the end.
    gui::setApplication(std::unique_ptr<gui::Application>(app));
    util::SharedPtr<CountingLanguage> language(new CountingLanguage);
    LanguageControl::setInstance(language);

    startup.initApplicationFolders();
    EXPECT_EQ(app->resource.toStdString(), plugins + "/varnel/resource");
    EXPECT_EQ(app->swap.toStdString(), scope.productFolder() + "/swap");
    EXPECT_EQ(language->loads, 1);

    fs::remove_all(plugins + "/varnel");
    startup.initApplicationFolders();
    // The path is expected with its ".." left in, so the comparison would fail if the code
    // normalised it.
    EXPECT_EQ(app->resource.toStdString(), plugins + "/../varnel/resource");
    fs::remove_all(scope.root + "/host/varnel");
    startup.initApplicationFolders();
    EXPECT_EQ(app->resource.toStdString(), scope.shared + "/Ferrow/Tonvale 2/resource");

    // Now no candidate is left: one assertion is raised and the application keeps the resource
    // folder from the call before.
    fs::remove_all(scope.shared + "/Ferrow");
    test::AssertionRecorder asserts;
    // A stored SwapDir takes the place of the default swap folder below the product folder, and is
    // handed on unchanged.
    GlobalConfiguration::Instance().lock()->setString("INTERN", "SwapDir", "/somewhere else/swap", true);
    startup.initApplicationFolders();
    EXPECT_EQ(asserts.count(), 1u);
    EXPECT_NE(asserts.texts()[0].find("resources_found"), std::string::npos);
    EXPECT_EQ(app->resource.toStdString(), scope.shared + "/Ferrow/Tonvale 2/resource");
    EXPECT_EQ(app->swap.toStdString(), "/somewhere else/swap");

    // Unregisters the counting control, since the next test requires that none is registered.
    LanguageControl::setInstance(util::SharedPtr<LanguageControl>());
    gui::destroyApplication();
}


// What a person sees after choosing a language and starting again: the stored choice is read from
// the configuration file and the catalogue of that language is loaded, with nobody else having
// registered a language control.
TEST(InitCleanupBase, TheStoredLanguageIsLoadedAtTheNextStart)
{
    const struct
    {
        const char* code;
        const char* caption;
    } cases[] = {{"de", "Sprache der Oberfläche:"},
                 {"fr", "Langue de l’interface :"},
                 {"ru", "Язык интерфейса:"},
                 {"ja", "表示言語:"},
                 {"en", "Interface Language:"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // A new scope in each round keeps the language stored by the round before from being read.
        test::DataHomeScope scope;
        const std::string plugins = scope.root + "/host/plugins";
        fs::create_directories(plugins + "/varnel/resource");
        // Creates lng itself but not its parents, which is why the resource folder is made first.
        fs::copy(ORU_LNG_DIR, plugins + "/varnel/resource/lng");
        {
            // The settings dialog's OK in the run before.
            auto configuration = GlobalConfiguration::create();
            configuration->setString("General Settings", "Language", c.code, true);
        }
        // Makes sure the control found later was registered by the start-up code and not left
        // over.
        ASSERT_FALSE(LanguageControl::instance());
        {
            InitCleanupBase startup{text::FastString(), text::FastString()};
            auto* app = new FakeGuiApplication;
            app->module = (plugins + "/Tonvale 2.8bf").c_str();
            gui::setApplication(std::unique_ptr<gui::Application>(app));
            startup.initApplicationFolders();
            EXPECT_EQ(i18n::currentLanguage().toStdString(), c.code);
            // The English text is the lookup key, so for "en" the caption equals the key.
            EXPECT_EQ(i18n::translate(text::FastString("Interface Language:")).toStdString(), c.caption);
            ASSERT_TRUE(LanguageControl::instance());
            EXPECT_EQ(LanguageControl::instance()->currentLanguage().code.toStdString(), c.code);
            gui::destroyApplication();
        }
        // The registration ends with the start-up object.
        EXPECT_FALSE(LanguageControl::instance());
        // Releases the translations so that the next round doesn't start with this language's
        // catalogue.
        i18n::release();
    }
}

} // namespace
} // namespace init_cleanup_base_test

} // namespace oru::plugin_common
