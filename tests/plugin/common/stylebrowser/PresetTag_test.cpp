/*
 * Checks how preset tags keep their members in memory and how the Favorites and RecentlyUsed tags
 * survive on disk. Presets are saved to a temporary folder first, because a tag tells them apart
 * by name and file. Creating a tag with a list of presets reads its stored names and picks the
 * matching presets; destroying the tag writes the names back. Tests therefore put the tag file in
 * place before creation and end the tag's life before they read the result.
 */
#include "plugin/common/stylebrowser/PresetTag.h"

#include "plugin/common/stylebrowser/PresetFixture.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace oru;
using namespace oru::plugin_common;
using oru::test::str;
using text::FastString;

namespace {

class PresetTagTest : public test::PresetFixture
{
protected:
    // Every call builds a new object, even for a name and file used before, which lets the tests
    // tell equal presets from identical ones. Saving comes before wrapping so that the preset has
    // a path to be compared by.
    util::SharedPtr<Preset> make(const std::string& name, const std::string& file, int kind = 1)
    {
        auto configuration = util::makeShared<PresetFileConfiguration>(util::SharedPtr<Configuration>());
        configuration->setString(FastString("general"), FastString("name"), FastString(name), true);
        std::filesystem::create_directories(data.root + "/p");
        EXPECT_TRUE(configuration->saveAs(FastString(data.root + "/p/" + file), true));
        if (kind == 0)
            return util::makeShared<TypedPreset<0>>(configuration);
        return util::makeShared<TypedPreset<1>>(configuration);
    }
    std::string favoritesFile() const { return product() + "/Favorites/Favorites_Styles.xml"; }
    std::string recentFile() const { return product() + "/Favorites/RecentlyUsed_Styles.xml"; }
    // A tag file in the current layout: group "1", "2", ... with "name".
    void writeTagFile(const std::string& path, const std::vector<std::string>& names)
    {
        Configuration c;
        int n = 1;
        for (const auto& name : names)
            c.setString(FastString::fromInt(n++), FastString("name"), FastString(name), true);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(c.saveAs(FastString(path), true));
    }
};

// Records the three tag signals in one list, so that their relative order can be checked and not
// just their number. The connected lambdas point at this object, so it must stay in place while
// the tag can still emit.
struct Counter
{
    explicit Counter(PresetTag& tag)
    {
        tag.countChanged.connect(util::Function1<void, const uint64_t&>([this](const uint64_t& n) {
            events.push_back("count " + std::to_string(n));
        }));
        tag.presetAdded.connect(util::Function1<void, const util::SharedPtr<Preset>&>(
            [this](const util::SharedPtr<Preset>& p) { events.push_back("added " + str(p->name())); }));
        tag.presetRemoved.connect(util::Function1<void, const util::SharedPtr<Preset>&>(
            [this](const util::SharedPtr<Preset>& p) { events.push_back("removed " + str(p->name())); }));
    }
    std::vector<std::string> events;
};

} // namespace

TEST_F(PresetTagTest, ANamedTagIsASortedSetByNameAndFile)
{
    auto tag = createPresetTag(FastString("Classic"), {});
    Counter counter(*tag);
    auto b = make("B", "b.op");
    auto a2 = make("A", "a2.op");
    auto a1 = make("A", "a1.op");
    tag->addPreset(b);
    tag->addPreset(a2);
    tag->addPreset(a1);
    // A new object with the name and file of a1 is refused and emits nothing, so the tag stays at
    // three presets.
    tag->addPreset(make("A", "a1.op"));
    EXPECT_EQ(tag->presets(), (PresetList{a1, a2, b}));
    // Removal goes by the object itself: an equal but separately made preset is not found,
    // although the same pair of name and file would block an add.
    EXPECT_FALSE(tag->removePreset(make("B", "b.op")));
    EXPECT_TRUE(tag->removePreset(a2));
    // The count signal comes before the added or removed signal, so a listener to the latter
    // already knows the new size.
    EXPECT_EQ(counter.events, (std::vector<std::string>{"count 1", "added B", "count 2", "added A", "count 3",
                                                        "added A", "count 2", "removed A"}));
    EXPECT_EQ(str(createPresetTag(FastString("favorites"), {})->name()), "favorites");
}

TEST_F(PresetTagTest, RecentlyUsedKeepsTenNewestFirst)
{
    auto tag = createPresetTag(FastString("RecentlyUsed"), {});
    PresetList made;
    for (int i = 0; i < 11; ++i)
        made.push_back(make("P" + std::to_string(i), "p" + std::to_string(i) + ".op"));
    for (int i = 0; i < 10; ++i)
        tag->addPreset(made[i]);
    // Connected only after the first ten adds, so the list holds just what happens once the tag is
    // full.
    Counter counter(*tag);
    tag->addPreset(made[10]);
    EXPECT_EQ(tag->count(), 10u);
    EXPECT_EQ(tag->presets().front(), made[10]);
    // Adding P10 to the full tag pushes out P0, the oldest, and leaves P1 at the end.
    EXPECT_EQ(tag->presets().back(), made[1]);
    tag->addPreset(made[5]);
    EXPECT_EQ(tag->presets().front(), made[5]);
    // With the size fixed at ten there is no count signal, and P0 drops out without a removed
    // signal. Adding P5 again moves it to the front and is announced as an add.
    EXPECT_EQ(counter.events, (std::vector<std::string>{"added P10", "added P5"}));
}

TEST_F(PresetTagTest, TheSorterPutsListedNamesFirstAndKeepsTheRest)
{
    std::vector<util::SharedPtr<PresetTag>> tags;
    for (const char* n : {"All", "Classic", "Custom", "Favorites", "Imported", "RecentlyUsed"})
        tags.push_back(createPresetTag(FastString(n), {}));
    TagNameSorter sorter;
    for (const char* n : {"All", "Custom", "Imported", "Favorites"})
        sorter.addName(FastString(n));
    // Names unknown to the sorter compare as equal to each other, so only a stable sort keeps
    // Classic ahead of RecentlyUsed.
    std::stable_sort(tags.begin(), tags.end(), sorter);
    std::vector<std::string> order;
    for (const auto& t : tags)
        order.push_back(str(t->name()));
    EXPECT_EQ(order, (std::vector<std::string>{"All", "Custom", "Imported", "Favorites", "Classic", "RecentlyUsed"}));
}

TEST_F(PresetTagTest, FavouritesAreReadMarkedAndWrittenBack)
{
    // Stored names are matched by name alone: "A" picks up both files with that name, and "Gone"
    // matches no preset and is dropped.
    writeTagFile(favoritesFile(), {"A", "B", "Gone"});
    auto builtIn = make("B", "b.op", 0);
    PresetList all{make("A", "a.op"), make("A", "a2.op"), builtIn, make("C", "c.op")};
    {
        auto tag = createPresetTag(FastString("Favorites"), all);
        EXPECT_EQ(names(tag->presets()), (std::vector<std::string>{"A", "A", "B"}));
        EXPECT_TRUE(all[0]->isFavorite() && all[1]->isFavorite() && builtIn->isFavorite());
        EXPECT_FALSE(all[3]->isFavorite());
        // The mark on the preset and the membership in the tag are separate, so both are undone
        // here. Leaving the block then destroys the tag, which writes the file.
        builtIn->clearFavorite();
        tag->removePreset(builtIn);
    }
    Configuration written;
    ASSERT_TRUE(written.load(FastString(favoritesFile())));
    // Of the names A, B and Gone only the two presets called A are left, numbered afresh as 1 and
    // 2. Each group also gains a ui_name, which the file read at the start did not have.
    EXPECT_EQ(written.groupNames(), (std::vector<FastString>{FastString("1"), FastString("2")}));
    EXPECT_EQ(str(written.getString(FastString("2"), FastString("name"), FastString())), "A");
    EXPECT_EQ(str(written.getString(FastString("2"), FastString("ui_name"), FastString())), "A");
    EXPECT_EQ(written.keys(FastString("1")), (std::vector<FastString>{FastString("name"), FastString("ui_name")}));
}

TEST_F(PresetTagTest, OlderLayoutsAreReadAndRecentlyUsedFallsBackToTheFavouritesFile)
{
    {
        Configuration legacy;
        // The older layout keeps both lists as string arrays in one group of the favourites file.
        // No separate RecentlyUsed file is written here, which is what makes the second tag fall
        // back to this one.
        legacy.setStringArray(FastString("PresetStickyState"), FastString("Favorites"), {FastString("A")}, true);
        legacy.setStringArray(FastString("PresetStickyState"), FastString("RecentlyUsed"),
                              {FastString("B"), FastString("C")}, true);
        std::filesystem::create_directories(product() + "/Favorites");
        ASSERT_TRUE(legacy.saveAs(FastString(favoritesFile()), true));
    }
    PresetList all{make("A", "a.op"), make("B", "b.op"), make("C", "c.op")};
    auto favorites = createPresetTag(FastString("Favorites"), all);
    auto recent = createPresetTag(FastString("RecentlyUsed"), all);
    EXPECT_EQ(names(favorites->presets()), (std::vector<std::string>{"A"}));
    // The array is stored oldest first, so B, C is read as C, B.
    EXPECT_EQ(names(recent->presets()), (std::vector<std::string>{"C", "B"}));
}

TEST_F(PresetTagTest, AnUnreadableTagFileIsKeptAsideBeforeItIsWrittenAgain)
{
    std::filesystem::create_directories(product() + "/Favorites");
    // Cut off in the middle of an attribute value, so the XML cannot be parsed.
    const std::string damaged = "<configuration><group name=\"1\"><key name=\"name\" type=\"string\" value=\"A";
    // The temporary stream is closed at the end of the statement, so the whole text is on disk
    // before the tag reads it.
    std::ofstream(favoritesFile()) << damaged;
    auto b = make("B", "b.op");
    auto tag = createPresetTag(FastString("Favorites"), {b});
    b->setFavorite(true);
    tag->addPreset(b);
    tag.reset();
    // The damaged bytes must be found unchanged under the .broken name, while the normal path
    // holds a new, readable file with just B.
    EXPECT_EQ(test::readFile(favoritesFile() + ".broken"), damaged);
    Configuration written;
    ASSERT_TRUE(written.load(FastString(favoritesFile())));
    EXPECT_EQ(str(written.getString(FastString("1"), FastString("name"), FastString())), "B");
}

TEST_F(PresetTagTest, RecentlyUsedReadsTheLastTenMatchingNames)
{
    std::vector<std::string> stored;
    PresetList all;
    for (int i = 0; i < 12; ++i) {
        stored.push_back("P" + std::to_string(i));
        all.push_back(make(stored.back(), "p" + std::to_string(i) + ".op"));
    }
    // Twelve names are stored and ten fit, so the two oldest are skipped: 12 - 10 = 2 makes P2 the
    // last entry and P11, stored last, the first.
    writeTagFile(recentFile(), stored);
    auto recent = createPresetTag(FastString("RecentlyUsed"), all);
    EXPECT_EQ(recent->count(), 10u);
    EXPECT_EQ(str(recent->presets().front()->name()), "P11");
    EXPECT_EQ(str(recent->presets().back()->name()), "P2");
}

TEST_F(PresetTagTest, AnEmptyTagWritesOnlyTheRootAndAFailedWriteKeepsTheOldFile)
{
    // Creating and dropping the tag at once is enough to write its file, even with no presets in
    // it.
    createPresetTag(FastString("RecentlyUsed"), {}).reset();
    Configuration written;
    ASSERT_TRUE(written.load(FastString(recentFile())));
    EXPECT_TRUE(written.groupNames().empty());

    writeTagFile(favoritesFile(), {"A"});
    const std::string before = test::readFile(favoritesFile());
    auto a = make("A", "a.op");
    auto tag = createPresetTag(FastString("Favorites"), {a});
    // The tag must really hold A, or the failed write below would prove nothing. A successful
    // write would also add a ui_name to the file, so the comparison with the old text would notice
    // it.
    ASSERT_EQ(tag->count(), 1u);
    // A full disk: the write fails and the file stays as it was.
    {
        // The limit covers only the destruction of the tag; reading the file back and the
        // fixture's clean-up run without it.
        oru::test::FileSizeLimit full(0);
        tag.reset();
    }
    EXPECT_EQ(test::readFile(favoritesFile()), before);
}
