/*
 * Turns an image file into a HostCore document and writes such a document back out. Loading goes
 * from file to loader to tiled image, then copies the tiles into the host's interleaved planes on
 * several threads, rescaling 16-bit samples on the way. Saving walks the planes row by row, undoes
 * that scale, drops any alpha plane and hands the picture to the saver that the extension selects.
 * The metadata and profile travel beside the host in HostDocumentFile, and the caller passes them
 * back in for the save. Failures found here become a std::runtime_error that names the path.
 */
#include "HostDocumentFile.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <sys/stat.h>

#include "filesystem/RandomAccessFile.h"
#include "filesystem/SaveTarget.h"
#include "icc/ColorProfile.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/ImageSource.h"
#include "imaging/ImageTile.h"
#include "imaging/PixelFormat.h"
#include "imaging/RawImageStorage.h"
#include "imgio/ImageLoaderFactory.h"
#include "imgio/JpegSaver.h"
#include "imgio/Metadata.h"
#include "imgio/PngSaver.h"
#include "imgio/TiffSaver.h"
#include "thread/ThreadRoom.h"

namespace oru::hostapp {

using math::Recti;
using math::Vec2i;

namespace {

// The decoded document's tiles, copied into the host's planes side by side: each worker takes the
// next tile and fills rows of its own, so the planes' memory is also first touched in parallel.
void copyIntoDocument(imaging::Image& image, HostCore& host, bool deep, bool alpha, const std::string& path)
{
    const imaging::TileLayout layout = image.tileLayout();
    struct Piece
    {
        // Holding the pointer keeps the tile alive until a worker has copied it.
        imaging::ImageTile::Ptr tile;
        Recti rect;
    };
    std::vector<Piece> pieces;
    for (int r = 0; r < layout.tileCount.y; ++r)
        for (int c = 0; c < layout.tileCount.x; ++c) {
            // Tiles are fetched here on the calling thread, before any worker starts; the workers
            // only copy samples out of them.
            imaging::ImageTile::Ptr tile = image.getTile(c, r, false, nullptr, {});
            if (!tile)
                throw std::runtime_error("input " + path + ": a tile cannot be read");
            pieces.push_back({tile, image.tileRect(c, r)});
        }
    // 65535-range to the host's 0..32768, once for every value.
    std::vector<std::uint16_t> toHost(deep ? 65536 : 0);
    // The counter is wider than the values it produces: a 16-bit one would wrap at 65535 and never
    // reach the end of the table. With all 65536 entries present, no sample can index outside it.
    for (std::size_t v = 0; v < toHost.size(); ++v)
        toHost[v] = toHost16(std::uint16_t(v));
    const int planes = host.planes();
    const std::size_t sample = deep ? 2 : 1;
    // Bytes in one host row, with no padding between rows: 1000 pixels of 4 planes at 16 bits take
    // 1000 * 4 * 2 = 8000.
    const std::size_t rowStep = std::size_t(host.width()) * std::size_t(planes) * sample;
    // The workers share this pointer without a lock, which holds only while tile rectangles do not
    // overlap and nothing resizes the planes.
    std::uint8_t* const pixels = host.pixels().data();
    const Recti whole(Vec2i(0, 0), Vec2i(host.width(), host.height()));

    auto copy = [&](const Piece& piece) {
        auto storage = piece.tile->getRawImageStorage();
        if (!storage)
            return false;
        // Cuts off whatever part of a tile lies beyond the document. A tile spanning x 768 to 1024
        // in a document 1000 wide gives 232 pixels per row; copying its full width would run into
        // the next row.
        const Recti clip = piece.rect & whole;
        auto rows = [&](auto view, auto put) {
            // The source offset counts samples within the tile, because the view's line pointer is
            // typed, while the destination offset counts bytes within the document, hence the
            // extra factor there. Both use the host's plane count, so the view must have as many
            // channels as the host has planes.
            if (!view)
                return false;
            for (int y = clip.mins.y; y < clip.maxs.y; ++y)
                put(view->line(y - piece.rect.mins.y) + std::size_t(clip.mins.x - piece.rect.mins.x) * planes,
                    pixels + std::size_t(y) * rowStep + std::size_t(clip.mins.x) * planes * sample,
                    std::size_t(clip.width()) * planes);
            return true;
        };
        if (deep) {
            const std::uint16_t* table = toHost.data();
            auto put = [table](const std::uint16_t* from, std::uint8_t* to, std::size_t n) {
                auto* out = reinterpret_cast<std::uint16_t*>(to);
                for (std::size_t i = 0; i < n; ++i)
                    out[i] = table[from[i]];
            };
            return alpha ? rows(storage->getDataRGBA16(), put) : rows(storage->getDataRGB16(), put);
        }
        auto put = [](const std::uint8_t* from, std::uint8_t* to, std::size_t n) { std::memcpy(to, from, n); };
        return alpha ? rows(storage->getDataRGBA8(), put) : rows(storage->getDataRGB8(), put);
    };

    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        // The shared counter hands out each index once, so no tile is copied twice. Once a copy
        // fails, the other workers finish the tile they hold and take no more.
        for (std::size_t i = next++; i < pieces.size() && !failed; i = next++)
            if (!copy(pieces[i]))
                failed = true;
    };
    // This thread and helpers; under a process limit only a few (see passingThreads).
    const std::size_t workers =
        1 + std::size_t(thread::passingThreads(
                int(std::min<std::size_t>(pieces.size(), std::max(1u, std::thread::hardware_concurrency())) - 1)));
    // Declared outside the try so that threads started before a refusal can still be joined;
    // destroying a joinable std::thread ends the program.
    std::vector<std::thread> threads;
    try {
        for (std::size_t i = 1; i < workers; ++i)
            threads.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads than asked for: the ones there (and this one) take every tile.
    }
    // The calling thread works too, so the copy completes even with no helpers. The joins must
    // precede both the test of the flag and the return, since the helpers use this function's
    // locals by reference.
    work();
    for (std::thread& t : threads)
        t.join();
    if (failed)
        throw std::runtime_error("input " + path + ": a tile cannot be read");
}

} // namespace

// Returns a filled document or throws; a failure part of the way through releases what was built
// so far.
HostDocumentFile loadHostDocument(const std::string& path, const HostCore::Options& options)
{
    // Declared before the loader, source and image so that it is destroyed after them: the loader
    // is given the file by reference, and tiles are not requested until copyIntoDocument.
    std::unique_ptr<filesystem::RandomAccessFileStd> file;
    try {
        file = std::make_unique<filesystem::RandomAccessFileStd>(text::FastString(path.c_str()),
                                                                 filesystem::RandomAccessFileStd::ReadOnly);
    } catch (const std::exception&) {
        throw std::runtime_error("input " + path + ": cannot be opened");
    }
    std::string why;
    util::SharedPtr<imgio::ImageLoaderInterface> loader = imgio::createPhotographLoader(*file, &why);
    if (!loader)
        throw std::runtime_error("input " + path + ": " + why);
    HostDocumentFile doc;
    doc.metadata = loader->metadata();
    doc.profile = loader->colorProfile();
    doc.readNote = imgio::ReadLossNote(path, doc.metadata.get());
    util::SharedPtr<imaging::ImageSource> source = loader->load();
    if (!source) {
        const std::string why = imgio::loadFailureOf(*loader);
        throw std::runtime_error("input " + path + ": " + (why.empty() ? "the image data cannot be read" : why));
    }
    // The pixel format settles both the host's depth and plane count and which typed view each
    // tile is read through.
    const std::uint32_t pf = source->pixelFormat();
    const bool deep = pf == imaging::PfRGB16 || pf == imaging::PfRGBA16;
    const bool alpha = pf == imaging::PfRGBA8 || pf == imaging::PfRGBA16;
    // Without this refusal, any other format would pass as 8-bit RGB, as both flags would be
    // false.
    if (pf != imaging::PfRGB8 && pf != imaging::PfRGB16 && pf != imaging::PfRGBA8 && pf != imaging::PfRGBA16)
        throw std::runtime_error("input " + path + ": not an 8- or 16-bit RGB image");
    imaging::Image::Ptr image = imaging::Image::create(source);
    const Vec2i size = image->size();
    if (size.x < 1 || size.y < 1)
        throw std::runtime_error("input " + path + ": the image is empty");
    // Every sample is copied in below: the planes are not cleared first.
    doc.host = std::make_unique<HostCore>(size.x, size.y, deep ? 2 : 1, alpha, options, HostCore::Unfilled());
    // Must directly follow the creation: until it returns, the planes hold indeterminate values.
    // If it throws, the half-filled host goes with doc.
    copyIntoDocument(*image, *doc.host, deep, alpha, path);
    if (doc.profile) {
        const std::vector<unsigned char>& bytes = doc.profile->data();
        // The host gets its own copy of the bytes, while doc.profile stays available for the save.
        doc.host->setIccProfile(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
    return doc;
}

namespace {

enum class OutputFormat { Jpeg, Tiff, Png };

OutputFormat outputFormatOf(const std::string& path)
{
    // Takes the text from the last dot on, so "shot.v2.TIF" gives ".TIF". A name without a dot
    // gives an empty extension, which ends in the throw below.
    std::string ext = path.substr(std::min(
        path.size(), path.find_last_of('.') == std::string::npos ? path.size() : path.find_last_of('.')));
    // The unsigned char parameter matters: std::tolower is undefined for the negative values that
    // plain char can give for non-ASCII bytes.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char ch) { return char(std::tolower(ch)); });
    if (ext == ".jpg" || ext == ".jpeg")
        return OutputFormat::Jpeg;
    if (ext == ".tif" || ext == ".tiff")
        return OutputFormat::Tiff;
    if (ext == ".png")
        return OutputFormat::Png;
    throw std::runtime_error("output " + path + ": unknown format (use .tif, .jpg or .png)");
}

} // namespace

// False also when either path cannot be examined, so an output that does not exist yet counts as a
// different file.
bool sameFile(const std::string& a, const std::string& b)
{
    // Compared by what the paths name: "./x", another spelling, a hard or symbolic link are all x.
    struct stat first
    {
    }, second{};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

void checkOutputPath(const std::string& input, const std::string& output)
{
    // Called only for its throw on an unknown extension; the format is worked out again when
    // saving.
    outputFormatOf(output);
    if (sameFile(input, output))
        throw std::runtime_error("output " + output + ": is the photograph itself; choose another output name");
}

void saveHostDocument(HostCore& host, const std::string& path, const imgio::MetadataPtr& metadata,
                      const imgio::ColorProfilePtr& profile, const std::function<void(double)>& progress)
{
    host.commitOutput();
    const OutputFormat kind = outputFormatOf(path);
    const bool jpeg = kind == OutputFormat::Jpeg;
    const int w = host.width(), h = host.height();
    imaging::Image::Ptr image;
    std::uint32_t format;
    // Row by row from the planes: a call per sample was most of a large document's save.
    const std::size_t stride = std::size_t(host.planes()) * std::size_t(host.bytesPerChannel());
    auto hostRow = [&host, w, stride](int y) {
        return host.pixels().data() + std::size_t(y) * std::size_t(w) * stride;
    };
    // Copies the two bytes out because the planes are addressed as bytes, and reading them through
    // a cast pointer would depend on alignment and aliasing.
    auto sampleAt = [](const std::uint8_t* at) {
        std::uint16_t v;
        std::memcpy(&v, at, 2);
        return v;
    };
    // Only a 16-bit document going to TIFF or PNG keeps its depth; JPEG output takes the 8-bit
    // branch whatever the host holds.
    if (host.bytesPerChannel() == 2 && !jpeg) {
        auto data = imaging::ImageData<std::uint16_t, 3>::create(w, h);
        for (int y = 0; y < h; ++y) {
            std::uint16_t* line = data->line(y);
            const std::uint8_t* from = hostRow(y);
            for (int x = 0; x < w; ++x, from += stride)
                for (int p = 0; p < 3; ++p)
                    line[x * 3 + p] = fromHost16(sampleAt(from + p * 2));
        }
        image = imaging::Image::fromImageData(data);
        format = imaging::PfRGB16;
    } else {
        auto data = imaging::ImageData<std::uint8_t, 3>::create(w, h);
        for (int y = 0; y < h; ++y) {
            std::uint8_t* line = data->line(y);
            const std::uint8_t* from = hostRow(y);
            const bool deep = host.bytesPerChannel() == 2;
            // A 16-bit host sample is first widened to the 65535 range, then cut to its high byte:
            // 16384 becomes 32768 and then 128, and 32768 becomes 65535 and then 255.
            for (int x = 0; x < w; ++x, from += stride)
                for (int p = 0; p < 3; ++p)
                    line[x * 3 + p] = deep ? std::uint8_t(fromHost16(sampleAt(from + p * 2)) >> 8) : from[p];
        }
        image = imaging::Image::fromImageData(data);
        format = imaging::PfRGB8;
    }
    // Stays empty when the caller gave no progress function. The wrapper refers to the caller's
    // function, so it must not be used after this call returns.
    util::Function1<void, double> report;
    if (progress)
        report = util::Function1<void, double>([&progress](double fraction) { progress(fraction); });
    int rc;
    // Cleared so that a cause reported after a failed save does not come from an earlier,
    // unrelated call.
    errno = 0;
    try {
        if (jpeg) {
            rc = imgio::JpegSaver::create(image, profile, metadata, 95)
                     ->save(text::FastString(path.c_str()), format, report);
        } else if (kind == OutputFormat::Png) {
            // Kept in a variable because it is asked after the save whether the profile was left
            // out. That is only a note on standard error, and the save still counts as successful.
            auto saver = imgio::PngSaver::create(image, profile, metadata);
            rc = saver->save(text::FastString(path.c_str()), format, report);
            if (rc == 0 && !saver->profileLeftOut().empty())
                std::fprintf(stderr, "note: %s is written without the document's ICC profile: %s\n", path.c_str(),
                             saver->profileLeftOut().c_str());
        } else {
            rc = imgio::TiffSaver::create(image, profile, metadata, imgio::TiffSaver::None, 0)
                     ->save(text::FastString(path.c_str()), format, report);
        }
    } catch (const std::exception& e) {
        throw std::runtime_error("output " + path + ": cannot be written (" + e.what() + ")");
    }
    // Savers can fail by exception or by a non-zero code; both reach the caller as the same kind
    // of error.
    if (rc != 0)
        throw std::runtime_error("output " + path + ": cannot be written" +
                                 filesystem::causeOfFailedUpdate(errno));
}

} // namespace oru::hostapp
