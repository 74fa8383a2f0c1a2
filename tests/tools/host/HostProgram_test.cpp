// The host program end to end: a file in, the document through the loaded plug-in (or only its
// host reader and writer, or a temporary image file), a file out.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "HostDocumentFile.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/PixelFormat.h"
#include "imgio/TiffSaver.h"

namespace oru::test {
namespace {

struct TempDir
{
    TempDir()
    {
        char name[] = "/tmp/oru_host_program_XXXXXX";
        path = ::mkdtemp(name);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string file(const char* name) const { return path + "/" + name; }
    std::string path;
};

// Exit status and standard error of the program.
std::pair<int, std::string> runHost(const std::vector<std::string>& args, const TempDir& dir)
{
    // The plug-in's settings and log go to a folder of the test's own.
    std::string command =
        "XDG_DATA_HOME='" + dir.path + "' XDG_CONFIG_HOME='" + dir.path + "' " ORU_HOST_PROGRAM;
    for (const std::string& a : args)
        command += " '" + a + "'";
    command += " >/dev/null 2>'" + dir.file("stderr") + "'";
    const int status = std::system(command.c_str());
    std::ifstream err(dir.file("stderr"));
    return {WEXITSTATUS(status), std::string(std::istreambuf_iterator<char>(err), {})};
}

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
    auto [status, err] =
        runHost({"--record", dir.file("look.bin"), dir.file("in.tif"), dir.file("out.tif")}, dir);
    ASSERT_EQ(status, 0) << err;
    std::tie(status, err) =
        runHost({"--play", dir.file("look.bin"), dir.file("in.tif"), dir.file("again.tif")}, dir);
    ASSERT_EQ(status, 0) << err;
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
    EXPECT_NE(err.find("the filter answered 21069"), std::string::npos) << err;
    EXPECT_NE(access(dir.file("none.tif").c_str(), F_OK), 0);
}

TEST(HostProgram, BadArgumentsAndFilesGiveOneLine)
{
    TempDir dir;
    writeInput(dir.file("in.tif"), 64, 64);
    std::ofstream(dir.file("junk.bin")) << "no descriptor";
    const std::vector<std::vector<std::string>> cases = {
        {"only-one.tif"},
        {"--filter-rect", "1,2,3", dir.file("in.tif"), dir.file("out.tif")},
        {"--filter-rect", "0,0,65,64", dir.file("in.tif"), dir.file("out.tif")},
        {"--play", dir.file("junk.bin"), dir.file("in.tif"), dir.file("out.tif")},
        {dir.file("missing.tif"), dir.file("out.tif")},
        {dir.file("in.tif"), dir.file("out.bmp")},
        {"--from-temp", dir.file("junk.bin"), dir.file("in.tif"), dir.file("out.tif")},
        {"--max-space", "12x", dir.file("in.tif"), dir.file("out.tif")},
    };
    for (auto args : cases) {
        // The host's own checks, without loading the plug-in.
        args.insert(args.begin(), "--pass-through");
        auto [status, err] = runHost(args, dir);
        // A temp-file run without a usable file ends without a result, as a cancel does.
        EXPECT_EQ(status, args[1] == "--from-temp" ? 2 : 1) << args[1];
        EXPECT_EQ(err.rfind("oru_host: ", 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
    // A run without a result leaves a setting recorded earlier as it was.
    std::ofstream(dir.file("kept.bin")) << "earlier";
    EXPECT_EQ(runHost({"--pass-through", "--from-temp", dir.file("junk.bin"), "--record", dir.file("kept.bin"),
                       dir.file("in.tif"), dir.file("out.tif")},
                      dir)
                  .first,
              2);
    std::ifstream kept(dir.file("kept.bin"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "earlier");
    // A file that is no plug-in is refused the same way.
    auto [status, err] =
        runHost({"--plugin", dir.file("junk.bin"), dir.file("in.tif"), dir.file("out.tif")}, dir);
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("the plug-in cannot be loaded"), std::string::npos) << err;
    EXPECT_NE(access(dir.file("out.tif").c_str(), F_OK), 0);
}

} // namespace
} // namespace oru::test
