/*
 * Builds a TIFF block of about 151 KB in memory, spreads it over three APP1 segments of a
 * temporary JPEG and has fitExifInOneSegment rewrite that file in place. The result is checked as
 * raw bytes, for segment order and thumbnail, and through MetaDataParser, for the values. The
 * reported cuts are matched against the texts the parser returns, and a second run on the same
 * path must change nothing.
 */
#include "metadata/ExifSegmentFit.h"

#include "metadata/MetaDataParser.h"
#include "metadata/MetadataFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace exif_segment_fit_test {

using namespace oru;
using oru::test::Bytes;
using oru::test::readAll;
using oru::test::TiffBuilder;

// The toolkit writes an EXIF block past 64 KB over several APP1 segments, of which a JPEG reader
// takes the first alone. It goes into one segment: its two long texts cut to a like share, the
// rest whole (the GPS directory, the second directory's thumbnail); a block in one segment stays
// as it is.
TEST(ExifSegmentFit, AJpegsExifBlockGoesIntoOneSegment)
{
    const std::string description(100000, 'd');
    std::vector<uint8_t> comment = {'A', 'S', 'C', 'I', 'I', 0, 0, 0};
    comment.insert(comment.end(), 50000, 'c');
    TiffBuilder t(false);
    const uint32_t exif =
        t.directory({{33434, 5, 1, t.u32({1, 250})}, {37510, 7, uint32_t(comment.size()), comment}});
    const uint32_t gps = t.directory({{1, 2, 2, TiffBuilder::ascii("N")},
                                      {2, 5, 3, t.u32({56, 1, 9, 1, 21, 1})},
                                      {3, 2, 2, TiffBuilder::ascii("E")},
                                      {4, 5, 3, t.u32({10, 1, 12, 1, 30, 1})}});
    const uint32_t ifd0 =
        t.directory({{270, 2, uint32_t(description.size() + 1), TiffBuilder::ascii(description)},
                     {271, 2, 4, TiffBuilder::ascii("Cam")},
                     {34665, 4, 1, t.u32({exif})},
                     {34853, 4, 1, t.u32({gps})}});
    const uint32_t ifd1 = t.directory({{513, 4, 1, t.u32({0})}, {514, 4, 1, t.u32({1000})}});
    // The header's offset at byte 4 can only be set now: ifd0 needs the offsets of the Exif and
    // GPS directories, so it is built after them.
    t.patch(4, ifd0);
    t.link(2, ifd1);
    // Skips the directory's 2-byte entry count and the first entry's tag, type and count (8 bytes)
    // to reach the value of 513. The current size is where the thumbnail will begin, so this must
    // run before the append and 513 must stay the first entry.
    t.patch(ifd1 + 2 + 8, uint32_t(t.bytes().size()));
    std::vector<uint8_t> thumbnail(1000, 0x55);
    thumbnail[0] = 0xFF, thumbnail[1] = 0xD8, thumbnail[998] = 0xFF, thumbnail[999] = 0xD9;
    t.bytes().append(thumbnail);

    const std::vector<uint8_t>& tiff = t.bytes().data();
    Bytes jpeg(true);
    jpeg.u16(0xFFD8);
    // 65000 bytes plus the 6 of the Exif header and the 2 of the length field stay under the 65535
    // a segment length can state.
    for (size_t at = 0; at < tiff.size(); at += 65000) {
        Bytes part(true);
        part.text("Exif").zeros(2).append(std::vector<uint8_t>(
            tiff.begin() + long(at), tiff.begin() + long(std::min(tiff.size(), at + 65000))));
        jpeg.append(oru::test::jpegSegment(0xFFE1, part.data()).data());
    }
    jpeg.append(oru::test::jpegSegment(0xFFFE, Bytes(true).text("after").data()).data())
        .u16(0xFFDA)
        .u16(2)
        .zeros(8)
        .u16(0xFFD9);

    char folder[] = "/tmp/oru_native_XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::string path = std::string(folder) + "/split.jpg";
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is read.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data().data()), std::streamsize(jpeg.size()));
    std::vector<metadata::ExifCut> cuts;
    ASSERT_TRUE(metadata::fitExifInOneSegment(path, cuts));
    const std::string written = readAll(path);

    // One segment, and the file's other segments after it.
    ASSERT_EQ(written.compare(0, 4, "\xFF\xD8\xFF\xE1"), 0);
    // The length counts its own two bytes but not the marker, so the next segment starts at 4 +
    // length.
    const size_t length = size_t(uint8_t(written[4])) << 8 | uint8_t(written[5]);
    EXPECT_EQ(written.compare(4 + length, 4, std::string("\xFF\xFE\x00\x07", 4)), 0);
    metadata::MetaDataParser back;
    ASSERT_EQ(back.parseMemory(written.data(), written.size()), 0);
    EXPECT_EQ(back.leftOut(), "");
    auto value = [&back](const char* name) {
        std::string v;
        back.value(name, v);
        return v;
    };
    EXPECT_EQ(value("tiff:Make"), "Cam");
    EXPECT_EQ(value("exif:ExposureTime"), "1/250");
    // 21 seconds are 0.35 of a minute, hence 9.35.
    EXPECT_EQ(value("exif:GPSLatitude"), "56,9.35000N");
    EXPECT_EQ(value("exif:ThumbnailLength"), "1000");
    EXPECT_EQ(written.find(std::string(thumbnail.begin(), thumbnail.end())) != std::string::npos, true);
    ASSERT_EQ(cuts.size(), 2u);
    for (const auto& [cut, text] :
         {std::pair{cuts[0], value("dc:description")}, {cuts[1], value("exif:UserComment")}}) {
        SCOPED_TRACE(cut.name);
        // Sizes count the text alone, without the description's closing NUL or the comment's
        // 8-byte character code.
        EXPECT_EQ(cut.bytes, cut.name == "dc:description" ? description.size() : 50000u);
        EXPECT_EQ(text.size(), cut.kept);
        // A like share of the segment each.
        EXPECT_GT(cut.kept, 30000u);
    }
    EXPECT_EQ(cuts[0].name, "dc:description");
    EXPECT_EQ(cuts[1].name, "exif:UserComment");

    // cuts still holds the first run's two entries, so this also shows that the call empties it.
    ASSERT_TRUE(metadata::fitExifInOneSegment(path, cuts));
    EXPECT_TRUE(cuts.empty());
    EXPECT_EQ(readAll(path), written);
    unlink(path.c_str());
    rmdir(folder);
}

} // namespace exif_segment_fit_test
