// convert_file: one photograph through the whole black-and-white conversion at full resolution,
// file to file, the way the product converts it.
//
//   convert_file [--threads N] [--gpu] [--film FILM] [--toning PRESET] [--state FILE.xml]
//                [--tiff-compression none|lzw|deflate] INPUT OUTPUT
//   convert_file --help
//
// Films and toning presets are numbered as the lists read (headings left out), or named.
// TIFF output is uncompressed unless asked otherwise: LZW runs on the one saving thread, which
// then falls behind the conversion and holds the finished tiles waiting for it.
//
// Progress and notes go to standard error; standard output gets the wall time, the peak memory
// and, last, "megapixels_per_second: <number>". Any failure is one line on standard error and exit
// status 1; OUTPUT is only ever replaced by a complete file.

#include <GL/glew.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "filesystem/RandomAccessFile.h"
#include "filesystem/SaveTarget.h"
#include "filtering/FilteringUtilities.h"
#include "filtering/GPUAutoSwitchFilter.h"
#include "filtermodule/FilterModuleXMLConfiguration.h"
#include "filtermodule/Parameter.h"
#include "filtermodule/ParameterControlInfo.h"
#include "filters/LSCFilter.h"
#include "filters/SinterFilter.h"
#include "filters/TileTransfer.h"
#include "gpu/Renderer.h"
#include "gpu/TextureImageStorage.h"
#include "gpu/gl2/LoadRenderer.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/ImagePyramid.h"
#include "imaging/ImageSource.h"
#include "imaging/ImageStorageManager.h"
#include "imaging/ImageTile.h"
#include "imaging/PixelFormat.h"
#include "imaging/RawImageStorage.h"
#include "imaging/TilingImageSource.h"
#include "imgio/ImageIOException.h"
#include "imgio/ImageLoaderFactory.h"
#include "imgio/ImageLoaderInterface.h"
#include "imgio/JpegSaver.h"
#include "imgio/Metadata.h"
#include "imgio/PngSaver.h"
#include "imgio/TiffSaver.h"
#include "metadata/XmpHelper.h"
#include "platform/gl/Egl.h"
#include "plugin/common/filtering/ImageProcessingUtils.h"
#include "plugin/common/modules/BaseFilterModuleSerializer.h"
#include "plugin/varnel/filters/VarnelFilter.h"
#include "plugin/varnel/model/VarnelFilterModel.h"
#include "thread/ClientThreadPool.h"
#include "thread/LimitAdvice.h"
#include "thread/JobDispatcher.h"
#include "thread/ThreadPool.h"

using namespace oru;
using text::FastString;

namespace {

// A failure the user can act on: printed as the one line of the error.
struct Failure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// A wrong command line: said with the usage, exit status 2.
struct UsageError : Failure
{
    using Failure::Failure;
};

struct Options
{
    bool help = false;
    int threads = 0;
    bool gpu = false;
    // A preset's number or name as given.
    std::optional<std::string> film;
    std::optional<std::string> toning;
    std::string state;
    std::optional<imgio::TiffSaver::Compression> tiffCompression;
    std::string input;
    std::string output;
};

const char* const kUsage =
    "usage: convert_file [--threads N] [--gpu] [--film FILM] [--toning PRESET] [--state FILE.xml] "
    "[--tiff-compression none|lzw|deflate] INPUT OUTPUT (--help lists the films and toning presets)";

imgio::TiffSaver::Compression parseCompression(const std::string& option, const std::string& text)
{
    if (text == "none")
        return imgio::TiffSaver::None;
    if (text == "lzw")
        return imgio::TiffSaver::Lzw;
    if (text == "deflate")
        return imgio::TiffSaver::Deflate;
    throw UsageError(option + " needs none, lzw or deflate, got '" + text + "'");
}

int parseCount(const std::string& option, const char* text, int lo, int hi)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || errno || v < lo || v > hi)
        throw UsageError(option + " needs a whole number from " + std::to_string(lo) + " to " +
                         std::to_string(hi) + ", got '" + text + "'");
    return int(v);
}

Options parseOptions(int argc, char** argv)
{
    Options o;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc)
                throw UsageError(a + " needs a value");
            return argv[++i];
        };
        if (a == "--threads")
            o.threads = parseCount(a, value(), 1, 1024);
        else if (a == "--gpu")
            o.gpu = true;
        else if (a == "--film")
            o.film = value();
        else if (a == "--toning")
            o.toning = value();
        else if (a == "--state")
            o.state = value();
        else if (a == "--tiff-compression")
            o.tiffCompression = parseCompression(a, value());
        else if (a == "--help" || a == "-h")
            o.help = true;
        else if (a.size() > 1 && a[0] == '-')
            throw UsageError("unknown option " + a);
        else
            files.push_back(a);
    }
    if (o.help)
        return o;
    if (files.size() != 2)
        throw UsageError(files.size() < 2 ? "INPUT and OUTPUT are needed"
                                          : "more than INPUT and OUTPUT given");
    o.input = files[0];
    o.output = files[1];
    return o;
}

enum class OutputType { Jpeg, Tiff, Png };

OutputType outputTypeOf(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    std::string ext = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : path.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == ".jpg" || ext == ".jpeg")
        return OutputType::Jpeg;
    if (ext == ".tif" || ext == ".tiff")
        return OutputType::Tiff;
    if (ext == ".png")
        return OutputType::Png;
    throw Failure("output " + path + ": unknown format (use .jpg, .tif or .png)");
}

// Progress on standard error in steps of ten percent, from whichever thread reports.
class Progress
{
public:
    explicit Progress(const char* stage) : _stage(stage) { std::fprintf(stderr, "%s...\n", stage); }
    void operator()(double fraction)
    {
        const int step = std::clamp(int(fraction * 10.0), 0, 10);
        int last = _last.load();
        while (step > last)
            if (_last.compare_exchange_weak(last, step)) {
                std::fprintf(stderr, "%s %d%%\n", _stage, step * 10);
                break;
            }
    }

private:
    const char* _stage;
    std::atomic<int> _last{0};
};

bool isSixteenBit(std::uint32_t pf) { return (pf & 0xFFFu) == 0x101u; }

// The XMP toolkit prints its parser complaints straight to standard error; while the input is read
// they are kept off it, so that a bad input still gives exactly one line.
class QuietStderr
{
public:
    QuietStderr() : _saved(fcntl(2, F_DUPFD_CLOEXEC, 0))
    {
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (_saved >= 0 && null >= 0)
            dup2(null, 2);
        if (null >= 0)
            close(null);
    }
    ~QuietStderr()
    {
        if (_saved >= 0) {
            dup2(_saved, 2);
            close(_saved);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int _saved;
};

struct Loaded
{
    imaging::Image::Ptr image; // colour only: the alpha channel is taken apart
    imaging::Image::Ptr alpha; // empty when the input has none
    imgio::MetadataPtr metadata;
    imgio::ColorProfilePtr profile;
};

// Why an input could not be opened: a folder, FIFO, device or socket is named as such (the open
// refuses them without waiting for a writer), anything else by its errno text.
std::string openFailureOf(const std::string& path, int error)
{
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return "is a directory";
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return "is not a regular file";
    return std::string("cannot be opened (") + std::strerror(error) + ")";
}

bool hasAlpha(std::uint32_t pf) { return pf == imaging::PfRGBA8 || pf == imaging::PfRGBA16; }

Loaded loadInput(const std::string& path)
{
    std::unique_ptr<filesystem::RandomAccessFileStd> file;
    try {
        file = std::make_unique<filesystem::RandomAccessFileStd>(FastString(path.c_str()),
                                                                 filesystem::RandomAccessFileStd::ReadOnly);
    } catch (const std::exception&) {
        throw Failure("input " + path + ": " + openFailureOf(path, errno));
    }
    QuietStderr quiet;
    std::string why;
    util::SharedPtr<imgio::ImageLoaderInterface> loader = imgio::createPhotographLoader(*file, &why);
    if (!loader)
        throw Failure("input " + path + ": " + why);
    Loaded r;
    r.metadata = loader->metadata();
    r.profile = loader->colorProfile();
    // Silent: nothing is printed before the input has proved good. A file cut short is the loader's
    // to tell, as in every program.
    util::SharedPtr<imaging::ImageSource> source = loader->load();
    if (!source) {
        const std::string why = imgio::loadFailureOf(*loader);
        throw Failure("input " + path + ": " + (why.empty() ? "the image data cannot be read" : why));
    }
    const std::uint32_t pf = source->pixelFormat();
    if (pf != imaging::PfRGB8 && pf != imaging::PfRGB16 && pf != imaging::PfRGBA8 && pf != imaging::PfRGBA16)
        throw Failure("input " + path + ": pixel format " + imaging::pixelFormatToString(pf).toStdString() +
                      " is not an RGB photograph");
    r.image = imaging::Image::create(source);
    if (r.image->size().x < 1 || r.image->size().y < 1)
        throw Failure("input " + path + ": the image is empty");
    if (hasAlpha(pf)) {
        plugin_common::SplitImages parts = plugin_common::splitAlphaChannel({r.image});
        if (parts.rgb.size() != 1 || parts.alpha.size() != 1 || !parts.rgb[0] || !parts.alpha[0])
            throw Failure("input " + path + ": the alpha channel cannot be read");
        r.image = parts.rgb[0];
        r.alpha = parts.alpha[0];
    }
    return r;
}

// A whole computed image as a plain tiled image, so the conversion reads it without recomputing.
imaging::Image::Ptr computed(const imaging::Image::Ptr& image, const char* what)
{
    imaging::Image::Ptr whole = filtering::computeWholeImage(image);
    if (!whole)
        throw Failure(std::string("the ") + what + " could not be computed");
    return whole;
}

// The local-structure summaries the conversion graph reads beside the photograph, each computed
// once from the photograph with its fixed settings.
struct TransferSetting
{
    const char* name;
    float tileSize;
    float sigma2;
    float maxDeriv;   // sinter only
    float lemmingType; // sinter only
};

const TransferSetting kLscTransfers[] = {
    {"transferLSCStructure", 0.03125f, 7.0f, 0, 0},
    {"transferLSCFineStructure", 0.02f, 5.0f, 0, 0},
    {"transferLSCSoftContrast", 0.05f, 41.0f, 0, 0},
};

const TransferSetting kSinterTransfers[] = {
    {"transferSinterAdaptiveBrightness", 0.02f, 28.4f, 2.4f, 0.0f},
    {"transferSinterHiKey", 0.15f, 50.4f, 4.0f, 1.0f},
    {"transferSinterLowKey", 0.2f, 50.4f, 4.0f, 2.0f},
    {"transferSinterHiKeyLowKey", 0.167f, 50.0f, 4.0f, 0.0f},
};


imaging::Image::Ptr plainPaper()
{
    const math::Vec2i size(256, 256);
    auto tile = imaging::ImageTile::create(size, imaging::PixelFormat(imaging::PfRGB8));
    auto data = tile->getOrCreateRawImageStorage()->getDataTarget<imaging::PfRGB8>();
    for (int y = 0; y < size.y; ++y)
        std::fill(data->line(y), data->line(y) + 3 * size.x, uint8_t(128));
    imaging::ImageTileGrid tiles(1, 1);
    tiles(0, 0) = tile;
    return imaging::Image::create(
        imaging::TilingImageSource::create(size, size, tiles, imaging::PixelFormat(imaging::PfRGB8)));
}

// The paper texture the border styles read, at its native size (the conversion runs at the
// photograph's full size); a plain mid-grey paper when the file cannot be read.
imaging::Image::Ptr paperTexture(int index)
{
    const char* resources = std::getenv("ORU_RESOURCES");
    const std::string path =
        std::string(resources ? resources : ORU_DEFAULT_RESOURCES) + "/textures/tex" + std::to_string(index) + ".jpg";
    try {
        filesystem::RandomAccessFileStd file(FastString(path.c_str()), filesystem::RandomAccessFileStd::ReadOnly);
        util::SharedPtr<imgio::ImageLoaderInterface> loader = imgio::createImageLoader(file);
        if (loader)
            if (auto source = loader->load())
                return computed(imaging::Image::create(source), "paper texture");
    } catch (const std::exception&) {
    }
    std::fprintf(stderr, "note: %s cannot be read; its border texture is plain grey\n", path.c_str());
    return plainPaper();
}

// The local-contrast and sinter images go to the conversion as the filters' own images, computed
// tile by tile only where the graph reads them (the default settings read none). With the GPU
// switch on they are computed whole up front on the CPU, as the GPU conversion reads them whole.
filtering::Filter::ImageList conversionInputs(const imaging::Image::Ptr& photo, bool upFront, bool bordered)
{
    filtering::Filter::ImageList inputs{photo};
    // Decoding the five textures took a tenth of a look's conversion; without a border no pixel of
    // them shows, and the plain paper stands in as for a texture that cannot be read.
    for (int t = 1; t <= 5; ++t)
        inputs.push_back(bordered ? paperTexture(t) : plainPaper());
    std::optional<Progress> progress;
    if (upFront)
        progress.emplace("analysing local contrast");
    int done = 0;
    const int total = 7;
    auto addInput = [&](const filtering::FilterReference& f, const char* name) {
        imaging::Image::Ptr image = f->lockShared()->createImageSource({photo});
        if (upFront) {
            inputs.push_back(computed(image, name));
            (*progress)(double(++done) / total);
        } else {
            inputs.push_back(image);
        }
    };
    for (const TransferSetting& t : kLscTransfers) {
        filtering::FilterReference f = filtering::LSCFilter::create(true, 2);
        {
            auto l = f->lock();
            l->setParameter(FastString("tileSize"), t.tileSize, t.tileSize);
            l->setParameter(FastString("sigma2"), t.sigma2);
            l->setParameter(FastString("rgbMode"), 0.0f);
        }
        addInput(f, t.name);
    }
    for (const TransferSetting& t : kSinterTransfers) {
        filtering::FilterReference f = filtering::SinterFilter::create(2, true);
        {
            auto l = f->lock();
            l->setParameter(FastString("tileSize"), t.tileSize, t.tileSize);
            l->setParameter(FastString("sigma2"), t.sigma2);
            l->setParameter(FastString("maxDeriv"), t.maxDeriv);
            l->setParameter(FastString("lemmingType"), t.lemmingType);
        }
        addInput(f, t.name);
    }
    return inputs;
}

// A preset list as a person reads it. The choice's value counts the list's rows, heading rows
// included (an entry with a heading has its heading row just above it); the presets themselves are
// numbered from 1 with the headings left out.
struct Preset
{
    int number = 0;       // as listed
    int value = 0;        // the choice's value
    std::string heading;  // the heading row above it, if any
    std::string name;
};

struct PresetList
{
    const char* parameter; // the model's choice
    const char* option;
    const char* what;
};

const PresetList kFilmList{"filmTypesPresets", "--film", "film type"};
const PresetList kToningList{"toningPresets", "--toning", "toning preset"};

std::vector<Preset> presetsOf(const varnel::VarnelFilterModel& model, const PresetList& list)
{
    const filtermodule::ParameterBase* p = model.findParameter(FastString(list.parameter));
    const auto* combo = p ? dynamic_cast<const filtermodule::ComboBoxControlInfo*>(p->controlInfo()) : nullptr;
    if (!combo)
        throw Failure(std::string(list.option) + ": the model has no choice " + list.parameter);
    std::vector<Preset> presets;
    int row = 0;
    for (const filtermodule::ComboBoxEntry& entry : combo->entries) {
        Preset preset;
        preset.heading = entry.thirdText.toStdString();
        if (!preset.heading.empty())
            ++row;
        preset.number = int(presets.size()) + 1;
        preset.value = row++;
        preset.name = entry.text.toStdString();
        presets.push_back(preset);
    }
    // Toning entries show only their number: they are named after their group, numbered within it
    // when the group holds more than one ("Sepia 2").
    bool numbersOnly = !presets.empty();
    for (const Preset& preset : presets)
        numbersOnly = numbersOnly && preset.name == std::to_string(preset.number);
    if (numbersOnly) {
        std::string group;
        for (size_t i = 0; i < presets.size();) {
            size_t end = i + 1;
            while (end < presets.size() && presets[end].heading.empty())
                ++end;
            group = presets[i].heading.empty() ? group : presets[i].heading;
            for (size_t k = i; k < end; ++k)
                presets[k].name = end - i == 1 ? group : group + " " + std::to_string(k - i + 1);
            i = end;
        }
    }
    return presets;
}

// Letters compared without case, runs of blanks as one blank.
std::string simplified(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (std::isspace(c)) {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += char(std::tolower(c));
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

const Preset& findPreset(const std::vector<Preset>& presets, const PresetList& list, const std::string& asked)
{
    if (!asked.empty() && std::all_of(asked.begin(), asked.end(), [](unsigned char c) { return std::isdigit(c); })) {
        const long number = asked.size() > 6 ? 0 : std::strtol(asked.c_str(), nullptr, 10);
        if (number >= 1 && size_t(number) <= presets.size())
            return presets[size_t(number - 1)];
    } else {
        const std::string key = simplified(asked);
        for (const Preset& preset : presets)
            if (simplified(preset.name) == key)
                return preset;
    }
    throw Failure(std::string(list.option) + " needs a " + list.what + " number from 1 to " +
                  std::to_string(presets.size()) + " or its name, got '" + asked +
                  "' (convert_file --help lists them)");
}

void choosePreset(varnel::VarnelFilterModel& model, const PresetList& list, const std::string& asked)
{
    const std::vector<Preset> presets = presetsOf(model, list);
    const Preset& preset = findPreset(presets, list, asked);
    model.setParameterValue(FastString(list.parameter), preset.value);
    std::fprintf(stderr, "%s %d: %s\n", list.what, preset.number, preset.name.c_str());
}

void printPresets(const std::vector<Preset>& presets)
{
    for (const Preset& preset : presets) {
        if (!preset.heading.empty() && preset.name.rfind(preset.heading, 0) != 0)
            std::printf("      %s\n", preset.heading.c_str());
        std::printf("  %3d   %s\n", preset.number, preset.name.c_str());
    }
}

void printHelp()
{
    std::printf(
        "usage: convert_file [OPTIONS] INPUT OUTPUT\n"
        "\n"
        "Converts a JPEG, TIFF or PNG colour photograph to black and white at full resolution and saves\n"
        "it as OUTPUT, a .jpg, .tif or .png file chosen by its extension, with the photograph's EXIF,\n"
        "IPTC and XMP metadata and colour profile. 16-bit input gives 16-bit TIFF and PNG output; an\n"
        "alpha channel is kept in TIFF and PNG output (JPEG has none). Progress and notes go to\n"
        "standard error, the timing to standard output.\n"
        "\n"
        "options:\n"
        "  --film FILM             the film type: its number or its name from the list below\n"
        "  --toning PRESET         the toning preset: its number or its name from the list below\n"
        "  --state FILE.xml        a recorded filter state; its values apply after --film and --toning\n"
        "  --tiff-compression none|lzw|deflate\n"
        "                          compression of a TIFF output (default none; refused for other\n"
        "                          outputs)\n"
        "  --threads N             the number of worker threads (default: one per processor)\n"
        "  --gpu                   runs the filters on the OpenGL renderer (slower than the\n"
        "                          processors on a software renderer)\n"
        "  -h, --help              this text\n");
    filtering::FilterReference filter = (new varnel::VarnelFilter(true, false))->sharedFromThis();
    varnel::VarnelFilterModel model(filter, true);
    std::printf("\nfilm types (--film):\n");
    printPresets(presetsOf(model, kFilmList));
    std::printf("\ntoning presets (--toning):\n");
    printPresets(presetsOf(model, kToningList));
}

// A recorded filter state: the parameters of the conversion module's entry, every name checked
// against the model before any value is applied.
void applyState(varnel::VarnelFilterModel& model, const std::string& path)
{
    plugin_common::FilterModuleXMLConfiguration config;
    bool loaded = false;
    try {
        loaded = config.load(FastString(path.c_str()));
    } catch (const std::exception& e) {
        throw Failure("state " + path + ": " + e.what());
    }
    if (!loaded)
        throw Failure("state " + path + ": not a readable filter state XML file");
    const auto& ids = config.filterIds();
    size_t index = ids.size();
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == FastString("VarnelFilter")) {
            index = i;
            break;
        }
    if (index == ids.size())
        throw Failure("state " + path + ": no filter entry named VarnelFilter");
    for (const auto& entry : config.filterParameters(index))
        if (!entry || !model.findParameter(entry->name))
            throw Failure("state " + path + ": unknown parameter '" + (entry ? entry->name.toStdString() : "") + "'");
    util::SharedPtr<plugin_common::BaseFilterModuleSerializer> serializer =
        plugin_common::createFilterModuleSerializer();
    serializer->deserializeParameters(model, config, index, true, false);
}

// A software rasteriser runs the GPU filters several times slower than the CPU path.
void warnOfSoftwareRenderer()
{
    const GLubyte* text = glGetString(GL_RENDERER);
    if (!text)
        return;
    const std::string renderer = reinterpret_cast<const char*>(text);
    std::string lower = renderer;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* word : {"llvmpipe", "softpipe", "swrast", "software"})
        if (lower.find(word) != std::string::npos) {
            std::fprintf(stderr,
                         "note: --gpu runs on %s, a software renderer: the conversion is several times slower "
                         "than without --gpu\n",
                         renderer.c_str());
            return;
        }
}

// The GL thread is this one: it runs the GL jobs while another thread drives the save.
void setUpGpu()
{
    auto* m = imaging::ImageStorageManager::instance();
    if (!m->hasMemoryArea(1))
        m->registerMemoryArea(1, 1ull << 30);
    if (!m->hasMemoryArea(2))
        m->registerMemoryArea(2, 512ull << 20);
    if (!gpu::loadRenderer(gpu::GLContextType()))
        throw Failure("--gpu: no OpenGL renderer could be loaded");
    const char* resources = std::getenv("ORU_RESOURCES");
    const std::string folder = std::string(resources ? resources : ORU_DEFAULT_RESOURCES) + "/shaders";
    // Loading the renderer has registered the texture format and its collector already.
    gpu::renderer()->setSearchPaths({FastString(folder.c_str())});
    auto dispatcher = thread::defaultJobDispatcher();
    if (!dispatcher->isGLThread())
        dispatcher->setGLThread();
    gpu::TextureImageStorage::setJobDispatcher(dispatcher.get());
    if (!filtering::GPUAutoSwitchFilter::isGPUFilteringAvailable())
        throw Failure("--gpu: the OpenGL renderer cannot run the GPU filters");
    warnOfSoftwareRenderer();
}

void tearDownGpu()
{
    gpu::TextureImageStorage::setJobDispatcher(nullptr);
    if (gpu::renderer()) {
        gpu::TextureStorageCollector::collect();
        gpu::renderer()->clearShaderCache();
        gpu::unloadRenderer();
    }
}

void saveOutput(const Options& o, OutputType type, const imaging::Image::Ptr& result, const Loaded& in);

// Savers' and the tile machinery's errors, named after the output.
void saveOutputNamed(const Options& o, OutputType type, const imaging::Image::Ptr& result, const Loaded& in)
{
    try {
        saveOutput(o, type, result, in);
    } catch (const Failure&) {
        throw;
    } catch (const std::exception& e) {
        throw Failure("output " + o.output + ": " + e.what());
    }
}

void saveOutput(const Options& o, OutputType type, const imaging::Image::Ptr& result, const Loaded& in)
{
    const bool deep = isSixteenBit(in.image->source()->pixelFormat());
    // The result carries the input's alpha channel again where the output holds one.
    const bool alpha = in.alpha && type != OutputType::Jpeg;
    Progress progress("converting and saving");
    auto report = [&progress](double f) { progress(f); };
    const FastString path(o.output.c_str());
    int rc = 0;
    errno = 0;
    switch (type) {
    case OutputType::Jpeg:
        rc = imgio::JpegSaver::create(result, in.profile, in.metadata, 95)->save(path, imaging::PfRGB8, report);
        break;
    case OutputType::Tiff: {
        auto saver = imgio::TiffSaver::create(result, in.profile, in.metadata,
                                              o.tiffCompression.value_or(imgio::TiffSaver::None), 0);
        // Straight alpha, as it was read and as PNG keeps it.
        saver->setAlphaMode(1);
        const std::uint32_t format = alpha ? (deep ? imaging::PfRGBA16 : imaging::PfRGBA8)
                                           : (deep ? imaging::PfRGB16 : imaging::PfRGB8);
        rc = saver->save(path, format, report);
        break;
    }
    case OutputType::Png: {
        auto saver = imgio::PngSaver::create(result, in.profile, in.metadata);
        const std::uint32_t format = alpha ? (deep ? imaging::PfRGBA16 : imaging::PfRGBA8)
                                           : (deep ? imaging::PfRGB16 : imaging::PfRGB8);
        rc = saver->save(path, format, report);
        if (rc == 0 && !saver->profileLeftOut().empty())
            std::fprintf(stderr, "note: %s is written without the photograph's ICC profile: %s\n", o.output.c_str(),
                         saver->profileLeftOut().c_str());
        break;
    }
    }
    if (rc != 0)
        throw Failure("output " + o.output + ": cannot be written" +
                      (errno != 0 ? " (" + std::string(std::strerror(errno)) + ")" : std::string()));
}

// A process limit near its end refuses threads: the conversion runs on those the pool got, slower,
// and without any it cannot run at all. Either is said before any work.
void checkThreads()
{
    const util::SharedPtr<thread::ClientThreadPool> pool = thread::ClientThreadPool::instance();
    const std::string refusal = pool->refusal();
    if (refusal.empty())
        return;
    if (pool->workerCount() + pool->oobWorkerCount() == 0)
        throw Failure(refusal + ": nothing is converted; " + thread::processLimitAdvice());
    std::fprintf(stderr, "note: %s: the conversion runs on them, slower\n", refusal.c_str());
}

// Runs the save on a helper thread while this thread, the GL thread, serves GL jobs until it ends.
void saveServingGl(const std::function<void()>& save)
{
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::exception_ptr error;
    auto dispatcher = thread::defaultJobDispatcher();
    std::thread worker;
    try {
        worker = std::thread([&] {
            try {
                save();
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
            cv.notify_all();
        });
    } catch (const std::system_error& e) {
        throw Failure(
            std::string("--gpu: the system refused the thread that saves while this one serves the GPU (") +
            e.what() + "); " + thread::processLimitAdvice());
    }
    std::unique_lock<std::mutex> lock(mutex);
    while (!done) {
        lock.unlock();
        dispatcher->processGLJobs(20);
        lock.lock();
        cv.wait_for(lock, std::chrono::milliseconds(2));
    }
    lock.unlock();
    worker.join();
    if (error)
        std::rethrow_exception(error);
}

// Writing the conversion over its own input would destroy the photograph: the output must be
// another file. Paths are compared by what they name (device and inode), so "./x", an absolute
// path, a hard link or a symbolic link to the input are all caught.
void refuseOutputOverInput(const std::string& input, const std::string& output)
{
    struct stat in {}, out {};
    if (stat(input.c_str(), &in) == 0 && stat(output.c_str(), &out) == 0 && in.st_dev == out.st_dev &&
        in.st_ino == out.st_ino)
        throw Failure("output " + output + ": is the input file; choose another output name");
}

int run(int argc, char** argv)
{
    const auto start = std::chrono::steady_clock::now();
    auto lap = [last = start]() mutable {
        const auto now = std::chrono::steady_clock::now();
        const double s = std::chrono::duration<double>(now - last).count();
        last = now;
        return s;
    };
    const Options o = parseOptions(argc, argv);
    if (o.help) {
        printHelp();
        return 0;
    }
    const OutputType type = outputTypeOf(o.output);
    if (o.tiffCompression && type != OutputType::Tiff)
        throw Failure("--tiff-compression applies to TIFF output only, and " + o.output + " is not a .tif file");
    {
        // An unwritable output folder is refused before any work is done.
        const size_t slash = o.output.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : o.output.substr(0, slash));
        struct stat st {};
        if (stat(o.output.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            throw Failure("output " + o.output + ": is a directory");
        // The save's rename would put a file in the place of a pipe, a device or a socket.
        if (const std::string kind = filesystem::nonFileAt(o.output); !kind.empty())
            throw Failure("output " + o.output + ": is " + kind +
                          ", not a regular file; name a new or a regular file");
        if (access(folder.c_str(), W_OK | X_OK) != 0)
            throw Failure("output " + o.output + ": folder " + folder + " is not writable (" + std::strerror(errno) +
                          ")");
    }
    refuseOutputOverInput(o.input, o.output);
    // First: a process limit that refuses threads refuses the helper's process too, and is the cause
    // to name.
    thread::defaultThreadPool(o.threads, -2);
    checkThreads();
    // A broken install would cost every photograph its metadata: refused before any work.
    if (const std::string fault = metadata::xmpHelperInstallFault(); !fault.empty())
        throw Failure(fault);
    filtering::GPUAutoSwitchFilter::setGlobalGPUFiltering(false);
    if (o.gpu)
        setUpGpu();

    const Loaded in = loadInput(o.input);
    const double loadSeconds = lap();
    const math::Vec2i size = in.image->size();

    filtering::FilterReference filter = (new varnel::VarnelFilter(true, false))->sharedFromThis();
    varnel::VarnelFilterModel model(filter, true);
    if (o.film)
        choosePreset(model, kFilmList, *o.film);
    if (o.toning)
        choosePreset(model, kToningList, *o.toning);
    if (!o.state.empty())
        applyState(model, o.state);
    {
        auto f = filter->lock();
        f->setParameter(FastString("originalWidth"), float(size.x));
        f->setParameter(FastString("originalHeight"), float(size.y));
    }
    std::fprintf(stderr, "%s: %dx%d, %s, loaded in %.3f s\n", o.input.c_str(), size.x, size.y,
                 imaging::pixelFormatToString(in.image->source()->pixelFormat()).c_str(), loadSeconds);
    // Said once the save is known: a save that loses the whole metadata says the read's loss with its own.
    imgio::ReadLossNote readNote(o.input, in.metadata.get());
    lap();
    bool bordered = false;
    {
        auto f = filter->lockShared();
        const float* stylizing = f->parameterValues(FastString("stylizingSectionEnabled"));
        const float* border = f->parameterValues(FastString("borderType"));
        bordered = stylizing && border && stylizing[0] == 1.0f && border[0] != 0.0f;
    }
    const filtering::Filter::ImageList inputs = conversionInputs(in.image, o.gpu, bordered);
    if (o.gpu)
        std::fprintf(stderr, "local contrast analysed in %.3f s\n", lap());
    if (o.gpu) {
        filtering::GPUAutoSwitchFilter::setGlobalGPUFiltering(true);
        if (!filtering::GPUAutoSwitchFilter::isGlobalGPUFilteringOn())
            throw Failure("--gpu: GPU filtering could not be switched on");
    }
    imaging::Image::Ptr result = filter->lockShared()->createImageSource(inputs);
    if (!result || result->size() != size)
        throw Failure("the conversion gave no image");
    if (in.alpha && type == OutputType::Jpeg)
        std::fprintf(stderr, "note: the alpha channel of %s is dropped: JPEG has none (save as .tif or .png to keep it)\n",
                     o.input.c_str());
    else if (in.alpha)
        result = plugin_common::mergeAlphaChannel(imaging::ImagePyramid::fromImage(result),
                                                  imaging::ImagePyramid::fromImage(in.alpha))
                     ->getLevel(0);

    if (o.gpu)
        saveServingGl([&] { saveOutputNamed(o, type, result, in); });
    else
        saveOutputNamed(o, type, result, in);
    readNote.say();
    std::fprintf(stderr, "converted and saved in %.3f s\n", lap());
    if (o.gpu)
        tearDownGpu();

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double megapixels = double(size.x) * double(size.y) / 1e6;
    std::printf("wall_time_seconds: %.3f\n", seconds);
    std::printf("peak_memory_mb: %.1f\n", double(usage.ru_maxrss) / 1024.0);
    std::printf("megapixels_per_second: %.3f\n", megapixels / seconds);
    return 0;
}

} // namespace

// The error is one line, whatever the message holds.
void reportError(const char* message)
{
    std::string line = message;
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::replace(line.begin(), line.end(), '\r', ' ');
    std::fprintf(stderr, "convert_file: %s\n", line.c_str());
}

int main(int argc, char** argv)
{
    filesystem::removeSaveTwinsOnSignals();
    // Before any thread: the software renderer's share of a process limit's room (--gpu).
    platform::gl::limitDriverThreads();
    try {
        return run(argc, argv);
    } catch (const UsageError& e) {
        reportError(e.what());
        std::fprintf(stderr, "%s\n", kUsage);
        return 2;
    } catch (const std::exception& e) {
        reportError(e.what());
    } catch (...) {
        std::fprintf(stderr, "convert_file: unknown error\n");
    }
    return 1;
}
