/*
 * Checks how named constants are numbered and found. Two types define their constants at namespace
 * scope, which fills a separate registry for each type. The tests then read ids and look constants
 * up by name and by id.
 */
#include "util/NamedIdRegistry.h"

#include <gtest/gtest.h>

#include <string>

namespace oru::util {
namespace {

struct Zoom
{
    static const NamedIdConstant<Zoom> Z_100;
    static const NamedIdConstant<Zoom> Z_050;
    static const NamedIdConstant<Zoom> LAST_SETTING;
};
// The order of these three definitions sets the ids 0, 1 and 2; reordering them breaks the
// expectations below.
const NamedIdConstant<Zoom> Zoom::Z_100("Z_100");
const NamedIdConstant<Zoom> Zoom::Z_050("Z_050");
const NamedIdConstant<Zoom> Zoom::LAST_SETTING("LAST_SETTING");

struct Colour
{
    static const NamedIdConstant<Colour> WHITE;
    static const NamedIdConstant<Colour> LAST_SETTING;
    static const NamedIdConstant<Colour> LONG;
};
// Numbering starts again at 0 for this type, and LAST_SETTING may be used in both.
const NamedIdConstant<Colour> Colour::WHITE("WHITE");
const NamedIdConstant<Colour> Colour::LAST_SETTING("LAST_SETTING");
// Eighty characters exactly: look-ups compare no further.
const NamedIdConstant<Colour> Colour::LONG("L234567890123456789012345678901234567890123456789012345678901234567890123456789X");

TEST(NamedIdRegistry, IdsFollowTheOrderOfDefinitionPerType)
{
    EXPECT_EQ(Zoom::Z_100.id, 0);
    EXPECT_EQ(Zoom::Z_050.id, 1);
    EXPECT_EQ(Zoom::LAST_SETTING.id, 2);
    EXPECT_EQ(Colour::WHITE.id, 0);
    EXPECT_EQ(Colour::LAST_SETTING.id, 1);
    ASSERT_EQ(NamedIdRegistry<Zoom>::instance().ids().size(), 3u);
    EXPECT_EQ(NamedIdRegistry<Zoom>::instance().ids()[1], &Zoom::Z_050);
}

TEST(NamedIdRegistry, FindsByExactNameWithinItsOwnTypeElseTheDefault)
{
    const auto& zoom = NamedIdRegistry<Zoom>::instance();
    const auto& colour = NamedIdRegistry<Colour>::instance();
    EXPECT_EQ(&zoom.findByName("Z_050", Zoom::LAST_SETTING), &Zoom::Z_050);
    EXPECT_EQ(&zoom.findByName("LAST_SETTING", Zoom::Z_100), &Zoom::LAST_SETTING);
    EXPECT_EQ(&colour.findByName("LAST_SETTING", Colour::WHITE), &Colour::LAST_SETTING);
    // Near misses must give the default: wrong case, one character short, one too many, and a name
    // that exists only in Colour.
    for (const char* unknown : {"", "z_050", "Z_05", "Z_0500", "WHITE"})
        EXPECT_EQ(&zoom.findByName(unknown, Zoom::LAST_SETTING), &Zoom::LAST_SETTING) << unknown;

    const std::string longName = Colour::LONG.name;
    ASSERT_EQ(longName.size(), 80u);
    // Text after the 80th character is ignored, so this matches, while 79 characters do not.
    EXPECT_EQ(&colour.findByName((longName + "whatever follows").c_str(), Colour::WHITE), &Colour::LONG);
    EXPECT_EQ(&colour.findByName(longName.substr(0, 79).c_str(), Colour::WHITE), &Colour::WHITE);
    EXPECT_EQ(zoom.findById(2), &Zoom::LAST_SETTING);
    EXPECT_EQ(zoom.findById(3), nullptr);
}

} // namespace
} // namespace oru::util
