// The host program end to end: a file in, the document through the loaded plug-in (or only its
// host reader and writer, or a temporary image file), a file out.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "HostDocumentFile.h"
#include "HostTestUtil.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/PixelFormat.h"
#include "imgio/CutFiles.h"
#include "imgio/JpegTestUtil.h"
#include "imgio/TiffSaver.h"
#include "support/NoThreadsRun.h"
#include "text/Encode.h"

namespace oru::test {
namespace {

void writeInput(const std::string& path, int w, int h)
{
    auto data = imaging::ImageData<std::uint16_t, 3>::create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 3; ++x)
            data->line(y)[x] = std::uint16_t((x * 97 + y * 389) & 0xFFFF);
    ASSERT_EQ(imgio::TiffSaver::create(imaging::Image::fromImageData(data), {}, {}, 0, 0)
                  ->save(text::FastString(path.c_str()), imaging::PfRGB16, {}),
              0);
}

TEST(HostProgram, PassThroughKeepsTheDocumentAndRecordsTheResult)
{
    TempDir dir;
    writeInput(dir.file("in.tif"), 300, 200);
    auto [status, err] = runHost({"--pass-through", "--filter-rect", "20,10,290,180", "--record",
                                  dir.file("action.bin"), dir.file("in.tif"), dir.file("out.tif")},
                                 dir);
    ASSERT_EQ(status, 0) << err;
    {
        auto in = hostapp::loadHostDocument(dir.file("in.tif"), {});
        std::vector<std::uint16_t> before;
        for (int x = 0; x < 300; ++x)
            before.push_back(in.host->sample16(x, 100, 1));
        in.host.reset();
        auto out = hostapp::loadHostDocument(dir.file("out.tif"), {});
        // The host's 16-bit round trip may lose one step inside the rectangle, nothing outside it.
        for (int x = 0; x < 300; ++x) {
            const int diff = int(before[std::size_t(x)]) - int(out.host->sample16(x, 100, 1));
            if (x < 20 || x >= 290)
                EXPECT_EQ(diff, 0) << x;
            else
                EXPECT_TRUE(diff == 0 || diff == 1) << x << " " << diff;
        }
    }
    // The recorded descriptor plays back.
    std::tie(status, err) = runHost(
        {"--pass-through", "--play", dir.file("action.bin"), dir.file("in.tif"), dir.file("again.tif")}, dir);
    EXPECT_EQ(status, 0) << err;
}

TEST(HostProgram, PlaysARecordedSettingBackThroughThePlugin)
{
    TempDir dir;
    writeInput(dir.file("in.tif"), 160, 100);
    // A run that went well says nothing: what the filter did is the log's.
    for (const auto& args :
         {std::vector<std::string>{"--record", dir.file("look.bin"), dir.file("in.tif"), dir.file("out.tif")},
          {"--play", dir.file("look.bin"), dir.file("in.tif"), dir.file("again.tif")}}) {
        const HostRun run = runHostProgram(args, dir);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "") << args[0];
        EXPECT_EQ(run.err, "") << args[0];
    }
    int status = 0;
    std::string err;
    auto in = hostapp::loadHostDocument(dir.file("in.tif"), {});
    const int before[3] = {in.host->sample16(80, 50, 0), in.host->sample16(80, 50, 1),
                           in.host->sample16(80, 50, 2)};
    in.host.reset();
    EXPECT_FALSE(before[0] == before[1] && before[1] == before[2]);
    auto out = hostapp::loadHostDocument(dir.file("out.tif"), {});
    std::vector<std::uint16_t> first;
    for (int x = 0; x < 160; x += 7)
        for (int c = 0; c < 3; ++c)
            first.push_back(out.host->sample16(x, 50, c));
    out.host.reset();
    for (std::size_t i = 0; i < first.size(); i += 3)
        EXPECT_TRUE(first[i] == first[i + 1] && first[i + 1] == first[i + 2]) << "converted to grey at " << i;
    auto again = hostapp::loadHostDocument(dir.file("again.tif"), {});
    std::vector<std::uint16_t> second;
    for (int x = 0; x < 160; x += 7)
        for (int c = 0; c < 3; ++c)
            second.push_back(again.host->sample16(x, 50, c));
    EXPECT_EQ(first, second) << "the recorded setting gives the same picture";

    // A host without memory to spare: the plug-in refuses at Prepare, and nothing is written.
    std::tie(status, err) = runHost({"--max-space", "0", dir.file("in.tif"), dir.file("none.tif")}, dir);
    EXPECT_EQ(status, 1) << err;
    EXPECT_EQ(err, "oru_host: the filter has no memory to work in (the host offers none)\n");
    EXPECT_NE(access(dir.file("none.tif").c_str(), F_OK), 0);
}

// The recorded setting with some of its filter state's values replaced.
void editSetting(const std::string& from, const std::string& to, const std::map<std::string, std::string>& values)
{
    std::ifstream in(from, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    hostapp::HostCore core(1, 1, 1, false);
    ASSERT_TRUE(core.setDescriptorBytes(bytes));
    std::vector<hostapp::DescriptorEntry> entries = core.descriptor();
    bool found = false;
    for (auto& e : entries) {
        if (e.key != platform::host::fourCC("conf"))
            continue;
        text::FastString xml;
        std::string encoded = e.asText();
        encoded = encoded.substr(0, encoded.find('\0'));
        ASSERT_TRUE(text::base64DecodeToString(text::FastString(encoded.c_str()), xml));
        std::string state = xml.toStdString();
        for (const auto& [name, value] : values) {
            const std::string head = "name=\"" + name + "\" value=\"";
            const std::size_t at = state.find(head);
            ASSERT_NE(at, std::string::npos) << name;
            const std::size_t begin = at + head.size();
            state.replace(begin, state.find('"', begin) - begin, value);
        }
        e = hostapp::DescriptorEntry::text(e.key, text::base64Encode(state.c_str(), state.size()).toStdString());
        found = true;
    }
    ASSERT_TRUE(found);
    core.setDescriptor(entries);
    const std::vector<std::uint8_t> out = core.descriptorBytes();
    std::ofstream(to, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
}

// The largest difference of two 16-bit outputs, in parts of full scale.
double largestDifference(const std::string& a, const std::string& b)
{
    auto x = hostapp::loadHostDocument(a, {});
    const std::vector<std::uint8_t> first(x.host->pixels().begin(), x.host->pixels().end());
    const int w = x.host->width(), h = x.host->height();
    x.host.reset();
    auto y = hostapp::loadHostDocument(b, {});
    EXPECT_EQ(w, y.host->width());
    EXPECT_EQ(h, y.host->height());
    double worst = 0;
    for (std::size_t i = 0; i + 1 < first.size() && i + 1 < y.host->pixels().size(); i += 2) {
        std::uint16_t p, q;
        std::memcpy(&p, &first[i], 2);
        std::memcpy(&q, &y.host->pixels()[i], 2);
        worst = std::max(worst, std::abs(int(p) - int(q)) / 32768.0);
    }
    return worst;
}

TEST(HostProgram, BordersPlayBackWithTheGpuFiltersOnAndOff)
{
    // The paper textures of the borders are read whole, one of them wider than a GPU tile: with GPU
    // filtering on, every border failed with the error of an exception in the plug-in.
    TempDir dir;
    writeInput(dir.file("in.tif"), 240, 160);
    auto [status, err] =
        runHost({"--record", dir.file("plain.setting"), dir.file("in.tif"), dir.file("plain.tif")}, dir);
    ASSERT_EQ(status, 0) << err;
    editSetting(dir.file("plain.setting"), dir.file("border.setting"), {{"borderType", "1"}, {"borderSize", "20"}});
    std::tie(status, err) = runHost({"--play", dir.file("border.setting"), dir.file("in.tif"), dir.file("gpu.tif")}, dir);
    ASSERT_EQ(status, 0) << err;
    const std::string settings = dir.path + "/Ferrow/Tonvale 2/Tonvale2.cfg";
    std::ofstream(settings) << "<configuration><group name=\"GPU settings\"><key name=\"gpu\" type=\"bool\" "
                               "value=\"0\"/></group></configuration>";
    std::tie(status, err) = runHost({"--play", dir.file("border.setting"), dir.file("in.tif"), dir.file("cpu.tif")}, dir);
    ASSERT_EQ(status, 0) << err;
    EXPECT_GT(largestDifference(dir.file("plain.tif"), dir.file("cpu.tif")), 0.1) << "the border shows";
    // The filters' own agreement between their CPU and GPU forms.
    EXPECT_LT(largestDifference(dir.file("gpu.tif"), dir.file("cpu.tif")), 4e-3);
}

// A one-channel 8-bit TIFF of the photometric interpretation, 64 x 64.
void writeOneChannelTiff(const std::string& path, int photometric)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 64);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 64);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    std::vector<std::uint16_t> map(256, 0x8000);
    if (photometric == PHOTOMETRIC_PALETTE)
        TIFFSetField(t, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
    std::vector<std::uint8_t> row(64, 100);
    for (int y = 0; y < 64; ++y)
        TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0);
    TIFFClose(t);
}

// The host program and the file conversion program refuse a kind of photograph in the same words,
// which say what it is and what to do; a greyscale PNG, which its loader makes RGB, converts in both.
TEST(HostProgram, KindsOfPhotographNotTakenAreRefusedInTheFileConversionsWords)
{
    TempDir dir;
    const std::vector<std::uint8_t> cmyk = imgio::test::encodeJpeg(64, 64, 4);
    std::ofstream(dir.file("cmyk.jpg"), std::ios::binary)
        .write(reinterpret_cast<const char*>(cmyk.data()), std::streamsize(cmyk.size()));
    writeOneChannelTiff(dir.file("grey.tif"), PHOTOMETRIC_MINISBLACK);
    writeOneChannelTiff(dir.file("palette.tif"), PHOTOMETRIC_PALETTE);
    const std::string todo = "; convert it to RGB with 8 or 16 bits per channel first\n";
    const std::pair<const char*, std::string> cases[] = {
        {"cmyk.jpg", "a CMYK JPEG image" + todo},
        {"grey.tif", "a greyscale TIFF image" + todo},
        {"palette.tif", "a palette-colour TIFF image" + todo},
    };
    for (const auto& [name, says] : cases) {
        SCOPED_TRACE(name);
        const std::string input = dir.file(name);
        const HostRun host = runHostProgram({input, dir.file("out.tif")}, dir);
        EXPECT_EQ(host.status, 1);
        EXPECT_EQ(host.err, "oru_host: input " + input + ": " + says);
        const HostRun convert = runProgram(ORU_CONVERT_FILE, {input, dir.file("out.tif")}, dir);
        EXPECT_EQ(convert.status, 1);
        EXPECT_EQ(convert.err, "convert_file: input " + input + ": " + says);
        EXPECT_NE(access(dir.file("out.tif").c_str(), F_OK), 0);
    }

    std::FILE* f = std::fopen(dir.file("grey.png").c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, 64, 64, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(64, 120);
    for (int y = 0; y < 64; ++y)
        png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    const HostRun host = runHostProgram({dir.file("grey.png"), dir.file("host.tif")}, dir);
    EXPECT_EQ(host.status, 0) << host.err;
    EXPECT_EQ(access(dir.file("host.tif").c_str(), F_OK), 0);
    const HostRun convert =
        runProgram(ORU_CONVERT_FILE, {dir.file("grey.png"), dir.file("converted.tif")}, dir);
    EXPECT_EQ(convert.status, 0) << convert.err;
    EXPECT_EQ(access(dir.file("converted.tif").c_str(), F_OK), 0);
}

// A photograph whose image data does not decode is refused by both programs in the same words,
// which name the tile, and nothing is written.
TEST(HostProgram, ImageDataThatDoesNotDecodeIsRefusedInTheFileConversionsWords)
{
    TempDir dir;
    const std::string input = dir.file("not-lzw.tif");
    TIFF* t = TIFFOpen(input.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 128);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 128);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(t, TIFFTAG_TILEWIDTH, 64);
    TIFFSetField(t, TIFFTAG_TILELENGTH, 64);
    std::vector<std::uint8_t> junk(100, 0xFF);
    for (std::uint32_t i = 0; i < 4; ++i)
        TIFFWriteRawTile(t, i, junk.data(), tmsize_t(junk.size()));
    TIFFClose(t);
    const std::string says = ": the image data cannot be decoded: tile 1 of 4 cannot be decoded (";
    const HostRun host = runHostProgram({input, dir.file("out.tif")}, dir);
    EXPECT_EQ(host.status, 1);
    EXPECT_EQ(host.err.rfind("oru_host: input " + input + says, 0), 0u) << host.err;
    const HostRun convert = runProgram(ORU_CONVERT_FILE, {input, dir.file("out.tif")}, dir);
    EXPECT_EQ(convert.status, 1);
    EXPECT_EQ(convert.err.rfind("convert_file: input " + input + says, 0), 0u) << convert.err;
    EXPECT_EQ(host.err.substr(host.err.find(": input ")), convert.err.substr(convert.err.find(": input ")));
    EXPECT_NE(access(dir.file("out.tif").c_str(), F_OK), 0);
}

// A JPEG whose image data is whole is converted by both programs, as the whole file is, whether
// its end marker (FF D9) or only the D9 is missing, in every coding; one cut inside its scan is
// refused by both in the same words (arithmetic coding, where libjpeg says nothing of the cut), and
// nothing is written. The loader's tests compare the pixels of every coding.
TEST(HostProgram, AJpegWithoutItsEndMarkerIsConvertedByBothProgramsAndACutOneRefused)
{
    using imgio::test::JpegCoding;
    TempDir dir;
    auto write = [&](const std::string& name, const std::vector<std::uint8_t>& bytes, std::size_t size) {
        std::ofstream(dir.file(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(size));
        return dir.file(name);
    };
    const std::vector<std::uint8_t> baseline = imgio::test::encodeJpeg(96, 80, 3);
    const std::vector<std::uint8_t> progressive = imgio::test::encodeJpeg(96, 80, 3, {}, {}, JpegCoding::Progressive);
    const std::vector<std::uint8_t> arithmetic = imgio::test::encodeJpeg(96, 80, 3, {}, {}, JpegCoding::Arithmetic);
    const std::string whole = write("whole.jpg", baseline, baseline.size());
    const std::pair<const char*, std::string> endless[] = {
        {"baseline without D9", write("no-d9.jpg", baseline, baseline.size() - 1)},
        {"baseline without FF D9", write("no-ffd9.jpg", baseline, baseline.size() - 2)},
        {"progressive without FF D9", write("progressive.jpg", progressive, progressive.size() - 2)},
        {"arithmetic without FF D9", write("arithmetic.jpg", arithmetic, arithmetic.size() - 2)},
    };
    const std::string cut = write("cut.jpg", arithmetic, arithmetic.size() * 2 / 3);
    const std::pair<const char*, std::string> programs[] = {{ORU_HOST_PROGRAM, "oru_host"},
                                                            {ORU_CONVERT_FILE, "convert_file"}};
    for (const auto& [program, name] : programs) {
        SCOPED_TRACE(name);
        const HostRun sound = runProgram(program, {whole, dir.file("whole.tif")}, dir);
        ASSERT_EQ(sound.status, 0) << sound.err;
        for (const auto& [what, input] : endless) {
            SCOPED_TRACE(what);
            const HostRun run = runProgram(program, {input, dir.file("out.tif")}, dir);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(access(dir.file("out.tif").c_str(), F_OK), 0);
            if (std::string(what).rfind("baseline", 0) == 0)
                EXPECT_TRUE(readText(dir.file("out.tif")) == readText(dir.file("whole.tif")));
            std::remove(dir.file("out.tif").c_str());
        }
        const HostRun refused = runProgram(program, {cut, dir.file("out.tif")}, dir);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err, name + ": input " + cut + ": the file is truncated\n");
        EXPECT_NE(access(dir.file("out.tif").c_str(), F_OK), 0);
    }
}

// Files cut where libjpeg and libtiff say nothing of the cut, or say it with numbers of their own
// that change from run to run, are refused by both programs as truncated in the same words, where
// they are cut, and nothing is written: an arithmetic-coded JPEG cut inside its last row of blocks,
// a JPEG-compressed TIFF whose last strip's stream is cut short, a TIFF cut inside its last strip.
TEST(HostProgram, FilesCutWhereTheDecodersSayNothingAreRefusedAsTruncatedByBothPrograms)
{
    TempDir dir;
    const std::string arithmetic = dir.file("arithmetic.jpg"), jpegStrip = dir.file("jpeg-strip.tif"),
                      lastStrip = dir.file("last-strip.tif");
    imgio::test::writeFile(arithmetic, imgio::test::arithmeticJpegCutInItsLastRow());
    imgio::test::writeJpegTiffWithACutStrip(jpegStrip, dir.file("scratch.tif"));
    imgio::test::writeFile(lastStrip, imgio::test::tiffCutInItsLastStrip(dir.file("scratch.tif")));
    const std::pair<std::string, const char*> cuts[] = {
        {arithmetic, "the file is truncated"},
        {jpegStrip, "the image data is truncated: strip 7 of 7 ends inside its JPEG stream"},
        {lastStrip, "the file is truncated: it ends inside strip 7 of 7"},
    };
    const std::pair<const char*, std::string> programs[] = {{ORU_HOST_PROGRAM, "oru_host"},
                                                            {ORU_CONVERT_FILE, "convert_file"}};
    for (const auto& [program, name] : programs)
        for (const auto& [input, words] : cuts) {
            SCOPED_TRACE(name + " " + input);
            const HostRun run = runProgram(program, {input, dir.file("out.tif")}, dir);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, name + ": input " + input + ": " + words + "\n");
            EXPECT_NE(access(dir.file("out.tif").c_str(), F_OK), 0);
        }
}

TEST(HostProgram, BadArgumentsAndFilesGiveOneLine)
{
    TempDir dir;
    writeInput(dir.file("in.tif"), 64, 64);
    std::ofstream(dir.file("junk.bin")) << "no descriptor";
    struct Case
    {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    const std::vector<Case> cases = {
        // A wrong command line: exit 2, its line, then the usage.
        {{"only-one.tif"}, 2, "PHOTO and OUTPUT are needed"},
        {{"--filter-rect", "1,2,3", dir.file("in.tif"), dir.file("out.tif")}, 2, "--filter-rect needs"},
        {{"--max-space", "12x", dir.file("in.tif"), dir.file("out.tif")}, 2, "--max-space needs a whole number"},
        {{"--frobnicate", dir.file("in.tif"), dir.file("out.tif")}, 2, "unknown option --frobnicate"},
        {{"--play"}, 2, "--play needs a value"},
        // Files and values the host refuses: exit 1 and one line.
        {{"--filter-rect", "0,0,65,64", dir.file("in.tif"), dir.file("out.tif")}, 1, ""},
        {{"--play", dir.file("junk.bin"), dir.file("in.tif"), dir.file("out.tif")}, 1, "not a recorded descriptor"},
        {{dir.file("missing.tif"), dir.file("out.tif")}, 1, "cannot be opened"},
        {{dir.file("in.tif"), dir.file("out.bmp")}, 1, "unknown format"},
        {{"--from-temp", dir.file("junk.bin"), dir.file("in.tif"), dir.file("out.tif")}, 1, "not a JPEG, TIFF or PNG"},
    };
    for (const Case& c : cases) {
        // The host's own checks, without loading the plug-in.
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "--pass-through");
        const HostRun run = runHostProgram(args, dir);
        SCOPED_TRACE(args[1]);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.err.rfind("oru_host: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        if (c.status == 2)
            EXPECT_NE(run.err.find("\nusage: oru_host "), std::string::npos) << run.err;
        else
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(access(dir.file("out.tif").c_str(), F_OK), 0);
    }
    // Help is asked for: the usage and what each option does, on standard output.
    for (const char* help : {"-h", "--help"}) {
        const HostRun run = runHostProgram({help}, dir);
        EXPECT_EQ(run.status, 0) << help;
        EXPECT_EQ(run.out.rfind("usage: oru_host ", 0), 0u) << run.out;
        EXPECT_NE(run.out.find("--from-temp IMAGE"), std::string::npos);
        EXPECT_TRUE(run.err.empty()) << run.err;
    }
    // A run that ends before a result leaves a setting recorded earlier as it was.
    std::ofstream(dir.file("kept.bin")) << "earlier";
    EXPECT_EQ(runHost({"--pass-through", "--from-temp", dir.file("junk.bin"), "--record", dir.file("kept.bin"),
                       dir.file("in.tif"), dir.file("out.tif")},
                      dir)
                  .first,
              1);
    EXPECT_EQ(readText(dir.file("kept.bin")), "earlier");
    // A file that is no plug-in is refused the same way.
    auto [status, err] =
        runHost({"--plugin", dir.file("junk.bin"), dir.file("in.tif"), dir.file("out.tif")}, dir);
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("the plug-in cannot be loaded"), std::string::npos) << err;
    EXPECT_NE(access(dir.file("out.tif").c_str(), F_OK), 0);
}

// Whether the process holds an exclusive whole-file lock on the file, as /proc/locks lists it;
// looked up without taking a lock, which could make the process's own attempt fail.
bool holdsLock(pid_t pid, const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return false;
    std::ifstream locks("/proc/locks");
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    for (std::string line; std::getline(locks, line);)
        if (line.find(" FLOCK ") != std::string::npos && line.find(" WRITE ") != std::string::npos &&
            line.find(" " + std::to_string(pid) + " ") != std::string::npos &&
            line.find(inode) != std::string::npos)
            return true;
    return false;
}

// One editor per settings folder: a second one is told at once, with the folder named, and opens
// nothing; a playback on the same folder still runs beside the open editor.
// With nobody to see a box, a run fails by itself with the cause on standard error and writes nothing:
// a photograph the plug-in refuses in playback, an editor asked for without a display. Bounded, so that
// a run that waits for a person fails the test instead of hanging it.
TEST(HostProgram, WithoutADisplayARefusalEndsTheRunWithItsCause)
{
    TempDir dir;
    writeInput(dir.file("in.tif"), 64, 64);
    writeInput(dir.file("tiny.tif"), 32, 32);
    writeInput(dir.file("low.tif"), 200, 40);
    ASSERT_EQ(runHostProgram({"--pass-through", "--record", dir.file("look.setting"), dir.file("in.tif"),
                              dir.file("first.tif")},
                             dir)
                  .status,
              0);
    const std::string tooSmall = "Image size is too small";
    const struct
    {
        const char* name;
        std::string prefix;
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {"playback of the last setting",
         "env -u DISPLAY",
         {dir.file("tiny.tif"), dir.file("out.tif")},
         tooSmall},
        {"playback of a setting, one side too short",
         "env -u DISPLAY",
         {"--play", dir.file("look.setting"), dir.file("low.tif"), dir.file("out.tif")},
         tooSmall},
        {"the editor without DISPLAY",
         "env -u DISPLAY",
         {"--interactive", dir.file("in.tif"), dir.file("out.tif")},
         "needs an X display: DISPLAY is not set"},
        {"the editor on a display nobody serves",
         "env DISPLAY=:65000",
         {"--interactive", dir.file("in.tif"), dir.file("out.tif")},
         "the editor needs an X display and none could be opened"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HostRun run = runHostProgram(c.args, dir, c.prefix + " timeout -s KILL 120");
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.err.rfind("oru_host: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(access(dir.file("out.tif").c_str(), F_OK), 0);
    }
}

// A process limit at its end (ulimit -u) refuses every thread: the run says so before any work and
// leaves no output, as a pass-through and as a playback.
TEST(HostProgram, NoThreadAtAllEndsTheRunWithItsCause)
{
    TempDir dir;
    writeInput(dir.file("in.tif"), 64, 64);
    ASSERT_EQ(runHostProgram({"--pass-through", "--record", dir.file("look.setting"), dir.file("in.tif"),
                              dir.file("first.tif")},
                             dir)
                  .status,
              0);
    ::chmod(dir.path.c_str(), 0777);
    for (const char* f : {"in.tif", "look.setting"})
        ::chmod(dir.file(f).c_str(), 0644);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{ORU_HOST_PROGRAM, "--pass-through", dir.file("in.tif"),
                                   dir.file("out.tif")},
          std::vector<std::string>{ORU_HOST_PROGRAM, "--play", dir.file("look.setting"), dir.file("in.tif"),
                                   dir.file("out.tif")}}) {
        SCOPED_TRACE(args[1]);
        const NoThreadsResult r = runWithoutThreads(args, dir.file("err.txt"));
        if (!r.started)
            GTEST_SKIP() << "no process limit can be set up here";
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err.rfind("oru_host: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("the system refused a thread"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("ulimit -u"), std::string::npos) << r.err;
        EXPECT_NE(access(dir.file("out.tif").c_str(), F_OK), 0);
    }
}

TEST(HostProgram, ASecondEditorOnTheSameSettingsIsRefused)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "the editor needs an X display";
    TempDir dir;
    writeInput(dir.file("in.tif"), 120, 80);
    const std::string in = dir.file("in.tif"), firstOut = dir.file("first.tif"), log = dir.file("first.err");
    // A private runtime folder of the test's own, where a socket of the editor would show.
    const std::string runtime = dir.file("runtime");
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    const pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        ::setenv("XDG_DATA_HOME", dir.path.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", dir.path.c_str(), 1);
        ::setenv("TMPDIR", dir.path.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::execl(ORU_HOST_PROGRAM, ORU_HOST_PROGRAM, "--interactive", in.c_str(), firstOut.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const std::string settings = dir.path + "/Ferrow/Tonvale 2";
    // The first editor opens and waits for a person (the first start's question comes after the lock).
    bool held = false;
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 3000 && !held && !ended; ++i) {
        ended = ::waitpid(first, &status, WNOHANG) == first;
        held = holdsLock(first, settings + "/UniqueAppID-Tonvale2.lock");
        if (!held && !ended)
            ::usleep(100 * 1000);
    }
    EXPECT_TRUE(held) << "the first editor did not take the settings: " << readText(log);

    if (held) {
        // Bounded, so that an editor that opened after all fails the test instead of waiting for a person.
        const HostRun second =
            runHostProgram({"--interactive", in, dir.file("second.tif")}, dir, "timeout -s KILL 600");
        EXPECT_EQ(second.status, 1) << second.err;
        // Only what the user needs: which folder, and that it is in use; no code of the plug-in's.
        EXPECT_EQ(second.err.rfind("oru_host: the settings folder " + settings + " is in use", 0), 0u)
            << second.err;
        EXPECT_EQ(std::count(second.err.begin(), second.err.end(), '\n'), 1) << second.err;
        EXPECT_NE(access(dir.file("second.tif").c_str(), F_OK), 0);

        const HostRun play = runHostProgram({in, dir.file("played.tif")}, dir, "timeout -s KILL 600");
        EXPECT_EQ(play.status, 0) << play.err;
        EXPECT_EQ(access(dir.file("played.tif").c_str(), F_OK), 0);

        // The editor opens no socket there, so runs on other settings folders never meet it.
        EXPECT_TRUE(std::filesystem::is_empty(runtime));
    }
    if (!ended) {
        ::kill(first, SIGKILL);
        ::waitpid(first, &status, 0);
    }
}

// A playback opens no socket in the user's runtime folder either: parallel runs on other settings
// folders never meet there. Whatever it made would be in the watch's queue.
TEST(HostProgram, APlaybackOpensNoSocket)
{
    TempDir dir;
    writeInput(dir.file("in.tif"), 120, 80);
    const std::string runtime = dir.file("runtime");
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, runtime.c_str(), IN_CREATE), 0);
    const HostRun run = runHostProgram({dir.file("in.tif"), dir.file("out.tif")}, dir,
                                       "env XDG_RUNTIME_DIR='" + runtime + "' timeout -s KILL 600");
    EXPECT_EQ(run.status, 0) << run.err;
    char events[4096];
    EXPECT_LE(::read(watch, events, sizeof events), 0) << "the playback made a file in the runtime folder";
    ::close(watch);
}

// An editor whose settings folder's lock file cannot serve does not open unlocked: it says which file
// and why, ends with exit status 1 and writes nothing. (Root opens any file and writes in any folder,
// so those two cases need another user.)
TEST(HostProgram, AnEditorWhoseLockFileCannotServeSaysWhichAndWhy)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "the editor needs an X display";
    const bool root = ::geteuid() == 0;
    const std::string name = "UniqueAppID-Tonvale2.lock";
    const struct
    {
        const char* name;
        void (*make)(const std::string& settings, const std::string& lock);
        const char* reason;
        bool binds;
    } cases[] = {
        {"a link in its place",
         [](const std::string& settings, const std::string& lock) {
             std::ofstream(settings + "/target") << "";
             ASSERT_EQ(::symlink((settings + "/target").c_str(), lock.c_str()), 0);
         },
         "is a symbolic link", true},
        {"a folder in its place",
         [](const std::string&, const std::string& lock) { ::mkdir(lock.c_str(), 0700); },
         "is not a regular file", true},
        {"mode 000",
         [](const std::string&, const std::string& lock) {
             ::close(::open(lock.c_str(), O_CREAT | O_WRONLY, 0));
         },
         "cannot be opened (Permission denied)", !root},
        {"a read-only settings folder",
         [](const std::string& settings, const std::string&) { ::chmod(settings.c_str(), 0555); },
         "cannot be created (Permission denied)", !root},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.binds)
            continue;
        TempDir dir;
        writeInput(dir.file("in.tif"), 120, 80);
        const std::string settings = dir.path + "/Ferrow/Tonvale 2";
        std::filesystem::create_directories(settings);
        ::chmod(settings.c_str(), 0755);
        c.make(settings, settings + "/" + name);
        // Bounded, so that an editor that opened after all fails the test instead of waiting for a person.
        const HostRun run = runHostProgram({"--interactive", dir.file("in.tif"), dir.file("out.tif")}, dir,
                                           "timeout -s KILL 600");
        ::chmod(settings.c_str(), 0755);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.err.rfind("oru_host: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(": the lock file " + settings + "/" + name + " " + c.reason +
                               "; the editor did not open\n"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(access(dir.file("out.tif").c_str(), F_OK), 0);
    }
}

} // namespace
} // namespace oru::test
