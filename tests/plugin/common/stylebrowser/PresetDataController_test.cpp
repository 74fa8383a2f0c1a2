/*
 * Drives a preset library controller against real files on disk and checks the resulting names,
 * paths, tags, messages and file contents. A typical test writes files, calls load() to run the
 * loader and pump this thread until presetsChanged arrives, then acts through the controller and
 * reads the outcome back from the controller or from the file. ControllerTest adds creation
 * helpers to the shared fixture. ApplyTest builds on it with a module factory, serializer, list
 * controller and undo adapter, so that stored presets can be applied to a live module list. Disk
 * and thread failures are staged by scope objects inside a block, so later steps run normally.
 */
#include "plugin/common/stylebrowser/PresetDataController.h"

#include "filtermodule/FakeFilter.h"
#include "filtermodule/FilterModel.h"
#include "filtermodule/FilterModuleManager.h"
#include "plugin/common/imagehandling/BaseImageHandler.h"
#include "plugin/common/modules/BaseFilterModuleSerializer.h"
#include "plugin/common/modules/FilterModuleListControllerBase.h"
#include "plugin/common/modules/FilterModuleUndoAdapter.h"
#include "plugin/common/modules/PluginFilterModule.h"
#include "plugin/common/stylebrowser/PresetFixture.h"
#include "support/FileSizeLimit.h"
#include "support/RefusedThreads.h"
#include "undo/CommandManager.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

using namespace oru;
using namespace oru::plugin_common;
using oru::test::str;
using text::FastString;
namespace fs = std::filesystem;

namespace {

class ControllerTest : public test::PresetFixture
{
protected:
    // Returns a new empty configuration per call, so presets made in one test never share their
    // settings.
    util::SharedPtr<Configuration> state() { return util::makeShared<FilterModuleXMLConfiguration>(); }
    util::SharedPtr<Preset> create(const char* name)
    {
        return controller->createUserPreset(FastString(name), state(), false);
    }
    // Drops the folder, so expectations stay independent of where the data root lies.
    std::string fileOf(const util::SharedPtr<Preset>& p) { return fs::path(str(p->path())).filename().string(); }
};

} // namespace

TEST_F(ControllerTest, LoadingReadsTheThreeFoldersIntoSortedPresetsAndTags)
{
    // Both built-in files have the same file name and the same preset name. The folder alone tells
    // them apart, and "presets" sorting before "styles" is what the path comparison below relies
    // on.
    test::writePresetFile(resources() + "/presets/P.op", "Portrait");
    test::writePresetFile(resources() + "/styles/P.op", "Portrait");
    test::writePresetFile(userFolder() + "/x.op", "x");
    // The upper-case extension has to be accepted, and the tag given here keeps this preset out of
    // Custom.
    test::writePresetFile(userFolder() + "/y.OP", "y", {"Classic"});
    // The extension must match as a whole: "z" is absent from the expected names because .opx is
    // not .op.
    test::writePresetFile(userFolder() + "/z.opx", "z");
    // A folder with a preset's extension must not be taken for a preset file.
    fs::create_directories(userFolder() + "/w.op");
    test::writePresetFile(userFolder() + "/fav.op", "fav", {"Favorites"});
    test::writePresetFile(importedFolder() + "/i.op", "imp");
    load();

    auto all = controller->presets();
    // Names sort with capitals before lower-case letters, which puts "Portrait" ahead of "fav".
    EXPECT_EQ(names(all), (std::vector<std::string>{"Portrait", "Portrait", "fav", "imp", "x", "y"}));
    EXPECT_LT(str(all[0]->path()), str(all[1]->path()));
    EXPECT_EQ(all[0]->kind(), Preset::BuiltIn);
    // These tags exist even when empty: no file written above names RecentlyUsed, yet it has to be
    // found.
    for (const char* t : {"All", "Custom", "Imported", "Favorites", "RecentlyUsed"})
        EXPECT_TRUE(controller->findTag(FastString(t))) << t;
    // A user file without tags falls into Custom; "y" and "fav" name a tag of their own and
    // therefore stay out of it.
    EXPECT_EQ(tagNames(FastString("Custom")), (std::vector<std::string>{"x"}));
    EXPECT_EQ(tagNames(FastString("Classic")), (std::vector<std::string>{"y"}));
    EXPECT_EQ(tagNames(FastString("Imported")), (std::vector<std::string>{"imp"}));
    // The All tag exists but lists no members itself, so code that wants the whole library has to
    // ask presets() instead.
    EXPECT_TRUE(tagNames(FastString("All")).empty());
    // A file that names the favourites tag comes with the mark, so tag and button agree.
    EXPECT_EQ(tagNames(FastString("Favorites")), (std::vector<std::string>{"fav"}));
    EXPECT_TRUE(controller->findPreset(FastString("fav"))->isFavorite());
    // When two presets share a name, the lookup gives the first in sorted order.
    EXPECT_EQ(controller->findPreset(FastString("Portrait")), all[0]);
}

// A process limit that refuses the loader's thread: the library loads on the caller's thread.
TEST_F(ControllerTest, TheLibraryLoadsWhenTheSystemRefusesTheLoadersThread)
{
    test::writePresetFile(userFolder() + "/x.op", "x");
    bool changed = false;
    // Declared after the flag it writes to, so the connection goes out of scope before the flag
    // does.
    util::ScopedConnection c(
        controller->presetsChanged.connect(util::Function0<void>([&] { changed = true; })));
    {
        oru::test::RefusedThreads refused(0);
        controller->startLoading();
        // Proves that the refusal really happened; without it the test would also pass on an
        // ordinary threaded load.
        EXPECT_GE(refused.refused(), 1);
    }
    // The condition holds whether the signal came during startLoading() or still waits in this
    // thread's queue.
    ASSERT_TRUE(gui::testkit::pumpMainThreadUntil([&] { return changed; }));
    EXPECT_EQ(names(controller->presets()), (std::vector<std::string>{"x"}));
}

TEST_F(ControllerTest, ANamelessFileIsSkippedWithoutHidingTheFilesAfterIt)
{
    // The name key is present but its value is empty. The two good files must still be listed, so
    // one bad file may not end the scan.
    test::writePresetFile(userFolder() + "/a.op", "");
    test::writePresetFile(userFolder() + "/b.op", "B");
    test::writePresetFile(userFolder() + "/c.op", "C");
    load();
    EXPECT_EQ(names(controller->presets()), (std::vector<std::string>{"B", "C"}));
}

TEST_F(ControllerTest, TagsHideFilterTagsAndAddingSignalsANewTag)
{
    load();
    // Created before the signals are connected, so the events of the creation itself are not
    // recorded.
    auto p = create("P");
    std::vector<std::string> events;
    controller->tagsChanged.connect(util::Function0<void>([&] { events.push_back("tags"); }));
    controller->presetAddedToTag.connect(util::Function1<void, const PresetDataController::TagAndPreset&>(
        [&](const PresetDataController::TagAndPreset& e) { events.push_back("added " + str(e.tag->name())); }));
    // P has been in Custom since its creation, and adding it again still signals the addition. No
    // "tags" event comes, because the tag already exists.
    controller->addPresetToTag(p, FastString("Custom"));
    // A tag that does not exist yet is made on the way, and "tags" is signalled before "added", so
    // a listener can build the tag before it receives a member.
    controller->addPresetToTag(p, FastString("filter_"));
    controller->addPresetToTag(p, FastString("filter"));
    EXPECT_EQ(events, (std::vector<std::string>{"added Custom", "tags", "added filter_", "tags", "added filter"}));
    // The hidden tag is left out of the listing below but can still be looked up by name.
    EXPECT_TRUE(controller->findTag(FastString("filter_")));
    TagNameSorter sorter;
    std::vector<std::string> listed;
    for (const auto& t : controller->tags(sorter))
        listed.push_back(str(t->name()));
    // The underscore decides: "filter_" is hidden while plain "filter" is listed.
    EXPECT_EQ(listed, (std::vector<std::string>{"All", "Custom", "Favorites", "Imported", "RecentlyUsed", "filter"}));
}

TEST_F(ControllerTest, FavouritesChangeOnlyForHeldPresetsAndOnlyOnce)
{
    load();
    auto p = create("P");
    EXPECT_TRUE(controller->setFavorite(p, true));
    // Setting a mark that is already there reports false, so the return value means "changed" and
    // not "is a favourite".
    EXPECT_FALSE(controller->setFavorite(p, true));
    EXPECT_EQ(tagNames(FastString("Favorites")), (std::vector<std::string>{"P"}));
    // Built directly and never handed to the controller. The refused call must leave its mark
    // untouched as well.
    auto stranger = util::makeShared<TypedPreset<1>>(state());
    EXPECT_FALSE(controller->setFavorite(stranger, true));
    EXPECT_FALSE(stranger->isFavorite());
    EXPECT_TRUE(controller->setFavorite(p, false));
    EXPECT_TRUE(tagNames(FastString("Favorites")).empty());
}

TEST_F(ControllerTest, FavouritesSurviveANewController)
{
    load();
    controller->setFavorite(create("Keep"), true);
    // The first controller is let go before the second is made, so the mark has to come back
    // through loading and not from memory.
    dropController();
    makeController();
    load();
    EXPECT_TRUE(controller->findPreset(FastString("Keep"))->isFavorite());
    EXPECT_EQ(tagNames(FastString("Favorites")), (std::vector<std::string>{"Keep"}));
}

TEST_F(ControllerTest, ThumbnailSizeReachesPresentAndLaterPresets)
{
    load();
    auto before = create("A");
    // Set between two creations: "A" has to be updated in place, and "B" has to receive the size
    // when it is made.
    controller->setThumbnailSize(math::Vec2i(180, 126));
    EXPECT_EQ(before->thumbnailSize(), math::Vec2i(180, 126));
    EXPECT_EQ(create("B")->thumbnailSize(), math::Vec2i(180, 126));
}

TEST_F(ControllerTest, CreatingWritesUniqueNamesAndFiles)
{
    load();
    auto first = create("Portrait");
    auto second = create("Portrait");
    ASSERT_TRUE(first && second);
    // The name is made unique first and the file name is built from the result: "Portrait_1" plus
    // "_up_" and a number gives "Portrait_1_up_1.op".
    EXPECT_EQ(str(second->name()), "Portrait_1");
    EXPECT_EQ(fileOf(first), "Portrait_up_1.op");
    EXPECT_EQ(fileOf(second), "Portrait_1_up_1.op");
    EXPECT_EQ(fileOf(create("a/b:c")), "a_b_c_up_1.op");
    // Both names are distinct and stay as they are, but their separators turn into underscores and
    // give the same stem "a_b_c". The file number therefore goes up to 2 while the preset name
    // gets no suffix.
    EXPECT_EQ(fileOf(create("a:b/c")), "a_b_c_up_2.op");
    // The stem here is "_x_", and the "_up_1" after it explains the double underscore.
    EXPECT_EQ(fileOf(create(" .x. ")), "_x__up_1.op");

    // Reads the file back into a separate configuration, so these checks cover what was saved and
    // not what is held in memory.
    Configuration written;
    ASSERT_TRUE(written.load(first->path()));
    EXPECT_EQ(str(written.rootName()), "Tonvale2_preset");
    // The state passed in was empty, so "general" is the group that the creation itself adds.
    EXPECT_EQ(written.groupNames(), (std::vector<FastString>{FastString("general")}));
    const std::string uid = str(written.getString(FastString("general"), FastString("uid"), FastString()));
    // A creation stamp: yyyy-mm-ddThh:mm:ss followed by at least one more digit.
    const std::string shape = "dddd-dd-ddTdd:dd:ddd";
    // The shape is 20 characters long: 19 for the date and time plus one digit. A shorter stamp
    // fails here before the loop compares anything.
    bool stamped = uid.size() >= shape.size();
    for (std::size_t i = 0; stamped && i < uid.size(); ++i) {
        // Past the end of the shape a digit is expected, so a longer run of trailing digits passes
        // too.
        const char want = i < shape.size() ? shape[i] : 'd';
        // The cast matters because std::isdigit is undefined for negative values, which a plain
        // char can hold.
        stamped = want == 'd' ? std::isdigit(static_cast<unsigned char>(uid[i])) != 0 : uid[i] == want;
    }
    EXPECT_TRUE(stamped) << uid;
    EXPECT_EQ(written.getStringArray(FastString("general"), FastString("tags"), {}),
              (std::vector<FastString>{FastString("Custom")}));
    EXPECT_EQ(first->kind(), Preset::Custom);
    // Five create() calls were made above, and each preset lands in Custom whatever characters its
    // name holds.
    EXPECT_EQ(tagNames(FastString("Custom")).size(), 5u);
}

TEST_F(ControllerTest, UniqueNamesSkipEveryTakenNumber)
{
    load();
    create("X");
    // Takes X_1 to X_10, so the search has to pass into two digits, where an order by text would
    // put X_10 before X_2.
    for (int i = 1; i <= 10; ++i)
        create(("X_" + std::to_string(i)).c_str());
    EXPECT_EQ(str(controller->uniqueName(FastString("X"))), "X_11");
    EXPECT_EQ(str(controller->uniqueName(FastString("Free"))), "Free");
    auto x1 = controller->findPreset(FastString("X_1"));
    // The second argument is the preset being named. Its own present name does not count as taken,
    // so keeping a name adds no suffix.
    EXPECT_EQ(str(controller->uniqueName(FastString("X_1"), x1)), "X_1");
    // X_2 belongs to another preset, so a suffix is added to the whole requested name; the number
    // inside it is not counted up to X_11.
    EXPECT_EQ(str(controller->uniqueName(FastString("X_2"), x1)), "X_2_1");
}

TEST_F(ControllerTest, ImportCopiesIntoItsFolderWithFreeNames)
{
    load();
    // Occupies the preset name "Sepia" but not the file name "Sepia.op" in the import folder, so
    // the two kinds of numbering below drift apart.
    create("Sepia");
    const std::string source = data.root + "/outside/Sepia.OP";
    test::writePresetFile(source, "Sepia", {"Classic"});
    auto one = controller->importPresetFile(FastString("Sepia.OP"), FastString(source));
    auto two = controller->importPresetFile(FastString("Sepia.OP"), FastString(source));
    ASSERT_TRUE(one && two);
    // File names and preset names are made unique separately. The first import finds its file name
    // free but its name taken, giving Sepia.op with "Sepia_1"; the second gives Sepia_1.op with
    // "Sepia_2". The extension is written in lower case.
    EXPECT_EQ(fileOf(one), "Sepia.op");
    EXPECT_EQ(fileOf(two), "Sepia_1.op");
    EXPECT_EQ(str(one->name()), "Sepia_1");
    EXPECT_EQ(str(two->name()), "Sepia_2");
    EXPECT_EQ(fs::path(str(one->path())).parent_path(), fs::path(importedFolder()));
    // The new name has to be inside the copy as well, or the next load would bring the old name
    // back.
    EXPECT_NE(test::readFile(str(one->path())).find("Sepia_1"), std::string::npos);
    EXPECT_EQ(tagNames(FastString("Imported")), (std::vector<std::string>{"Sepia_1", "Sepia_2"}));
    EXPECT_TRUE(app->errors.empty());
}

TEST_F(ControllerTest, AHostileFileNameStaysInTheImportFolder)
{
    load();
    // The source is one valid file throughout. Just the suggested file name varies, which the
    // controller receives separately from the source path.
    const std::string source = data.root + "/outside/x.op";
    test::writePresetFile(source, "X");
    for (const char* name : {"../../escaped.op", "/tmp/abs.op", "..", "sub/dir/name.op"}) {
        SCOPED_TRACE(name);
        auto preset = controller->importPresetFile(FastString(name), FastString(source));
        // Such a name is not refused: the import goes through, and the copy is placed directly in
        // the import folder.
        ASSERT_TRUE(preset);
        EXPECT_EQ(fs::path(str(preset->path())).parent_path(), fs::path(importedFolder()));
    }
    EXPECT_FALSE(fs::exists(product() + "/escaped.op"));
}

TEST_F(ControllerTest, ForeignUnreadableAndNamelessFilesAreRefusedWithAMessage)
{
    load();
    const std::string dir = data.root + "/outside/";
    // Well formed and named, but with a foreign root element, so the root alone is the reason for
    // the refusal.
    test::writePresetFile(dir + "other.op", "Other", {}, "SomeoneElse_preset");
    test::writePresetFile(dir + "noname.op", "");
    {
        // The inner block closes the stream, so the text is on disk before the import reads it.
        std::ofstream junk(dir + "junk.op");
        junk << "not xml at all";
    }
    for (const char* f : {"other.op", "noname.op", "junk.op", "missing.op"}) {
        SCOPED_TRACE(f);
        // Cleared per file, so the comparison below demands exactly one message for each refusal,
        // including "missing.op", which is never written.
        app->errors.clear();
        EXPECT_FALSE(controller->importPresetFile(FastString(f), FastString(dir + f)));
        EXPECT_EQ(app->errors, (std::vector<std::string>{"Preset cannot be imported, it is an invalid file format."}));
    }
    EXPECT_TRUE(tagNames(FastString("Imported")).empty());
}

TEST_F(ControllerTest, AnImportedPresetsCopyReadsBackAsTheFileWasRead)
{
    load();
    // A NUL reference, control characters, a float that needs all its digits and a CDATA-headed
    // file (refused: it used to read as a nameless preset root).
    const std::string dir = data.root + "/outside/";
    fs::create_directories(dir);
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is imported.
    std::ofstream(dir + "odd.op")
        << "<Tonvale2_preset><filter name=\"VarnelFilter\"><parameter name=\"p\" value=\"a&#0;&#1;b\" "
           "valueType=\"utf8string\"/><VarnelFilter_cp cp=\"&lt;cpset&gt;&#10;&lt;/cpset&gt;\"/></filter>"
           "<group name=\"general\"><key name=\"name\" type=\"string\" value=\"Odd&#9;one\"/>"
           "<key name=\"f\" type=\"float\" value=\"0.123456789\"/></group></Tonvale2_preset>";
    std::ofstream(dir + "cdata.op") << "<![CDATA[x]]><Tonvale2_preset><group name=\"general\"><key name=\"name\" "
                                       "type=\"string\" value=\"C\"/></group></Tonvale2_preset>";
    auto preset = controller->importPresetFile(FastString("odd.op"), FastString(dir + "odd.op"));
    ASSERT_TRUE(preset);
    // The source is loaded the same way as the copy, so a difference between them comes from the
    // writing and not from the reader.
    FilterModuleXMLConfiguration original;
    ASSERT_TRUE(original.load(FastString(dir + "odd.op")));
    FilterModuleXMLConfiguration copy;
    ASSERT_TRUE(copy.load(preset->path()));
    ASSERT_EQ(copy.filterIds().size(), 1u);
    // The length 4 is needed: without it the string would end at the embedded NUL and just "a"
    // would be compared.
    EXPECT_EQ(str(copy.filterParameters(0)[0]->value), std::string("a\0\1b", 4));
    EXPECT_EQ(copy.filterControlPoints(0), original.filterControlPoints(0));
    // Six significant digits would store 0.123457, which reads back as a different float.
    EXPECT_EQ(copy.getFloat(FastString("general"), FastString("f"), 0), 0.123456789f);
    EXPECT_EQ(str(copy.getString(FastString("general"), FastString("name"), FastString())), "Odd\tone");

    app->errors.clear();
    EXPECT_FALSE(controller->importPresetFile(FastString("cdata.op"), FastString(dir + "cdata.op")));
    EXPECT_EQ(app->errors.size(), 1u);
}

TEST_F(ControllerTest, AnImportThatCannotBeWrittenIsReportedNotListed)
{
    load();
    const std::string source = data.root + "/outside/Sepia.op";
    test::writePresetFile(source, "Sepia");
    {
        // A full disk: the copy cannot be written.
        oru::test::FileSizeLimit full(0);
        EXPECT_FALSE(controller->importPresetFile(FastString("Sepia.op"), FastString(source)));
    }
    EXPECT_EQ(app->errors.size(), 1u);
    EXPECT_FALSE(controller->findPreset(FastString("Sepia")));
}

TEST_F(ControllerTest, UpdateKeepsPathNameAndFavouriteAndLosesNothingOnFailure)
{
    load();
    auto old = create("Portrait");
    controller->setFavorite(old, true);
    const std::string path = str(old->path());
    auto configuration = state();
    // A marker group that the old file lacks, used below to tell that the new settings reached the
    // disk.
    configuration->setString(FastString("extra"), FastString("k"), FastString("v"), true);
    auto updated = controller->updatePreset(old, configuration);
    ASSERT_TRUE(updated);
    EXPECT_EQ(str(updated->path()), path);
    EXPECT_EQ(str(updated->name()), "Portrait");
    EXPECT_TRUE(updated->isFavorite());
    EXPECT_EQ(tagNames(FastString("Favorites")), (std::vector<std::string>{"Portrait"}));
    // The updated preset takes the place of the old one and is not added beside it.
    EXPECT_EQ(controller->presets().size(), 1u);
    EXPECT_NE(test::readFile(path).find("extra"), std::string::npos);

    const std::string before = test::readFile(path);
    {
        oru::test::FileSizeLimit full(0);
        EXPECT_FALSE(controller->updatePreset(updated, state()));
    }
    // A save that emptied the file before writing would show here: after a failed update the
    // content must be byte for byte what it was.
    EXPECT_EQ(test::readFile(path), before);
    EXPECT_EQ(controller->presets(), (PresetList{updated}));
    EXPECT_TRUE(updated->isFavorite());
}

TEST_F(ControllerTest, UpdatingAnImportedPresetMakesItCustomWhereItLies)
{
    load();
    const std::string source = data.root + "/outside/Sepia.op";
    test::writePresetFile(source, "Sepia");
    auto imported = controller->importPresetFile(FastString("Sepia.op"), FastString(source));
    auto updated = controller->updatePreset(imported, state());
    ASSERT_TRUE(updated);
    // The kind and the tag change while the file stays in the import folder, so the folder of a
    // held preset does not tell its kind.
    EXPECT_EQ(updated->kind(), Preset::Custom);
    EXPECT_EQ(fs::path(str(updated->path())).parent_path(), fs::path(importedFolder()));
    EXPECT_TRUE(tagNames(FastString("Imported")).empty());
    EXPECT_EQ(tagNames(FastString("Custom")), (std::vector<std::string>{"Sepia"}));
}

TEST_F(ControllerTest, DeleteRemovesFileAndMembershipsOnlyOfHeldPresets)
{
    load();
    auto p = create("Gone");
    controller->setFavorite(p, true);
    // Taken before the deletion, because the file check afterwards needs it.
    const std::string path = str(p->path());
    EXPECT_TRUE(controller->deletePreset(p));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(controller->presets().empty());
    EXPECT_TRUE(tagNames(FastString("Favorites")).empty());
    EXPECT_TRUE(tagNames(FastString("Custom")).empty());

    // A preset the library does not hold keeps its file.
    test::writePresetFile(data.root + "/outside/keep.op", "Keep");
    auto stranger = util::makeShared<FilterModuleXMLConfiguration>();
    ASSERT_TRUE(stranger->load(FastString(data.root + "/outside/keep.op")));
    // Refused although the preset is built on a configuration loaded from a real file: being held
    // by the library is what counts.
    EXPECT_FALSE(controller->deletePreset(util::makeShared<TypedPreset<1>>(stranger)));
    EXPECT_TRUE(fs::exists(data.root + "/outside/keep.op"));
}

TEST_F(ControllerTest, RenameMakesTheNameUniqueAndAFailedSaveKeepsTheOldName)
{
    load();
    auto a = create("A");
    auto b = create("B");
    // A taken name is no failure: the call succeeds with a suffixed name, so a caller has to read
    // the name back afterwards.
    EXPECT_TRUE(controller->renamePreset(b, FastString("A")));
    EXPECT_EQ(str(b->name()), "A_1");
    EXPECT_NE(test::readFile(str(b->path())).find("A_1"), std::string::npos);

    {
        oru::test::FileSizeLimit full(0);
        EXPECT_FALSE(controller->renamePreset(a, FastString("Z")));
    }
    EXPECT_EQ(str(a->name()), "A");
    // The name lives in the preset and in its configuration. Both must return to "A", or a later
    // save would write the name that failed.
    EXPECT_EQ(str(a->configurationRef()->getString(FastString("general"), FastString("name"), FastString())), "A");
}

namespace {

// A module around a fake filter with a single float parameter, enough to see a preset's value
// arrive and be undone. The id fills both fields of the module info.
struct Module : PluginFilterModule
{
    explicit Module(const char* id)
        : PluginFilterModule(filtermodule::FilterModuleInfo{FastString(id), FastString(id)}),
          model(util::makeShared<filtermodule::FilterModel>(test::FakeFilter::make(), true))
    {
        // Set in the body because the parameter comes from the model, and before setModel(), so
        // the model is complete when the base class receives it.
        gain = filtermodule::parameterCast<float>(
            model->addFilterParameter(FastString("gain"), FastString(), FastString()));
        setModel(model);
    }
    util::SharedPtr<filtermodule::FilterModel> model;
    // Points to a parameter that the model handed out. The module does not delete it, and it stays
    // beside the shared pointer to that model.
    filtermodule::Parameter<float>* gain;
};

// Fills the image handler slot without supplying an image; the tests switch availability through
// app->imageAvailable instead.
struct Handler : BaseImageHandler
{
    util::SharedPtr<ScreenScaledImage> getScreenScaledImage() override { return {}; }
};

class ApplyTest : public ControllerTest
{
protected:
    void SetUp() override
    {
        // Must come first: it creates the app that the following steps fill in.
        ControllerTest::SetUp();
        app->filterModuleManager = util::makeShared<filtermodule::FilterModuleManager>();
        // The lambda copies the pointer, which stays valid after the loop because it refers to a
        // string literal.
        for (const char* id : {"a", "b"})
            app->filterModuleManager->registerCreateFunction(
                [id] { return filtermodule::FilterModulePtr(new Module(id)); }, FastString(id));
        app->filterModuleSerializer = createFilterModuleSerializer();
        oru::test::setAsController(app->commandManager, util::makeShared<undo::CommandManager>());
        app->filterModuleListController = createFilterModuleListController(app);
        oru::test::setAsController(app->imageHandler, util::SharedPtr<BaseImageHandler>(new Handler));
        // Made after the command manager and the list controller are in place on the app it is
        // given.
        undo = std::make_unique<FilterModuleUndoAdapter>(*app);
        load();
    }
    // A preset of the modules with these ids; the first one's gain is set.
    util::SharedPtr<Preset> stored(const char* name, std::vector<const char*> ids, float gain)
    {
        // These modules exist just to be serialized and never enter the app's list. At least one
        // id is needed, because the gain is set on modules[0].
        FilterModuleListControllerBase::ModuleList modules;
        for (const char* id : ids)
            modules.push_back(app->factory().createFilterModule(FastString(id)));
        // The cast holds because the factories registered in SetUp() for "a" and "b" both build a
        // Module.
        static_cast<Module&>(*modules[0]).gain->typedValue().set(gain);
        return controller->createUserPreset(FastString(name),
                                            app->filterModuleSerializer->serializeModuleList(modules, true), false);
    }
    // A member of the derived class, so it is destroyed before the fixture's app, on which it was
    // built.
    std::unique_ptr<FilterModuleUndoAdapter> undo;

    std::string ids() const
    {
        std::string s;
        // Joins the ids in list order, so a list of "a" then "b" reads as "ab" and the order is
        // checked along with the content.
        for (const auto& m : app->filterModules.get())
            s += str(m->moduleInfo().id);
        return s;
    }
};

} // namespace

TEST_F(ApplyTest, APresetIsOneUndoStepAndJoinsRecentlyUsedAfterTheGuiWork)
{
    auto dark = stored("Dark", {"b"}, 0.25f);
    controller->applyPreset(dark, false);
    EXPECT_TRUE(ids().empty()) << "no image yet";
    EXPECT_TRUE(tagNames(FastString("RecentlyUsed")).empty());

    app->imageAvailable.set(true);
    app->filterModuleListController->setModuleList({app->factory().createFilterModule(FastString("b"))});
    // The reference is kept across the apply and the undo: the preset has to set values on the
    // module already shown and must not replace it.
    auto& shown = static_cast<Module&>(*app->filterModules.get()[0]);
    auto commands = app->commandManager.get();
    // Earlier steps may already be on the stack, so the test counts from here and expects exactly
    // one more.
    const size_t steps = commands->count();
    controller->applyPreset(dark, false);
    EXPECT_EQ(ids(), "b");
    EXPECT_EQ(shown.gain->typedValue().value(), 0.25f);
    ASSERT_EQ(commands->count(), steps + 1);
    // The description is split by tabs into a kind, the preset name and an empty last field.
    EXPECT_EQ(str(commands->commandAt(steps)->description()), "PRESET\tDark\t");
    // Applying only queues this entry; the preset joins the tag when this thread runs its pending
    // calls.
    EXPECT_TRUE(tagNames(FastString("RecentlyUsed")).empty());
    gui::testkit::runPendingMainThreadCalls();
    EXPECT_EQ(tagNames(FastString("RecentlyUsed")), (std::vector<std::string>{"Dark"}));
    commands->undo();
    // 1.0 is the gain the module had before the preset set it to 0.25.
    EXPECT_EQ(shown.gain->typedValue().value(), 1.0f);
}

TEST_F(ApplyTest, AStyleReplacesTheListAndTakesOnlyAnExpandedIndexThatExists)
{
    app->imageAvailable.set(true);
    struct Case
    {
        const char* name;
        int expanded; // -100: none
        // With modules "a" and "b", the valid indexes are 0 and 1. Index 0 is taken over, while
        // 99, -5 and a missing key leave the last module, index 1, active.
        int active;
    } cases[] = {{"first", 0, 0}, {"none", -100, 1}, {"huge", 99, 1}, {"negative", -5, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh list makes the list controller's own choice the last module.
        app->filterModuleListController->setModuleList({});
        auto style = stored(c.name, {"a", "b"}, 1.5f);
        // The value -100 is a marker local to this table and is never written: that case tests a
        // preset without the key.
        if (c.expanded != -100)
            style->configurationRef()->setInt(FastString("general"), FastString("expanded"), c.expanded, true);
        controller->applyStyle(style, false);
        EXPECT_EQ(ids(), "ab");
        EXPECT_EQ(app->activeFilterModuleIndex.get(), c.active);
        EXPECT_EQ(str(app->filterModuleListController->appliedPresetName()), c.name);
    }
}

TEST_F(ControllerTest, UserOperationsDuringLoadingWaitForTheLoader)
{
    // Enough files to make it likely that the loader is still busy when the calls below arrive.
    for (int i = 0; i < 200; ++i)
        test::writePresetFile(userFolder() + "/p" + std::to_string(i) + ".op", "P" + std::to_string(i));
    bool changed = false;
    util::ScopedConnection c(controller->presetsChanged.connect(util::Function0<void>([&] { changed = true; })));
    controller->startLoading();
    // Reads and writes while the loader fills the lists.
    for (int i = 0; i < 5; ++i) {
        // The results are ignored on purpose, since how much is listed at this point depends on
        // timing.
        controller->presets();
        controller->findPreset(FastString("P7"));
    }
    auto mine = create("Mine");
    ASSERT_TRUE(mine);
    EXPECT_TRUE(controller->setFavorite(mine, true));
    ASSERT_TRUE(gui::testkit::pumpMainThreadUntil([&] { return changed; }));
    // The 200 files plus "Mine": the loader's result must neither drop nor double a preset created
    // meanwhile.
    EXPECT_EQ(controller->presets().size(), 201u);
    EXPECT_EQ(tagNames(FastString("Custom")).size(), 201u);
    EXPECT_EQ(tagNames(FastString("Favorites")), (std::vector<std::string>{"Mine"}));
}
