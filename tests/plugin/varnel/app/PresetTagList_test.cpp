/*
 * Checks which button style a tag gets by its name, and which tags the product's list shows, in
 * what order and layout. The second test uses the shared preset fixture for its application and
 * controller.
 */
#include "plugin/varnel/app/PresetTagList.h"

#include "plugin/common/stylebrowser/PresetFixture.h"
#include "plugin/common/stylebrowser/PresetTag.h"

#include <gtest/gtest.h>

namespace oru::varnel {
namespace {

using text::FastString;

TEST(PresetTagList, RecentAndFavouriteTagsAreItalicByExactName)
{
    EXPECT_STREQ(PresetTagList::buttonPart(FastString("RecentlyUsed")), "PresetTagButtonItalics");
    EXPECT_STREQ(PresetTagList::buttonPart(FastString("Favorites")), "PresetTagButtonItalics");
    EXPECT_STREQ(PresetTagList::buttonPart(FastString("favorites")), "PresetTagButton");
    EXPECT_STREQ(PresetTagList::buttonPart(FastString("Favorites ")), "PresetTagButton");
    EXPECT_STREQ(PresetTagList::buttonPart(FastString("Classic")), "PresetTagButton");
}

using ProductTags = oru::test::PresetFixture;

TEST_F(ProductTags, OnlyTheProductsTagsInTheirOrderInTwoColumns)
{
    // Created in a different order from the one expected, with three names the list must leave
    // out, so both the filter and the fixed order are tested.
    for (const char* name : {"Favorites", "Imported", "Custom", "Vintage", "All", "RecentlyUsed", "favorites"})
        controller->tagOrCreate(FastString(name));
    PresetTagList list(app);
    std::vector<std::string> names;
    for (const auto& tag : list.buildTags())
        names.push_back(tag->name().toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"All", "Vintage", "RecentlyUsed", "Favorites"}));
    // A width of 1000 would hold seven items of 126, so the two columns do not depend on the space
    // available.
    EXPECT_EQ(list.listView()->columns(1000.0), 2);
    EXPECT_EQ(list.listView()->itemSize(), std::make_pair(126.0, 23.0));
}

} // namespace
} // namespace oru::varnel
