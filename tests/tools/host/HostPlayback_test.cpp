// Played-back settings through the host program: a setting that cannot be read, or has nothing in
// it, is refused (exit 1, nothing written, its cause said), never played as the default look; a number
// out of a parameter's range is clamped as the editor's slider clamps it, and said so.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "HostCore.h"
#include "HostDocumentFile.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/PixelFormat.h"
#include "imgio/TiffSaver.h"
#include "metadata/MetadataFixtures.h"
#include "text/Encode.h"
#include "xml/XmlDocument.h"

namespace oru::test::playback {
namespace {

namespace host = platform::host;

struct Folder
{
    Folder()
    {
        char name[] = "/tmp/oru_host_playback_XXXXXX";
        path = ::mkdtemp(name);
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::pair<int, std::string> runHost(const std::vector<std::string>& args, const Folder& dir,
                                    const std::string& prefix = {})
{
    std::string command = prefix +
        " XDG_DATA_HOME='" + dir.path + "' XDG_CONFIG_HOME='" + dir.path + "' " ORU_HOST_PROGRAM;
    for (const std::string& a : args)
        command += " '" + a + "'";
    command += " >/dev/null 2>'" + dir.file("stderr") + "'";
    const int status = std::system(command.c_str());
    return {WEXITSTATUS(status), readAll(dir.file("stderr"))};
}

// Every log the plug-in wrote under the folder, joined.
std::string logs(const Folder& dir)
{
    std::string all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path))
        if (entry.is_regular_file() && entry.path().string().find("_log") != std::string::npos)
            all += readAll(entry.path().string());
    return all;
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

// The recorded descriptor with its 'conf' text (Base64 of the filter state) made by `change`.
template <class F>
void writeVariant(const std::string& recorded, const std::string& path, F change)
{
    hostapp::HostCore core(4, 4, 1, false);
    const std::string bytes = readAll(recorded);
    ASSERT_TRUE(core.setDescriptorBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
    auto entries = core.descriptor();
    bool changed = false;
    for (auto& e : entries) {
        if (e.key != host::fourCC("conf"))
            continue;
        text::FastString xml;
        ASSERT_TRUE(text::base64DecodeToString(text::FastString(e.asText().c_str()), xml));
        e = hostapp::DescriptorEntry::text(host::fourCC("conf"), change(xml.toStdString()));
        changed = true;
    }
    ASSERT_TRUE(changed);
    core.setDescriptor(entries);
    const auto out = core.descriptorBytes();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), out.size());
}

std::string encode(const std::string& xml)
{
    return text::base64Encode(xml.data(), xml.size()).toStdString();
}

// The XML with the value of the parameter replaced.
std::string withValue(std::string xml, const std::string& parameter, const std::string& value)
{
    const std::string at = "name=\"" + parameter + "\" value=\"";
    const size_t p = xml.find(at);
    if (p == std::string::npos)
        return "parameter not recorded: " + parameter;
    const size_t begin = p + at.size();
    return xml.replace(begin, xml.find('"', begin) - begin, value);
}

std::vector<std::uint16_t> row(const std::string& path)
{
    auto doc = hostapp::loadHostDocument(path, {});
    std::vector<std::uint16_t> samples;
    for (int x = 0; x < 96; x += 5)
        samples.push_back(doc.host->sample16(x, 30, 0));
    return samples;
}

// Both tests start from the same recorded run of the plug-in: it is made once, and each test gets
// a copy of its folder (input, setting, output, the plug-in's settings and log).
class HostPlayback : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        recorded = new Folder;
        writeInput(recorded->file("in.tif"), 96, 64);
        std::tie(recordStatus, recordErr) = runHost(
            {"--record", recorded->file("look.bin"), recorded->file("in.tif"), recorded->file("out.tif")},
            *recorded);
        recordLogs = logs(*recorded);
    }
    static void TearDownTestSuite()
    {
        delete recorded;
        recorded = nullptr;
    }
    void SetUp() override
    {
        std::filesystem::copy(recorded->path, dir.path, std::filesystem::copy_options::recursive);
    }

    static inline Folder* recorded = nullptr;
    static inline int recordStatus = -1;
    static inline std::string recordErr, recordLogs;
    Folder dir;
};

TEST_F(HostPlayback, DamagedSettingsAreRefusedAndFarValuesClamped)
{
    auto [status, err] = std::make_pair(recordStatus, recordErr);
    ASSERT_EQ(status, 0) << err;
    // A start of the plug-in used to log disconnects of connections that were never made.
    EXPECT_EQ(recordLogs.find("util/Signal.cpp"), std::string::npos);

    struct Refused
    {
        const char* name;
        std::string (*change)(const std::string&);
        const char* cause;
    };
    const Refused refused[] = {
        {"Base64 cut short", [](const std::string& x) { const std::string b = encode(x + '\0'); return b.substr(0, b.size() / 2); },
         "cut short"},
        {"XML cut short", [](const std::string& x) { return encode(x.substr(0, x.size() / 2)); }, "cut short"},
        {"CDATA at the head", [](const std::string& x) { return encode("<![CDATA[x]]>" + x + '\0'); }, "cut short"},
        {"NaN", [](const std::string& x) { return encode(withValue(x, "globalContrast", "nan") + '\0'); },
         "is not a number"},
        {"unknown module",
         [](const std::string& x) {
             std::string y = x;
             const size_t p = y.find("<filter name=\"");
             return encode(p == std::string::npos ? y : y.insert(p + 14, "No") + '\0');
         },
         "unknown filter module"},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.name);
        writeVariant(dir.file("look.bin"), dir.file("bad.bin"), c.change);
        std::filesystem::remove(dir.file("bad.tif"));
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path))
            if (entry.path().string().find("_log") != std::string::npos)
                std::filesystem::remove(entry.path());
        std::tie(status, err) = runHost({"--play", dir.file("bad.bin"), dir.file("in.tif"), dir.file("bad.tif")}, dir);
        EXPECT_EQ(status, 1) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(err.rfind("oru_host: ", 0), 0u) << err;
        EXPECT_FALSE(std::filesystem::exists(dir.file("bad.tif")));
        EXPECT_NE(logs(dir).find(c.cause), std::string::npos) << "the cause is logged";
    }

    // Far out of range: the slider's end is used, and the run says so.
    for (const std::string value : {"1e30", "-3.4e38"}) {
        SCOPED_TRACE(value);
        writeVariant(dir.file("look.bin"), dir.file("far.bin"),
                     [&](const std::string& x) { return encode(withValue(x, "globalContrast", value) + '\0'); });
        std::tie(status, err) = runHost({"--play", dir.file("far.bin"), dir.file("in.tif"), dir.file("far.tif")}, dir);
        ASSERT_EQ(status, 0) << err;
        const std::string said = "globalContrast = " + value + " is out of its range ";
        const size_t at = err.find(said);
        ASSERT_NE(at, std::string::npos) << err;
        const size_t used = err.find("; ", at) + 2;
        const std::string bound = err.substr(used, err.find(" is used", used) - used);
        writeVariant(dir.file("look.bin"), dir.file("end.bin"),
                     [&](const std::string& x) { return encode(withValue(x, "globalContrast", bound) + '\0'); });
        std::tie(status, err) = runHost({"--play", dir.file("end.bin"), dir.file("in.tif"), dir.file("end.tif")}, dir);
        ASSERT_EQ(status, 0) << err;
        EXPECT_EQ(err.find("out of its range"), std::string::npos) << err;
        EXPECT_EQ(row(dir.file("far.tif")), row(dir.file("end.tif"))) << "played as " << bound;
    }
}

// A setting with nothing in it is no setting: refused like a damaged one, never run as the default look.
TEST_F(HostPlayback, AnEmptySettingIsRefused)
{
    const struct
    {
        const char* name;
        std::string bytes;
        const char* cause;
    } cases[] = {
        {"no bytes", "", "(empty)"},
        {"white space", " \n\t \r\n", "(only white space)"},
        {"white space as long as an entry", std::string(40, ' '), "(only white space)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir.file("empty.bin"), std::ios::binary) << c.bytes;
        auto [status, err] =
            runHost({"--play", dir.file("empty.bin"), dir.file("in.tif"), dir.file("empty.tif")}, dir);
        EXPECT_EQ(status, 1) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(err.rfind("oru_host: " + dir.file("empty.bin") + ": not a recorded setting " + c.cause, 0),
                  0u)
            << err;
        EXPECT_FALSE(std::filesystem::exists(dir.file("empty.tif")));
    }
}

// A TIFF whose GPS directory is damaged at its longitude, played into each format: the title, rating,
// keyword, Make and exposure time stay, the position goes whole, and one note says where the
// directory is damaged and what went. All of its metadata once went.
TEST_F(HostPlayback, ADamagedGpsDirectoryOfATiffCostsOnlyThePosition)
{
    ASSERT_EQ(recordStatus, 0) << recordErr;
    const std::vector<std::uint8_t> tiff = tiffWithDamagedGpsDirectory();
    const std::string in = dir.file("gps.tif");
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char*>(tiff.data()), std::streamsize(tiff.size()));
    for (const char* name : {"gps.jpg", "gps-out.tif", "gps.png"}) {
        SCOPED_TRACE(name);
        const auto [status, err] = runHost({"--play", dir.file("look.bin"), in, dir.file(name)}, dir);
        ASSERT_EQ(status, 0) << err;
        const std::string note = "note: the metadata of " + in +
                                 " is carried without what follows: what its GPS directory holds from where it "
                                 "is damaged on (at exif:GPSLongitude: it ends before a directory or a value it "
                                 "points at); the GPS position of the EXIF block, as it lacks its longitude\n";
        EXPECT_NE(err.find(note), std::string::npos) << err;
        const auto out = hostapp::loadHostDocument(dir.file(name), {});
        ASSERT_TRUE(out.metadata);
        for (const auto& [key, value] : {std::pair<const char*, const char*>{"dc:title", "Harbour at dawn"},
                                         {"xmp:Rating", "4"},
                                         {"dc:subject", "sea"},
                                         {"tiff:Make", "Gullcam"},
                                         {"exif:ExposureTime", "1/250"}}) {
            text::FastString got;
            EXPECT_TRUE(out.metadata->get(text::FastString(key), got)) << key;
            EXPECT_EQ(got.toStdString(), value) << key;
        }
        for (const char* key : {"exif:GPSLatitude", "exif:GPSLongitude", "exif:GPSTimeStamp"}) {
            text::FastString got;
            EXPECT_FALSE(out.metadata->get(text::FastString(key), got)) << key << " = " << got.toStdString();
        }
    }
}

// Only the editor needs a display: a recorded look plays back with DISPLAY unset, to the same pixels.
TEST_F(HostPlayback, PlaysBackWithoutAnXDisplay)
{
    auto [status, err] = std::make_pair(recordStatus, recordErr);
    ASSERT_EQ(status, 0) << err;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path))
        if (entry.is_regular_file() && entry.path().string().find("_log") != std::string::npos)
            std::filesystem::remove(entry.path());
    std::tie(status, err) =
        runHost({"--play", dir.file("look.bin"), dir.file("in.tif"), dir.file("headless.tif")}, dir, "env -u DISPLAY");
    ASSERT_EQ(status, 0) << err;
    EXPECT_EQ(row(dir.file("out.tif")), row(dir.file("headless.tif")));
    // Nothing went wrong: neither the editor's window, which a playback never shows, nor the
    // photograph's missing profile is an error.
    const std::string log = logs(dir);
    EXPECT_NE(log.find("No color profile found: sRGB assumed"), std::string::npos);
    std::string errors;
    for (std::size_t at = 0; (at = log.find("ERROR\t", at)) != std::string::npos; ++at)
        if (at == 0 || log[at - 1] == '\n')
            errors += log.substr(at, log.find('\n', at) - at) + "\n";
    EXPECT_EQ(errors, "");
}

// A lock that someone keeps on a file a run used to wait for: the settings file's old twin
// "Tonvale2.cfg.tmp" (kept by a run of the same user, or left behind and kept by another user through
// a descriptor open for reading), or the log. The playback ends all the same, its output written and
// its settings saved through a twin of its own; the old twin, a leftover beside the settings file,
// is removed. The host is killed if it does not end in a time far
// beyond its own bounds, so that a wait without a bound fails the test instead of hanging it.
TEST_F(HostPlayback, ALockKeptByAnotherProgramHoldsNoPlaybackUp)
{
    ASSERT_EQ(recordStatus, 0) << recordErr;
    const std::string settings = dir.path + "/Ferrow/Tonvale 2";
    const struct
    {
        const char* what;
        const char* file;
        int open;
        int lock;
    } cases[] = {
        {"the old settings twin, kept by a run", "Tonvale2.cfg.tmp", O_RDWR | O_CREAT, LOCK_EX},
        {"the old settings twin, kept for reading", "Tonvale2.cfg.tmp", O_RDONLY | O_CREAT, LOCK_SH},
        {"the log", "Tonvale 2_log.txt", O_RDONLY, LOCK_EX},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string kept = settings + "/" + c.file;
        const int fd = ::open(kept.c_str(), c.open | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << kept;
        ASSERT_EQ(::flock(fd, c.lock), 0);
        const std::string output = dir.file("kept" + std::to_string(++n) + ".tif");
        const auto [status, err] = runHost({"--play", dir.file("look.bin"), dir.file("in.tif"), output}, dir,
                                           "timeout -s KILL 600 env");
        ::close(fd);
        EXPECT_EQ(status, 0) << err;
        EXPECT_TRUE(std::filesystem::exists(output));
        if (std::filesystem::exists(output)) {
            EXPECT_EQ(row(output), row(dir.file("out.tif")));
        }
        const std::string configuration = readAll(settings + "/Tonvale2.cfg");
        EXPECT_FALSE(xml::XmlDocument::fromString(text::FastString(configuration.c_str())).empty())
            << configuration;
        EXPECT_EQ(std::filesystem::exists(kept), std::string(c.file) == "Tonvale 2_log.txt");
        for (const auto& entry : std::filesystem::directory_iterator(settings))
            EXPECT_EQ(entry.path().filename().string().find(".saving-"), std::string::npos) << entry.path();
    }
    EXPECT_NE(readAll(settings + "/Tonvale 2_log.txt").find("The log file is kept locked by another program"),
              std::string::npos);
}

// Playbacks side by side over one settings folder, as a batch run with xargs -P 8 starts them: none
// is refused, each writes its output with the recorded look, and the settings file and the log they
// share stay whole. The test keeps the log open as another run would, so every playback adds to it:
// it ends up with the earlier lines and every record of all eight runs, each record complete.
TEST_F(HostPlayback, PlaybacksSideBySideShareOneSettingsFolder)
{
    ASSERT_EQ(recordStatus, 0) << recordErr;
    const std::string settings = dir.path + "/Ferrow/Tonvale 2";
    std::ofstream(dir.file("play.sh")) << "XDG_DATA_HOME=\"$1\" XDG_CONFIG_HOME=\"$1\" " ORU_HOST_PROGRAM
                                          " --play \"$1/look.bin\" \"$1/in.tif\" \"$1/out$2.tif\" >/dev/null "
                                          "2>\"$1/err$2\"\n"
                                          "echo $? >\"$1/status$2\"\n";
    const std::string logPath = settings + "/Tonvale 2_log.txt";
    const std::string earlier = readAll(logPath);
    ASSERT_FALSE(earlier.empty());
    const int writing = ::open(logPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(writing, 0);
    ASSERT_EQ(::flock(writing, LOCK_SH), 0);
    // A placeholder no temporary folder's name holds: xargs replaces it in every argument.
    const std::string command =
        "seq 1 8 | xargs -P 8 -I {} sh '" + dir.file("play.sh") + "' '" + dir.path + "' {}";
    const int batch = std::system(command.c_str());
    ::close(writing);
    ASSERT_EQ(batch, 0);
    const std::vector<std::uint16_t> look = row(dir.file("out.tif"));
    for (int n = 1; n <= 8; ++n) {
        const std::string i = std::to_string(n);
        SCOPED_TRACE("run " + i);
        EXPECT_EQ(std::atoi(readAll(dir.file("status" + i)).c_str()), 0) << readAll(dir.file("err" + i));
        ASSERT_TRUE(std::filesystem::exists(dir.file("out" + i + ".tif")));
        EXPECT_EQ(row(dir.file("out" + i + ".tif")), look);
    }
    const std::string configuration = readAll(settings + "/Tonvale2.cfg");
    EXPECT_FALSE(xml::XmlDocument::fromString(text::FastString(configuration.c_str())).empty())
        << configuration;
    EXPECT_FALSE(std::filesystem::exists(settings + "/Tonvale2.cfg.tmp"));
    for (const auto& entry : std::filesystem::directory_iterator(settings))
        EXPECT_EQ(entry.path().filename().string().find(".saving-"), std::string::npos) << entry.path();

    const std::string log = readAll(logPath);
    EXPECT_EQ(log.rfind(earlier, 0), 0u) << "the lines of the run still writing were cut off";
    EXPECT_EQ(log.find('\0'), std::string::npos) << "a run wrote over the lines of another";
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
    std::size_t start = 0;
    int broken = 0;
    std::set<std::string> began, finished;
    for (std::size_t end = log.find("\r\n"); end != std::string::npos; end = log.find("\r\n", start)) {
        const std::string line = log.substr(start, end - start);
        start = end + 2;
        // A record's text may hold line feeds of its own; records end in CR LF.
        bool whole = std::count(line.begin(), line.end(), '\t') >= 3;
        const std::size_t tab = line.find('\t');
        const std::string level = line.substr(0, tab);
        whole = whole && (level == "TRACE" || level == "DEBUG" || level == "INFO" || level == "WARNING" ||
                          level == "ERROR" || level == "CRITICAL");
        if (!whole && ++broken <= 3)
            ADD_FAILURE() << "not a whole log record: " << line;
        // Each run's first and last call of the plug-in, by the run's main thread.
        const std::size_t idEnd = line.find('\t', tab + 1);
        const std::string id = whole ? line.substr(tab + 1, idEnd - tab - 1) : std::string();
        if (line.find("Photoshop: Selector 1 ") != std::string::npos)
            began.insert(id);
        if (line.find("Photoshop: Selector 5 ") != std::string::npos)
            finished.insert(id);
    }
    EXPECT_EQ(broken, 0);
    // The recording run's, and the eight playbacks'.
    EXPECT_EQ(began.size(), 9u);
    EXPECT_EQ(finished, began);
}

} // namespace
} // namespace oru::test::playback
