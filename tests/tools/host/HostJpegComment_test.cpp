// The host's JPEG output keeps the photograph's comment segments, as other programs read them
// from the file's own markers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HostTestUtil.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/PixelFormat.h"
#include "imgio/JpegSaver.h"
#include "imgio/Metadata.h"

namespace host_jpeg_comment_test {

using namespace oru;
using oru::test::HostRun;
using oru::test::TempDir;

// The COM segments before the image data, read straight from the bytes.
std::vector<std::string> comments(const std::string& path)
{
    const std::string d = oru::test::readText(path);
    std::vector<std::string> out;
    // Starts past the two-byte start-of-image marker, which carries no length field.
    std::size_t i = 2;
    // The cast matters where char is signed: a plain d[i] holding 0xFF would be -1 and never equal
    // 0xFF.
    while (i + 4 <= d.size() && static_cast<unsigned char>(d[i]) == 0xFF) {
        const unsigned marker = static_cast<unsigned char>(d[i + 1]);
        // The length is big-endian and counts its own two bytes but not the marker, so bytes 00 10
        // give 16, of which 14 are payload.
        const std::size_t length = std::size_t(static_cast<unsigned char>(d[i + 2])) << 8 |
                                   static_cast<unsigned char>(d[i + 3]);
        // Start of scan ends the walk, as entropy-coded data follows it. A length below 2 would
        // make length - 2 wrap around, and substr would then take the rest of the file.
        if (marker == 0xDA || length < 2 || i + 2 + length > d.size())
            break;
        if (marker == 0xFE)
            out.push_back(d.substr(i + 4, length - 2));
        // A segment at 2 with length 16 puts the next marker at 20.
        i += 2 + length;
    }
    return out;
}

TEST(HostJpegComment, TheOutputKeepsThePhotographsComments)
{
    TempDir dir;
    auto data = imaging::ImageData<std::uint8_t, 3>::create(40, 30);
    // 40 pixels of 3 samples make 120 per row; the largest sum, 119 * 2 + 29 = 267, wraps to 11.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x)
            data->line(y)[x] = std::uint8_t(x * 2 + y);
    const std::vector<std::string> expected = {"Shot on the north ridge, 6:40", "second comment"};
    auto metadata = imgio::MetadataPtr(new imgio::Metadata);
    metadata->setComments(expected);
    ASSERT_EQ(imgio::JpegSaver::create(imaging::Image::fromImageData(data), {}, metadata, 90)
                  ->save(text::FastString(dir.file("in.jpg").c_str()), imaging::PfRGB8, {}),
              0);
    // Checking the input first keeps a comment lost by the saver from being blamed on the host
    // program.
    ASSERT_EQ(comments(dir.file("in.jpg")), expected);
    const HostRun run = runHostProgram({"--pass-through", dir.file("in.jpg"), dir.file("out.jpg")}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(comments(dir.file("out.jpg")), expected);
}

} // namespace host_jpeg_comment_test
