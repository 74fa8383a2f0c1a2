// The conversion program end to end on real photographs: what it keeps of the file (size,
// orientation, bit depth, camera metadata, XMP, ICC profile, read back by exiftool), what the look
// settings do to the pixels, CPU against GPU, and how it fails on bad input.
//
// Most runs use a crop of a photograph saved as a 16-bit TIFF with the photograph's metadata, so
// the suite stays quick in the sanitizer build. The full-size photographs beside the repository are
// used when they are there, else the half-size samples in the tree.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "BuildPaths.h"
#include "filesystem/RandomAccessFile.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/ImageSource.h"
#include "imaging/ImageTile.h"
#include "imaging/PixelFormat.h"
#include "imaging/RawImageStorage.h"
#include "imaging/TileLayout.h"
#include "imgio/ImageLoaderFactory.h"
#include "imgio/ImageLoaderInterface.h"
#include "imgio/Metadata.h"
#include "imgio/TiffSaver.h"
#include "e2e/ProgramRun.h"

namespace convert_file_test {

namespace fs = std::filesystem;
using namespace oru;

namespace {

// Each test runs the convert_file program as a child process and judges it from outside: by its
// exit status, its output and error text, and the written file read back through the project's
// loaders or exiftool. The suite setup cuts two crops once into a temporary folder shared by the
// whole suite, and each test then works in its own subfolder of it. Small helpers turn files into
// comparable values: a Picture of floats, a tag map, a contrast figure, a count of coloured
// pixels. Most runs that must succeed go through convert(), while the tests of output paths and of
// bad input call runProgram directly.
const std::string kProgram = ORU_CONVERT_FILE;
const std::string kSharedPhotos = ORU_PHOTOS_DIR;
const std::string kSamplePhotos = ORU_SAMPLE_PHOTOS_DIR;
const char* const kAllPhotos[] = {"ColorfulCups.jpg", "FallenLeaf.jpg", "Kite.jpg", "OneStandsOut.jpg", "Path.jpg"};
// The shared folder is taken only when both photographs that the crops are cut from are in it. The
// initialiser reads the two folder constants above, so it has to stay below them: globals of one
// source file are initialised in order of definition.
const std::string kPhotos =
    fs::exists(kSharedPhotos + "/Kite.jpg") && fs::exists(kSharedPhotos + "/FallenLeaf.jpg") ? kSharedPhotos : kSamplePhotos;
// An empty path means there is no exiftool; the tests that read tags then skip themselves and the
// others still run.
const std::string kExiftool = ORU_EXIFTOOL;

using e2e::RunResult;

std::string readFile(const fs::path& p) { return e2e::readWholeFile(p); }

RunResult runProgram(const std::vector<std::string>& args, const fs::path& work) { return e2e::run(args, work); }

// An image file read back through the project's loaders: RGB as floats 0..1.
struct Picture
{
    // A width of 0 marks a picture that was not read; defaultCrop() relies on this.
    int w = 0, h = 0;
    std::uint32_t format = 0;
    std::vector<float> rgb;
    // Rows follow each other with three floats a pixel, so in a picture 640 wide the pixel (2, 1)
    // starts at (640 + 2) * 3 = 1926. Nothing checks the range; the caller keeps x and y inside
    // the picture.
    const float* at(int x, int y) const { return &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3]; }
};

// Copies the part of one tile given by rect into the picture. Both rectangles are in image
// coordinates: tileRect is the place of the whole tile, rect the part of it inside the image. The
// picture's width and its rgb buffer have to be set before the call.
template <std::uint32_t PF>
void copyTile(const imaging::ImageTile::Ptr& tile, const math::Recti& rect, const math::Recti& tileRect, Picture& p)
{
    using T = typename imaging::PixelFormatTraits<PF>::DataType;
    constexpr int C = imaging::PixelFormatTraits<PF>::NumChannels;
    // The largest value of the sample type becomes 1.0: one byte gives 1/255, two bytes 1/65535. A
    // four-byte type would shift by the full 32 bits, which is undefined, so this works for 8-bit
    // and 16-bit samples only.
    const float scale = 1.0f / float((1u << (8 * sizeof(T))) - 1u);
    auto d = tile->getRawImageStorage()->template getData<PF>();
    for (int y = rect.mins.y; y < rect.maxs.y; ++y)
        for (int x = rect.mins.x; x < rect.maxs.x; ++x) {
            // Pixels in a tile are counted from the tile's own corner. With a tile starting at x =
            // 256, image column 300 is tile column 44.
            const T* s = d->pixelAt(x - tileRect.mins.x, y - tileRect.mins.y);
            float* o = &p.rgb[(size_t(y) * size_t(p.w) + size_t(x)) * 3];
            // Three channels are taken, so the alpha of the RGBA formats is dropped. The min keeps
            // the index inside a pixel of fewer than three channels by repeating its last one.
            for (int c = 0; c < 3; ++c)
                o[c] = float(s[std::min(c, C - 1)]) * scale;
        }
}

// Returns null when no loader is made for the file, and then leaves the metadata and profile
// arguments untouched. Either may be null when the caller has no use for it; otherwise it is
// filled from the loader before the pixels are loaded.
imaging::ImageSource::Ptr loadSource(const std::string& path, imgio::MetadataPtr* metadata = nullptr,
                                     imgio::ColorProfilePtr* profile = nullptr)
{
    filesystem::RandomAccessFileStd file(text::FastString(path.c_str()), filesystem::RandomAccessFileStd::ReadOnly);
    util::SharedPtr<imgio::ImageLoaderInterface> loader = imgio::createImageLoader(file);
    if (!loader)
        return {};
    if (metadata)
        *metadata = loader->metadata();
    if (profile)
        *profile = loader->colorProfile();
    return loader->load();
}

Picture readPicture(const std::string& path)
{
    Picture p;
    imaging::ImageSource::Ptr source = loadSource(path);
    if (!source) {
        // A file that can't be loaded is a non-fatal failure, since the fatal macros can't be used
        // in a function that returns a value. The caller gets a picture of size 0 and goes on with
        // it.
        ADD_FAILURE() << "cannot load " << path;
        return p;
    }
    p.w = source->size().x;
    p.h = source->size().y;
    p.format = source->pixelFormat();
    // The buffer gets its full size here because copyTile writes by index and never grows it.
    p.rgb.assign(size_t(p.w) * size_t(p.h) * 3, 0.0f);
    const imaging::TileLayout L = source->tileLayout();
    imaging::TileIndexSet all;
    L.allTiles(all);
    imaging::ImageTileGrid grid;
    source->requestTiles(grid, all, false, nullptr, imaging::RequestHandleCallback());
    for (int r = 0; r < L.tileCount.y; ++r)
        for (int c = 0; c < L.tileCount.x; ++c) {
            const math::Recti tileRect = L.tileRect(c, r);
            // Tiles at the right and bottom may reach past the image, and the intersection keeps
            // copyTile inside the buffer. If tiles were 256 wide, the third one of a 640 wide
            // image would span 512 to 768 and be cut at 640.
            const math::Recti rect = tileRect & math::Recti(source->size());
            switch (p.format) {
            case imaging::PfRGB8: copyTile<imaging::PfRGB8>(grid(c, r), rect, tileRect, p); break;
            case imaging::PfRGB16: copyTile<imaging::PfRGB16>(grid(c, r), rect, tileRect, p); break;
            case imaging::PfRGBA8: copyTile<imaging::PfRGBA8>(grid(c, r), rect, tileRect, p); break;
            case imaging::PfRGBA16: copyTile<imaging::PfRGBA16>(grid(c, r), rect, tileRect, p); break;
            default: ADD_FAILURE() << "unexpected pixel format " << p.format; return p;
            }
        }
    return p;
}

// exiftool's "-G1 -s" tag table of a file: "Group:Tag" -> value.
std::map<std::string, std::string> exifTags(const std::string& path, const fs::path& work)
{
    std::map<std::string, std::string> tags;
    // With -n exiftool prints plain numbers in place of descriptions, which the comparisons of the
    // orientation with "1" need. The exit status is not looked at: a run that prints no tag lines
    // gives an empty map, and lookups in it give empty strings.
    const RunResult r = runProgram({kExiftool, "-G1", "-s", "-n", "-m", path}, work);
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        // "[Group]   Tag   : value"
        const size_t close = line.find(']'), colon = line.find(" : ");
        if (line.empty() || line[0] != '[' || close == std::string::npos || colon == std::string::npos)
            continue;
        // From "[IFD0]  Orientation  : 6" the text between the bracket and the colon is cut and
        // trimmed to "Orientation", and the entry becomes "IFD0:Orientation" with the value "6".
        // Only the first " : " splits the line, so a value may contain another one. A tag listed
        // twice in a group keeps its last value.
        std::string tag = line.substr(close + 1, colon - close - 1);
        tag.erase(0, tag.find_first_not_of(' '));
        tag.erase(tag.find_last_not_of(' ') + 1);
        tags[line.substr(1, close - 1) + ":" + tag] = line.substr(colon + 3);
    }
    return tags;
}

// The value of a tag in any of the groups given (EXIF or its XMP form); empty when none has it.
std::string anyOf(const std::map<std::string, std::string>& tags, std::initializer_list<const char*> keys)
{
    // The order of the keys is the order of preference: the first one present wins, even if its
    // value is empty.
    for (const char* k : keys) {
        auto it = tags.find(k);
        if (it != tags.end())
            return it->second;
    }
    return {};
}

// Mean absolute difference to the 5x5 neighbourhood mean, on the first channel: local contrast.
double localContrast(const Picture& p)
{
    double sum = 0;
    size_t n = 0;
    // Starting at 2 and stopping two short of the edge keeps the 5x5 window inside the picture.
    // Every second pixel in both directions is enough for a mean and takes a quarter of the work.
    // A picture under 5 pixels wide or high has no sample and gives 0.
    for (int y = 2; y + 2 < p.h; y += 2)
        for (int x = 2; x + 2 < p.w; x += 2) {
            double mean = 0;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    mean += p.at(x + dx, y + dy)[0];
            sum += std::abs(p.at(x, y)[0] - mean / 25.0);
            ++n;
        }
    return n ? sum / double(n) : 0.0;
}

size_t colouredPixels(const Picture& p)
{
    size_t n = 0;
    // Exact comparison of floats is right here: equal integer samples are multiplied by the same
    // scale and stay equal. One step of difference in one channel already counts as colour.
    for (size_t i = 0; i < p.rgb.size(); i += 3)
        n += p.rgb[i] != p.rgb[i + 1] || p.rgb[i + 1] != p.rgb[i + 2];
    return n;
}

// Writes a settings file for the --state option and returns its path, so that the call can stand
// directly in an argument list. The stream is closed on return, before the program is started.
// Names and values go in unescaped and must not contain characters special to XML.
std::string stateFile(const fs::path& path, std::initializer_list<std::pair<const char*, const char*>> values)
{
    std::ofstream out(path);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<configuration>\n  <filter name=\"VarnelFilter\">\n";
    for (const auto& [name, value] : values)
        out << "    <parameter name=\"" << name << "\" value=\"" << value << "\" valueType=\"float\"/>\n";
    out << "  </filter>\n</configuration>\n";
    return path.string();
}

class ConvertFile : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Leaving early keeps s_work empty, which SetUp takes as the sign to skip each test and
        // TearDownTestSuite as the sign that there is nothing to delete.
        if (!fs::exists(kPhotos + "/Kite.jpg") || !fs::exists(kPhotos + "/FallenLeaf.jpg"))
            return;
        // The process id keeps test programs running at the same time out of each other's folder.
        s_work = fs::temp_directory_path() / ("oru-e2e-" + std::to_string(getpid()));
        fs::create_directories(s_work);
        // The upper part of Kite.jpg (sky and kite), and a part of FallenLeaf.jpg, whose camera
        // metadata comes as XMP, each a 16-bit TIFF with the photograph's metadata and profile.
        s_crop = makeCrop("Kite.jpg", math::Vec2i(960, 0), "kite-crop.tif");
        s_leafCrop = makeCrop("FallenLeaf.jpg", math::Vec2i(1400, 500), "leaf-crop.tif");
    }
    // A 640x400 crop; the origin is given in the full-size (2560x1600) frame and scaled to the photograph.
    static std::string makeCrop(const char* photo, math::Vec2i origin, const char* name)
    {
        imgio::MetadataPtr metadata;
        imgio::ColorProfilePtr profile;
        imaging::ImageSource::Ptr source = loadSource(kPhotos + "/" + photo, &metadata, &profile);
        EXPECT_TRUE(source) << photo;
        // The empty path returned here makes the assertion in SetUp fail for each test, so none
        // runs on a crop that was not made.
        if (!source)
            return {};
        const math::Vec2i size = source->size();
        // Multiplying before dividing keeps the integer scaling exact enough, and the clamp keeps
        // the crop inside. In a 1280x800 photograph the origin (1400, 500) becomes (700, 250), and
        // x is then held at 1280 - 640 = 640. The photograph must be at least 640x400, or the
        // clamp's bounds would be reversed.
        origin = math::Vec2i(std::clamp(origin.x * size.x / 2560, 0, size.x - 640),
                             std::clamp(origin.y * size.y / 1600, 0, size.y - 400));
        const imaging::Image::Ptr crop =
            imaging::Image::create(source)->subImage(math::Recti(origin, origin + math::Vec2i(640, 400)));
        const std::string path = (s_work / name).string();
        EXPECT_EQ(imgio::TiffSaver::create(crop, profile, metadata, imgio::TiffSaver::None, 0)
                      ->save(text::FastString(path.c_str()), imaging::PfRGB16, {}),
                  0);
        return path;
    }
    static void TearDownTestSuite()
    {
        if (!s_work.empty())
            fs::remove_all(s_work);
    }
    void SetUp() override
    {
        if (s_work.empty())
            GTEST_SKIP() << "no photographs at " << kPhotos;
        ASSERT_FALSE(s_crop.empty() || s_leafCrop.empty());
        // A folder for each test lets tests use the same file names without meeting each other's
        // output.
        _dir = s_work / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(_dir);
    }

    // Runs the program; expects success and the speed line last.
    void convert(std::vector<std::string> options, const std::string& input, const std::string& output)
    {
        std::vector<std::string> args{kProgram};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(input);
        args.push_back(output);
        const RunResult r = runProgram(args, _dir);
        // A fatal assertion leaves only this method, not the test that called it. The test goes
        // on, and readPicture then reports an output that is not there.
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("megapixels_per_second: "), std::string::npos) << r.out;
        const size_t last = r.out.rfind("megapixels_per_second: ");
        // The first line break after the last speed entry has to be the final character of the
        // output. Another line printed after it would put more text behind that break.
        EXPECT_EQ(r.out.find('\n', last), r.out.size() - 1) << "the speed is the last line:\n" << r.out;
    }

    // The default conversion of the crop, made once for the tests that compare with it.
    const Picture& defaultCrop()
    {
        // Made on first use, so that the tests can run in any order or alone. After a failed
        // conversion the width stays 0 and the next caller tries again.
        if (s_default.w == 0) {
            const std::string out = (s_work / "default.tif").string();
            convert({}, s_crop, out);
            s_default = readPicture(out);
        }
        return s_default;
    }

    fs::path _dir;
    static fs::path s_work;
    static std::string s_crop;
    static std::string s_leafCrop;
    static Picture s_default;
};

fs::path ConvertFile::s_work;
std::string ConvertFile::s_crop;
std::string ConvertFile::s_leafCrop;
Picture ConvertFile::s_default;

// The camera's make, model and date as exiftool reads them, from EXIF or from their XMP forms.
struct CameraTags
{
    std::string make, model, date, profile;
};

CameraTags cameraTags(const std::map<std::string, std::string>& tags)
{
    CameraTags c;
    c.make = anyOf(tags, {"IFD0:Make", "XMP-tiff:Make"});
    c.model = anyOf(tags, {"IFD0:Model", "XMP-tiff:Model"});
    // The form "YYYY:MM:DD HH:MM:SS" has 19 characters. Cutting there drops fractions of a second
    // or a time zone that one form of the tag may carry and the other not. An absent tag stays an
    // empty string.
    c.date = anyOf(tags, {"ExifIFD:DateTimeOriginal", "XMP-exif:DateTimeOriginal"}).substr(0, 19);
    c.profile = anyOf(tags, {"ICC_Profile:ProfileDescription"});
    return c;
}

TEST_F(ConvertFile, PhotographsKeepSizeOrientationAndCameraMetadata)
{
    if (kExiftool.empty())
        GTEST_SKIP() << "exiftool is not installed (Debian package libimage-exiftool-perl)";
    for (const char* photo : kAllPhotos) {
        const std::string in = kPhotos + "/" + photo;
        // A sample folder may hold fewer than the five photographs. In the shared folder a missing
        // one is not passed over and fails in convert().
        if (kPhotos == kSamplePhotos && !fs::exists(in))
            continue;
        const std::string out = (_dir / photo).string();
        convert({}, in, out);
        const auto inTags = exifTags(in, _dir);
        const auto outTags = exifTags(out, _dir);
        EXPECT_EQ(anyOf(outTags, {"File:ImageWidth"}), anyOf(inTags, {"File:ImageWidth"})) << photo;
        EXPECT_EQ(anyOf(outTags, {"File:ImageHeight"}), anyOf(inTags, {"File:ImageHeight"})) << photo;
        const std::string orientation = anyOf(outTags, {"IFD0:Orientation", "XMP-tiff:Orientation"});
        // No tag and the value 1 both mean that a viewer shows the pixels as stored.
        EXPECT_TRUE(orientation.empty() || orientation == "1") << photo << ": " << orientation;
        EXPECT_EQ(colouredPixels(readPicture(out)), 0u) << photo << ": the default conversion is grey";

        // What the program can carry over is what the loaders read from the file.
        imgio::MetadataPtr metadata;
        imgio::ColorProfilePtr profile;
        loadSource(in, &metadata, &profile);
        text::FastString make;
        if (!metadata || !metadata->get(text::FastString("tiff:Make"), make)) {
            ADD_FAILURE() << photo << ": the image loader read no camera metadata";
            continue;
        }
        const CameraTags before = cameraTags(inTags), after = cameraTags(outTags);
        EXPECT_FALSE(before.make.empty()) << photo;
        EXPECT_EQ(after.make, before.make) << photo;
        EXPECT_EQ(after.model, before.model) << photo;
        EXPECT_EQ(after.date, before.date) << photo;
        EXPECT_FALSE(anyOf(outTags, {"XMP-x:XMPToolkit"}).empty()) << photo << ": an XMP packet is written";
        if (profile) {
            EXPECT_FALSE(after.profile.empty()) << photo;
        }
        // The profile's name is compared only when exiftool found one in the input; otherwise it
        // is enough that the output has a description.
        if (profile && !before.profile.empty()) {
            EXPECT_EQ(after.profile, before.profile) << photo;
        }
    }
}

TEST_F(ConvertFile, SixteenBitTiffStaysSixteenBitWithItsMetadata)
{
    if (kExiftool.empty())
        GTEST_SKIP() << "exiftool is not installed (Debian package libimage-exiftool-perl)";
    const CameraTags source = cameraTags(exifTags(s_leafCrop, _dir));
    // Without this check a crop that had lost its metadata would compare empty with empty and
    // pass.
    ASSERT_FALSE(source.model.empty());
    struct Case {
        const char* file;
        const char* bits;
    } cases[] = {{"deep.tif", "16 16 16"}, {"deep.png", "16"}, {"shallow.jpg", "8"}};
    for (const Case& c : cases) {
        const std::string out = (_dir / c.file).string();
        convert({}, s_leafCrop, out);
        const auto tags = exifTags(out, _dir);
        // Each file type reports its depth under another key, and only the TIFF gives a number for
        // each channel. JPEG holds 8 bits, so there the 16-bit input is reduced.
        EXPECT_EQ(anyOf(tags, {"IFD0:BitsPerSample", "PNG:BitDepth", "File:BitsPerSample"}), c.bits) << c.file;
        const CameraTags kept = cameraTags(tags);
        EXPECT_EQ(kept.make, source.make) << c.file;
        EXPECT_EQ(kept.model, source.model) << c.file;
        EXPECT_EQ(kept.date, source.date) << c.file;
        EXPECT_EQ(kept.profile, source.profile) << c.file;
        const Picture p = readPicture(out);
        EXPECT_EQ(p.w, 640) << c.file;
        EXPECT_EQ(p.h, 400) << c.file;
    }
}

TEST_F(ConvertFile, TurnedPhotographComesOutUpright)
{
    if (kExiftool.empty())
        GTEST_SKIP() << "exiftool is not installed (Debian package libimage-exiftool-perl)";
    // The crop marked "rotate 90 clockwise": the loader turns it, the result is stored upright.
    const fs::path turned = _dir / "turned.tif";
    // The tag is changed in a copy because other tests share the crop.
    fs::copy_file(s_leafCrop, turned);
    ASSERT_EQ(runProgram({kExiftool, "-q", "-overwrite_original", "-n", "-Orientation=6", turned.string()}, _dir)
                  .status,
              0);
    const std::string out = (_dir / "upright.tif").string();
    convert({}, turned.string(), out);
    const Picture p = readPicture(out);
    // The 640x400 crop turned by 90 degrees is 400x640, so the swapped sides show that the pixels
    // were really turned.
    EXPECT_EQ(p.w, 400);
    EXPECT_EQ(p.h, 640);
    const auto tags = exifTags(out, _dir);
    const std::string orientation = anyOf(tags, {"IFD0:Orientation", "XMP-tiff:Orientation"});
    EXPECT_TRUE(orientation.empty() || orientation == "1") << orientation;
}

TEST_F(ConvertFile, ToningOffIsNeutralAndAToningPresetIsNot)
{
    EXPECT_EQ(colouredPixels(defaultCrop()), 0u);
    const std::string out = (_dir / "toned.tif").string();
    convert({"--toning", "3"}, s_crop, out);
    // More than half of the crop's 256000 pixels have to show colour, so a few stray ones don't
    // pass.
    EXPECT_GT(colouredPixels(readPicture(out)), size_t(640 * 400 / 2));
}

TEST_F(ConvertFile, RedFilterDarkensTheBlueSky)
{
    const Picture& plain = defaultCrop();
    const std::string out = (_dir / "red.tif").string();
    convert({"--state", stateFile(_dir / "red.xml", {{"colorFilterHue", "0"}, {"colorFilterStrength", "100"}})},
            s_crop, out);
    const Picture red = readPicture(out);
    ASSERT_EQ(red.w, plain.w);
    // The sky: the pixels of the colour crop whose blue clearly leads.
    const Picture colour = readPicture(s_crop);
    ASSERT_EQ(colour.w, plain.w);
    std::vector<size_t> sky;
    for (size_t i = 0; i < size_t(colour.w) * size_t(colour.h); ++i) {
        const float* p = &colour.rgb[i * 3];
        // Blue has to lead red by 0.1, about 26 steps of 255, so greys and faint tints are not
        // taken for sky. The mask comes from the colour crop because the converted pictures are
        // grey.
        if (p[2] > p[0] + 0.1f && p[2] > p[1])
            sky.push_back(i);
    }
    // The sky has to fill more than a tenth of the crop, 25600 of 256000 pixels. This also keeps
    // the divisions below from dividing by zero.
    ASSERT_GT(sky.size(), colour.rgb.size() / 3 / 10) << "the crop shows sky";
    double plainSky = 0, redSky = 0;
    for (size_t i : sky) {
        plainSky += plain.rgb[i * 3];
        redSky += red.rgb[i * 3];
    }
    plainSky /= double(sky.size());
    redSky /= double(sky.size());
    EXPECT_LT(redSky, plainSky - 0.03) << "default " << plainSky << ", red filter " << redSky;
}

TEST_F(ConvertFile, StructureAddsLocalContrast)
{
    const Picture& plain = defaultCrop();
    const std::string out = (_dir / "structure.tif").string();
    convert({"--state", stateFile(_dir / "structure.xml", {{"globalStructure", "60"}})}, s_crop, out);
    EXPECT_GT(localContrast(readPicture(out)), localContrast(plain) * 1.1);
}

// Half floats keep 11 significant bits; the graph's passes add a few such steps.
void expectWithinHalfFloatSteps(const Picture& cpu, const Picture& gpu)
{
    ASSERT_EQ(gpu.w, cpu.w);
    ASSERT_EQ(gpu.h, cpu.h);
    // The loop reads both buffers with one index, so unequal sizes have to stop here.
    ASSERT_EQ(gpu.rgb.size(), cpu.rgb.size());
    double worst = 0, sum = 0;
    for (size_t i = 0; i < cpu.rgb.size(); ++i) {
        const double d = std::abs(double(cpu.rgb[i]) - double(gpu.rgb[i]));
        worst = std::max(worst, d);
        sum += d;
    }
    // The mean may differ by less than 1/1024, about 64 steps of a 16-bit sample, and a single
    // value by less than 8/1024, about two steps of 8 bits. Two empty pictures fail as well: 0/0
    // is not a number and compares as not less.
    EXPECT_LT(sum / double(cpu.rgb.size()), 1.0 / 1024);
    EXPECT_LT(worst, 8.0 / 1024);
}

TEST_F(ConvertFile, GpuAgreesWithCpu)
{
    const Picture& cpu = defaultCrop();
    const std::string out = (_dir / "gpu.tif").string();
    convert({"--gpu"}, s_crop, out);
    expectWithinHalfFloatSteps(cpu, readPicture(out));
}

// A whole photograph on the GPU: the tiled filters then work in several patches per tile row.
TEST_F(ConvertFile, GpuAgreesWithCpuOnAWholePhotograph)
{
    // Kite.jpg is certain to be in the sample folder, since SetUp skips the test without it;
    // Path.jpg is not.
    const std::string photo = kPhotos + (kPhotos == kSamplePhotos ? "/Kite.jpg" : "/Path.jpg");
    // PNG is lossless, so the file format adds no difference of its own to the comparison.
    const std::string cpuOut = (_dir / "cpu.png").string(), gpuOut = (_dir / "gpu.png").string();
    convert({}, photo, cpuOut);
    convert({"--gpu"}, photo, gpuOut);
    expectWithinHalfFloatSteps(readPicture(cpuOut), readPicture(gpuOut));
}

// Every form of output path, relative (a folder of one letter included) and absolute, with blanks
// and letters beyond ASCII: each is written with its metadata.
TEST_F(ConvertFile, EveryRelativeAndAbsoluteOutputPathIsWritten)
{
    const std::string photo = kPhotos + "/Kite.jpg";
    const fs::path run = _dir / "cwd";
    for (const char* folder : {"a", "ab", "a b", "ü"})
        fs::create_directories(run / folder);
    const std::string forms[] = {
        "a/r.jpg",     "./r2.jpg", "r3.jpg", "ab/r.jpg", (run / "ab" / "abs.jpg").string(),
        "a b/r s.jpg", "ü/é.tif"};
    for (const std::string& form : forms) {
        // The shell changes folder in the child, so the test program's own working folder stays as
        // it is. The run folder arrives as $0 and the program, photograph and output as $1 to $3;
        // quoted like this, blanks in them survive. The program and photograph paths must be
        // absolute to hold after the cd.
        const RunResult r = runProgram(
            {"/bin/sh", "-c", "cd \"$0\" && exec \"$1\" \"$2\" \"$3\"", run.string(), kProgram, photo, form},
            _dir);
        EXPECT_EQ(r.status, 0) << form << "\n" << r.err;
        // This looks for the program's exact words, so a change of that message has to be made
        // here too.
        EXPECT_EQ(r.err.find("metadata could not be written"), std::string::npos) << form << "\n" << r.err;
        const fs::path written = fs::path(form).is_absolute() ? fs::path(form) : run / form;
        EXPECT_TRUE(fs::is_regular_file(written)) << form;
    }
}

TEST_F(ConvertFile, BadInputFailsWithOneLineAndLeavesNoOutput)
{
    const std::string photo = kPhotos + "/Kite.jpg";
    const std::string bytes = readFile(photo);
    const fs::path truncated = _dir / "truncated.jpg";
    std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    // Set bits only a third into the scan, each FF stuffed with its 00: a bad Huffman code.
    std::string ones;
    // The length 2 is needed because the text holds a zero byte, at which a plain literal would
    // end. The 32 rounds give 64 bytes.
    for (int i = 0; i < 32; ++i)
        ones += std::string("\xFF\x00", 2);
    const fs::path damaged = _dir / "damaged.jpg";
    // The 64 bytes replace as many of the original, so the file keeps its length and only its
    // contents are damaged.
    std::ofstream(damaged, std::ios::binary) << bytes.substr(0, bytes.size() / 3) << ones
                                             << bytes.substr(bytes.size() / 3 + ones.size());
    const fs::path text = _dir / "notes.jpg";
    std::ofstream(text) << "these are not the pixels you are looking for\n";
    const fs::path out = _dir / "out" / "result.jpg";

    struct Case {
        const char* what;
        std::vector<std::string> args;
        // 2 for a wrong command line, which is said with the usage on a second line.
        int status = 1;
    } cases[] = {
        {"missing input", {(_dir / "missing.jpg").string(), out.string()}},
        {"truncated JPEG", {truncated.string(), out.string()}},
        {"damaged JPEG", {damaged.string(), out.string()}},
        {"not an image", {text.string(), out.string()}},
        {"output folder missing", {photo, (_dir / "nowhere" / "result.jpg").string()}},
        {"output is a folder", {photo, (_dir / "out").string() + "/"}},
        {"unknown output type", {photo, (_dir / "out" / "result.bmp").string()}},
        {"unknown option", {"--fast", photo, out.string()}, 2},
        {"threads without a number", {"--threads", "many", photo, out.string()}, 2},
        {"no output", {photo}, 2},
        {"three files", {photo, out.string(), out.string()}, 2},
        {"state file missing", {"--state", (_dir / "none.xml").string(), photo, out.string()}},
        {"film index outside the table", {"--film", "999", photo, out.string()}},
        {"state that is no XML", {"--state", text.string(), photo, out.string()}},
        {"state with an unknown parameter",
         {"--state", stateFile(_dir / "odd.xml", {{"noSuchSlider", "1"}}), photo, out.string()}},
    };
    for (const Case& c : cases) {
        // The folder is made anew for each case, so whatever is found in it afterwards was left by
        // that case alone.
        fs::remove_all(_dir / "out");
        fs::create_directories(_dir / "out");
        std::vector<std::string> args{kProgram};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = runProgram(args, _dir);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
        // The expected status is also the expected number of lines: one message for status 1, the
        // message and the usage for status 2.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.status) << c.what << "\n" << r.err;
        if (c.status == 2) {
            EXPECT_NE(r.err.find("\nusage: convert_file"), std::string::npos) << c.what << "\n" << r.err;
        }
        // Searching backwards from position 0 can match only at the very start, so this tests that
        // the message begins with the program's name.
        EXPECT_EQ(r.err.rfind("convert_file: ", 0), 0u) << c.what << "\n" << r.err;
        EXPECT_TRUE(fs::is_empty(_dir / "out")) << c.what << ": nothing is left in the output folder";
    }

    // A failed conversion leaves an existing output as it was.
    fs::create_directories(_dir / "out");
    // The temporary stream closes at the end of the statement, so the old contents are on disk
    // before the program runs.
    std::ofstream(out) << "old";
    const RunResult r = runProgram({kProgram, truncated.string(), out.string()}, _dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(readFile(out), "old");
}

} // namespace

} // namespace convert_file_test
