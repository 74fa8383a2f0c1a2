#include "metadata/GpsDateAlone.h"

#include "metadata/MetaDataParser.h"
#include "metadata/MetadataFixtures.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace gps_date_alone_test {

using namespace oru::metadata;
using oru::test::Bytes;
using oru::test::Entry;
using oru::test::TiffBuilder;

namespace {

// A TIFF structure whose GPS directory holds its version, the time `time` (h, m, s over 1) and a
// date, with a directory chained after the first.
std::vector<uint8_t> gpsTiff(bool bigEndian, std::initializer_list<uint32_t> time)
{
    TiffBuilder t(bigEndian);
    t.directory({{271, 2, 6, TiffBuilder::ascii("Canon")}, {34853, 4, 1, t.u32({0})}});
    t.patch(8 + 2 + 12 + 8, t.directory({{0, 1, 4, {2, 2, 0, 0}},
                                         {7, 5, 3, t.u32(time)},
                                         {29, 2, 11, TiffBuilder::ascii("2008:05:08")}}));
    return t.bytes().data();
}

std::string gpsTimeOf(const std::string& path)
{
    MetaDataParser p;
    EXPECT_EQ(p.parseFile(path), 0);
    std::string time;
    p.value("exif:GPSTimeStamp", time);
    return time;
}

} // namespace

// The XMP toolkit writes a GPS date without its time with a time of 00:00:00: that entry goes from
// the saved JPEG's or TIFF's GPS directory, which keeps its date; a time that was taken stays, and
// so does every byte of a file without such a time.
TEST(GpsDateAlone, TheMadeUpMidnightGoesAndATakenTimeStays)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("oru-gps-date-alone-" + std::to_string(getpid())))
            .string();
    const struct
    {
        bool jpeg;
        bool bigEndian;
        std::initializer_list<uint32_t> time;
        const char* after;
    } cases[] = {
        {false, false, {0, 1, 0, 1, 0, 1}, "2008-05-08"},
        {false, true, {0, 1, 0, 1, 0, 1}, "2008-05-08"},
        {true, true, {0, 1, 0, 1, 0, 1}, "2008-05-08"},
        {false, false, {9, 1, 54, 1, 28, 1}, "2008-05-08T09:54:28"},
        {true, true, {0, 1, 0, 1, 7, 1}, "2008-05-08T00:00:07"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.jpeg ? "JPEG " : "TIFF ") + c.after);
        std::vector<uint8_t> bytes = gpsTiff(c.bigEndian, c.time);
        if (c.jpeg) {
            Bytes j(true);
            j.u16(0xFFD8).append(oru::test::jpegSegment(0xFFE1, oru::test::asExifBlock(bytes)).data());
            j.u16(0xFFDA).u16(2).u16(0xFFD9);
            bytes = j.data();
        }
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        ASSERT_TRUE(removeMadeUpGpsTime(path));
        EXPECT_EQ(gpsTimeOf(path), c.after);
        const std::string written = oru::test::readAll(path);
        EXPECT_EQ(written.size(), bytes.size());
        if (std::string(c.after).size() > 10) {
            EXPECT_EQ(written, std::string(bytes.begin(), bytes.end()));
        }
    }
    std::filesystem::remove(path);
}

} // namespace gps_date_alone_test
