/*
 * Runs the preset commands a user starts, such as delete, export, create and import, with a
 * scripted object in place of the real dialogs. Each test queues answers, names or file choices,
 * calls the command, and then looks at the controller, the files on disk, the recorded questions
 * and the stored settings. Settings live in a global configuration that the fixture owns and
 * installs together with the dialogs. Some tests call a command twice, because the first call
 * leaves a setting that changes the second.
 */
#include "plugin/common/stylebrowser/PresetDataController.h"

#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/imagehandling/BaseImageHandler.h"
#include "plugin/common/modules/BaseFilterModuleSerializer.h"
#include "plugin/common/modules/FilterModuleListControllerBase.h"
#include "plugin/common/stylebrowser/PresetFixture.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

namespace preset_user_operations_test {

namespace test = oru::test;
using namespace oru;
using namespace oru::plugin_common;
using oru::test::str;
using text::FastString;
namespace fs = std::filesystem;

namespace {

// Answers from a script and records what was asked.
struct ScriptedDialogs : PresetUserDialogs
{
    int askYesNo(const FastString& title, const FastString& text, const FastString& key) override
    {
        asked.push_back(str(title) + ": " + str(text));
        const int answer = answers.empty() ? No : answers.front();
        if (!answers.empty())
            answers.pop_front();
        // The choice not to be asked again is stored only together with Yes. Storing it with No
        // would later let the action run without a question.
        if (answer == Yes && tickDoNotShowAgain)
            if (auto config = GlobalConfiguration::Instance().lock())
                config->setBool(FastString("Sticky UI States"), key, false, true);
        return answer;
    }
    int askForText(const FastString& title, const FastString&, FastString& name) override
    {
        asked.push_back(str(title));
        if (names.empty())
            return Cancel;
        // Passes the typed text back through the reference and leaves it untouched on Cancel.
        name = FastString(names.front());
        names.pop_front();
        return Yes;
    }
    void showWarning(const FastString& text) override { warnings.push_back(str(text)); }
    void showError(const FastString& text) override { warnings.push_back(str(text)); }
    std::vector<FastString> chooseFiles(int mode, bool save, bool multi, const FastString&,
                                        const FastString& initialPath) override
    {
        // Packs the request into one line for comparison, for example "1 open multi /some/folder"
        // for mode 1, opening, several files and the starting path.
        fileRequests.push_back(std::to_string(mode) + (save ? " save" : " open") + (multi ? " multi " : " one ") +
                               str(initialPath));
        std::vector<FastString> out;
        for (const auto& c : chosen)
            out.push_back(FastString(c));
        return out;
    }
    std::deque<int> answers;
    std::deque<std::string> names;
    std::vector<std::string> chosen;
    bool tickDoNotShowAgain = false;
    std::vector<std::string> asked, warnings, fileRequests;
};

struct Handler : BaseImageHandler
{
};

class UserOperationsTest : public test::PresetFixture
{
protected:
    void SetUp() override
    {
        test::PresetFixture::SetUp();
        config = util::makeShared<GlobalConfiguration>(FastString(data.root + "/global.cfg"));
        // Installed globally because the commands and the scripted dialogs look it up there.
        // Instance() is locked before use, so the fixture keeps its own shared pointer for as long
        // as the test runs.
        GlobalConfiguration::Instance(config);
        dialogs = util::makeShared<ScriptedDialogs>();
        PresetUserDialogs::setInstance(dialogs);
        app->filterModuleSerializer = createFilterModuleSerializer();
        app->filterModuleListController = createFilterModuleListController(app);
        load();
    }
    void TearDown() override
    {
        // Takes the scripted dialogs out before the base fixture is torn down, so the next test
        // cannot reach them by accident.
        PresetUserDialogs::setInstance({});
        test::PresetFixture::TearDown();
    }
    // Writes the text "of " and the name into the state, so that an exported file can be
    // recognised by its content even when its file name was changed.
    util::SharedPtr<Preset> create(const char* name)
    {
        auto state = util::makeShared<FilterModuleXMLConfiguration>();
        state->setString(FastString("look"), FastString("tone"), FastString(std::string("of ") + name), true);
        return controller->createUserPreset(FastString(name), state, false);
    }
    // The default is true, so a key that was never stored reads as still asking.
    bool sticky(const char* key) { return config->getBool(FastString("Sticky UI States"), FastString(key), true); }

    util::SharedPtr<GlobalConfiguration> config;
    util::SharedPtr<ScriptedDialogs> dialogs;
};

} // namespace

TEST_F(UserOperationsTest, DeleteAsksUnlessTheUserSaidNotTo)
{
    auto keep = create("Keep");
    dialogs->answers = {PresetUserDialogs::No};
    // Left on for both answers: after No the setting must remain true, and only the Yes further
    // down may turn it off.
    dialogs->tickDoNotShowAgain = true;
    deletePresetWithConfirmation(keep);
    EXPECT_EQ(controller->presets().size(), 1u);
    EXPECT_TRUE(sticky("ShowAgainDeletePreset"));
    EXPECT_EQ(dialogs->asked, (std::vector<std::string>{"Warning: Are you sure you want to delete this recipe?"}));

    dialogs->answers = {PresetUserDialogs::Yes};
    deletePresetWithConfirmation(keep);
    EXPECT_TRUE(controller->presets().empty());
    EXPECT_FALSE(sticky("ShowAgainDeletePreset"));

    auto quiet = create("Quiet");
    dialogs->asked.clear();
    // The answer queue is empty now and would yield No, so the preset can only vanish if the
    // question was skipped.
    deletePresetWithConfirmation(quiet);
    EXPECT_TRUE(dialogs->asked.empty());
    EXPECT_TRUE(controller->presets().empty());
}

TEST_F(UserOperationsTest, ExportOneWritesTheStoredStateAndRemembersItsFolder)
{
    auto look = create("Warm/Tone");
    const std::string folder = data.root + "/exports";
    fs::create_directories(folder);
    // The chosen file name is used as given and need not resemble the preset's name. Its folder,
    // without the file name, is what gets remembered.
    dialogs->chosen = {folder + "/mine.op"};
    exportPreset(look);
    EXPECT_NE(test::readFile(folder + "/mine.op").find("of Warm/Tone"), std::string::npos);
    EXPECT_EQ(str(config->getString(FastString("Sticky UI States"), FastString("ExportPresetFileOpenerPath"),
                                    FastString())),
              folder);

    dialogs->chosen = {"./x.op"};
    exportPreset(look);
    // The second request starts in the remembered folder and proposes the preset name with the
    // slash turned into an underscore, since it would otherwise read as a subfolder.
    EXPECT_EQ(dialogs->fileRequests.back(), "1 save one " + folder + "/Warm_Tone");
    EXPECT_EQ(app->errors, (std::vector<std::string>{"Directory to save to does not exist."}));
}

TEST_F(UserOperationsTest, ExportAllNumbersTakenNamesAndExportsWhatIsInMemory)
{
    const std::string folder = data.root + "/exports";
    // Sky and Sky_1 are both taken, so the numbering has to go on to Sky_2 and leave the existing
    // files alone.
    test::writePresetFile(folder + "/Sky.op", "old");
    test::writePresetFile(folder + "/Sky_1.op", "old");
    auto sky = create("Sky");
    auto slash = create("a/b");
    auto query = create("x?y");
    // A preset whose file went away still exports its content, never an empty file.
    fs::remove(str(sky->path()));
    dialogs->chosen = {folder};
    exportPresets({sky, slash, query});
    EXPECT_NE(test::readFile(folder + "/Sky_2.op").find("of Sky"), std::string::npos);
    // In this command only the part after the slash is used, so "a/b" becomes b.op, while the
    // question mark in "x?y" is replaced by an underscore.
    EXPECT_TRUE(fs::exists(folder + "/b.op"));
    EXPECT_TRUE(fs::exists(folder + "/x_y.op"));
    EXPECT_TRUE(dialogs->warnings.empty());

    dialogs->chosen.clear();
    exportPresets({sky});
    // Sky_3 is the next free name, so it would appear if an empty folder choice did not stop the
    // export.
    EXPECT_FALSE(fs::exists(folder + "/Sky_3.op"));
}

TEST_F(UserOperationsTest, ReplaceWithoutModulesAsksNothing)
{
    auto look = create("Look");
    const std::string before = test::readFile(str(look->path()));
    // Nothing in this test adds modules to the list controller, so there is no state to store: the
    // command returns before asking and the file keeps its bytes.
    replacePreset(look, replaceRecipeQuestion(), false);
    EXPECT_TRUE(dialogs->asked.empty());
    EXPECT_EQ(test::readFile(str(look->path())), before);
}

TEST_F(UserOperationsTest, CreateAsksAgainForAnEmptyNameAndStopsOnCancel)
{
    // An image handler is put in place before createPreset is called; the handler type adds
    // nothing to its base.
    oru::test::setAsController(app->imageHandler, util::SharedPtr<BaseImageHandler>(new Handler));
    dialogs->names = {"", "", "Mine"};
    auto made = createPreset(presetCreationTexts(), false);
    ASSERT_TRUE(made);
    EXPECT_EQ(str(made->name()), "Mine");
    // Two empty names lead to two more questions, so three are recorded before "Mine" is accepted.
    // The new preset is also reported as the applied one.
    EXPECT_EQ(dialogs->asked.size(), 3u);
    EXPECT_EQ(str(app->filterModuleListController->appliedPresetName()), "Mine");

    // The empty name causes one more question, and with the script used up that one is answered
    // with Cancel. The result is then null and the preset from before remains the only one.
    dialogs->names = {""};
    EXPECT_FALSE(createPreset(recipeCreationTexts(), false));
    EXPECT_EQ(controller->presets().size(), 1u);
}

TEST_F(UserOperationsTest, ImportTakesEveryChosenFileAndRemembersTheFirstFolder)
{
    const std::string a = data.root + "/in/one/A.op", b = data.root + "/in/two/B.OP";
    test::writePresetFile(a, "A");
    test::writePresetFile(b, "B");
    // The third path has no file behind it. It adds one error but does not stop the other two, and
    // the import still returns true. B.OP shows that the extension may be in capitals.
    dialogs->chosen = {a, b, data.root + "/in/junk.op"};
    EXPECT_TRUE(importPresetFiles());
    EXPECT_EQ(tagNames(FastString("Imported")), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(app->errors, (std::vector<std::string>{"Preset cannot be imported, it is an invalid file format."}));
    EXPECT_EQ(str(config->getString(FastString("Sticky UI States"), FastString("ImportPresetFileOpenerPath"),
                                    FastString())),
              data.root + "/in/one");

    dialogs->chosen.clear();
    // With no file chosen the import returns false, yet the dialog was opened in the folder of the
    // first file from the earlier import.
    EXPECT_FALSE(importPresetFiles());
    EXPECT_EQ(dialogs->fileRequests.back(), "1 open multi " + data.root + "/in/one");
}

} // namespace preset_user_operations_test
