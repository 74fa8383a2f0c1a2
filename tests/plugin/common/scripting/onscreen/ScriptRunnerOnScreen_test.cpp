// The product run by a script under the test's X server: the script opens a photograph, saves it,
// brightens it, takes a screenshot and saves it again, and the files show each step.

#include "BuildPaths.h"

#include "e2e/ProgramRun.h"
#include "imgio/CutFiles.h"

#include <gtest/gtest.h>

#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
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

// Environment variables for the programs the test starts, restored when it ends.
struct Environment
{
    std::vector<std::pair<std::string, std::string>> saved;
    void set(const char* name, const std::string& value)
    {
        const char* old = std::getenv(name);
        saved.emplace_back(name, old ? old : "\x01");
        ::setenv(name, value.c_str(), 1);
    }
    ~Environment()
    {
        // Backwards, so a name set twice gets its first value back.
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            it->second == "\x01" ? ::unsetenv(it->first.c_str())
                                 : ::setenv(it->first.c_str(), it->second.c_str(), 1);
    }
};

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
    // The editor found its shaders (so GPU filtering stays on) and its dialogs drew without the
    // software canvas's assertions.
    EXPECT_EQ(result.err.find("Failed to open shader file"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("Disabling GPU usage"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("gui/CanvasGDI.cpp"), std::string::npos) << result.err;
    // The terminal carries what the person acts on (where the screenshot went, what the photograph's
    // metadata loses); the editor's inner workings (the GPU it found, the licence) are the log's.
    EXPECT_NE(result.err.find("Written Screenshot: " + (work / "shots").string() + "/"), std::string::npos)
        << result.err;
    for (const char* inner : {"VRAM", "license version", "GPU"})
        EXPECT_EQ(result.err.find(inner), std::string::npos) << result.err;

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
    EXPECT_EQ(shot.orientation, ORIENTATION_TOPLEFT);
    EXPECT_EQ(shot.compression, COMPRESSION_LZW);
    EXPECT_GE(shot.width, 400u);
}

// Standard output carries what the script writes there and nothing else.
TEST_F(ScriptRunner, StandardOutputIsTheScriptsOwn)
{
    const fs::path lines = script("LOGOUTPUT(\"first\")\nLOGOUTPUT(\"second\")\nQUIT()\n");
    const auto result = run({ORU_SCRIPT_RUNNER, lines.string(), ORU_SAMPLE_PHOTO}, work);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "first\nsecond\n");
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

// A kind of photograph the editor does not take, or a file that holds no readable image, is refused
// before the run, in the words of the host program and the file conversion: what it is and what to
// do, and nothing else.
TEST_F(ScriptRunner, APhotographOfAKindNotTakenIsRefusedBeforeTheRunSayingWhatToDo)
{
    const fs::path grey = work / "grey.tif";
    TIFF* t = TIFFOpen(grey.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 64);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 64);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    std::vector<std::uint8_t> row(64, 100);
    for (std::uint32_t y = 0; y < 64; ++y)
        TIFFWriteScanline(t, row.data(), y, 0);
    TIFFClose(t);
    const auto refused = run({ORU_SCRIPT_RUNNER, script("QUIT()\n").string(), grey.string()}, work);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "oru_script_runner: input " + grey.string() +
                  ": a greyscale TIFF image; convert it to RGB with 8 or 16 bits per channel first\n");

    // The first 3,000 bytes of a photograph end inside its metadata, before any image.
    std::ifstream whole(ORU_SAMPLE_PHOTO, std::ios::binary);
    std::string start(3000, '\0');
    whole.read(start.data(), std::streamsize(start.size()));
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* why;
    };
    for (const Case& c : {Case{"text.jpg", "not a photograph\n", "not a JPEG, TIFF or PNG image"},
                          Case{"cut.jpg", start, "not a readable JPEG image"}}) {
        const fs::path file = work / c.name;
        std::ofstream(file, std::ios::binary) << c.bytes;
        const auto unreadable =
            run({ORU_SCRIPT_RUNNER, script("WAITFORFINISH(60)\nQUIT()\n").string(), file.string()}, work);
        EXPECT_EQ(unreadable.status, 1);
        EXPECT_EQ(unreadable.err, "oru_script_runner: input " + file.string() + ": " + c.why + "\n");
    }
}

// A photograph cut where libjpeg and libtiff say nothing of the cut fails the run, named truncated
// in the words of the other programs: an arithmetic-coded JPEG cut inside its last row
// of blocks, a JPEG-compressed TIFF whose last strip's stream is cut short, a TIFF cut inside its
// last strip.
TEST_F(ScriptRunner, APhotographCutWhereTheDecodersSayNothingIsRefusedAsTruncated)
{
    const fs::path arithmetic = work / "arithmetic.jpg", jpegStrip = work / "jpeg-strip.tif",
                   lastStrip = work / "last-strip.tif";
    oru::imgio::test::writeFile(arithmetic.string(), oru::imgio::test::arithmeticJpegCutInItsLastRow());
    oru::imgio::test::writeJpegTiffWithACutStrip(jpegStrip.string(), (work / "scratch.tif").string());
    oru::imgio::test::writeFile(lastStrip.string(),
                                oru::imgio::test::tiffCutInItsLastStrip((work / "scratch.tif").string()));
    const std::pair<fs::path, const char*> cuts[] = {
        {arithmetic, "the file is truncated"},
        {jpegStrip, "the image data is truncated: strip 7 of 7 ends inside its JPEG stream"},
        {lastStrip, "the file is truncated: it ends inside strip 7 of 7"},
    };
    for (const auto& [input, words] : cuts) {
        SCOPED_TRACE(input.string());
        const auto refused = run({ORU_SCRIPT_RUNNER,
                                  script("WAITFORFINISH(60)\nSAVEFILEAS(\"" + (work / "out.tif").string() +
                                         "\")\nQUIT()\n")
                                      .string(),
                                  input.string()},
                                 work);
        EXPECT_EQ(refused.status, 1);
        // Before the run where the header shows the cut, else when the photograph loads.
        const bool named = refused.err == "oru_script_runner: input " + input.string() + ": " + words + "\n" ||
                           refused.err.find("\noru_script_runner: Failed to load image: " + std::string(words) + "\n") !=
                               std::string::npos;
        EXPECT_TRUE(named) << refused.err;
        EXPECT_FALSE(fs::exists(work / "out.tif"));
    }
}

// A photograph far wider than the window whose odd height is below a tile's: its tiles are as high
// as it is, and the preview's halving repeats a row past them (run() fails on a logged check).
TEST_F(ScriptRunner, AWidePhotographOfAnOddHeightRunsWithoutAFailedCheck)
{
    const fs::path input = work / "wide.tif", out = work / "out.tif";
    const std::uint32_t width = 2000, height = 65;
    TIFF* tif = TIFFOpen(input.c_str(), "w");
    ASSERT_TRUE(tif);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    std::vector<std::uint8_t> row(width * 3);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<std::uint8_t>(i + y * 3);
        TIFFWriteScanline(tif, row.data(), y, 0);
    }
    TIFFClose(tif);
    const auto ran =
        run({ORU_SCRIPT_RUNNER,
             script("WAITFORFINISH(60)\nSAVEFILEAS(\"" + out.string() + "\")\nQUIT()\n").string(),
             input.string()},
            work);
    EXPECT_EQ(ran.status, 0) << ran.err;
    const Picture saved = readTiff(out);
    EXPECT_EQ(saved.width, width);
    EXPECT_EQ(saved.height, height);
}

std::vector<std::string> filesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Lines that would lose the photograph: each is refused with its message and the run fails, with
// nothing written (one run for all of them, ending in a SAVEANDQUIT that names no output); then the
// photograph is written over only when the script names it, and other names work whatever their
// letters.
TEST_F(ScriptRunner, CommandsThatWouldLoseThePhotographFailAndWriteNothing)
{
    const fs::path folder = work / "case";
    const std::string photo = (folder / "photo.jpg").string();
    const std::string original = oru::e2e::readWholeFile(ORU_SAMPLE_PHOTO);
    auto freshFolder = [&] {
        fs::remove_all(folder);
        fs::create_directories(folder / "a b");
        fs::copy_file(ORU_SAMPLE_PHOTO, photo);
    };
    const std::pair<std::string, std::string> refused[] = {
        {"SAVEFILEAS(out.jpg)", "SAVEFILEAS needs one file name in double quotes"},
        {"SAVEFILEAS()", "SAVEFILEAS needs one file name in double quotes"},
        {"SAVEFILEAS(\"\")", "SAVEFILEAS needs one file name in double quotes"},
        {"SAVEFILEAS(\"x.bmp\")", "SAVEFILEAS: 'x.bmp' names no format the editor writes"},
        {"SETFILESAVENAME(out.jpg)", "SETFILESAVENAME needs one file name in double quotes"},
        {"SCREENSHOT(\"" + (folder / "missing").string() + "\")", "is no folder this program can write into"},
        {"SETSLIDERVALUE(\"no such slider\", 3)", "no slider is named 'no such slider'; the names are: "},
        {"SAVEANDQUIT()", "image 1 would be written over the photograph it was opened from"},
    };
    freshFolder();
    std::string text = "WAITFORFINISH(60)\n";
    for (const auto& [line, message] : refused)
        text += line + "\n";
    auto result = run({ORU_SCRIPT_RUNNER, script(text).string(), photo}, folder);
    EXPECT_EQ(result.status, 1) << result.err;
    for (const auto& [line, message] : refused)
        EXPECT_NE(result.err.find(message), std::string::npos) << line << "\n" << result.err;
    EXPECT_NE(result.err.find("8 commands failed"), std::string::npos) << result.err;
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"a b", "photo.jpg"}));
    EXPECT_EQ(oru::e2e::readWholeFile(photo), original);

    // Named on purpose, the photograph is written over.
    freshFolder();
    result = run({ORU_SCRIPT_RUNNER,
                  script("WAITFORFINISH(60)\nSETSLIDERVALUE(\"brightness\", 40)\nSAVEFILEAS(\"" + photo +
                         "\")\nQUIT()\n")
                      .string(),
                  photo},
                 folder);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(oru::e2e::readWholeFile(photo), original);

    freshFolder();
    result = run({ORU_SCRIPT_RUNNER,
                  script("WAITFORFINISH(60)\nSAVEFILEAS(\"" + (folder / "a b" / "ü.tif").string() +
                         "\")\nSETFILESAVENAME(\"" + (folder / "r.jpg").string() + "\")\nSAVEANDQUIT()\n")
                      .string(),
                  photo},
                 folder);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"a b", "photo.jpg", "r.jpg"}));
    EXPECT_EQ(readTiff(folder / "a b" / "ü.tif").width, 1280u);
    EXPECT_GT(fs::file_size(folder / "r.jpg"), 10000u);
    EXPECT_EQ(oru::e2e::readWholeFile(photo), original);
}

// A large preset library is still loading when the script starts: SETPRESET as the first command
// waits for it and finds the last preset.
TEST_F(ScriptRunner, SetPresetWaitsForALargeLibraryToLoad)
{
    const fs::path home = work / "home";
    const fs::path presets = home / "Ferrow" / "Tonvale 2" / "UserPresets";
    fs::create_directories(presets);
    fs::create_directories(home / "runtime");
    fs::permissions(home / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    const std::string model = oru::e2e::readWholeFile(fs::path(ORU_PRESET_SOURCE_DIR) / "ClassicDarkroomContrast.op");
    const std::string key = "<key name=\"name\" type=\"string\" value=\"";
    const std::size_t at = model.find(key);
    ASSERT_NE(at, std::string::npos);
    const std::size_t from = at + key.size(), to = model.find('"', from);
    const int count = 5000;
    for (int i = 0; i < count; ++i)
        std::ofstream(presets / ("look" + std::to_string(i) + ".op"))
            << model.substr(0, from) << "Look " << i << model.substr(to);
    Environment environment;
    environment.set("XDG_CONFIG_HOME", home.string());
    environment.set("XDG_DATA_HOME", home.string());
    environment.set("XDG_RUNTIME_DIR", (home / "runtime").string());

    const fs::path out = work / "look.tif";
    const auto result = run({ORU_SCRIPT_RUNNER,
                             script("SETPRESET(\"Look " + std::to_string(count - 1) +
                                    "\")\nWAITFORFINISH(120)\nSAVEFILEAS(\"" + out.string() + "\")\nQUIT()\n")
                                 .string(),
                             ORU_SAMPLE_PHOTO, "--user-settings"},
                            work);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err.find("not found"), std::string::npos) << result.err;
    EXPECT_EQ(readTiff(out).width, 1280u) << result.err;
}

// The person's settings choose French: a run with them speaks French (the sliders' labels in the
// list an unknown name gets), a run with its own settings English.
TEST_F(ScriptRunner, ARunWithThePersonsSettingsSpeaksTheirLanguage)
{
    const fs::path home = work / "home";
    fs::create_directories(home / "Ferrow" / "Tonvale 2");
    fs::create_directories(home / "runtime");
    fs::permissions(home / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    std::ofstream(home / "Ferrow" / "Tonvale 2" / "Tonvale2.cfg")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<configuration>\n  <group name=\"General Settings\">\n"
           "    <key name=\"Language\" type=\"string\" value=\"fr\"/>\n  </group>\n</configuration>\n";
    Environment environment;
    environment.set("XDG_CONFIG_HOME", home.string());
    environment.set("XDG_DATA_HOME", home.string());
    environment.set("XDG_RUNTIME_DIR", (home / "runtime").string());

    const fs::path unknown = script("SETSLIDERVALUE(\"nothing\", 1)\nQUIT()\n");
    const auto person = run({ORU_SCRIPT_RUNNER, unknown.string(), ORU_SAMPLE_PHOTO, "--user-settings"}, work);
    EXPECT_EQ(person.status, 1);
    EXPECT_NE(person.err.find("globalBrightness (Luminosit\xC3\xA9 / Brightness, -100 to 100 %)"),
              std::string::npos)
        << person.err;
    const auto own = run({ORU_SCRIPT_RUNNER, unknown.string(), ORU_SAMPLE_PHOTO}, work);
    EXPECT_EQ(own.status, 1);
    EXPECT_NE(own.err.find("globalBrightness (Brightness, -100 to 100 %)"), std::string::npos) << own.err;
}

// A script written once runs for the next person whatever their language: the sliders, a choice and
// a control-point value named by their English labels and captions, as the usage's examples name them.
TEST_F(ScriptRunner, ARunInThePersonsLanguageKnowsTheSlidersByTheirEnglishLabels)
{
    const fs::path plain = work / "plain.tif", brightened = work / "brightened.tif";
    ASSERT_EQ(run({ORU_SCRIPT_RUNNER,
                   script("WAITFORFINISH(60)\nSAVEFILEAS(\"" + plain.string() + "\")\nQUIT()\n").string(),
                   ORU_SAMPLE_PHOTO},
                  work)
                  .status,
              0);
    const double plainGreen = readTiff(plain).meanGreen;
    const fs::path english = script("SETSLIDERVALUE(\"brightness\", 80)\n"
                                    "SETSLIDERVALUE(\"Brightness (Highlights)\", 10)\n"
                                    "SETSLIDERVALUE(\"shadow protection\", 10)\n"
                                    "SETCOMBOBOXVALUE(\"Toning Preset\", 1)\n"
                                    "ADDCP(0.5, 0.5, 0.2)\n"
                                    "SETCPSLIDERVALUE(\"Amplify Whites\", 0.2)\n"
                                    "WAITFORFINISH(60)\n"
                                    "SAVEFILEAS(\"" +
                                    brightened.string() + "\")\nQUIT()\n");
    for (const char* language : {"fr", "de", "ja"}) {
        SCOPED_TRACE(language);
        const fs::path home = work / (std::string("home-") + language);
        fs::create_directories(home / "Ferrow" / "Tonvale 2");
        fs::create_directories(home / "runtime");
        fs::permissions(home / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        std::ofstream(home / "Ferrow" / "Tonvale 2" / "Tonvale2.cfg")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<configuration>\n  <group name=\"General "
               "Settings\">\n"
               "    <key name=\"Language\" type=\"string\" value=\""
            << language << "\"/>\n  </group>\n</configuration>\n";
        Environment environment;
        environment.set("XDG_CONFIG_HOME", home.string());
        environment.set("XDG_DATA_HOME", home.string());
        environment.set("XDG_RUNTIME_DIR", (home / "runtime").string());
        fs::remove(brightened);
        const auto result =
            run({ORU_SCRIPT_RUNNER, english.string(), ORU_SAMPLE_PHOTO, "--user-settings"}, work);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_GT(readTiff(brightened).meanGreen, plainGreen + 10) << result.err;
    }
}

// The first value of a JPEG's first quantization table: 6 at quality 80, 27 at quality 30.
int firstQuantizer(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t at = bytes.find("\xFF\xDB");
    return at == std::string::npos || at + 5 >= bytes.size() ? -1 : static_cast<unsigned char>(bytes[at + 5]);
}

// The person's save settings choose JPEG quality 30: a run with their settings saves at 30, a run
// with its own at 80, and the person's settings file is as it was after the run.
TEST_F(ScriptRunner, ARunWithThePersonsSettingsSavesAsTheyChoseAndLeavesThemAsTheyWere)
{
    const fs::path home = work / "quality-home";
    const fs::path file = home / "Ferrow" / "Tonvale 2" / "Tonvale2.cfg";
    fs::create_directories(file.parent_path());
    fs::create_directories(home / "runtime");
    fs::permissions(home / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    const std::string settings =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<configuration>\n  <group name=\"Save Settings\">\n"
        "    <key name=\"JPG Quality\" type=\"int\" value=\"30\"/>\n  </group>\n</configuration>\n";
    std::ofstream(file) << settings;
    Environment environment;
    environment.set("XDG_CONFIG_HOME", home.string());
    environment.set("XDG_DATA_HOME", home.string());
    environment.set("XDG_RUNTIME_DIR", (home / "runtime").string());

    const fs::path theirs = work / "theirs.jpg", own = work / "own.jpg";
    const auto person = run({ORU_SCRIPT_RUNNER,
                             script("WAITFORFINISH(60)\nSAVEFILEAS(\"" + theirs.string() + "\")\nQUIT()\n").string(),
                             ORU_SAMPLE_PHOTO, "--user-settings"},
                            work);
    EXPECT_EQ(person.status, 0) << person.err;
    const auto alone = run(
        {ORU_SCRIPT_RUNNER, script("WAITFORFINISH(60)\nSAVEFILEAS(\"" + own.string() + "\")\nQUIT()\n").string(),
         ORU_SAMPLE_PHOTO},
        work);
    EXPECT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(firstQuantizer(theirs), 27);
    EXPECT_EQ(firstQuantizer(own), 6);
    std::ifstream after(file, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()), settings);
}

// Every file under the folder with its bytes, by its path inside it; the log (which the run writes
// as the editor does) and the single-instance lock file left out.
std::map<std::string, std::string> settingsFiles(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name == "Tonvale 2_log.txt" || name == "UniqueAppID-Tonvale2.lock")
            continue;
        files[fs::relative(entry.path(), folder).string() + (entry.is_directory() ? "/" : "")] =
            entry.is_regular_file() ? oru::e2e::readWholeFile(entry.path()) : std::string();
    }
    return files;
}

// A run that applies presets with the person's settings leaves them byte for byte as they were: the
// favourites and the recently used styles of a folder that has them, and no tag files made in a
// fresh one.
TEST_F(ScriptRunner, ARunThatAppliesPresetsLeavesThePersonsSettingsAsTheyWere)
{
    const std::string tags =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<configuration>\n  <group name=\"1\">\n"
        "    <key name=\"name\" type=\"string\" value=\"Sepia Print\"/>\n  </group>\n"
        "</configuration>\n";
    for (const bool fresh : {true, false}) {
        SCOPED_TRACE(fresh ? "a fresh settings folder" : "favourites and recently used styles");
        const fs::path home = work / (fresh ? "fresh-home" : "home");
        const fs::path settings = home / "Ferrow" / "Tonvale 2";
        fs::create_directories(settings);
        fs::create_directories(home / "runtime");
        fs::permissions(home / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        if (!fresh) {
            std::ofstream(settings / "Tonvale2.cfg")
                << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<configuration>\n  <group name=\"Save "
                   "Settings\">\n"
                   "    <key name=\"JPG Quality\" type=\"int\" value=\"90\"/>\n  "
                   "</group>\n</configuration>\n";
            fs::create_directories(settings / "Favorites");
            std::ofstream(settings / "Favorites" / "Favorites_Styles.xml") << tags;
            std::ofstream(settings / "Favorites" / "RecentlyUsed_Styles.xml") << tags;
        }
        const std::map<std::string, std::string> before = settingsFiles(settings);
        Environment environment;
        environment.set("XDG_CONFIG_HOME", home.string());
        environment.set("XDG_DATA_HOME", home.string());
        environment.set("XDG_RUNTIME_DIR", (home / "runtime").string());
        const fs::path out = work / "styled.jpg";
        const auto result = run({ORU_SCRIPT_RUNNER,
                                 script("SETPRESET(\"High Key\")\nWAITFORFINISH(60)\nSETSTYLE(\"Low Key\")\n"
                                        "WAITFORFINISH(60)\nSAVEFILEAS(\"" +
                                        out.string() + "\")\nQUIT()\n")
                                     .string(),
                                 ORU_SAMPLE_PHOTO, "--user-settings"},
                                work);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(fs::exists(out)) << result.err;
        const std::map<std::string, std::string> after = settingsFiles(settings);
        EXPECT_EQ(after, before);
    }
}

TEST_F(ScriptRunner, HelpListsEveryCommandAndSliderAndAWrongCommandLineGetsUsage)
{
    const auto help = run({ORU_SCRIPT_RUNNER, "--help"}, work);
    EXPECT_EQ(help.status, 0);
    for (const char* name : {"OPENFILE",        "SELECTIMAGE",      "WAITFORFINISH",
                             "WAIT(",           "SETSLIDERVALUE",   "SETCOMBOBOXVALUE",
                             "ADDCP",           "SETCPSLIDERVALUE", "SETPRESET",
                             "SETSTYLE",        "SETZOOMLEVEL",     "TOGGLEZOOM",
                             "SETZOOMFACTOR",   "SETZOOMCENTER",    "SETPREVIEWMODE",
                             "SETFILESAVENAME", "SAVEFILEAS",       "SCREENSHOT",
                             "TIMESTAMP",       "LOGOUTPUT",        "SAVEANDQUIT",
                             "QUIT()",          "globalBrightness", "\"Brightness (Highlights)\"",
                             "-100 to 100 %",   "colorFilterHue",   "fine_structure"})
        EXPECT_NE(help.out.find(name), std::string::npos) << name;
    EXPECT_EQ(run({ORU_SCRIPT_RUNNER, "-h"}, work).out, help.out);

    // The first line says what is wrong, the usage follows.
    const std::pair<std::vector<std::string>, const char*> wrongLines[] = {
        {{ORU_SCRIPT_RUNNER}, "oru_script_runner: no SCRIPT given\n"},
        {{ORU_SCRIPT_RUNNER, "--no-such-option", "x.script"}, "oru_script_runner: unknown option --no-such-option\n"},
        {{ORU_SCRIPT_RUNNER, "x.script", "--size", "12"},
         "oru_script_runner: --size 12: not WIDTHxHEIGHT of at least 400x300\n"},
        {{ORU_SCRIPT_RUNNER, "x.script", "--resources"}, "oru_script_runner: --resources needs a value\n"},
    };
    for (const auto& [wrong, said] : wrongLines) {
        const auto result = run(wrong, work);
        EXPECT_EQ(result.status, 2);
        EXPECT_TRUE(result.out.empty());
        EXPECT_EQ(result.err.rfind(std::string(said) + "usage: oru_script_runner", 0), 0u) << result.err;
    }
}

// Until `ready` holds, looked at again whenever an entry of `folder` comes or goes: false after
// `seconds`, or once the program `pid` (when given) has ended without it.
bool awaitInFolder(const fs::path& folder, const std::function<bool()>& ready, int seconds, pid_t pid = -1)
{
    const int changes = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (changes < 0 || ::inotify_add_watch(changes, folder.c_str(),
                                           IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM) < 0) {
        ADD_FAILURE() << "cannot watch " << folder << ": " << std::strerror(errno);
        if (changes >= 0)
            ::close(changes);
        return false;
    }
    // Readable once the program has ended.
    const int ended = pid > 0 ? int(::syscall(SYS_pidfd_open, pid, 0)) : -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool held = false;
    for (;;) {
        // Looked at after the watch is set, so that no change before it is missed.
        if ((held = ready()))
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd fds[2] = {{changes, POLLIN, 0}, {ended, POLLIN, 0}};
        ::poll(fds, ended >= 0 ? 2 : 1, int(left.count()));
        char events[4096];
        while (::read(changes, events, sizeof events) > 0) {
        }
        if (ended >= 0 && (fds[1].revents & POLLIN)) {
            held = ready();
            break;
        }
    }
    if (ended >= 0)
        ::close(ended);
    ::close(changes);
    return held;
}

pid_t spawn(const std::vector<std::string>& args, const fs::path& out, const fs::path& err)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // A launcher in the background (a shell without job control) hands its children SIGINT and
    // SIGQUIT ignored: the run gets them as a terminal's user would, whoever started the test.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGQUIT, SIGTERM})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0)
        pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Added to the signal that ended a run: no exit status is that large, so a run that exits with
// 128 + N is not taken for one that signal N ended.
constexpr int kKilledBy = 256;

int waitFor(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : kKilledBy + WTERMSIG(status);
}

// The file that a twin left in the folder was to become (".NAME.saving-PID-R.EXT" is NAME.EXT's),
// empty when there is none.
std::string twinsFile(const fs::path& folder)
{
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        const std::size_t at = name.find(".saving-");
        if (at != std::string::npos)
            return name.substr(1, at - 1) + entry.path().extension().string();
    }
    return {};
}

bool hasTwin(const fs::path& folder)
{
    return !twinsFile(folder).empty();
}

// An instance socket of a running editor lies in the folder.
bool hasSocket(const fs::path& folder)
{
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".sock")
            return true;
    return false;
}

// SIGTERM or SIGINT while the editor saves: the run dies of the signal, the file being
// written is removed and the files already saved stay whole; the run's temporary settings folder
// goes too.
TEST_F(ScriptRunner, ASignalDuringASaveRemovesThePartialFile)
{
    const fs::path temporary = work / "tmp";
    fs::create_directories(temporary);
    const char* oldTmp = std::getenv("TMPDIR");
    const std::string savedTmp = oldTmp ? oldTmp : "";
    ::setenv("TMPDIR", temporary.c_str(), 1);
    struct Restore
    {
        const char* old;
        std::string saved;
        ~Restore() { old ? ::setenv("TMPDIR", saved.c_str(), 1) : ::unsetenv("TMPDIR"); }
    } restore{oldTmp, savedTmp};
    // Starts a run of 40 saves into the folder and returns once the first save's twin is there.
    auto startSaving = [&](const fs::path& folder) -> pid_t {
        fs::create_directories(folder);
        std::string text = "WAITFORFINISH(60)\n";
        for (int i = 0; i < 40; ++i)
            text += "SAVEFILEAS(\"" + (folder / ("out" + std::to_string(i) + ".tif")).string() + "\")\n";
        const pid_t pid = spawn({ORU_SCRIPT_RUNNER, script(text + "QUIT()\n").string(), ORU_SAMPLE_PHOTO},
                                work / "out.txt", work / "err.txt");
        if (pid <= 0)
            return -1;
        if (awaitInFolder(
                folder, [&] { return hasTwin(folder); }, 120, pid))
            return pid;
        ADD_FAILURE() << (waitpid(pid, nullptr, WNOHANG) == pid ? "the run ended before a save was seen"
                                                                : "no save was seen");
        ::kill(pid, SIGKILL);
        waitFor(pid);
        return -1;
    };
    for (int sig : {SIGTERM, SIGINT}) {
        const fs::path folder = work / ("signal" + std::to_string(sig));
        const pid_t pid = startSaving(folder);
        ASSERT_GT(pid, 0);
        ::kill(pid, sig);
        EXPECT_EQ(waitFor(pid), kKilledBy + sig);
        EXPECT_FALSE(hasTwin(folder)) << "signal " << sig;
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_EQ(readTiff(entry.path()).width, 1280u) << entry.path();
        EXPECT_TRUE(awaitInFolder(
            temporary, [&] { return fs::is_empty(temporary); }, 60))
            << "signal " << sig;
    }

    // Killed outright, a save leaves its twin behind: the next save of that file removes it, and
    // nothing but whole files stays.
    const fs::path folder = work / "killed";
    const pid_t pid = startSaving(folder);
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGKILL);
    EXPECT_EQ(waitFor(pid), kKilledBy + SIGKILL);
    const std::string killedFile = twinsFile(folder);
    ASSERT_FALSE(killedFile.empty());
    const auto after =
        run({ORU_SCRIPT_RUNNER,
             script("WAITFORFINISH(60)\nSAVEFILEAS(\"" + (folder / killedFile).string() + "\")\nQUIT()\n")
                 .string(),
             ORU_SAMPLE_PHOTO},
            work);
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_FALSE(hasTwin(folder));
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(readTiff(entry.path()).width, 1280u) << entry.path();
}

// A settings folder whose lock file cannot serve is not run on unlocked: the run names the file and
// the reason at once and ends with exit status 1.
TEST_F(ScriptRunner, ALockFileThatCannotServeIsNamedWithItsReason)
{
    const fs::path home = work / "home";
    const fs::path settings = home / "Ferrow" / "Tonvale 2";
    fs::create_directories(settings);
    fs::permissions(settings,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
    fs::create_directory_symlink(settings, settings / "UniqueAppID-Tonvale2.lock");
    Environment environment;
    environment.set("XDG_CONFIG_HOME", home.string());
    environment.set("XDG_DATA_HOME", home.string());
    const auto refused = run({ORU_SCRIPT_RUNNER, script("QUIT()\n").string(), "--user-settings"}, work);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("oru_script_runner: the lock file " +
                               (settings / "UniqueAppID-Tonvale2.lock").string() +
                               " is a symbolic link; the script did not run"),
              std::string::npos)
        << refused.err;
}

// Two runs with the person's settings: the second says at once that they are in use.
TEST_F(ScriptRunner, ASecondRunWithTheSameSettingsSaysAtOnceThatTheyAreInUse)
{
    const fs::path home = work / "home";
    fs::create_directories(home / "runtime");
    fs::permissions(home / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    Environment environment;
    environment.set("XDG_CONFIG_HOME", home.string());
    environment.set("XDG_DATA_HOME", home.string());
    environment.set("XDG_RUNTIME_DIR", (home / "runtime").string());

    const fs::path waiting = script("WAIT(600)\nQUIT()\n");
    const fs::path firstScript = work / "first.script";
    fs::rename(waiting, firstScript);
    const pid_t first = spawn({ORU_SCRIPT_RUNNER, firstScript.string(), "--user-settings"},
                              work / "first.out", work / "first.err");
    ASSERT_GT(first, 0);
    // The first run listens once its editor is up.
    ASSERT_TRUE(awaitInFolder(
        home / "runtime", [&] { return hasSocket(home / "runtime"); }, 120, first));

    // The settings are what is guarded: a second run with a runtime folder of its own is refused too.
    fs::create_directories(home / "other-runtime");
    fs::permissions(home / "other-runtime", fs::perms::owner_all, fs::perm_options::replace);
    for (const char* runtime : {"runtime", "other-runtime"}) {
        SCOPED_TRACE(runtime);
        environment.set("XDG_RUNTIME_DIR", (home / runtime).string());
        // With a photograph, which the run would otherwise wait two minutes to see previewed.
        const auto second =
            run({ORU_SCRIPT_RUNNER, script("QUIT()\n").string(), ORU_SAMPLE_PHOTO, "--user-settings"}, work);
        // Answered while the first run still waits out its ten minutes.
        EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0);
        EXPECT_EQ(second.status, 1);
        // In the host program's words, with the folder that is in use.
        EXPECT_EQ(second.err,
                  "oru_script_runner: the settings folder " + (home / "Ferrow" / "Tonvale 2").string() +
                      " is in use by another editor or script run; the script did not run (without "
                      "--user-settings each run has its own)\n");
    }
    ::kill(first, SIGTERM);
    EXPECT_EQ(waitFor(first), kKilledBy + SIGTERM);
    // The refusals are the refused runs' business: nothing of them on the first run's terminal, and
    // its log says that others looked.
    EXPECT_EQ(oru::e2e::readWholeFile(work / "first.err"), "");
    const std::string log = oru::e2e::readWholeFile(home / "Ferrow" / "Tonvale 2" / "Tonvale 2_log.txt");
    EXPECT_NE(log.find("Another run looked whether this one listens on the instance socket"),
              std::string::npos)
        << log;
}

// A runtime folder deep enough that its sockets' paths pass what a socket's name holds: the editor
// still listens there, and a second run finds it.
TEST_F(ScriptRunner, AnEditorAndASecondRunFindEachOtherInADeepRuntimeFolder)
{
    const fs::path home = work / "home";
    const fs::path runtime = home / std::string(60, 'r') / std::string(60, 'u');
    fs::create_directories(runtime);
    for (fs::path folder = runtime; folder != home; folder = folder.parent_path())
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    ASSERT_GT(runtime.string().size(), 108u);
    Environment environment;
    environment.set("XDG_CONFIG_HOME", home.string());
    environment.set("XDG_DATA_HOME", home.string());
    environment.set("XDG_RUNTIME_DIR", runtime.string());

    const fs::path firstScript = work / "first.script";
    fs::rename(script("WAIT(600)\nQUIT()\n"), firstScript);
    const pid_t first = spawn({ORU_SCRIPT_RUNNER, firstScript.string(), "--user-settings"},
                              work / "first.out", work / "first.err");
    ASSERT_GT(first, 0);
    const fs::path log = home / "Ferrow" / "Tonvale 2" / "Tonvale 2_log.txt";
    // The editor is up once its script waits; it listens from before that.
    const bool listening = awaitInFolder(
        runtime, [&] { return hasSocket(runtime); }, 120, first);
    if (!listening)
        ::kill(first, SIGKILL);
    ASSERT_TRUE(listening) << oru::e2e::readWholeFile(log);

    const auto second = run({ORU_SCRIPT_RUNNER, script("QUIT()\n").string(), "--user-settings"}, work);
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find("is in use by another editor or script run"), std::string::npos) << second.err;
    ::kill(first, SIGTERM);
    EXPECT_EQ(waitFor(first), kKilledBy + SIGTERM);
    const std::string said = oru::e2e::readWholeFile(log);
    EXPECT_NE(said.find("Another run looked whether this one listens on the instance socket"),
              std::string::npos)
        << said;
}

} // namespace
