// The product run by a script under the test's X server: the script opens a photograph, saves it,
// brightens it, takes a screenshot and saves it again, and the files show each step.

#include "BuildPaths.h"

#include "e2e/ProgramRun.h"

#include <gtest/gtest.h>

#include <tiffio.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using oru::e2e::run;

struct Picture
{
    std::uint32_t width = 0, height = 0;
    std::uint16_t orientation = 0, compression = 0;
    double meanGreen = 0;
};

Picture readTiff(const fs::path& path)
{
    Picture picture;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return picture;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &picture.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &picture.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &picture.orientation);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &picture.compression);
    std::vector<std::uint32_t> raster(std::size_t(picture.width) * picture.height);
    if (!raster.empty() && TIFFReadRGBAImageOriented(tif, picture.width, picture.height, raster.data(),
                                                     ORIENTATION_TOPLEFT, 0)) {
        double sum = 0;
        for (std::uint32_t p : raster)
            sum += TIFFGetG(p);
        picture.meanGreen = sum / double(raster.size());
    }
    TIFFClose(tif);
    return picture;
}

struct ScriptRunner : ::testing::Test
{
    ScriptRunner()
    {
        work = fs::temp_directory_path() / ("oru_script_runner_" + std::to_string(::getpid()));
        fs::remove_all(work);
        fs::create_directories(work / "shots");
    }
    ~ScriptRunner() override { fs::remove_all(work); }

    fs::path script(const std::string& text)
    {
        const fs::path path = work / "run.script";
        std::ofstream(path) << text;
        return path;
    }

    fs::path work;
};

TEST_F(ScriptRunner, RunsAScriptInTheEditorAndEndsWhenItQuits)
{
    const std::string w = work.string();
    const auto result = run({ORU_SCRIPT_RUNNER,
                             script("// a photograph, saved as it opens and once brightened\n"
                                    "OPENFILE(\"" ORU_SAMPLE_PHOTO "\")\n"
                                    "WAITFORFINISH(60)\n"
                                    "SAVEFILEAS(\"" + w + "/before.tif\")\n"
                                    "SETSLIDERVALUE(\"globalBrightness\", 80)\n"
                                    "WAITFORFINISH(60)\n"
                                    "SCREENSHOT(\"" + w + "/shots\")\n"
                                    "SAVEFILEAS(\"" + w + "/after.tif\")\n"
                                    "SAVEANDQUIT()\n")
                                 .string()},
                            work);
    ASSERT_EQ(result.status, 0) << result.err;

    const Picture before = readTiff(work / "before.tif"), after = readTiff(work / "after.tif");
    EXPECT_EQ(before.width, 1280u);
    EXPECT_EQ(before.height, 800u);
    EXPECT_EQ(after.width, 1280u);
    EXPECT_GT(after.meanGreen, before.meanGreen + 10) << before.meanGreen << " " << after.meanGreen;

    std::vector<fs::path> shots;
    for (const auto& entry : fs::directory_iterator(work / "shots"))
        shots.push_back(entry.path());
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].extension(), ".tiff");
    const Picture shot = readTiff(shots[0]);
    EXPECT_EQ(shot.orientation, ORIENTATION_BOTLEFT);
    EXPECT_EQ(shot.compression, COMPRESSION_LZW);
    EXPECT_GE(shot.width, 400u);
}

TEST_F(ScriptRunner, ARejectedLineOrAMissingScriptFailsTheRun)
{
    const auto bad = run({ORU_SCRIPT_RUNNER, script("SETZOOMFACTOR(1)\nNOSUCHCOMMAND()\nQUIT()\n").string()}, work);
    EXPECT_EQ(bad.status, 1) << bad.err;
    EXPECT_NE(bad.err.find("1 lines rejected"), std::string::npos) << bad.err;

    const auto missing = run({ORU_SCRIPT_RUNNER, (work / "missing.script").string()}, work);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("no such script file"), std::string::npos) << missing.err;
}

} // namespace
