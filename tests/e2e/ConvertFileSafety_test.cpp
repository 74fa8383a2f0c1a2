// The conversion program where files are at risk: an output that is the input, inputs that are not
// regular files or declare more than they hold, a full disk, an interrupted save, the print
// resolution carried into every output format, and metadata past its bounds. Inputs are synthetic
// images the tests write.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

#include "filesystem/RandomAccessFile.h"
#include "icc/ColorProfile.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/ImageStorageManager.h"
#include "imaging/PixelFormat.h"
#include "imgio/ImageLoaderFactory.h"
#include "imgio/Metadata.h"
#include "imgio/TiffSaver.h"
#include "support/KeywordTiff.h"
#include "support/NoThreadsRun.h"

namespace convert_file_safety_test {

namespace fs = std::filesystem;
using namespace oru;

namespace {

const std::string kProgram = ORU_CONVERT_FILE;

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Child
{
    pid_t pid = -1;
    fs::path err;
};

// Starts the program with an argument vector (no shell); a file-size limit, when given, applies
// to the child alone, which then gets EFBIG from the write that crosses it.
Child start(const std::vector<std::string>& args, const fs::path& work, rlim_t fileSizeLimit = RLIM_INFINITY)
{
    Child c;
    c.err = work / "stderr.txt";
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    c.pid = fork();
    if (c.pid == 0) {
        // The signals the tests send, at their defaults whatever a launcher in the background left
        // ignored.
        for (int sig : {SIGINT, SIGQUIT, SIGHUP, SIGTERM})
            signal(sig, SIG_DFL);
        const int out = open("/dev/null", O_WRONLY);
        const int err = open(c.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        if (fileSizeLimit != RLIM_INFINITY) {
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{fileSizeLimit, fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    return c;
}

// Exit status, or 128 + signal for a killed child.
int finish(const Child& c)
{
    int status = 0;
    waitpid(c.pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Outcome
{
    int status;
    std::string err;
};

Outcome run(const std::vector<std::string>& args, const fs::path& work, rlim_t fileSizeLimit = RLIM_INFINITY)
{
    const Child c = start(args, work, fileSizeLimit);
    Outcome r{finish(c), readFile(c.err)};
    fs::remove(c.err);
    return r;
}

// Files in the folder other than the test's own, such as a save's twin left behind.
std::vector<std::string> strays(const fs::path& dir, const std::vector<std::string>& known)
{
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end())
            found.push_back(name);
    }
    return found;
}

class ConvertFileSafety : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/oru_convert_safety_XXXXXX";
        _dir = mkdtemp(pattern);
        imaging::ImageStorageManager::instance();
    }
    void TearDown() override { fs::remove_all(_dir); }

    // A 16-bit gradient TIFF marked 300 dpi.
    std::string input(const std::string& name, int w = 96, int h = 64)
    {
        auto data = imaging::ImageData<std::uint16_t, 3>::create(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < 3; ++k)
                    data->line(y)[x * 3 + k] = std::uint16_t((x * 97 + y * 31 + k * 5000) * 7 % 65536);
        imgio::MetadataPtr m(new imgio::Metadata);
        m->set(text::FastString("tiff:XResolution"), text::FastString("300/1"));
        m->set(text::FastString("tiff:YResolution"), text::FastString("300/1"));
        m->set(text::FastString("tiff:ResolutionUnit"), text::FastString("2"));
        const std::string path = file(name);
        EXPECT_EQ(imgio::TiffSaver::create(imaging::Image::fromImageData(data), {}, m, imgio::TiffSaver::None, 0)
                      ->save(text::FastString(path.c_str()), imaging::PfRGB16, {}),
                  0);
        return path;
    }
    std::string file(const std::string& name) const { return (_dir / name).string(); }
    const fs::path& dir() const { return _dir; }

private:
    fs::path _dir;
};

} // namespace

TEST_F(ConvertFileSafety, OutputThatIsTheInputIsRefused)
{
    const std::string in = input("photo.tif");
    const std::string before = readFile(in);
    fs::create_symlink(in, file("link.tif"));
    fs::create_hard_link(in, file("hard.tif"));
    const fs::path cwd = fs::current_path();
    fs::current_path(dir());
    struct Case {
        std::string input, output;
    };
    for (const Case& c : {Case{in, in}, Case{"photo.tif", "./photo.tif"}, Case{"photo.tif", in},
                          Case{"link.tif", "photo.tif"}, Case{in, "hard.tif"}}) {
        SCOPED_TRACE(c.input + " -> " + c.output);
        const Outcome r = run({kProgram, c.input, c.output}, dir());
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("is the input file"), std::string::npos) << r.err;
        EXPECT_EQ(readFile(in), before);
    }
    fs::current_path(cwd);
    EXPECT_TRUE(strays(dir(), {"photo.tif", "link.tif", "hard.tif"}).empty());
}

// A process limit at its end (ulimit -u) refuses every thread: the program says so and what to look
// at, before any work, and ends.
TEST_F(ConvertFileSafety, NoThreadAtAllIsSaidBeforeAnyWork)
{
    const std::string in = input("photo.tif");
    fs::permissions(dir(), fs::perms::all);
    fs::permissions(in, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const test::NoThreadsResult r = test::runWithoutThreads({kProgram, in, file("out.tif")}, file("err.txt"));
    if (!r.started)
        GTEST_SKIP() << "no process limit can be set up here";
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("the system refused a thread"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ulimit -u"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(file("out.tif")));
}

TEST_F(ConvertFileSafety, InputsThatCannotBeReadSayWhy)
{
    ASSERT_EQ(mkfifo(file("fifo.tif").c_str(), 0600), 0);
    fs::create_directory(file("folder.tif"));
    // A PNG header declaring 1000000 x 1000 pixels over a few bytes of image data.
    const unsigned char png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                 0, 0x0F, 0x42, 0x40, 0, 0, 0x03, 0xE8, 8, 2, 0, 0, 0};
    std::vector<unsigned char> bytes(std::begin(png), std::end(png));
    const uLong crc = crc32(0, bytes.data() + 12, 17);
    for (int s = 24; s >= 0; s -= 8)
        bytes.push_back(static_cast<unsigned char>(crc >> s));
    std::ofstream(file("huge.png"), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                            std::streamsize(bytes.size()));
    TIFF* grey = TIFFOpen(file("grey.tif").c_str(), "w");
    TIFFSetField(grey, TIFFTAG_IMAGEWIDTH, 2);
    TIFFSetField(grey, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(grey, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(grey, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(grey, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    std::uint8_t row[2] = {10, 200};
    TIFFWriteScanline(grey, row, 0, 0);
    TIFFClose(grey);
    // Tiles whose stored bytes are no LZW, and 32768 x 32768 pixels in tiles of a compression
    // libtiff lacks.
    auto tiled = [&](const char* name, std::uint32_t size, std::uint32_t tile, int compression,
                     std::uint32_t bytes) {
        TIFF* t = TIFFOpen(file(name).c_str(), "w");
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, size);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, size);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
        TIFFSetField(t, TIFFTAG_TILEWIDTH, tile);
        TIFFSetField(t, TIFFTAG_TILELENGTH, tile);
        std::vector<std::uint8_t> junk(bytes, 0xFF);
        for (std::uint32_t i = 0; i < (size / tile) * (size / tile); ++i)
            TIFFWriteRawTile(t, i, junk.data(), tmsize_t(junk.size()));
        TIFFClose(t);
    };
    tiled("not-lzw.tif", 128, 64, COMPRESSION_LZW, 100);
    tiled("codec.tif", 32768, 16384, 50002, 12500);
    struct Case
    {
        const char* name;
        const char* message;
    };
    for (const Case& c :
         {Case{"fifo.tif", "is not a regular file"}, Case{"folder.tif", "is a directory"},
          Case{"huge.png", "declares 1000000 x 1000 pixels"},
          Case{"grey.tif",
               ": a greyscale TIFF image; convert it to RGB with 8 or 16 bits per channel first"},
          Case{"not-lzw.tif", ": the image data cannot be decoded: tile 1 of 4 cannot be decoded ("},
          Case{"codec.tif", ": a TIFF image in compression 50002, which cannot be decoded here"}}) {
        SCOPED_TRACE(c.name);
        const Outcome r = run({kProgram, file(c.name), file("out.jpg")}, dir());
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(file("out.jpg")));
}

// A named pipe (whose opening would wait for a reader) and a socket are refused before the photograph
// is read and stay what they were; a link to a regular file is written through as before.
TEST_F(ConvertFileSafety, OutputsThatAreNoRegularFilesAreRefusedAndLeftAsTheyWere)
{
    const std::string in = input("photo.tif");
    ASSERT_EQ(mkfifo(file("pipe.jpg").c_str(), 0600), 0);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = file("socket.png");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    struct Case
    {
        const char* name;
        const char* message;
    };
    for (const Case& c : {Case{"pipe.jpg", ": is a named pipe, not a regular file"},
                          Case{"socket.png", ": is a socket, not a regular file"}}) {
        SCOPED_TRACE(c.name);
        const Outcome r = run({kProgram, in, file(c.name)}, dir());
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("output " + file(c.name) + c.message), std::string::npos) << r.err;
    }
    ::close(socket);
    EXPECT_TRUE(fs::is_fifo(file("pipe.jpg")));
    EXPECT_TRUE(fs::is_socket(file("socket.png")));

    std::ofstream(file("target.jpg")) << "old";
    fs::create_symlink(file("target.jpg"), file("link.jpg"));
    EXPECT_EQ(run({kProgram, in, file("link.jpg")}, dir()).status, 0);
    EXPECT_TRUE(fs::is_regular_file(file("link.jpg")));
    EXPECT_TRUE(strays(dir(), {"photo.tif", "pipe.jpg", "socket.png", "target.jpg", "link.jpg"}).empty());
}

TEST_F(ConvertFileSafety, FullDiskKeepsTheOldOutputAndNamesTheCause)
{
    const std::string in = input("photo.tif", 400, 300);
    for (const char* name : {"out.tif", "out.jpg", "out.png"}) {
        SCOPED_TRACE(name);
        std::ofstream(file(name)) << "old";
        const Outcome r = run({kProgram, in, file(name)}, dir(), 2000);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(std::strerror(EFBIG)), std::string::npos) << r.err;
        EXPECT_EQ(readFile(file(name)), "old");
        EXPECT_TRUE(strays(dir(), {"photo.tif", "out.tif", "out.jpg", "out.png"}).empty());
    }
}

// An output name as long as the file system takes is saved in every format, with the input's
// metadata; one byte longer fails, naming the cause.
TEST_F(ConvertFileSafety, EveryNameTheFileSystemTakesIsSaved)
{
    const std::string in = input("photo.tif");
    for (const std::string ext : {".tif", ".jpg", ".png"}) {
        SCOPED_TRACE(ext);
        const std::string name = std::string(255 - ext.size(), 'o') + ext;
        const Outcome r = run({kProgram, in, file(name)}, dir());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::exists(file(name)));
        EXPECT_TRUE(strays(dir(), {"photo.tif", name}).empty());
        fs::remove(file(name));
    }
    const Outcome r = run({kProgram, in, file(std::string(252, 'o') + ".jpg")}, dir());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(std::strerror(ENAMETOOLONG)), std::string::npos) << r.err;
    EXPECT_TRUE(strays(dir(), {"photo.tif"}).empty());
}

TEST_F(ConvertFileSafety, InterruptedSaveLeavesNoTwin)
{
    // Large enough that the save, which computes the conversion as it writes, is still running
    // when the signal comes.
    const std::string in = input("photo.tif", 2400, 1600);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        const Child c = start({kProgram, "--threads", "1", in, file("out.tif")}, dir());
        bool twin = false;
        for (int i = 0; i < 6000 && !twin; ++i) {
            twin = !strays(dir(), {"photo.tif", "stderr.txt"}).empty();
            if (!twin)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(twin) << "the save never started";
        kill(c.pid, sig);
        EXPECT_EQ(finish(c), 128 + sig) << readFile(c.err);
        fs::remove(c.err);
        EXPECT_TRUE(strays(dir(), {"photo.tif"}).empty());
    }
}

// A signal that comes once the output is saved, while the run still takes its work down and writes
// its figures, ends the run by that signal: also in a run started with these signals blocked (a
// parent's thread may leave its mask to its children), which held them until it had ended 0. The
// figures go to a pipe the test keeps full, so the run cannot end before the signal comes, which
// meets it at another step of its end each time; over several rounds, every run ends by it.
TEST_F(ConvertFileSafety, ASignalAfterTheSaveEndsTheRunByThatSignal)
{
    const std::string in = input("photo.tif");
    // Three rounds of each signal.
    for (const bool blocked : {false, true})
        for (const int sig : {SIGINT, SIGTERM, SIGQUIT, SIGINT, SIGTERM, SIGQUIT, SIGINT, SIGTERM, SIGQUIT}) {
            SCOPED_TRACE(testing::Message() << "signal " << sig << (blocked ? ", started blocked" : ""));
            const std::string out = file("out.tif");
            int figures[2], notes[2];
            ASSERT_EQ(::pipe2(figures, O_CLOEXEC), 0);
            ASSERT_EQ(::pipe2(notes, O_CLOEXEC), 0);
            ::fcntl(figures[1], F_SETFL, O_NONBLOCK);
            const std::string filler(4096, 'x');
            while (::write(figures[1], filler.data(), filler.size()) > 0) {
            }
            ::fcntl(figures[1], F_SETFL, 0);
            std::vector<char*> argv = {const_cast<char*>(kProgram.c_str()), const_cast<char*>(in.c_str()),
                                       const_cast<char*>(out.c_str()), nullptr};
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::dup2(figures[1], 1);
                ::dup2(notes[1], 2);
                // No core file of SIGQUIT; a background shell may have left SIGINT and SIGQUIT ignored.
                const rlimit noCore{0, 0};
                ::setrlimit(RLIMIT_CORE, &noCore);
                ::signal(sig, SIG_DFL);
                sigset_t set;
                sigemptyset(&set);
                for (const int s : {SIGINT, SIGTERM, SIGQUIT})
                    sigaddset(&set, s);
                ::sigprocmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
                ::execv(argv[0], argv.data());
                ::_exit(127);
            }
            ::close(figures[1]);
            ::close(notes[1]);
            // Reads a pipe to its end, or until `until` shows in what it read.
            auto readPipe = [](int fd, const std::string& until) {
                std::string text;
                char buffer[4096];
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
                while ((until.empty() || text.find(until) == std::string::npos) &&
                       std::chrono::steady_clock::now() < deadline) {
                    pollfd p{fd, POLLIN, 0};
                    if (::poll(&p, 1, 1000) <= 0)
                        continue;
                    const ssize_t n = ::read(fd, buffer, sizeof buffer);
                    if (n <= 0)
                        break;
                    text.append(buffer, std::size_t(n));
                }
                return text;
            };
            std::string said = readPipe(notes[0], "converted and saved");
            const bool saved = said.find("converted and saved") != std::string::npos;
            ::kill(pid, saved ? sig : SIGKILL);
            readPipe(figures[0], "");
            said += readPipe(notes[0], "");
            ::close(figures[0]);
            ::close(notes[0]);
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(saved) << said;
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status << "\n" << said;
            EXPECT_TRUE(fs::exists(out));
            fs::remove(out);
        }
}

TEST_F(ConvertFileSafety, PrintResolutionReachesEveryOutputFormat)
{
    const std::string in = input("photo.tif");
    for (const char* name : {"out.tif", "out.jpg", "out.png"}) {
        SCOPED_TRACE(name);
        const Outcome r = run({kProgram, in, file(name)}, dir());
        ASSERT_EQ(r.status, 0) << r.err;
    }
    TIFF* t = TIFFOpen(file("out.tif").c_str(), "r");
    ASSERT_TRUE(t);
    float x = 0;
    std::uint16_t unit = 0;
    EXPECT_TRUE(TIFFGetField(t, TIFFTAG_XRESOLUTION, &x));
    EXPECT_TRUE(TIFFGetField(t, TIFFTAG_RESOLUTIONUNIT, &unit));
    TIFFClose(t);
    EXPECT_FLOAT_EQ(x, 300.0f);
    EXPECT_EQ(unit, RESUNIT_INCH);

    FILE* f = std::fopen(file("out.jpg").c_str(), "rb");
    ASSERT_TRUE(f);
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    EXPECT_EQ(d.density_unit, 1);
    EXPECT_EQ(d.X_density, 300);
    EXPECT_EQ(d.Y_density, 300);
    jpeg_destroy_decompress(&d);
    std::fclose(f);

    f = std::fopen(file("out.png").c_str(), "rb");
    ASSERT_TRUE(f);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_read_info(png, info);
    png_uint_32 rx = 0, ry = 0;
    int u = -1;
    EXPECT_TRUE(png_get_pHYs(png, info, &rx, &ry, &u));
    EXPECT_EQ(rx, 11811u); // 300 dpi in pixels per metre
    EXPECT_EQ(ry, 11811u);
    EXPECT_EQ(u, PNG_RESOLUTION_METER);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
}

namespace {

// The metadata tests' TIFF, with an Adobe RGB profile.
void writeKeywordTiff(const std::string& path, int keywords, std::string xmp = "")
{
    test::writeKeywordTiff(path, keywords, std::move(xmp),
                           icc::ColorProfile::fromStandard(icc::ADOBE_RGB_1998)->data());
}

std::string property(const imgio::Metadata& m, const char* key)
{
    text::FastString v("(absent)");
    m.get(text::FastString(key), v);
    return v.toStdString();
}

} // namespace

// A keyword list longer than the bound keeps its first keywords in every output, beside the
// photograph's title, rating, camera and profile, and the run says once what it left out: uncut, the
// metadata toolkit's export of the list made the save cost the square of its length.
// The metadata toolkit works behind the limits the environment sets: a packet that needs more memory
// costs the output its XMP metadata but what the photographer wrote, with one note naming the file,
// what came through and why.
TEST_F(ConvertFileSafety, APacketPastTheHelpersMemoryIsLeftOutWithOneNote)
{
    std::string packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                         "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                         "rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmlns:t='http://t.example/' "
                         "xmp:Rating='4'>";
    for (int i = 0; i < 300000; ++i)
        packet += "<t:v" + std::to_string(i) + ">1</t:v" + std::to_string(i) + ">";
    packet += "</rdf:Description></rdf:RDF></x:xmpmeta>";
    const std::string in = file("many.tif");
    writeKeywordTiff(in, 3, packet);
    ::setenv("ORU_XMP_HELPER_MEMORY_MB", "64", 1);
    const Outcome r = run({kProgram, in, file("out.jpg")}, dir());
    ::unsetenv("ORU_XMP_HELPER_MEMORY_MB");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("note: the metadata of " + in +
                         " is carried without what passes its bounds: the XMP "
                         "packet but its xmp:Rating, as the XMP helper went over its memory (64 MB)\n"),
              std::string::npos)
        << r.err;
    filesystem::RandomAccessFileStd f(file("out.jpg").c_str(), filesystem::RandomAccessFileStd::ReadOnly);
    util::SharedPtr<imgio::ImageLoaderInterface> loader = imgio::createImageLoader(f);
    ASSERT_TRUE(loader);
    EXPECT_EQ(property(*loader->metadata(), "tiff:Make"), "Gullcam");
    EXPECT_EQ(property(*loader->metadata(), "xmp:Rating"), "4");
    ASSERT_TRUE(loader->colorProfile());
    EXPECT_EQ(loader->colorProfile()->data(), icc::ColorProfile::fromStandard(icc::ADOBE_RGB_1998)->data());
}

// A program without its XMP helper beside it (copied alone, a broken install) refuses before any
// work, naming the helper, where it was looked for and what to do; nothing is written.
TEST_F(ConvertFileSafety, AMissingHelperIsAnInstallFaultSaidBeforeAnyWork)
{
    const std::string in = file("in.tif");
    writeKeywordTiff(in, 3);
    const std::string alone = (std::filesystem::path(dir()) / "alone").string();
    ASSERT_EQ(::mkdir(alone.c_str(), 0700), 0);
    const std::string program = alone + "/convert_file";
    // The same file in a folder of its own, as a program copied alone is.
    if (::link(kProgram.c_str(), program.c_str()) != 0)
        std::filesystem::copy_file(kProgram, program);
    const Outcome r = run({program, in, file("out.tif")}, dir());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err.rfind("convert_file: the XMP helper oru_xmp_helper is missing from " + alone +
                              " (No such file or directory); reinstall the program, or put oru_xmp_helper",
                          0),
              0u)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(file("out.tif")));
}

TEST_F(ConvertFileSafety, KeywordsPastTheBoundAreCutWithOneNote)
{
    const std::string in = file("keywords.tif");
    writeKeywordTiff(in, 10001);
    for (const char* name : {"out.tif", "out.jpg", "out.png"}) {
        SCOPED_TRACE(name);
        const Outcome r = run({kProgram, in, file(name)}, dir());
        ASSERT_EQ(r.status, 0) << r.err;
        std::size_t notes = 0;
        for (std::size_t at = r.err.find("note:"); at != std::string::npos; at = r.err.find("note:", at + 1))
            ++notes;
        EXPECT_EQ(notes, 1u) << r.err;
        EXPECT_NE(r.err.find("dc:subject: 10000 of 10001 items kept"), std::string::npos) << r.err;

        filesystem::RandomAccessFileStd f(file(name).c_str(), filesystem::RandomAccessFileStd::ReadOnly);
        util::SharedPtr<imgio::ImageLoaderInterface> loader = imgio::createImageLoader(f);
        ASSERT_TRUE(loader);
        const imgio::MetadataPtr m = loader->metadata();
        EXPECT_EQ(property(*m, "dc:title"), "Harbour at dawn");
        EXPECT_EQ(property(*m, "xmp:Rating"), "4");
        EXPECT_EQ(property(*m, "tiff:Make"), "Gullcam");
        EXPECT_EQ(m->leftOut(), "") << "the output holds no more than the bounds";
        ASSERT_TRUE(loader->colorProfile());
        EXPECT_EQ(loader->colorProfile()->data(),
                  icc::ColorProfile::fromStandard(icc::ADOBE_RGB_1998)->data());
        // A JPEG carries a list this long in its extended XMP segments.
        const std::string subject = property(*m, "dc:subject");
        EXPECT_EQ(std::count(subject.begin(), subject.end(), '\x1F') + 1, 10000);
        EXPECT_EQ(subject.substr(subject.rfind('\x1F') + 1), "k9999");
    }
}

// XMP past one JPEG segment (5,000 hierarchical keywords, a description of 200 KB) goes into the
// JPEG's extended XMP, and the JPEG converted again keeps all of it, with the camera's EXIF in its
// one segment, which holds the description cut, as the one note says: converted again, a JPEG whose
// EXIF block spanned several segments used to end with none.
TEST_F(ConvertFileSafety, AJpegWithExtendedXmpConvertedAgainKeepsAllItsMetadata)
{
    std::string packet =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
        "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
        "xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmlns:dc='http://purl.org/dc/elements/1.1/' "
        "xmlns:lr='http://ns.adobe.com/lightroom/1.0/' xmp:Rating='4'><dc:title><rdf:Alt>"
        "<rdf:li xml:lang='x-default'>Harbour at dawn</rdf:li></rdf:Alt></dc:title>"
        "<dc:description><rdf:Alt><rdf:li xml:lang='x-default'>" +
        std::string(200 << 10, 'd') + "</rdf:li></rdf:Alt></dc:description><lr:hierarchicalSubject><rdf:Bag>";
    for (int i = 0; i < 5000; ++i)
        packet += "<rdf:li>Places|Coast|Spot " + std::to_string(i) + "</rdf:li>";
    packet += "</rdf:Bag></lr:hierarchicalSubject></rdf:Description></rdf:RDF></x:xmpmeta>";
    const std::string in = file("long.tif");
    writeKeywordTiff(in, 1, packet);
    std::string from = in;
    for (const char* name : {"once.jpg", "twice.jpg"}) {
        SCOPED_TRACE(name);
        const Outcome r = run({kProgram, from, file(name)}, dir());
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string note = "note: " + file(name) + " is written with dc:description cut to its first ";
        EXPECT_EQ(r.err.find("note:"), r.err.find(note)) << r.err;
        EXPECT_EQ(r.err.find("note:", r.err.find(note) + 1), std::string::npos) << r.err;
        from = file(name);
        filesystem::RandomAccessFileStd f(from.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
        util::SharedPtr<imgio::ImageLoaderInterface> loader = imgio::createImageLoader(f);
        ASSERT_TRUE(loader);
        const imgio::MetadataPtr m = loader->metadata();
        EXPECT_EQ(m->leftOut(), "");
        EXPECT_EQ(property(*m, "dc:title"), "Harbour at dawn");
        EXPECT_EQ(property(*m, "xmp:Rating"), "4");
        EXPECT_EQ(property(*m, "tiff:Make"), "Gullcam");
        EXPECT_EQ(property(*m, "dc:description"), std::string(200 << 10, 'd'));
        const std::string keywords = property(*m, "lr:hierarchicalSubject");
        EXPECT_EQ(std::count(keywords.begin(), keywords.end(), '\x1F') + 1, 5000);
        EXPECT_EQ(keywords.substr(keywords.rfind('\x1F') + 1), "Places|Coast|Spot 4999");
    }

    // The GUID of extended XMP that the output does not carry is not written into it: read again,
    // it would name parts that are nowhere.
    const std::string stale = file("stale.tif");
    writeKeywordTiff(stale, 1,
                     "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                     "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
                     "xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmlns:xmpNote='http://ns.adobe.com/xmp/note/' "
                     "xmp:Rating='4' xmpNote:HasExtendedXMP='FDB29E78A534102B81683928B73EB53A'/></rdf:RDF>"
                     "</x:xmpmeta>");
    const Outcome r = run({kProgram, stale, file("stale.jpg")}, dir());
    ASSERT_EQ(r.status, 0) << r.err;
    filesystem::RandomAccessFileStd f(file("stale.jpg").c_str(), filesystem::RandomAccessFileStd::ReadOnly);
    util::SharedPtr<imgio::ImageLoaderInterface> loader = imgio::createImageLoader(f);
    ASSERT_TRUE(loader);
    EXPECT_EQ(property(*loader->metadata(), "xmp:Rating"), "4");
    EXPECT_EQ(loader->metadata()->leftOut(), "");
    EXPECT_EQ(readFile(file("stale.jpg")).find("HasExtendedXMP"), std::string::npos);
}

} // namespace convert_file_safety_test
