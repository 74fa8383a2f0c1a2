/*
 * Takes pictures through the host program's document: files are written, loaded as a
 * HostDocumentFile, read by sample, saved and loaded again. Samples of 16 bits change range on the
 * way, from 0..65535 in the file to 0..32768 in the host, and metadata and profile travel beside
 * the host object. The later tests drive HostCore without a file, playing the filter's part
 * through its FilterRecord: they set the request fields and call the procedures that a filter
 * would call.
 */
#include "HostDocumentFile.h"

#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/PixelFormat.h"
#include "imgio/Metadata.h"
#include "imgio/TiffSaver.h"

namespace oru::test {

namespace host = platform::host;
namespace {

// Gives a name no other live process or earlier TempPath here uses, from the process id and a
// counter. It does not create the file, but removes whatever the test wrote there.
struct TempPath
{
    explicit TempPath(const char* ext)
        : path("/tmp/oru_host_doc_" + std::to_string(::getpid()) + "_" + std::to_string(n++) + ext)
    {
    }
    ~TempPath() { std::remove(path.c_str()); }
    static inline int n = 0;
    std::string path;
};

TEST(HostDocumentFile, SixteenBitFileTakesTheHostRangeAndComesBack)
{
    TempPath in(".tif"), out(".tif");
    auto data = imaging::ImageData<std::uint16_t, 3>::create(5, 2);
    // Row 0 holds the ends and the middle of the range; row 1 holds multiples of 1000, for the
    // comparison after the second load.
    const std::uint16_t values[] = {0, 1, 2, 32767, 65535};
    for (int x = 0; x < 5; ++x)
        for (int c = 0; c < 3; ++c) {
            data->line(0)[x * 3 + c] = values[x];
            data->line(1)[x * 3 + c] = std::uint16_t(1000 * x);
        }
    auto metadata = imgio::MetadataPtr(new imgio::Metadata);
    metadata->set(text::FastString("dc:title"), text::FastString("Harbour"));
    ASSERT_EQ(imgio::TiffSaver::create(imaging::Image::fromImageData(data), {}, metadata, 0, 0)
                  ->save(text::FastString(in.path.c_str()), imaging::PfRGB16, {}),
              0);
    {
        hostapp::HostDocumentFile doc = hostapp::loadHostDocument(in.path, hostapp::HostCore::Options());
        ASSERT_EQ(doc.host->bytesPerChannel(), 2);
        EXPECT_EQ(doc.host->sample16(4, 0, 0), 32768);
        EXPECT_EQ(doc.host->sample16(0, 0, 1), 0);
        // In proportion, 32767 * 32768 / 65535 is 16383.75, so the conversion rounds to the
        // nearest value and does not cut.
        EXPECT_EQ(doc.host->sample16(3, 0, 2), 16384);
        hostapp::saveHostDocument(*doc.host, out.path, doc.metadata, doc.profile);
    }
    hostapp::HostDocumentFile back = hostapp::loadHostDocument(out.path, hostapp::HostCore::Options());
    // The expected value is the converted one because the host range is coarser than the file's;
    // what survives saving and loading is the host value.
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(back.host->sample16(x, 1, 0), hostapp::toHost16(std::uint16_t(1000 * x)));
    text::FastString title;
    ASSERT_TRUE(back.metadata);
    EXPECT_TRUE(back.metadata->get(text::FastString("dc:title"), title));
    EXPECT_EQ(title, "Harbour");
}

TEST(HostDocumentFile, RangeConversionsAreInverse)
{
    // Only this direction can be exact: the 32769 host values fit among 65536 file values, but not
    // the other way round. The upper end, 32768, is itself a valid value.
    for (std::uint32_t v = 0; v <= 32768; ++v)
        ASSERT_EQ(hostapp::toHost16(hostapp::fromHost16(std::uint16_t(v))), v);
    EXPECT_EQ(hostapp::toHost16(65535), 32768);
}

TEST(HostDocumentFile, BadFilesGiveAClearError)
{
    TempPath junk(".tif");
    std::FILE* f = std::fopen(junk.path.c_str(), "wb");
    std::fputs("not an image", f);
    std::fclose(f);
    // Unreadable content and a missing file must both end in a runtime_error whose text names the
    // path.
    for (const std::string& path : {junk.path, std::string("/nonexistent/x.tif")}) {
        try {
            hostapp::loadHostDocument(path, hostapp::HostCore::Options());
            ADD_FAILURE() << path;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
        }
    }
}

// A greyscale PNG is made RGB by its loader and becomes an RGB document, as before; a kind of TIFF the
// loader does not read is refused with what to do.
TEST(HostDocumentFile, AGreyscalePngIsAnRgbDocumentAndKindsNotTakenSayWhatToDo)
{
    TempPath grey(".png"), big(".tif");
    std::FILE* f = std::fopen(grey.path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, 2, 2, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::uint8_t row[2] = {10, 200};
    png_write_row(png, row);
    png_write_row(png, row);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    const hostapp::HostDocumentFile doc = hostapp::loadHostDocument(grey.path, hostapp::HostCore::Options());
    ASSERT_TRUE(doc.host);
    EXPECT_EQ(doc.host->planes(), 3);
    EXPECT_EQ(doc.host->bytesPerChannel(), 1);
    // Both rows are {10, 200}, so the pixel at column 1 has the grey value 200 in its first and
    // last channel alike.
    EXPECT_EQ(doc.host->pixel(1, 1)[0], 200);
    EXPECT_EQ(doc.host->pixel(1, 1)[2], 200);

    f = std::fopen(big.path.c_str(), "wb");
    // These 16 bytes are the whole file, so the refusal has to come from them and not from any
    // picture data.
    const unsigned char bigTiff[16] = {'I', 'I', 0x2B, 0, 8, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0};
    std::fwrite(bigTiff, 1, sizeof bigTiff, f);
    std::fclose(f);
    try {
        hostapp::loadHostDocument(big.path, hostapp::HostCore::Options());
        ADD_FAILURE() << big.path;
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(),
                  "input " + big.path +
                      ": a BigTIFF file, a kind of TIFF that is not read; save it as JPEG, TIFF (not "
                      "BigTIFF) or PNG, RGB with 8 or 16 bits per channel, first");
    }
}

// The document is 16 wide and 8 high with planes 0 to 2, and rectangles read top, left, bottom,
// right. A bottom of 9, a top of -1, a plane 3, and ends that come before their starts all give
// -50. The empty rectangle of zeros is a valid request and gives 0.
TEST(HostCore, RefusesFilterValuesOutsideTheDocument)
{
    hostapp::HostCore host(16, 8, 1, false);
    host::FilterRecord& r = *host.record();
    // The filter says with this flag that it uses the 32-bit rectangles, which the cases below
    // fill in.
    r.bigDocumentData->PluginUsing32BitCoordinates = 1;
    struct Case
    {
        host::Rect32 in;
        std::int16_t lo, hi;
        std::int16_t answer;
    } cases[] = {
        {{0, 0, 8, 16}, 0, 2, 0},   {{0, 0, 9, 16}, 0, 2, -50}, {{-1, 0, 8, 16}, 0, 2, -50},
        {{0, 0, 8, 16}, 0, 3, -50}, {{0, 0, 8, 16}, 2, 1, -50}, {{4, 4, 2, 8}, 0, 2, -50},
        {{0, 0, 0, 0}, 0, 2, 0},
    };
    for (const Case& c : cases) {
        r.bigDocumentData->inRect32 = c.in;
        r.inLoPlane = c.lo;
        r.inHiPlane = c.hi;
        EXPECT_EQ(r.advanceState(), c.answer) << c.in.top << "," << c.in.left << "," << c.in.bottom << ","
                                              << c.in.right << " planes " << c.lo << "-" << c.hi;
    }
    // Handles the host never gave out are ignored.
    int fake = 0;
    EXPECT_EQ(r.handleProcs->getSize(reinterpret_cast<host::Handle>(&fake)), 0);
    EXPECT_EQ(r.handleProcs->lock(reinterpret_cast<host::Handle>(&fake), 1), nullptr);
    r.handleProcs->dispose(reinterpret_cast<host::Handle>(&fake));
    // A negative size gives no handle.
    EXPECT_EQ(r.handleProcs->newHandle(-1), nullptr);
}

// The filter's progress reaches the host program as the fraction done; a report without a total
// tells nothing.
TEST(HostCore, PassesTheFiltersProgressOnAsAFraction)
{
    hostapp::HostCore host(16, 8, 1, false);
    host::FilterRecord& r = *host.record();
    std::vector<double> told;
    host.onProgress([&told](double fraction) { told.push_back(fraction); });
    for (const auto& [done, total] : {std::pair{0, 100}, {25, 100}, {3, 0}, {7, -1}, {150, 100}, {1, 4}})
        r.progressProc(done, total);
    // 150 of 100 is held at 1.0, and the totals 0 and -1 add nothing. The last report, 1 of 4,
    // shows that a fraction lower than the one before is still passed on.
    EXPECT_EQ(told, (std::vector<double>{0.0, 0.25, 1.0, 0.25}));
    // Reports without a usable total are counted too, so six calls give four fractions.
    EXPECT_EQ(host.progressCalls(), 6);
}

} // namespace
} // namespace oru::test
