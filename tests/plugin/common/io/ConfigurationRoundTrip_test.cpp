// Whatever the configuration writer writes, its reader reads back the same: checked over the fuzz
// corpus kept in the tree (settings and preset files) and over values made to be awkward.

#include "filtermodule/FilterModuleXMLConfiguration.h"
#include "plugin/common/io/Configuration.h"
#include "settings_fuzz/RoundTrip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace oru::plugin_common {
namespace {

using text::FastString;

// Binary mode keeps line ends and odd bytes as they are on disk. A file that cannot be opened
// gives an empty string.
std::string readAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ConfigurationRoundTrip, EveryCorpusFileThatReadsReadsBackAfterWriting)
{
    int readable = 0;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ORU_SETTINGS_CORPUS)) {
        const std::string bytes = readAll(entry.path());
        ++files;
        bool read = false;
        // An empty string means no fault. The flag tells whether the bytes could be read at all,
        // since a file that is refused has nothing to write back.
        EXPECT_EQ("", test::roundTripFaultOfBytes<Configuration>(bytes.data(), bytes.size(), &read))
            << entry.path();
        readable += read;
        EXPECT_EQ("", test::roundTripFaultOfBytes<FilterModuleXMLConfiguration>(bytes.data(), bytes.size()))
            << entry.path();
    }
    // Guards against a corpus that has shrunk or consists of refused files, with which the loop
    // would pass while checking little.
    EXPECT_GE(files, 8);
    EXPECT_GE(readable, files / 2) << "the corpus should mostly hold files that read";
}

TEST(ConfigurationRoundTrip, AwkwardValuesSurviveAWriteAndARead)
{
    Configuration c;
    std::string everyByte;
    for (int b = 0; b < 256; ++b)
        everyByte += static_cast<char>(b);
    // The length is passed along because the text starts with a zero byte, where a plain C string
    // would end.
    c.setString("g", "every byte", FastString(everyByte.data(), everyByte.size()), true);
    c.setString("g", "quotes", "both ' and \"", true);
    // A zero byte inside an element, the character sequence that closes a CDATA section, and an
    // empty element that must not vanish from the list.
    c.setStringArray("g", "list", {FastString("a\0b", 3), FastString("]]>"), FastString()}, true);
    c.setInt("g", "min", INT32_MIN, true);
    c.setUInt("g", "max", UINT32_MAX, true);
    // Floats of every magnitude, their neighbours and the special values.
    Configuration::FloatList floats = {0.123456789f, 1.0f / 3.0f, 16777217.0f, -0.0f, 1e-45f, 3.4028235e38f,
                                       INFINITY, -INFINITY, NAN};
    // The fixed seed gives the same 2000 values on each run. Random bits rather than random
    // numbers reach all exponents, including NaNs and denormals.
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        uint32_t bits = random();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        floats.push_back(f);
    }
    c.setFloatArray("g", "floats", floats, true);
    c.setFloat("g", "one", 0.1f, true);
    EXPECT_EQ("", test::roundTripFault(c));

    Configuration back;
    ASSERT_TRUE(back.fromXmlText(c.toXmlText()));
    EXPECT_EQ(everyByte, back.getString("g", "every byte", "").toStdString());
    const auto floatsBack = back.getFloatArray("g", "floats", {});
    // Has to stop the test on a mismatch, as the loop below indexes both lists.
    ASSERT_EQ(floats.size(), floatsBack.size());
    // NaN is unequal to itself and needs its own check. -0.0 equals 0.0 here, so this comparison
    // does not notice a lost sign.
    for (size_t i = 0; i < floats.size(); ++i)
        EXPECT_TRUE(floats[i] == floatsBack[i] || (std::isnan(floats[i]) && std::isnan(floatsBack[i])))
            << floats[i] << " came back as " << floatsBack[i];
    // Values that six digits hold keep their short form.
    const std::string text = c.toXmlText().toStdString();
    EXPECT_NE(std::string::npos, text.find("name=\"one\" type=\"float\" value=\"0.1\"")) << text;
    EXPECT_NE(std::string::npos, text.find("<float value=\"0.12345679\"/>")) << text;
}

TEST(ConfigurationRoundTrip, ControlPointsOfAModuleWhoseIdMakesNoElementNameAreNotWritten)
{
    FilterModuleXMLConfiguration c;
    // The control points go into an element named after the id plus "_cp", and an XML name cannot
    // contain a space. Writing it anyway would make the whole text unreadable.
    c.addFilter("a b", {}, "<cpset/>");
    c.addFilter("ok", {}, "<cpset/>");
    const std::string text = c.toXmlText().toStdString();
    EXPECT_EQ(std::string::npos, text.find("a b_cp")) << text;
    EXPECT_NE(std::string::npos, text.find("<ok_cp")) << text;
    FilterModuleXMLConfiguration back;
    ASSERT_TRUE(back.fromXmlText(c.toXmlText())) << text;
    // The module itself survives; only its control points are left out. The second module keeps
    // its own, at index 1.
    ASSERT_EQ(2u, back.filterIds().size());
    EXPECT_EQ("<cpset/>", back.filterControlPoints(1).toStdString());
}

} // namespace
} // namespace oru::plugin_common
