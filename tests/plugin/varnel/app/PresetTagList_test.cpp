#include <gtest/gtest.h>

#include "plugin/varnel/app/PresetTagList.h"

using oru::text::FastString;
using oru::varnel::PresetTagList;

TEST(PresetTagList, RecentAndFavouriteTagsAreItalicByExactName)
{
    EXPECT_STREQ(PresetTagList::buttonPart(FastString("RecentlyUsed")), "PresetTagButtonItalics");
    EXPECT_STREQ(PresetTagList::buttonPart(FastString("Favorites")), "PresetTagButtonItalics");
    EXPECT_STREQ(PresetTagList::buttonPart(FastString("favorites")), "PresetTagButton");
    EXPECT_STREQ(PresetTagList::buttonPart(FastString("Favorites ")), "PresetTagButton");
    EXPECT_STREQ(PresetTagList::buttonPart(FastString("Classic")), "PresetTagButton");
}
