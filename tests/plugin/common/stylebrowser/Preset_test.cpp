/*
 * Pins down the rules of a single preset and of the free functions around it: its name, its place
 * in a sorted list, its favourite mark, its thumbnail state, and how a folder of preset files is
 * read. Presets here are built directly from configurations saved in a temporary data folder,
 * without a controller. The blank image is shared by all presets and tied to a count of living
 * ones, so tests that look at it must watch how long each preset and image pointer is held.
 */
#include "plugin/common/stylebrowser/Preset.h"

#include "gui/LogicalImage.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "plugin/common/stylebrowser/PresetFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace oru;
using namespace oru::plugin_common;
using oru::test::str;
using text::FastString;

namespace {

util::SharedPtr<Preset> makePreset(const std::string& name, const std::string& path)
{
    auto configuration = util::makeShared<PresetFileConfiguration>(util::SharedPtr<Configuration>());
    configuration->setString(FastString("general"), FastString("name"), FastString(name), true);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Saving gives the configuration its file path.
    EXPECT_TRUE(configuration->saveAs(FastString(path), true));
    return util::makeShared<TypedPreset<1>>(configuration);
}

// The tests only compare which image object comes back, so no pixels are filled in.
imaging::Image::Ptr grey(int w, int h)
{
    return imaging::Image::fromImageData(imaging::ImageData<std::uint8_t, 4>::createShared(w, h));
}

} // namespace

TEST(Preset, AConfigurationWithoutANameIsNamedNoNameInMemoryOnly)
{
    test::DataHomeScope data;
    const std::string path = data.root + "/unnamed.op";
    test::writePresetFile(path, "");
    auto configuration = util::makeShared<FilterModuleXMLConfiguration>();
    ASSERT_TRUE(configuration->load(FastString(path)));
    // Taken after load() and before the preset is built, so any write caused by the fallback name
    // would show up in the final comparison.
    const std::string before = test::readFile(path);

    TypedPreset<2> preset(configuration);
    EXPECT_EQ(str(preset.name()), "NoName");
    EXPECT_EQ(preset.kind(), 2);
    EXPECT_EQ(str(configuration->getString(FastString("general"), FastString("name"), FastString())), "NoName");
    EXPECT_EQ(test::readFile(path), before);
}

TEST(Preset, OrderIsByNameThenPathAsSignedBytes)
{
    struct Case
    {
        const char* a;
        const char* pathA;
        const char* b;
        const char* pathB;
    } before[] = {
        {"Portrait", "/z.op", "Portrait 2", "/a.op"},
        {"Zebra", "/z.op", "apple", "/a.op"},
        {"\x80x", "/z.op", "A", "/a.op"},
        {"Portrait", "/res/presets/P.op", "Portrait", "/res/styles/P.op"},
    };
    for (const auto& c : before) {
        SCOPED_TRACE(c.a);
        test::DataHomeScope data;
        auto a = makePreset(c.a, data.root + c.pathA);
        auto b = makePreset(c.b, data.root + c.pathB);
        EXPECT_TRUE(presetLess(a, b));
        // The reverse must be false as well, or sorted insertion could take the pair for out of
        // order both ways.
        EXPECT_FALSE(presetLess(b, a));
    }
}

TEST(Preset, InsertSortedRefusesAnEqualPresetButKeepsTheSameNameFromAnotherFile)
{
    test::DataHomeScope data;
    PresetList list;
    auto first = makePreset("Portrait", data.root + "/b.op");
    EXPECT_TRUE(insertSorted(list, first));
    // A different object with the same name and path counts as equal, so identity does not matter
    // for the refusal.
    EXPECT_FALSE(insertSorted(list, makePreset("Portrait", data.root + "/b.op")));
    auto other = makePreset("Portrait", data.root + "/a.op");
    EXPECT_TRUE(insertSorted(list, other));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], other);
    EXPECT_EQ(list[1], first);
}

TEST(Preset, FavouriteSignalFiresOnlyOnAChange)
{
    test::DataHomeScope data;
    auto preset = makePreset("A", data.root + "/a.op");
    int fired = 0;
    preset->favoriteChanged.connect(util::Function0<void>([&] { ++fired; }));
    preset->setFavorite(true);
    preset->setFavorite(true);
    // Clearing is a change too: the first set and the clear make two signals, and the repeated set
    // in between makes none.
    preset->clearFavorite();
    EXPECT_EQ(fired, 2);
}

TEST(Preset, ThumbnailsAreDeliveredResetAndDroppedForGonePresets)
{
    test::DataHomeScope data;
    auto preset = makePreset("A", data.root + "/a.op");
    // Before delivery a preset shows the shared blank image but already reports 210 by 126, so a
    // layout can be made without waiting.
    EXPECT_EQ(preset->thumbnail(), Preset::blankImage());
    EXPECT_EQ(preset->thumbnailSize(), math::Vec2i(210, 126));
    preset->markThumbnailRequested();

    auto image = grey(210, 126);
    Preset::deliverThumbnail(preset, image, {});
    EXPECT_TRUE(preset->isThumbnailReady());
    EXPECT_EQ(preset->thumbnail(), image);

    preset->resetThumbnail();
    EXPECT_FALSE(preset->isThumbnailReady());
    // The requested mark must be cleared along with the image, otherwise no new thumbnail would be
    // asked for after a reset.
    EXPECT_FALSE(preset->isThumbnailRequested());
    EXPECT_EQ(preset->thumbnail(), Preset::blankImage());

    util::WeakPtr<Preset> gone = preset;
    // Drops the last owner, so the delivery below meets an expired pointer and has to do nothing.
    // This is the case of a thumbnail that is finished after its preset was deleted.
    preset.reset();
    Preset::deliverThumbnail(gone, image, {});
    EXPECT_TRUE(gone.expired());
}

TEST(Preset, TheBlankImageLivesAsLongAsAnyPreset)
{
    test::DataHomeScope data;
    // Counts are compared with this starting value, since the counter is shared by the whole
    // process and other presets may still be alive.
    const size_t before = Preset::livePresetCount();
    {
        auto a = makePreset("A", data.root + "/a.op");
        auto b = makePreset("B", data.root + "/b.op");
        EXPECT_EQ(Preset::livePresetCount(), before + 2);
        // Held in the inner block so that this pointer, like both presets, is gone before the
        // final check.
        auto blank = Preset::blankImage();
        ASSERT_TRUE(blank);
        EXPECT_EQ(blank->size(), math::Vec2i(126, 126));
        EXPECT_EQ(a->thumbnail(), b->thumbnail());
    }
    EXPECT_EQ(Preset::livePresetCount(), before);
    // The blank image goes away only with the last preset, so its absence can be tested only if
    // none existed at the start.
    if (before == 0) {
        EXPECT_FALSE(Preset::blankImage());
    }
}

TEST(Preset, AFolderYieldsItsOpFilesInAnyCaseOnly)
{
    test::DataHomeScope data;
    const std::string folder = data.root + "/presets";
    test::writePresetFile(folder + "/x.op", "X");
    test::writePresetFile(folder + "/y.OP", "Y");
    test::writePresetFile(folder + "/z.opx", "Z");
    // A folder with a fitting name must be skipped, as only files count.
    std::filesystem::create_directories(folder + "/w.op");
    {
        // The inner block closes the stream, so the cut-off text is on disk before the folder is
        // read. This file has the right extension but cannot be parsed, and must not end the
        // loading of the others.
        std::ofstream broken(folder + "/broken.op");
        broken << "<Tonvale2_preset><group";
    }
    auto configurations = loadPresetFolder(FastString(folder));
    std::vector<std::string> names;
    for (const auto& c : configurations)
        names.push_back(str(c->getString(FastString("general"), FastString("name"), FastString())));
    // Sorted so that the comparison does not depend on the order in which the folder lists its
    // files.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"X", "Y"}));
    EXPECT_TRUE(loadPresetFolder(FastString(data.root + "/missing")).empty());
}

TEST(Preset, TheCreationStampIsUtcTimeFollowedByDigits)
{
    const std::string stamp = str(creationStamp());
    // Guards the fixed positions read below. Date, T and time to the second take 19 characters, so
    // 20 means that at least one digit follows, directly after the seconds and with no separator.
    ASSERT_GE(stamp.size(), 20u);
    EXPECT_EQ(stamp[4], '-');
    EXPECT_EQ(stamp[10], 'T');
    EXPECT_EQ(stamp[16], ':');
    EXPECT_TRUE(std::all_of(stamp.begin() + 19, stamp.end(), [](char c) { return c >= '0' && c <= '9'; }));
}
