// The conversion program's options through its real command line, on small inputs made here: the
// preset lists as --help shows them, every preset reachable by number and by name, options that do
// not fit the output refused, and what is said where a file loses something (alpha) or is refused
// (CMYK), or where --gpu runs on a software renderer.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "e2e/ProgramRun.h"
#include "filesystem/RandomAccessFile.h"
#include "imaging/ImageSource.h"
#include "imaging/TileLayout.h"
#include "imgio/ImageLoaderFactory.h"
#include "imgio/ImageLoaderInterface.h"

namespace convert_file_options_test {

namespace {

using namespace oru;
using e2e::fs::path;

const std::string kProgram = ORU_CONVERT_FILE;

// The pixel format and the raw bytes of every tile of an image file, as the project's loaders read it.
struct Pixels
{
    std::uint32_t format = 0;
    std::string bytes;
    bool operator==(const Pixels&) const = default;
};

template <std::uint32_t PF>
void appendTile(const imaging::ImageTile::Ptr& tile, const math::Recti& rect, std::string& bytes)
{
    using T = typename imaging::PixelFormatTraits<PF>::DataType;
    constexpr int C = imaging::PixelFormatTraits<PF>::NumChannels;
    auto d = tile->getRawImageStorage()->template getData<PF>();
    for (int y = 0; y < rect.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(d->line(y)), sizeof(T) * C * size_t(rect.width()));
}

Pixels pixelsOf(const std::string& file)
{
    Pixels p;
    filesystem::RandomAccessFileStd f(text::FastString(file.c_str()), filesystem::RandomAccessFileStd::ReadOnly);
    util::SharedPtr<imgio::ImageLoaderInterface> loader = imgio::createImageLoader(f);
    imaging::ImageSource::Ptr source = loader ? loader->load() : imaging::ImageSource::Ptr();
    if (!source) {
        ADD_FAILURE() << "cannot load " << file;
        return p;
    }
    p.format = source->pixelFormat();
    const imaging::TileLayout layout = source->tileLayout();
    imaging::TileIndexSet all;
    layout.allTiles(all);
    imaging::ImageTileGrid grid;
    source->requestTiles(grid, all, false, nullptr, imaging::RequestHandleCallback());
    for (int r = 0; r < layout.tileCount.y; ++r)
        for (int c = 0; c < layout.tileCount.x; ++c) {
            const math::Recti rect = layout.tileRect(c, r) & math::Recti(source->size());
            switch (p.format) {
            case imaging::PfRGB8: appendTile<imaging::PfRGB8>(grid(c, r), rect, p.bytes); break;
            case imaging::PfRGB16: appendTile<imaging::PfRGB16>(grid(c, r), rect, p.bytes); break;
            case imaging::PfRGBA8: appendTile<imaging::PfRGBA8>(grid(c, r), rect, p.bytes); break;
            case imaging::PfRGBA16: appendTile<imaging::PfRGBA16>(grid(c, r), rect, p.bytes); break;
            default: ADD_FAILURE() << file << ": pixel format " << p.format; return p;
            }
        }
    return p;
}

// A CMYK JPEG as print workflows write them.
bool writeCmykJpeg(const std::string& file)
{
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out)
        return false;
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, out);
    c.image_width = 16;
    c.image_height = 8;
    c.input_components = 4;
    c.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(16 * 4, 40);
    while (c.next_scanline < c.image_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(out) == 0;
}

class ConvertFileOptions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _dir = e2e::fs::temp_directory_path() / ("oru-e2e-options-" + std::to_string(getpid()));
        e2e::fs::create_directories(_dir);
        _input = (_dir / "in.tif").string();
        ASSERT_TRUE(e2e::writeGradient(_input, 40, 24, imaging::PfRGB8));
    }
    void TearDown() override { e2e::fs::remove_all(_dir); }

    e2e::RunResult convert(std::vector<std::string> options, const std::string& input, const std::string& output)
    {
        std::vector<std::string> args{kProgram};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(input);
        args.push_back(output);
        return e2e::run(args, _dir);
    }

    // The converted input's pixels with the given options; the run must succeed.
    Pixels look(std::vector<std::string> options)
    {
        const std::string out = (_dir / "look.tif").string();
        const e2e::RunResult r = convert(options, _input, out);
        EXPECT_EQ(r.status, 0) << r.err;
        return pixelsOf(out);
    }

    path _dir;
    std::string _input;
};

TEST_F(ConvertFileOptions, HelpListsEveryPresetByNumberAndName)
{
    const e2e::RunResult r = e2e::run({kProgram, "--help"}, _dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    for (const char* text : {"--film", "--toning", "--state", "--tiff-compression", "--threads", "--gpu",
                             "   1   Neutral\n", "  18   Ilford Delta 3200 Pro\n", "  19   Kodak P3200 TMAX Pro\n",
                             "  24   Ambrotype 3\n", "   4   Selenium 1\n", "      ISO 3200\n"})
        EXPECT_NE(r.out.find(text), std::string::npos) << "'" << text << "' in\n" << r.out;
    // The numbers run 1..19 and 1..24 with no gaps: heading rows take none.
    EXPECT_EQ(r.out.find("  20   "), r.out.rfind("  20   ")) << "only the toning list reaches 20";
    EXPECT_EQ(e2e::run({kProgram, "-h"}, _dir).out, r.out);
}

TEST_F(ConvertFileOptions, EveryPresetIsReachedByNumberOrName)
{
    const Pixels plain = look({});
    // Neutral is the default film; the stocks past the old table's end (both ISO 3200 films among
    // them) and the first entries after heading rows each give their own look.
    EXPECT_EQ(look({"--film", "1"}), plain);
    std::vector<Pixels> films;
    for (const char* number : {"2", "15", "17", "18", "19"})
        films.push_back(look({"--film", number}));
    for (size_t i = 0; i < films.size(); ++i) {
        EXPECT_NE(films[i], plain) << "film " << i;
        for (size_t k = 0; k < i; ++k)
            EXPECT_NE(films[i], films[k]) << "films " << k << " and " << i;
    }
    EXPECT_EQ(look({"--film", "ilford  DELTA 3200 pro"}), films[3]) << "names ignore case and blanks";
    EXPECT_EQ(look({"--film", "Kodak P3200 TMAX Pro"}), films[4]);

    std::vector<Pixels> tonings;
    for (const char* number : {"2", "3", "13", "20", "24"})
        tonings.push_back(look({"--toning", number}));
    for (size_t i = 0; i < tonings.size(); ++i)
        for (size_t k = 0; k < i; ++k)
            EXPECT_NE(tonings[i], tonings[k]) << "toning presets " << k << " and " << i;
    EXPECT_EQ(look({"--toning", "Ambrotype 3"}), tonings[4]);
    EXPECT_EQ(look({"--toning", "Split Toners 2"}), tonings[1]);
}

TEST_F(ConvertFileOptions, PaperTexturesAreReadOnlyForABorder)
{
    // Resources without textures: each texture that is read is reported and plain paper stands in.
    const path empty = _dir / "resources";
    e2e::fs::create_directories(empty);
    const char* before = std::getenv("ORU_RESOURCES");
    const std::string saved = before ? before : "";
    ::setenv("ORU_RESOURCES", empty.c_str(), 1);
    auto state = [&](const char* name, const char* borderType) {
        const path file = _dir / name;
        std::ofstream out(file);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<configuration>\n  <filter name=\"VarnelFilter\">\n"
            << "    <parameter name=\"stylizingSectionEnabled\" value=\"1\" valueType=\"float\"/>\n"
            << "    <parameter name=\"borderType\" value=\"" << borderType << "\" valueType=\"float\"/>\n"
            << "  </filter>\n</configuration>\n";
        return file.string();
    };
    const e2e::RunResult off = convert({"--state", state("off.xml", "0")}, _input, (_dir / "off.tif").string());
    const e2e::RunResult on = convert({"--state", state("on.xml", "3")}, _input, (_dir / "on.tif").string());
    if (before)
        ::setenv("ORU_RESOURCES", saved.c_str(), 1);
    else
        ::unsetenv("ORU_RESOURCES");
    EXPECT_EQ(off.status, 0) << off.err;
    EXPECT_EQ(off.err.find("border texture"), std::string::npos) << off.err;
    EXPECT_EQ(on.status, 0) << on.err;
    EXPECT_NE(on.err.find("its border texture is plain grey"), std::string::npos) << on.err;
}

TEST_F(ConvertFileOptions, OptionsThatCannotApplyAreRefused)
{
    const std::string jpg = (_dir / "out.jpg").string();
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::string output;
        const char* says;
    } cases[] = {
        {"film 0", {"--film", "0"}, jpg, "from 1 to 19"},
        {"film past the list", {"--film", "20"}, jpg, "from 1 to 19"},
        {"film by a partial name", {"--film", "Ilford"}, jpg, "'Ilford'"},
        {"toning past the list", {"--toning", "25"}, jpg, "from 1 to 24"},
        {"toning by a heading alone", {"--toning", "Sepia"}, jpg, "'Sepia'"},
        {"TIFF compression for a JPEG", {"--tiff-compression", "lzw"}, jpg, "TIFF output only"},
        {"TIFF compression for a PNG", {"--tiff-compression", "none"}, (_dir / "out.png").string(), "TIFF output only"},
    };
    for (const Case& c : cases) {
        const e2e::RunResult r = convert(c.options, _input, c.output);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << "\n" << r.err;
        EXPECT_FALSE(e2e::fs::exists(c.output)) << c.what;
    }
    EXPECT_EQ(convert({"--tiff-compression", "lzw"}, _input, (_dir / "out.tif").string()).status, 0);
}

TEST_F(ConvertFileOptions, AlphaIsKeptWhereTheOutputHoldsItElseReported)
{
    struct Case {
        std::uint32_t input;
        const char* output;
        std::uint32_t expected;
    } cases[] = {
        {imaging::PfRGBA8, "out.png", imaging::PfRGBA8},
        {imaging::PfRGBA8, "out.tif", imaging::PfRGBA8},
        {imaging::PfRGBA16, "out.png", imaging::PfRGBA16},
        {imaging::PfRGBA16, "out.tif", imaging::PfRGBA16},
        {imaging::PfRGBA8, "out.jpg", imaging::PfRGB8},
    };
    for (const Case& c : cases) {
        const std::string in = (_dir / "alpha.tif").string();
        ASSERT_TRUE(e2e::writeGradient(in, 40, 24, c.input));
        const std::string out = (_dir / c.output).string();
        const e2e::RunResult r = convert({}, in, out);
        ASSERT_EQ(r.status, 0) << r.err;
        const Pixels before = pixelsOf(in), after = pixelsOf(out);
        EXPECT_EQ(after.format, c.expected) << c.output;
        const bool kept = c.expected == c.input;
        EXPECT_EQ(r.err.find("alpha channel") != std::string::npos, !kept) << c.output << "\n" << r.err;
        if (!kept)
            continue;
        // The alpha values come back as they were.
        const size_t channel = c.input == imaging::PfRGBA8 ? 1 : 2;
        ASSERT_EQ(after.bytes.size(), before.bytes.size());
        for (size_t i = 3 * channel; i < before.bytes.size(); i += 4 * channel)
            ASSERT_EQ(after.bytes.compare(i, channel, before.bytes, i, channel), 0) << c.output << " at byte " << i;
    }
}

TEST_F(ConvertFileOptions, CmykJpegIsNamedAndRefused)
{
    const std::string in = (_dir / "cmyk.jpg").string();
    ASSERT_TRUE(writeCmykJpeg(in));
    const e2e::RunResult r = convert({}, in, (_dir / "out.tif").string());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("CMYK"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("convert it to RGB"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("not a JPEG"), std::string::npos) << r.err;
}

TEST_F(ConvertFileOptions, GpuOnASoftwareRendererSaysSo)
{
    // The tests run on Mesa's software renderer.
    const e2e::RunResult r = convert({"--gpu"}, _input, (_dir / "gpu.tif").string());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("software renderer"), std::string::npos) << r.err;
    EXPECT_EQ(convert({}, _input, (_dir / "cpu.tif").string()).err.find("software renderer"), std::string::npos);
}

} // namespace

} // namespace convert_file_options_test
