// oru_host: the stand-in image editor's host. It opens a photograph as its document, loads the
// plug-in and drives it through its one entry the way an image editor does (Parameters, Prepare,
// Start, Finish), then writes the document to a file.
//
//   oru_host [--plugin FILE] [--interactive] [--play SETTING] [--record SETTING]
//            [--result-state N] [--max-space BYTES] [--smart-object] [--other-host]
//            [--filter-rect X0,Y0,X1,Y1] [--small-coordinates] [--planar] [--from-temp IMAGE]
//            [--pass-through] PHOTO OUTPUT
//
// --plugin names the plug-in file (default: the built "Tonvale 2.8bf"). --interactive opens the
// editor as the plug-in's window: OK writes the result, Cancel leaves the document as it was (and
// OUTPUT unwritten); BRUSH, and OK with the separate-layer setting, are followed by a playback of
// the setting onto the document, as the image editor's companion step would put it on a layer.
// --record writes the run's setting only when the filter ended with a result.
// Without --interactive the plug-in runs without a window and applies the recorded setting that
// --play hands in (a descriptor that --record kept from an earlier run), or else the last setting
// the user confirmed with OK.
//
// --result-state hands a recorded result state ('dRes') in, --max-space sets the host's memory
// figure, --smart-object makes the layer a smart object, --other-host makes the host a plain one
// (no descriptors and no host signature, so the editor always shows). --from-temp writes IMAGE as
// the result writer's temporary image file into the run's private folder and has the plug-in paste
// it (its temp-file run); a played setting may not name such a file itself.
// --pass-through runs no plug-in: the filter rectangle goes through the host image reader and
// result writer unchanged. Only --interactive needs an X display.
//
// OUTPUT and SETTING are checked to be files that can be made before any work; a write that still
// fails after the work keeps the run's setting in a file of its own, in the user's data folder
// ("oru_host") or else the temporary folder, and the message names it.
//
// Exit status: 0 done, 2 the filter ended without a result (Cancel) or a wrong command line, 1 any
// failure; each with one line on standard error (a wrong command line adds the usage).

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "HostCore.h"
#include "HostDocumentFile.h"
#include "eos/AppFolders.h"
#include "filesystem/NativeFile.h"
#include "filesystem/RandomAccessFile.h"
#include "filesystem/SaveTarget.h"
#include "imaging/Image.h"
#include "imaging/ImageSource.h"
#include "imaging/PixelFormat.h"
#include "imgio/ImageLoaderFactory.h"
#include "metadata/XmpHelper.h"
#include "platform/gl/Egl.h"
#include "plugin/common/host_integration/photoshop/PhotoshopDescriptor.h"
#include "plugin/common/host_integration/photoshop/PhotoshopFilterImageLoader.h"
#include "plugin/common/host_integration/photoshop/PhotoshopImageSaver.h"
#include "plugin/common/host_integration/photoshop/filter/PhotoshopFilterInterface.h"
#include "text/Encode.h"
#include "text/Utf.h"
#include "thread/ClientThreadPool.h"
#include "thread/LimitAdvice.h"
#include "thread/RoomWait.h"
#include "thread/ThreadPool.h"
#include "thread/TurnSlot.h"

using namespace oru;
namespace host = platform::host;

namespace {

const char* const kUsage =
    "usage: oru_host [--plugin FILE] [--interactive] [--play SETTING] [--record SETTING] [--result-state N]\n"
    "                [--max-space BYTES] [--smart-object] [--other-host] [--filter-rect X0,Y0,X1,Y1]\n"
    "                [--small-coordinates] [--planar] [--from-temp IMAGE] [--pass-through] PHOTO OUTPUT\n";

const char* const kHelp =
    "\n"
    "Opens PHOTO (JPEG, TIFF or PNG, RGB at 8 or 16 bits) as an image editor's document, runs the plug-in\n"
    "on it and writes the document to OUTPUT (.jpg, .tif or .png, chosen by the extension) with the\n"
    "photograph's metadata and colour profile; TIFF and PNG keep 16 bits. OUTPUT must be another file\n"
    "than PHOTO.\n"
    "\n"
    "options:\n"
    "  --interactive           opens the editor: OK writes OUTPUT, Cancel leaves it unwritten\n"
    "  --play SETTING          applies a setting recorded earlier, without a window\n"
    "  --record SETTING        keeps the run's setting in SETTING when the run gave a result\n"
    "  --plugin FILE           the plug-in to load (default: the one this build made)\n"
    "  --pass-through          runs no plug-in: the document goes through the host's reader and writer\n"
    "  --from-temp IMAGE       pastes IMAGE (the document's size) through the plug-in's temporary-image run\n"
    "  --filter-rect X0,Y0,X1,Y1  the part of the document the filter works on\n"
    "  --result-state N        hands a recorded result state in\n"
    "  --max-space BYTES       the host's memory figure\n"
    "  --smart-object          makes the document a smart object\n"
    "  --other-host            behaves as a plain host without descriptors (the editor always shows)\n"
    "  --small-coordinates     offers no 32-bit coordinates\n"
    "  --planar                hands the input out plane after plane\n"
    "  -h, --help              this text\n"
    "\n"
    "Only --interactive needs an X display (DISPLAY); playback runs without one. After OK in the editor,\n"
    "standard error shows how far the conversion and the writing of OUTPUT are; a playback that went\n"
    "well prints nothing.\n"
    "OUTPUT and SETTING must be files that can be made: that is checked before the editor opens or the\n"
    "plug-in runs. When one still cannot be written after the work, the run's setting is kept in a file of\n"
    "its own (its name is said), so that --play with it can redo the work.\n"
    "Exit status: 0 written; 2 the filter ended without a result (Cancel) or a wrong command line;\n"
    "1 any other failure, with its cause on standard error.\n";

// A command line that cannot be run: exit 2 with the usage.
struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// -h or --help.
struct HelpAsked
{
};

#ifndef ORU_PLUGIN_FILE
#define ORU_PLUGIN_FILE "Tonvale 2.8bf"
#endif

struct Options
{
    hostapp::HostCore::Options host;
    bool hasRect = false;
    math::Recti rect;
    std::string plugin = ORU_PLUGIN_FILE;
    bool interactive = false;
    bool passThrough = false;
    bool smartObject = false;
    bool hasResultState = false;
    std::int32_t resultState = 0;
    bool hasMaxSpace = false;
    std::int32_t maxSpace = 0;
    std::string fromTemp, play, record, input, output;
};

std::int32_t parseInt(const std::string& option, const std::string& text)
{
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 0);
    if (text.empty() || *end || errno || v < INT32_MIN || v > INT32_MAX)
        throw UsageError(option + " needs a whole number, got '" + text + "'");
    return std::int32_t(v);
}

math::Recti parseRect(const std::string& text)
{
    int v[4];
    char tail = 0;
    if (std::sscanf(text.c_str(), "%d,%d,%d,%d%c", &v[0], &v[1], &v[2], &v[3], &tail) != 4)
        throw UsageError("--filter-rect needs X0,Y0,X1,Y1, got '" + text + "'");
    return math::Recti(math::Vec2i(v[0], v[1]), math::Vec2i(v[2], v[3]));
}

Options parse(int argc, char** argv)
{
    Options o;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw UsageError(a + " needs a value");
            return argv[++i];
        };
        if (a == "-h" || a == "--help") {
            throw HelpAsked();
        } else if (a == "--filter-rect") {
            o.rect = parseRect(value());
            o.hasRect = true;
        } else if (a == "--small-coordinates") {
            o.host.bigDocument = false;
        } else if (a == "--planar") {
            o.host.planarInput = true;
        } else if (a == "--from-temp") {
            o.fromTemp = value();
        } else if (a == "--play") {
            o.play = value();
        } else if (a == "--record") {
            o.record = value();
        } else if (a == "--plugin") {
            o.plugin = value();
        } else if (a == "--interactive") {
            o.interactive = true;
        } else if (a == "--pass-through") {
            o.passThrough = true;
        } else if (a == "--smart-object") {
            o.smartObject = true;
        } else if (a == "--other-host") {
            o.host.photoshopHost = false;
        } else if (a == "--result-state") {
            o.resultState = parseInt(a, value());
            o.hasResultState = true;
        } else if (a == "--max-space") {
            o.maxSpace = parseInt(a, value());
            o.hasMaxSpace = true;
        } else if (a.size() > 1 && a[0] == '-') {
            throw UsageError("unknown option " + a);
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2)
        throw UsageError(files.size() < 2 ? "PHOTO and OUTPUT are needed" : "only PHOTO and OUTPUT are named");
    o.input = files[0];
    o.output = files[1];
    return o;
}

// A recorded setting is a few kilobytes (its filter state's XML): a file far larger, or one that is
// no regular file (a FIFO, a device), is no setting and is never read to its end.
constexpr std::uint64_t kMaxSettingBytes = std::uint64_t(64) << 20;

std::vector<std::uint8_t> readSetting(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        throw std::runtime_error(path + ": cannot be opened (" + filesystem::errorText(errno) + ")");
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw std::runtime_error(path + ": not a recorded setting (not a regular file)");
    if (std::uint64_t(st.st_size) > kMaxSettingBytes)
        throw std::runtime_error(path + ": not a recorded setting (too large)");
    std::vector<std::uint8_t> bytes(std::size_t(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error(path + ": cannot be read");
        got += std::size_t(n);
    }
    // Nothing to play: running on would give the default look and pass for the recorded one.
    if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return std::isspace(b) != 0; }))
        throw std::runtime_error(path + ": not a recorded setting (" +
                                 (bytes.empty() ? "empty" : "only white space") + ")");
    return bytes;
}

// Through a twin beside it and a rename: a failed write (a full disk) leaves the setting that was
// there whole.
void writeSetting(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    // Only a setting that was there before can be said to be kept.
    struct stat before
    {
    };
    const bool wasThere = ::lstat(path.c_str(), &before) == 0;
    const filesystem::SavedFile saved = filesystem::saveFile(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!saved)
        throw std::runtime_error("setting " + path + ": cannot be written (" +
                                 filesystem::errorText(saved.error) + ")" +
                                 (wasThere ? "; the one there is kept" : ""));
}

// Before any work: a file can be made beside PATH, and PATH is no folder. Found out only after the
// person's edit, it would cost them the edit.
void checkCanWrite(const std::string& what, const std::string& path)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw std::runtime_error(what + " " + path + ": cannot be written (" + filesystem::errorText(EISDIR) +
                                 ")");
    // Replaced by the save's rename, a pipe or a socket would be gone for whoever uses it.
    if (const std::string kind = filesystem::nonFileAt(path); !kind.empty())
        throw std::runtime_error(what + " " + path + ": cannot be written (it is " + kind +
                                 ", not a regular file)");
    filesystem::SaveTarget probe(path);
    if (!probe.created())
        throw std::runtime_error(what + " " + path + ": cannot be written (" + probe.error() + ")");
}

// A run's setting that could not go where it was asked to, or whose output could not be written:
// kept as a new file of this user's in the user's data folder, else in the temporary folder, so that
// --play can redo the work. Empty when neither can take it.
std::string keepSetting(const std::vector<std::uint8_t>& bytes, const std::string& output)
{
    const std::string name = std::filesystem::path(output).filename().string();
    std::vector<std::string> folders;
    const std::string data = eos::localAppDataFolder().toStdString();
    if (!data.empty() && data[0] == '/')
        folders.push_back(data + "/oru_host");
    std::string temp = filesystem::systemTempFolder();
    while (temp.size() > 1 && temp.back() == '/')
        temp.pop_back();
    folders.push_back(temp);
    for (const std::string& folder : folders) {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        std::string path = folder + "/" + name + "-XXXXXX.setting";
        const int fd = ::mkostemps(path.data(), 8, O_CLOEXEC);
        if (fd < 0)
            continue;
        const bool written = filesystem::writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
        if (::close(fd) == 0 && written)
            return path;
        ::unlink(path.c_str());
    }
    return {};
}

// The filter side of a run without a product: only the temp-file run is its own.
class HostRunFilter : public photoshop::PhotoshopFilterInterface
{
public:
    using PhotoshopFilterInterface::PhotoshopFilterInterface;
    std::int32_t runAbout() override { return 0; }
    std::int32_t runWithDialog() override { return runWithoutDialog(); }
    std::int32_t runWithoutDialog() override
    {
        photoshop::imageio::PhotoshopFilterImageLoader loader(_filterRecord);
        imaging::Image::Ptr image;
        imgio::ColorProfilePtr profile;
        hostapp::HostCore::runServingHostCalls([&] {
            profile = loader.colorProfile();
            auto source = loader.load();
            if (!source)
                throw std::runtime_error("the host refused its image");
            image = imaging::Image::create(source);
        });
        photoshop::PhotoshopImageSaver saver(image, profile, _filterRecord);
        hostapp::HostCore::runServingHostCalls([&] { saver.run({}); });
        return 0;
    }
};

// The document's name as the host reports it: UTF-16 without a terminator.
std::vector<std::uint8_t> documentName(const std::string& path)
{
    const std::string base =
        path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    const text::FastString16 name = text::utf8ToUtf16(text::FastString(base));
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < name.size(); ++i) {
        bytes.push_back(std::uint8_t(name[i] & 0xFF));
        bytes.push_back(std::uint8_t(name[i] >> 8));
    }
    return bytes;
}

// The run without a plug-in: the host image reader and result writer, back to back.
std::int32_t passThrough(hostapp::HostCore& core)
{
    core.record()->bigDocumentData ? (void)(core.record()->bigDocumentData->PluginUsing32BitCoordinates = 1)
                                   : (void)0;
    std::intptr_t data = 0;
    std::int16_t result = 0;
    photoshop::PhotoshopFilterRecord::Ptr record(new photoshop::PhotoshopFilterRecord(core.record()));
    HostRunFilter filter(record, &data, &result);
    const std::int32_t answer = filter.pasteFromTempFile()   ? filter.runFromTempFile()
                                : filter.runsWithoutDialog() ? filter.runWithoutDialog()
                                                             : filter.runWithDialog();
    if (answer == 0) {
        std::unique_ptr<photoshop::PhotoshopDescriptorWriter> writer(record->createDescriptorWriter());
        if (writer)
            writer->writeInteger(host::fourCC("dRes"), 5104);
    }
    return answer;
}

using FilterMain = void (*)(std::int16_t, void*, std::intptr_t*, std::int16_t*);

class Plugin
{
public:
    explicit Plugin(const std::string& path)
    {
        // The plug-in keeps its own copies of everything it links; nothing of it leaks into ours.
        _handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!_handle) {
            const char* why = ::dlerror();
            throw std::runtime_error(path + ": the plug-in cannot be loaded (" + (why ? why : "unknown") +
                                     ")");
        }
        _entry = reinterpret_cast<FilterMain>(::dlsym(_handle, "filterMain"));
        if (!_entry) {
            ::dlclose(_handle);
            throw std::runtime_error(path + ": not a filter plug-in (no filterMain)");
        }
        // The plug-in's saves in flight are its own, out of reach of our signal handler but through
        // this entry; a plug-in without it leaves them to the next save of each file.
        if (const auto remove = reinterpret_cast<host::RemoveSavesInFlightEntry>(
                ::dlsym(_handle, host::kRemoveSavesInFlightEntry)))
            filesystem::alsoRemoveOnSignals(remove);
    }
    // Stays loaded, as an image editor keeps its plug-ins: threads or exit handlers of the plug-in's
    // libraries may outlive the last call.
    ~Plugin() = default;
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // One selector call; answers the result word.
    std::int16_t call(std::int16_t selector, void* block)
    {
        std::int16_t result = 0;
        _entry(selector, block, &_data, &result);
        return result;
    }

private:
    void* _handle = nullptr;
    FilterMain _entry = nullptr;
    std::intptr_t _data = 0; // the plug-in's persistent data slot, kept between calls
};

// Parameters, Prepare, Start and Finish, as the image editor sends them; stops at the first
// non-zero answer (the plug-in has then ended the invocation itself). `started` is called once Start
// has answered without a fault: an editor has ended with a result by then.
std::int32_t runPlugin(const Options& o, hostapp::HostCore& core, const std::function<void()>& started = {})
{
    // Under a process limit the plug-in's threads need the room the host's idle pool holds (its
    // workers start again with the host's next work).
    thread::giveBackIdleThreads();
    Plugin plugin(o.plugin);
    void* block = core.record();
    std::int16_t word = 0;
    for (std::int16_t selector : {std::int16_t(1), std::int16_t(2), std::int16_t(3)}) {
        word = plugin.call(selector, block);
        if (word != 0)
            return word;
    }
    if (started)
        started();
    return plugin.call(5, block);
}

// The run's own private folder (0700) for the temporary image it writes; removed with what it holds.
class RunFolder
{
public:
    RunFolder()
    {
        std::string pattern = filesystem::systemTempFolder() + "oru_host-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("the host's temporary folder cannot be made (" +
                                     filesystem::errorText(errno) + ")");
        _path = pattern;
    }
    ~RunFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(_path, ignored);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    const std::string& path() const { return _path; }

private:
    std::string _path;
};

// IMAGE as the temporary image file that the result writer makes, in the run's private folder; the
// only such file a run of this host hands the plug-in.
std::string writeTemporaryImage(const std::string& image, const hostapp::HostCore& core, const RunFolder& folder)
{
    std::unique_ptr<filesystem::RandomAccessFileStd> file;
    try {
        file = std::make_unique<filesystem::RandomAccessFileStd>(text::FastString(image.c_str()),
                                                                 filesystem::RandomAccessFileStd::ReadOnly);
    } catch (const std::exception&) {
        throw std::runtime_error("temporary image " + image + ": cannot be opened");
    }
    util::SharedPtr<imgio::ImageLoaderInterface> loader = imgio::createImageLoader(*file);
    util::SharedPtr<imaging::ImageSource> source = loader ? loader->load() : util::SharedPtr<imaging::ImageSource>();
    if (!source)
        throw std::runtime_error("temporary image " + image + ": not a JPEG, TIFF or PNG image");
    imaging::Image::Ptr picture = imaging::Image::create(source);
    if (picture->size() != math::Vec2i(core.width(), core.height()))
        throw std::runtime_error("temporary image " + image + ": not the size of the document");
    const std::uint32_t pf = source->pixelFormat();
    const int depth = pf == imaging::PfRGB16 || pf == imaging::PfRGBA16 ? 2 : 1;
    if (depth == 1 && core.bytesPerChannel() != 1)
        throw std::runtime_error("temporary image " + image + ": 8 bits cannot go into a 16-bit document");
    photoshop::PhotoshopImageSaver saver(picture, {}, text::FastString(folder.path().c_str()), 0, 0);
    hostapp::HostCore::runServingHostCalls([&] { saver.run({}); });
    return saver.tempFilePath().toStdString();
}

// Progress on standard error in steps of ten percent, from whichever thread reports, as the file
// conversion program shows it.
class Progress
{
public:
    explicit Progress(std::string stage) : _stage(std::move(stage))
    {
        std::fprintf(stderr, "oru_host: %s...\n", _stage.c_str());
    }
    void operator()(double fraction)
    {
        const int step = std::clamp(int(fraction * 10.0), 0, 10);
        int last = _last.load();
        while (step > last)
            if (_last.compare_exchange_weak(last, step)) {
                std::fprintf(stderr, "oru_host: %s %d%%\n", _stage.c_str(), step * 10);
                break;
            }
    }

private:
    const std::string _stage;
    std::atomic<int> _last{0};
};

// The cause a failing plug-in left for its host, else empty.
std::string failureCause(hostapp::HostCore& core)
{
    const host::FilterRecord* r = core.record();
    if (!r->errorText || r->errorTextSize <= 0)
        return {};
    std::string text(r->errorText, ::strnlen(r->errorText, std::size_t(r->errorTextSize)));
    for (char& ch : text)
        if (ch == '\n' || ch == '\r')
            ch = ' ';
    return text;
}

// What the user is told of a failed run: the plug-in's own cause when it left one; the code only
// when nothing better is known.
std::string failureMessage(int answer, const std::string& cause)
{
    if (!cause.empty())
        return cause;
    switch (answer) {
    case host::kOutOfMemory:
        return "the filter ran out of memory";
    case 0x524D:
        return "the filter has no memory to work in (the host offers none)";
    default:
        return "the filter failed (error " + std::to_string(answer) + ")";
    }
}

int run(const Options& o)
{
    hostapp::checkOutputPath(o.input, o.output);
    // Under a tight process limit, playbacks side by side take turns: a waiting one holds its main
    // thread only, where a playback at work holds about four.
    if (!o.interactive)
        thread::takeTurn(4);
    // The host's own reading and writing of the document run on its pool, as the plug-in's run on its own.
    thread::defaultThreadPool(0, -2);
    {
        // A process limit near its end refuses threads: said before any work, and without any
        // thread nothing can run.
        const util::SharedPtr<thread::ClientThreadPool> pool = thread::ClientThreadPool::instance();
        const std::string refusal = pool->refusal();
        if (!refusal.empty() && pool->workerCount() + pool->oobWorkerCount() == 0)
            throw std::runtime_error(refusal + ": nothing is run; " + thread::processLimitAdvice());
        if (!refusal.empty())
            std::fprintf(stderr, "oru_host: note: %s: the run is slower\n", refusal.c_str());
    }
    if (!o.record.empty() && hostapp::sameFile(o.record, o.input))
        throw std::runtime_error("setting " + o.record + ": is the photograph itself; choose another name");
    checkCanWrite("output", o.output);
    if (!o.record.empty())
        checkCanWrite("setting", o.record);
    // The editor would wait for a person who cannot see it.
    const char* display = std::getenv("DISPLAY");
    if (o.interactive && !o.passThrough && (!display || !*display))
        throw std::runtime_error(
            "--interactive opens the editor, which needs an X display: DISPLAY is not set");
    // A broken install would cost every photograph its metadata: refused before any work.
    if (const std::string fault = metadata::xmpHelperInstallFault(); !fault.empty())
        throw std::runtime_error(fault);
    hostapp::HostDocumentFile doc = hostapp::loadHostDocument(o.input, o.host);
    hostapp::HostCore& core = *doc.host;
    if (o.hasRect)
        core.setFilterRect(o.rect);
    core.setComplexProperty(host::fourCC("unnm"), 0, documentName(o.input));
    core.setSmartObject(o.smartObject);
    if (o.hasMaxSpace)
        core.record()->maxSpace = o.maxSpace;
    std::vector<hostapp::DescriptorEntry> entries;
    if (!o.play.empty()) {
        if (!core.setDescriptorBytes(readSetting(o.play)))
            throw std::runtime_error(o.play + ": not a recorded descriptor");
        entries = core.descriptor();
        // A temporary image is pasted only when this run wrote it: a setting that names one would
        // hand the plug-in any file at all (a FIFO, a device, someone's private file).
        for (const auto& e : entries)
            if (e.key == host::fourCC("cpTI") || e.key == host::fourCC("TIfn"))
                throw std::runtime_error(o.play + ": names a temporary image file, which only --from-temp may give");
    }
    // What the plug-in will have recorded: a fresh key replaces a played-back one.
    auto put = [&entries](hostapp::DescriptorEntry entry) {
        for (auto& e : entries)
            if (e.key == entry.key) {
                e = std::move(entry);
                return;
            }
        entries.push_back(std::move(entry));
    };
    std::unique_ptr<RunFolder> folder;
    if (!o.fromTemp.empty()) {
        folder = std::make_unique<RunFolder>();
        const std::string temp = writeTemporaryImage(o.fromTemp, core, *folder);
        put(hostapp::DescriptorEntry::integer(host::fourCC("cpTI"), 1));
        put(hostapp::DescriptorEntry::text(host::fourCC("TIfn"),
                                           text::base64Encode(temp.c_str(), temp.size() + 1).toStdString()));
    }
    if (o.hasResultState)
        put(hostapp::DescriptorEntry::integer(host::fourCC("dRes"), o.resultState));
    if (!entries.empty() || !o.play.empty())
        core.setDescriptor(entries);
    // The editor shows when asked for (a host without descriptors always shows it).
    core.setPlayInfo(o.interactive ? host::kPlayShowDialog : 0);

    auto resultState = [&core] {
        std::int32_t state = 0;
        for (const auto& e : core.descriptor())
            if (e.key == host::fourCC("dRes"))
                state = e.asInteger();
        return state;
    };
    // From OK on the terminal says what happens until the output is written: from the filter's first
    // report while the editor writes into the document, else as soon as the editor has ended, before
    // the plug-in's shutdown and its playback of the setting onto the document.
    std::optional<Progress> converting;
    const auto sayConverting = [&converting] {
        if (!converting)
            converting.emplace("converting the photograph");
    };
    if (o.interactive && !o.passThrough)
        core.onProgress([&converting, &sayConverting](double fraction) {
            sayConverting();
            (*converting)(fraction);
        });
    std::int32_t answer = o.passThrough ? passThrough(core)
                                        : runPlugin(o, core, [&] {
                                              if (o.interactive)
                                                  sayConverting();
                                          });
    std::int32_t state = resultState();
    // What an action records is the user's setting, so the first run's descriptor is kept; never
    // the name of this run's temporary image, which is gone when the run ends.
    std::vector<std::uint8_t> recorded = core.descriptorBytes();
    if (!o.fromTemp.empty()) {
        std::vector<hostapp::DescriptorEntry> kept;
        for (const auto& e : core.descriptor())
            if (e.key != host::fourCC("cpTI") && e.key != host::fourCC("TIfn"))
                kept.push_back(e);
        const std::vector<hostapp::DescriptorEntry> left = core.descriptor();
        core.setDescriptor(kept);
        recorded = core.descriptorBytes();
        core.setDescriptor(left);
    }
    if (!o.passThrough && answer == 0 && (state == 5102 || state == 5103)) {
        // The plug-in left the pixels to the host: a separate layer (5103) or the brush (5102). As
        // the image editor's companion step does, the recorded setting is played back with the
        // matching result state; this host has no layers or brushes, so it goes onto the document.
        std::vector<hostapp::DescriptorEntry> again = core.descriptor();
        for (auto& e : again)
            if (e.key == host::fourCC("dRes"))
                e = hostapp::DescriptorEntry::integer(host::fourCC("dRes"), state == 5102 ? 1 : 2);
        core.setDescriptor(again);
        core.setPlayInfo(0);
        answer = runPlugin(o, core);
        state = resultState();
        // OK ended the editor: what the person did is kept though its playback failed.
        if (answer != 0) {
            const std::string kept = keepSetting(recorded, o.output);
            throw std::runtime_error(failureMessage(answer, failureCause(core)) +
                                     (kept.empty() ? "; the setting of this run could not be kept"
                                                   : "; the setting of this run is kept in " + kept +
                                                         " (--play " + kept + " redoes the work)"));
        }
    }
    // Only a run that gave a result records: a cancelled one must not replace a setting kept earlier.
    // A setting that cannot be written still leaves the output to be written.
    std::string failed;
    if (!o.record.empty() && answer == 0) {
        try {
            writeSetting(o.record, recorded);
        } catch (const std::exception& e) {
            failed = e.what();
        }
    }
    if (answer == host::kUserCancelled) {
        std::fprintf(stderr, "oru_host: the filter ended without a result; the document is unchanged\n");
        return 2;
    }
    if (answer != 0) {
        throw std::runtime_error(failureMessage(answer, failureCause(core)));
    }
    core.onProgress({});
    core.commitOutput();
    std::optional<Progress> writing;
    if (converting)
        writing.emplace("writing " + o.output);
    try {
        hostapp::saveHostDocument(core, o.output, doc.metadata, doc.profile, [&writing](double fraction) {
            if (writing)
                (*writing)(fraction);
        });
    } catch (const std::exception& e) {
        failed += (failed.empty() ? "" : "; ") + std::string(e.what());
    }
    doc.readNote.say();
    if (!failed.empty()) {
        // The work is done but not all of it could be written: its setting lets --play do it again.
        const std::string kept = keepSetting(recorded, o.output);
        throw std::runtime_error(failed + (kept.empty() ? "; the setting of this run could not be kept either"
                                                        : "; the setting of this run is kept in " + kept +
                                                              " (--play " + kept + " redoes the work)"));
    }
    if (writing) {
        (*writing)(1.0);
        std::fprintf(stderr, "oru_host: %s is written\n", o.output.c_str());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    filesystem::removeSaveTwinsOnSignals();
    // Before any thread: the software renderer's share of a process limit's room.
    platform::gl::limitDriverThreads();
    Options options;
    try {
        options = parse(argc, argv);
    } catch (const HelpAsked&) {
        std::fputs(kUsage, stdout);
        std::fputs(kHelp, stdout);
        return 0;
    } catch (const UsageError& e) {
        std::fprintf(stderr, "oru_host: %s\n%s", e.what(), kUsage);
        return 2;
    }
    try {
        return run(options);
    } catch (const std::exception& e) {
        std::string line = e.what();
        for (char& ch : line)
            if (ch == '\n' || ch == '\r')
                ch = ' ';
        std::fprintf(stderr, "oru_host: %s\n", line.c_str());
        return 1;
    }
}
