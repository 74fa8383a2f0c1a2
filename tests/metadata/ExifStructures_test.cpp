#include "metadata/ExifStructures.h"

#include "metadata/PropertyValue.h"

#include <gtest/gtest.h>

#include <map>

using namespace oru::metadata;

namespace exif_structures_test {

namespace {

std::string bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int x : b)
        s += char(x);
    return s;
}

// The tree's nodes as "path=value" (a list or structure node as "path[]").
std::vector<std::string> described(const std::vector<XmpNode>& nodes)
{
    std::vector<std::string> out;
    for (const XmpNode& n : nodes)
        out.push_back(n.form & (kXmpArray | kXmpStruct) ? n.path + "[]" : n.path + "=" + n.value);
    return out;
}

} // namespace

// Each structure's bytes, in either byte order, read into the fields XMP names and written back
// byte for byte from them; the CFA pattern's counts also in the order cameras write them in a block
// of the other; bytes that hold no such structure are none.
TEST(ExifStructures, StructuresReadIntoTheirFieldsAndBack)
{
    const struct
    {
        const char* name;
        std::string little; // the same structure big-endian is `little` with each number's bytes turned
        std::string big;
        std::vector<std::string> fields;
    } cases[] = {
        {"exif:OECF", bytes({2, 0, 1, 0, 'a', 0, 'b', 0, 1, 0, 0, 0, 2, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF, 4, 0, 0, 0}),
         bytes({0, 2, 0, 1, 'a', 0, 'b', 0, 0, 0, 0, 1, 0, 0, 0, 2, 0xFF, 0xFF, 0xFF, 0xFD, 0, 0, 0, 4}),
         {"[]", "/exif:Columns=2", "/exif:Rows=1", "/exif:Names[]", "/exif:Names[1]=a", "/exif:Names[2]=b",
          "/exif:Values[]", "/exif:Values[1]=1/2", "/exif:Values[2]=-3/4"}},
        {"exif:DeviceSettingDescription", bytes({1, 0, 2, 0, 'M', 0, 0xE9, 0, 0, 0, 'W', 0, 0, 0}),
         bytes({0, 1, 0, 2, 0, 'M', 0, 0xE9, 0, 0, 0, 'W', 0, 0}),
         {"[]", "/exif:Columns=1", "/exif:Rows=2", "/exif:Settings[]", "/exif:Settings[1]=M\xC3\xA9",
          "/exif:Settings[2]=W"}},
        {"exif:CFAPattern", bytes({2, 0, 1, 0, 0, 1}), bytes({0, 2, 0, 1, 0, 1}),
         {"[]", "/exif:Columns=2", "/exif:Rows=1", "/exif:Values[]", "/exif:Values[1]=0", "/exif:Values[2]=1"}},
        {"exifEX:CompositeImageExposureTimes",
         bytes({1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 3, 0}),
         bytes({0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1,
                0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 3}),
         {"[]", "/exifEX:TotalExposurePeriod=1/2", "/exifEX:SumOfExposureTimesOfAll=1/1",
          "/exifEX:SumOfExposureTimesOfUsed=1/1", "/exifEX:MaxExposureTimesOfAll=1/1",
          "/exifEX:MaxExposureTimesOfUsed=1/1", "/exifEX:MinExposureTimesOfAll=1/1",
          "/exifEX:MinExposureTimesOfUsed=1/1", "/exifEX:NumberOfSequences=1", "/exifEX:NumberOfImagesInSequences=3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool big : {false, true}) {
            std::vector<XmpNode> nodes;
            ASSERT_TRUE(decodeExifStructure(c.name, big ? c.big : c.little, big, nodes));
            EXPECT_EQ(described(nodes), c.fields);
            const PropertyValue tree = PropertyValue::tree(nodes);
            const PropertyLookup find = [&](const std::string& name) { return name == c.name ? &tree : nullptr; };
            EXPECT_EQ(encodeExifStructure(c.name, find, big), big ? c.big : c.little);
            EXPECT_EQ(encodeExifStructure(c.name, find, !big), big ? c.little : c.big);
        }
    }
    // A camera's pattern big-endian in a little-endian block.
    std::vector<XmpNode> nodes;
    ASSERT_TRUE(decodeExifStructure("exif:CFAPattern", bytes({0, 2, 0, 1, 0, 1}), false, nodes));
    EXPECT_EQ(described(nodes)[1], "/exif:Columns=2");
    for (const std::string& none : {bytes({1}), bytes({1, 0, 1, 0, 'a'}), bytes({1, 0, 1, 0, 'a', 0, 1, 2, 3})})
        EXPECT_FALSE(decodeExifStructure("exif:OECF", none, false, nodes)) << none.size() << " bytes";
    EXPECT_FALSE(decodeExifStructure("exif:ExposureTime", bytes({1, 0}), false, nodes));
    // Device settings of a text that is no table: "ipp\0" read as 26992 columns of 28672 rows
    // without a setting, and a table of two cells with one setting's bytes.
    for (const std::string& none : {std::string("ipp\0", 4), bytes({1, 0, 2, 0, 'M', 0})})
        EXPECT_FALSE(decodeExifStructure("exif:DeviceSettingDescription", none, false, nodes)) << none.size();
    EXPECT_TRUE(decodeExifStructure("exif:DeviceSettingDescription", bytes({0, 0, 0, 0}), false, nodes));
}

// The fields as an EXIF block's CFA pattern gives them, one by one, and a structure that lacks a
// field its bytes need, or holds one that is no number, gives no bytes.
TEST(ExifStructures, FieldsOneByOneAndFieldsMissing)
{
    std::map<std::string, PropertyValue> values = {{"exif:CFAPattern/exif:Columns", "1"},
                                                   {"exif:CFAPattern/exif:Rows", "2"},
                                                   {"exif:CFAPattern/exif:Values", PropertyValue::list({"2", "1"})}};
    const PropertyLookup find = [&](const std::string& name) {
        auto it = values.find(name);
        return it == values.end() ? nullptr : &it->second;
    };
    EXPECT_EQ(encodeExifStructure("exif:CFAPattern", find, true), bytes({0, 1, 0, 2, 2, 1}));
    values["exif:CFAPattern/exif:Values"] = PropertyValue::list({"2", "300"});
    EXPECT_EQ(encodeExifStructure("exif:CFAPattern", find, true), "");
    values.erase("exif:CFAPattern/exif:Rows");
    EXPECT_EQ(encodeExifStructure("exif:CFAPattern", find, true), "");
    // OECF names, one a column.
    values = {{"exif:OECF", PropertyValue::tree({{"", kXmpStruct, ""},
                                                 {"/exif:Columns", 0, "2"},
                                                 {"/exif:Rows", 0, "0"},
                                                 {"/exif:Names", kXmpArray | kXmpOrdered, ""},
                                                 {"/exif:Names[1]", 0, "a"}})}};
    EXPECT_EQ(encodeExifStructure("exif:OECF", find, true), "");
}

// A rational's texts as EXIF holds them.
TEST(ExifStructures, RationalTexts)
{
    const struct
    {
        const char* text;
        bool isSigned;
        bool ok;
        std::int64_t n, d;
    } cases[] = {{"43/2", false, true, 43, 2},      {"-3/2", true, true, -3, 2},   {"-3/2", false, false, 0, 0},
                 {"2.25", false, true, 225, 100},   {"-1.5", true, true, -15, 10}, {"4294967295/1", false, true, 4294967295, 1},
                 {"4294967296/1", false, false, 0, 0}, {"1/x", false, false, 0, 0}, {"", false, false, 0, 0}};
    for (const auto& c : cases) {
        std::int64_t n = 0, d = 0;
        EXPECT_EQ(exifRational(c.text, c.isSigned, n, d), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(std::make_pair(n, d), std::make_pair(c.n, c.d)) << c.text;
        }
    }
}

} // namespace exif_structures_test
