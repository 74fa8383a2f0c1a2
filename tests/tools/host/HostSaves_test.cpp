// The host program's files under bad conditions: large saves, full disks, signals, outputs that name
// the photograph or cannot be written, settings that name temporary images, PNG output, metadata past
// its bounds and a plug-in that fails.

#include <gtest/gtest.h>

#include <png.h>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "HostDocumentFile.h"
#include "HostTestUtil.h"
#include "filesystem/RandomAccessFile.h"
#include "filesystem/SaveTarget.h"
#include "icc/ColorProfile.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/ImageSource.h"
#include "imaging/PixelFormat.h"
#include "imgio/ImageLoaderFactory.h"
#include "imgio/Metadata.h"
#include "imgio/TiffSaver.h"
#include "metadata/MetaData.h"
#include "metadata/MetadataFixtures.h"
#include "metadata/XmpHelper.h"
#include "support/KeywordTiff.h"
#include "text/Encode.h"

extern char** environ;

namespace oru::test {
namespace {

namespace fs = std::filesystem;
namespace host = platform::host;

// The files of a folder whose names hold `part`.
std::vector<std::string> filesWith(const std::string& folder, const std::string& part)
{
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().find(part) != std::string::npos)
            found.push_back(e.path().filename().string());
    return found;
}

// A listening Unix-domain socket at `path`; the descriptor, or -1.
int bindUnixSocket(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A setting as --record writes it, holding the given entries.
void writeSetting(const std::string& path, const std::vector<hostapp::DescriptorEntry>& entries)
{
    hostapp::HostCore core(1, 1, 1, false);
    core.setDescriptor(entries);
    const std::vector<std::uint8_t> bytes = core.descriptorBytes();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(HostSaves, EverySizeOfSaveEnds)
{
    // Around the sizes where the save changes its ways: the writeback of every 16 MB, and the 96 MB
    // that the rows waiting for the writer may hold (a document in memory is one piece of that
    // size). Above the latter, the save never ended.
    struct Case
    {
        int w, h;
        const char* what;
    };
    const Case cases[] = {
        {640, 480, "below one writeback"},
        {2400, 1200, "past one writeback"},
        {4096, 4095, "just below the rows' limit"},
        {4096, 4097, "just above the rows' limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeRawTiff16(dir.file("in.tif"), c.w, c.h);
        // A save that hangs is ended and counted as a failure, not waited for by the suite.
        const HostRun run =
            runHostProgram({"--pass-through", dir.file("in.tif"), dir.file("out.tif")}, dir, "timeout -s KILL 900");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_GE(fs::file_size(dir.file("out.tif")), std::uintmax_t(c.w) * std::uintmax_t(c.h) * 6);
        EXPECT_TRUE(filesWith(dir.path, ".saving-").empty());
        if (std::uintmax_t(c.w) * std::uintmax_t(c.h) > 4000000)
            continue;
        auto out = hostapp::loadHostDocument(dir.file("out.tif"), {});
        for (const auto& [x, y] : {std::pair<int, int>{0, 0}, {c.w - 1, c.h - 1}, {c.w / 2, c.h / 3}})
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(out.host->sample16(x, y, k), hostapp::toHost16(std::uint16_t(rawSample(x, y, k))), 1)
                    << x << "," << y;
    }
}

TEST(HostSaves, ASettingThatCannotBeWrittenLeavesTheOldOneWhole)
{
    TempDir dir;
    writeRawTiff16(dir.file("in.tif"), 64, 48);
    std::ofstream(dir.file("look.setting")) << "the setting kept from an earlier run";
    // A disk that is full: no byte can be written (the limit's signal is ignored, so writes fail).
    const HostRun run = runHostProgram(
        {"--pass-through", "--record", dir.file("look.setting"), dir.file("in.tif"), dir.file("out.tif")}, dir,
        "ulimit -f 0; trap '' XFSZ;");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("setting " + dir.file("look.setting") + ": cannot be written"), std::string::npos)
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(readText(dir.file("look.setting")), "the setting kept from an earlier run");
    EXPECT_TRUE(filesWith(dir.path, ".saving-").empty());
    EXPECT_FALSE(fs::exists(dir.file("out.tif")));
    // With room, the new setting replaces the old and plays back.
    ASSERT_EQ(runHost({"--pass-through", "--record", dir.file("look.setting"), dir.file("in.tif"),
                       dir.file("out.tif")},
                      dir)
                  .first,
              0);
    EXPECT_EQ(runHost({"--pass-through", "--play", dir.file("look.setting"), dir.file("in.tif"),
                       dir.file("again.tif")},
                      dir)
                  .first,
              0);
}

TEST(HostSaves, OnlyATemporaryImageTheHostWroteIsPasted)
{
    TempDir dir;
    writeRawTiff16(dir.file("temp.tif"), 120, 80);
    {
        auto data = imaging::ImageData<std::uint16_t, 3>::create(120, 80);
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 360; ++x)
                data->line(y)[x] = 1000;
        ASSERT_EQ(imgio::TiffSaver::create(imaging::Image::fromImageData(data), {}, {}, 0, 0)
                      ->save(text::FastString(dir.file("in.tif").c_str()), imaging::PfRGB16, {}),
                  0);
    }
    // --from-temp: the host writes the image as the temporary file in a private folder of its own,
    // the temp-file run pastes it, and the folder is gone afterwards.
    HostRun run = runHostProgram({"--pass-through", "--from-temp", dir.file("temp.tif"), dir.file("in.tif"),
                                  dir.file("out.tif")},
                                 dir);
    ASSERT_EQ(run.status, 0) << run.err;
    {
        auto out = hostapp::loadHostDocument(dir.file("out.tif"), {});
        for (const auto& [x, y] : {std::pair<int, int>{0, 0}, {119, 79}, {60, 33}})
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(out.host->sample16(x, y, k), hostapp::toHost16(std::uint16_t(rawSample(x, y, k))), 1);
    }
    EXPECT_TRUE(filesWith(dir.path, "oru_host-").empty());
    // A temporary image of another size is refused before anything runs.
    writeRawTiff16(dir.file("small.tif"), 20, 20);
    run = runHostProgram({"--pass-through", "--from-temp", dir.file("small.tif"), dir.file("in.tif"),
                          dir.file("none.tif")},
                         dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("not the size of the document"), std::string::npos) << run.err;

    // A played setting that names a temporary image itself: whatever it names, the run is refused
    // at once, with nothing read from the file and nothing written.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", dir.file("zero-link").c_str()), 0);
    for (const std::string& named : {dir.file("fifo"), std::string("/dev/zero"), dir.file("zero-link"),
                                     dir.file("temp.tif"), dir.file("missing")}) {
        SCOPED_TRACE(named);
        writeSetting(dir.file("bad.setting"),
                     {hostapp::DescriptorEntry::integer(host::fourCC("cpTI"), 1),
                      hostapp::DescriptorEntry::text(
                          host::fourCC("TIfn"), text::base64Encode(named.c_str(), named.size() + 1).toStdString())});
        for (bool passThrough : {true, false}) {
            std::vector<std::string> args = {"--play", dir.file("bad.setting"), dir.file("in.tif"), dir.file("none.tif")};
            if (passThrough)
                args.insert(args.begin(), "--pass-through");
            run = runHostProgram(args, dir, "timeout -s KILL 300");
            EXPECT_EQ(run.status, 1) << run.err;
            EXPECT_NE(run.err.find("names a temporary image file"), std::string::npos) << run.err;
            EXPECT_FALSE(fs::exists(dir.file("none.tif")));
        }
    }
}

TEST(HostSaves, TheOutputIsNeverThePhotograph)
{
    TempDir dir;
    writeRawTiff16(dir.file("in.tif"), 64, 48);
    const std::string before = readText(dir.file("in.tif"));
    fs::create_directory(dir.file("sub"));
    fs::create_symlink(dir.file("in.tif"), dir.file("link.tif"));
    fs::create_hard_link(dir.file("in.tif"), dir.file("hard.tif"));
    for (const std::string& output : {dir.file("in.tif"), dir.path + "/./in.tif", dir.path + "/sub/../in.tif",
                                      dir.file("link.tif"), dir.file("hard.tif")}) {
        const HostRun run = runHostProgram({"--pass-through", dir.file("in.tif"), output}, dir);
        EXPECT_EQ(run.status, 1) << output;
        EXPECT_NE(run.err.find("is the photograph itself"), std::string::npos) << run.err;
        EXPECT_EQ(readText(dir.file("in.tif")), before) << output;
    }
    // Nor is the recorded setting.
    const HostRun run =
        runHostProgram({"--pass-through", "--record", dir.file("link.tif"), dir.file("in.tif"), dir.file("x.tif")}, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("is the photograph itself"), std::string::npos) << run.err;
    EXPECT_EQ(readText(dir.file("in.tif")), before);
    EXPECT_EQ(runHost({"--pass-through", dir.file("in.tif"), dir.file("sub/other.tif")}, dir).first, 0);
}

TEST(HostSaves, PngOutputKeepsSixteenBitsTheProfileAndTheMetadata)
{
    TempDir dir;
    auto data = imaging::ImageData<std::uint16_t, 3>::create(90, 60);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 270; ++x)
            data->line(y)[x] = std::uint16_t(rawSample(x / 3, y, x % 3));
    auto metadata = imgio::MetadataPtr(new imgio::Metadata);
    metadata->set(text::FastString("dc:title"), text::FastString("Harbour at dusk"));
    const auto profile = util::constPointerCast<icc::ColorProfile>(icc::ColorProfile::fromStandard(icc::ADOBE_RGB_1998));
    ASSERT_TRUE(profile);
    ASSERT_EQ(imgio::TiffSaver::create(imaging::Image::fromImageData(data), profile, metadata, 0, 0)
                  ->save(text::FastString(dir.file("in.tif").c_str()), imaging::PfRGB16, {}),
              0);
    const HostRun run = runHostProgram({"--pass-through", dir.file("in.tif"), dir.file("out.PNG")}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    // The file's own chunks, as other programs read them.
    std::FILE* file = std::fopen(dir.file("out.PNG").c_str(), "rb");
    ASSERT_TRUE(file);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        FAIL() << "the PNG cannot be read";
    }
    png_init_io(png, file);
    png_read_info(png, info);
    EXPECT_EQ(png_get_bit_depth(png, info), 16);
    EXPECT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_RGB);
    png_charp name = nullptr;
    int compression = 0;
    png_bytep icc = nullptr;
    png_uint_32 iccSize = 0;
    ASSERT_EQ(png_get_iCCP(png, info, &name, &compression, &icc, &iccSize), PNG_INFO_iCCP);
    EXPECT_EQ(std::vector<unsigned char>(icc, icc + iccSize), profile->data());
    png_textp texts = nullptr;
    int count = 0;
    png_get_text(png, info, &texts, &count);
    bool titled = false;
    for (int i = 0; i < count; ++i)
        titled = titled || (std::string(texts[i].key) == "XML:com.adobe.xmp" && texts[i].text &&
                            std::string(texts[i].text).find("Harbour at dusk") != std::string::npos);
    EXPECT_TRUE(titled) << "the XMP packet with the title";
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    auto out = hostapp::loadHostDocument(dir.file("out.PNG"), {});
    EXPECT_EQ(out.host->bytesPerChannel(), 2);
    for (const auto& [x, y] : {std::pair<int, int>{0, 0}, {89, 59}, {41, 17}})
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(out.host->sample16(x, y, k), hostapp::toHost16(std::uint16_t(rawSample(x, y, k))), 1);
}

// A PNG whose XMP packet holds a title, a rating and 102,400 keywords as a bag of bags: the output
// keeps the title, the rating and the first keywords, and the run says once what it left out. Such a
// list used to make the whole packet vanish without a word.
TEST(HostSaves, AnXmpListPastTheBoundKeepsTheRestOfThePacket)
{
    TempDir dir;
    std::string xmp =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
        "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' "
        "xmlns:dc='http://purl.org/dc/elements/1.1/' xmp:Rating='4'><dc:title><rdf:Alt>"
        "<rdf:li xml:lang='x-default'>Harbour at dawn</rdf:li></rdf:Alt></dc:title><dc:subject><rdf:Bag>";
    for (int b = 0; b < 400; ++b) {
        xmp += "<rdf:li><rdf:Bag>";
        for (int i = 0; i < 256; ++i)
            xmp += "<rdf:li>k</rdf:li>";
        xmp += "</rdf:Bag></rdf:li>";
    }
    xmp += "</rdf:Bag></dc:subject></rdf:Description></rdf:RDF></x:xmpmeta>";
    std::FILE* file = std::fopen(dir.file("in.png").c_str(), "wb");
    ASSERT_TRUE(file);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, 64, 64, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_text text{};
    text.compression = PNG_ITXT_COMPRESSION_zTXt;
    text.key = const_cast<char*>("XML:com.adobe.xmp");
    text.text = xmp.data();
    text.itxt_length = xmp.size();
    png_set_text(png, info, &text, 1);
    png_write_info(png, info);
    std::vector<png_byte> row(64 * 3, 90);
    for (int y = 0; y < 64; ++y)
        png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);

    const HostRun run = runHostProgram({"--pass-through", dir.file("in.png"), dir.file("out.tif")}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::size_t note = run.err.find("note: the metadata of");
    EXPECT_NE(note, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("note:", note + 1), std::string::npos) << run.err;
    // Kept as the bags they are, as many whole as one list's nodes allow.
    EXPECT_NE(run.err.find("dc:subject: 194 of 400 items kept"), std::string::npos) << run.err;
    filesystem::RandomAccessFileStd f(dir.file("out.tif").c_str(), filesystem::RandomAccessFileStd::ReadOnly);
    util::SharedPtr<imgio::ImageLoaderInterface> loader = imgio::createImageLoader(f);
    ASSERT_TRUE(loader);
    text::FastString title, rating;
    EXPECT_TRUE(loader->metadata()->get(text::FastString("dc:title"), title));
    EXPECT_EQ(title.toStdString(), "Harbour at dawn");
    EXPECT_TRUE(loader->metadata()->get(text::FastString("xmp:Rating"), rating));
    EXPECT_EQ(rating.toStdString(), "4");
    const auto read = loader->metadata();
    const metadata::PropertyValue* stored = read->value(text::FastString("dc:subject"));
    ASSERT_TRUE(stored && stored->kind == metadata::ValueKind::Tree);
    const std::vector<metadata::XmpNode>& nodes = stored->nodes;
    EXPECT_EQ(
        std::count_if(nodes.begin(), nodes.end(), [](const metadata::XmpNode& n) { return n.value == "k"; }),
        194 * 256);
}

TEST(HostSaves, AnInterruptedSaveLeavesNoPartialFile)
{
    TempDir dir;
    writeRawTiff16(dir.file("in.tif"), 3000, 2400);
    std::ofstream(dir.file("out.tif")) << "the output of an earlier run";
    // Partial files of saves of the output that were killed outright: the next save of it removes
    // those nobody holds, and only those; another save of it in progress keeps its own.
    pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const filesystem::SaveTarget inProgress(dir.file("out.tif"));
    const std::string alive = fs::path(inProgress.twinPath()).filename().string();
    const std::string dead = ".out.saving-" + std::to_string(gone) + "-3.tif";
    const std::string deadOther = ".notes.saving-" + std::to_string(gone) + "-0.jpg";
    const std::string unlike = "out.saving-" + std::to_string(gone) + "-1.tif";
    for (const std::string& name : {dead, deadOther, unlike})
        std::ofstream(dir.file(name)) << "partial";

    const std::string program = ORU_HOST_PROGRAM;
    const std::vector<std::string> args = {program, "--pass-through", dir.file("in.tif"), dir.file("out.tif")};
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    // Until its partial file shows or it ends; then it is told to stop.
    const std::string twinHead = ".out.saving-" + std::to_string(pid) + "-";
    bool seen = false;
    int status = 0;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!seen && std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        seen = !filesWith(dir.path, twinHead).empty();
        if (!seen)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!ended) {
        ::kill(pid, SIGTERM);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    }
    EXPECT_TRUE(filesWith(dir.path, twinHead).empty()) << "the interrupted save's partial file is left";
    if (seen && !ended) {
        // Ended by the signal itself, as a parent expects of a program it stops.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        EXPECT_EQ(readText(dir.file("out.tif")), "the output of an earlier run");
    }
    EXPECT_FALSE(fs::exists(dir.file(dead)));
    EXPECT_TRUE(fs::exists(dir.file(deadOther)));
    EXPECT_TRUE(fs::exists(dir.file(alive)));
    EXPECT_TRUE(fs::exists(dir.file(unlike)));
}

// The plug-in saves its settings and favourites with copies of its own of the saving code: a host
// stopped by SIGTERM, SIGINT or SIGQUIT while such a save is under way (held open here) removes the
// plug-in's partial file too, and the run's empty crash folder, which the favourites' saves come
// after; it dies of that signal, and the settings and favourites stay as they were.
TEST(HostSaves, ASignalDuringAPluginsSaveLeavesNoPartialFile)
{
    TempDir dir;
    writeRawTiff16(dir.file("in.tif"), 96, 64);
    // A first run leaves the settings that the interrupted runs would replace.
    ASSERT_EQ(runHostProgram({dir.file("in.tif"), dir.file("first.tif")}, dir).status, 0);
    const std::string settings = dir.file("Ferrow/Tonvale 2");
    const std::string favourites = settings + "/Favorites";
    const std::string before = readText(settings + "/Tonvale2.cfg");
    const std::string recentBefore = readText(favourites + "/RecentlyUsed_Styles.xml");
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(recentBefore.empty());

    struct Case
    {
        int sig;
        const char* held;
        std::string folder;
    };
    const Case cases[] = {{SIGTERM, "Tonvale2.cfg", settings},
                          {SIGQUIT, "Tonvale2.cfg", settings},
                          {SIGTERM, "RecentlyUsed_Styles.xml", favourites},
                          {SIGINT, "RecentlyUsed_Styles.xml", favourites},
                          {SIGQUIT, "RecentlyUsed_Styles.xml", favourites}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "signal " << c.sig << " holding " << c.held);
        std::string program = ORU_HOST_PROGRAM, in = dir.file("in.tif");
        std::string out = dir.file("out" + std::to_string(c.sig) + ".tif");
        std::vector<std::string> env = {"XDG_DATA_HOME=" + dir.path, "XDG_CONFIG_HOME=" + dir.path,
                                        "TMPDIR=" + dir.path, std::string("ORU_TEST_HOLD_SAVE=") + c.held};
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "XDG_", 4) != 0 && std::strncmp(*e, "TMPDIR=", 7) != 0)
                env.emplace_back(*e);
        std::vector<char*> envp, argv = {program.data(), in.data(), out.data(), nullptr};
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // No core file of SIGQUIT in the test's folder.
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            // A background shell may have left SIGINT and SIGQUIT ignored.
            ::signal(c.sig, SIG_DFL);
            ::execve(program.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        // The save waits with its partial file written until the signal comes.
        const std::string name = c.held;
        const std::string twinHead =
            "." + name.substr(0, name.rfind('.')) + ".saving-" + std::to_string(pid) + "-";
        bool held = false;
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (!held && std::chrono::steady_clock::now() < deadline) {
            ASSERT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the host ended before its plug-in saved";
            held = fs::exists(c.folder) && !filesWith(c.folder, twinHead).empty();
            if (!held)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::kill(pid, held ? c.sig : SIGKILL);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(held) << "no save of " << c.held << " was seen";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
        EXPECT_EQ(filesWith(settings, ".saving-"), std::vector<std::string>{});
        EXPECT_EQ(filesWith(favourites, ".saving-"), std::vector<std::string>{});
        // The crash folder is named by the run's start and ends in its pid.
        const std::string ofThisRun = "_" + std::to_string(pid);
        std::vector<std::string> crashFolders;
        for (const std::string& entry : filesWith(settings, ofThisRun))
            if (entry.ends_with(ofThisRun))
                crashFolders.push_back(entry);
        EXPECT_EQ(crashFolders, std::vector<std::string>{});
        EXPECT_EQ(readText(settings + "/Tonvale2.cfg"), before);
        EXPECT_EQ(readText(favourites + "/RecentlyUsed_Styles.xml"), recentBefore);
    }
}

// A folder the host's user cannot write. As root (where any folder is writable) the host runs as
// "nobody" in a folder of its own, beside a folder of root's: the same refusal, for the same reason,
// that a person meets in a folder of someone else's. Otherwise the folder is made read-only.
struct UnwritableFolder
{
    explicit UnwritableFolder(const TempDir& dir) : path(dir.file("ro"))
    {
        fs::create_directory(path);
        if (::geteuid() == 0) {
            prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups";
            fs::permissions(dir.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
            EXPECT_EQ(::chown(dir.path.c_str(), 65534, 65534), 0);
        } else {
            fs::permissions(path, fs::perms::owner_read | fs::perms::owner_exec);
        }
    }
    ~UnwritableFolder() { fs::permissions(path, fs::perms::owner_all); }
    std::string file(const char* name) const { return path + "/" + name; }
    std::string path, prefix;
};

// Found out before the editor opens or the plug-in runs, with the system's reason: the person loses
// no edit to a folder the output cannot go to.
TEST(HostSaves, AnOutputOrSettingThatCannotBeWrittenIsRefusedBeforeAnyWork)
{
    TempDir dir;
    writeRawTiff16(dir.file("in.tif"), 64, 48);
    const UnwritableFolder ro(dir);
    fs::create_directory(dir.file("folder.tif"));
    // Large enough for the plug-in, which would otherwise refuse it before writing anything.
    writeRawTiff16(dir.file("photo.tif"), 96, 64);
    // Opening a pipe would hang the host until a reader comes: a hang fails the test by its timeout.
    ASSERT_EQ(::mkfifo(dir.file("pipe.tif").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(dir.file("pipe.setting").c_str(), 0600), 0);
    const int socket = bindUnixSocket(dir.file("socket.png"));
    ASSERT_GE(socket, 0);
    // Recorded as a person would, for the playback case.
    ASSERT_EQ(runHostProgram({"--pass-through", "--record", dir.file("look.setting"), dir.file("in.tif"),
                              dir.file("first.tif")},
                             dir, ro.prefix)
                  .status,
              0);
    const struct
    {
        const char* name;
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {"interactive, without a display to show that it never got that far",
         {"--interactive", dir.file("in.tif"), ro.file("out.tif")},
         "output " + ro.file("out.tif") + ": cannot be written (Permission denied)"},
        {"playback",
         {"--play", dir.file("look.setting"), dir.file("in.tif"), ro.file("out.tif")},
         "output " + ro.file("out.tif") + ": cannot be written (Permission denied)"},
        {"the setting to record",
         {"--record", ro.file("look.setting"), dir.file("in.tif"), dir.file("out.tif")},
         "setting " + ro.file("look.setting") + ": cannot be written (Permission denied)"},
        {"an output that is a folder",
         {dir.file("in.tif"), dir.file("folder.tif")},
         "output " + dir.file("folder.tif") + ": cannot be written (Is a directory)"},
        {"an output that is a named pipe, edited",
         {"--interactive", dir.file("photo.tif"), dir.file("pipe.tif")},
         "output " + dir.file("pipe.tif") + ": cannot be written (it is a named pipe, not a regular file)"},
        {"an output that is a named pipe, played",
         {"--play", dir.file("look.setting"), dir.file("photo.tif"), dir.file("pipe.tif")},
         "output " + dir.file("pipe.tif") + ": cannot be written (it is a named pipe, not a regular file)"},
        {"an output that is a socket",
         {dir.file("photo.tif"), dir.file("socket.png")},
         "output " + dir.file("socket.png") + ": cannot be written (it is a socket, not a regular file)"},
        {"the setting to record is a named pipe",
         {"--record", dir.file("pipe.setting"), dir.file("photo.tif"), dir.file("out.tif")},
         "setting " + dir.file("pipe.setting") +
             ": cannot be written (it is a named pipe, not a regular file)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HostRun run = runHostProgram(c.args, dir, "env -u DISPLAY " + ro.prefix);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.err, "oru_host: " + c.says + "\n");
        EXPECT_FALSE(fs::exists(dir.file("Ferrow/Tonvale 2/Tonvale 2_log.txt"))) << "the plug-in ran";
        EXPECT_FALSE(fs::exists(dir.file("out.tif")));
        EXPECT_TRUE(fs::is_empty(ro.path));
    }
    ::close(socket);
    EXPECT_TRUE(fs::is_fifo(dir.file("pipe.tif")));
    EXPECT_TRUE(fs::is_fifo(dir.file("pipe.setting")));
    EXPECT_TRUE(fs::is_socket(dir.file("socket.png")));
}

// Neither the setting nor the output can be written after the work (no room at all): each half of
// the message gives the system's reason, and only a setting that was there is said to be kept.
TEST(HostSaves, BothHalvesOfAFailedWriteSayWhyAndKeepOnlyWhatWasThere)
{
    TempDir dir;
    writeRawTiff16(dir.file("in.tif"), 96, 64);
    for (const bool settingThere : {false, true}) {
        SCOPED_TRACE(settingThere ? "a setting was there" : "no setting was there");
        fs::remove(dir.file("look.setting"));
        if (settingThere)
            std::ofstream(dir.file("look.setting")) << "an earlier setting";
        const HostRun run =
            runHostProgram({"--record", dir.file("look.setting"), dir.file("in.tif"), dir.file("out.tif")},
                           dir, "ulimit -f 0; trap '' XFSZ;");
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.err,
                  "oru_host: setting " + dir.file("look.setting") + ": cannot be written (File too large)" +
                      (settingThere ? "; the one there is kept" : "") + "; output " + dir.file("out.tif") +
                      ": cannot be written (Tiff write failed: File too large); the setting of this run "
                      "could not be kept either\n");
        EXPECT_EQ(fs::exists(dir.file("look.setting")), settingThere);
        EXPECT_FALSE(fs::exists(dir.file("out.tif")));
    }
}

// The work is done but its output cannot be written (here a disk too small for it): the setting of
// the run is kept where it can be, the message says where, and --play with it redoes the work.
TEST(HostSaves, AnOutputThatFailsAfterTheWorkKeepsTheSettingForPlayback)
{
    TempDir dir;
    writeRawTiff16(dir.file("in.tif"), 256, 192);
    ASSERT_EQ(runHostProgram({dir.file("in.tif"), dir.file("reference.tif")}, dir).status, 0);

    // Room for a setting, not for the photograph; the limit's signal is ignored, so writes fail.
    const HostRun run =
        runHostProgram({dir.file("in.tif"), dir.file("out.tif")}, dir, "ulimit -f 64; trap '' XFSZ;");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    ASSERT_EQ(run.err.rfind("oru_host: output " + dir.file("out.tif") + ": cannot be written (", 0), 0u)
        << run.err;
    const std::string keptIn = "File too large); the setting of this run is kept in ";
    const std::size_t at = run.err.find(keptIn);
    ASSERT_NE(at, std::string::npos) << run.err;
    const std::size_t head = at + keptIn.size();
    const std::string kept = run.err.substr(head, run.err.find(' ', head) - head);
    EXPECT_EQ(run.err.substr(head + kept.size()), " (--play " + kept + " redoes the work)\n");
    EXPECT_EQ(kept.rfind(dir.path + "/", 0), 0u) << "in the user's data folder";
    EXPECT_FALSE(fs::exists(dir.file("out.tif")));

    ASSERT_EQ(runHostProgram({"--play", kept, dir.file("in.tif"), dir.file("out.tif")}, dir).status, 0);
    // One document at a time: the host serves one.
    auto samples = [](const std::string& path) {
        const auto doc = hostapp::loadHostDocument(path, {});
        std::vector<std::uint16_t> found;
        for (const auto& [x, y] : {std::pair<int, int>{0, 0}, {255, 191}, {100, 70}, {17, 150}})
            for (int k = 0; k < 3; ++k)
                found.push_back(doc.host->sample16(x, y, k));
        return found;
    };
    EXPECT_EQ(samples(dir.file("out.tif")), samples(dir.file("reference.tif")));
}

TEST(HostSaves, APluginFailureSaysItsCause)
{
    // A plug-in that fails at Start and leaves its cause for the host.
    TempDir dir;
    writeRawTiff16(dir.file("in.tif"), 32, 32);
    const HostRun run =
        runHostProgram({"--plugin", ORU_FAILING_PLUGIN, dir.file("in.tif"), dir.file("out.tif")}, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "oru_host: the border textures could not be read\n");
    EXPECT_FALSE(fs::exists(dir.file("out.tif")));
}

// OK ended the editor on a separate layer, and the playback that puts the setting onto the document
// fails: the host, which said it converts as the editor ended, says why in one line and keeps what
// the person did for --play.
TEST(HostSaves, AFailedPlaybackAfterOkKeepsTheSetting)
{
    TempDir dir;
    writeRawTiff16(dir.file("in.tif"), 32, 32);
    const HostRun run = runHostProgram(
        {"--plugin", ORU_FAILING_PLUGIN, "--interactive", dir.file("in.tif"), dir.file("out.tif")}, dir,
        "export DISPLAY=\"${DISPLAY:-:0}\";");
    EXPECT_EQ(run.status, 1);
    // The editor's end was said before the playback that failed.
    const std::string keptIn = "oru_host: converting the photograph...\n"
                               "oru_host: the border textures could not be read; the setting of this run is kept in ";
    ASSERT_EQ(run.err.rfind(keptIn, 0), 0u) << run.err;
    const std::string kept = run.err.substr(keptIn.size(), run.err.find(' ', keptIn.size()) - keptIn.size());
    EXPECT_EQ(run.err.substr(keptIn.size() + kept.size()), " (--play " + kept + " redoes the work)\n");
    EXPECT_TRUE(fs::exists(kept)) << kept;
    EXPECT_FALSE(fs::exists(dir.file("out.tif")));
}

// A photograph whose XMP helper fails its read and then its write (the stand-in ends at its limit
// at once, as SIGXCPU ends the helper) gets one note from each program: the output's loss of its
// whole metadata covers what the read lost, so it is said once with its cause, and whatever else
// the read left out with it. A write that keeps what the read kept leaves the read's note alone.
TEST(HostSaves, AHelperThatFailsTheReadAndTheWriteIsSaidInOneNote)
{
    TempDir dir;
    const std::string programs[] = {ORU_HOST_PROGRAM, ORU_CONVERT_FILE};
    const std::string real = fs::path(ORU_HOST_PROGRAM).parent_path() / metadata::kXmpHelperName;
    // The programs beside a stand-in helper that serves the install check's read of nothing.
    for (const std::string& program : programs)
        fs::create_hard_link(program, dir.file(fs::path(program).filename().string()));
    const std::string standIn = dir.file(metadata::kXmpHelperName);
    struct Case
    {
        const char* what;
        std::string onWrite;
        int keywords;     // -1: a photograph whose GPS directory is damaged
        std::string note; // every note, each after its "note: "
    };
    const std::string in = dir.file("in.tif"), out = dir.file("out.tif");
    const std::string cause = "the XMP helper went over its time (7 s)";
    const Case cases[] = {
        {"failing the write", "kill -XCPU $$", 3,
         out + " is written without its metadata (XMP, EXIF and IPTC lost): " + cause + "\n"},
        {"failing the write of a read that cut", "kill -XCPU $$", 10001,
         out + " is written without its metadata (XMP, EXIF and IPTC lost): " + cause +
             "; its read had already left out what passes its bounds: dc:subject: 10000 of 10001 items kept "
             "(the bound: 10000 items)\n"},
        {"failing the write of a read that met damage", "kill -XCPU $$", -1,
         out + " is written without its metadata (XMP, EXIF and IPTC lost): " + cause +
             "; its read had already left out what follows: what its GPS directory holds from where it is "
             "damaged on (at exif:GPSLongitude: it ends before a directory or a value it points at); the GPS "
             "position of the EXIF block, as it lacks its longitude\n"},
        {"serving the write", "exec '" + real + "' \"$@\"", 3,
         "the metadata of " + in +
             " is carried without what passes its bounds: the XMP packet but its xmp:Rating and "
             "dc:title, as " +
             cause + "\n"},
    };
    for (const Case& c : cases) {
        std::ofstream(standIn) << "#!/bin/sh\nif [ \"${11}\" = write ]; then " << c.onWrite
                               << "; fi\nif [ -z \"$(head -c 1)\" ]; then exec '" << real
                               << "' \"$@\"; fi\nkill -XCPU $$\n";
        ::chmod(standIn.c_str(), 0755);
        if (c.keywords < 0) {
            const std::vector<std::uint8_t> damaged = tiffWithDamagedGpsDirectory();
            std::ofstream(in, std::ios::binary)
                .write(reinterpret_cast<const char*>(damaged.data()), std::streamsize(damaged.size()));
        } else {
            oru::test::writeKeywordTiff(in, c.keywords);
        }
        for (const std::string& program : programs) {
            const std::string name = fs::path(program).filename().string();
            SCOPED_TRACE(std::string(c.what) + ", " + name);
            std::vector<std::string> args = {in, out};
            if (name == "oru_host")
                args.insert(args.begin(), "--pass-through");
            const HostRun run = runProgram(dir.file(name), args, dir, "ORU_XMP_HELPER_SECONDS=7");
            ASSERT_EQ(run.status, 0) << run.err;
            std::string notes;
            for (std::size_t at = run.err.find("note: "); at != std::string::npos;
                 at = run.err.find("note: ", at + 1))
                notes += run.err.substr(at + 6, run.err.find('\n', at) + 1 - at - 6);
            EXPECT_EQ(notes, c.note) << run.err;
            fs::remove(out);
        }
    }
}

} // namespace
} // namespace oru::test
