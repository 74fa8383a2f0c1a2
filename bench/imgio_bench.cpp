// Loading a camera JPEG and a 16-bit RGB TIFF of the same size through the row-to-tile path.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include <tiffio.h>
#include <unistd.h>

#include "BenchContext.h"
#include "filesystem/RandomAccessFile.h"
#include "imaging/ImageSource.h"
#include "imgio/JpegLoader.h"
#include "imgio/JpegSaver.h"
#include "imgio/Metadata.h"
#include "imgio/PngLoader.h"
#include "imgio/PngSaver.h"
#include "imaging/ImageData.h"
#include "imgio/TiffSaver.h"
#include "imaging/Image.h"
#include "imgio/TiffLoader.h"

using namespace oru;

namespace {

// A camera JPEG with its metadata (--photo=FILE gives another).
const std::string& cameraJpeg()
{
    // Being a function static, the path is looked up on the first call only, and the returned
    // reference stays valid for later callers.
    static const std::string path = bench::photo("ColorfulCups.jpg");
    return path;
}

void BM_LoadCameraJpeg(benchmark::State& state)
{
    // The header read includes the whole file's metadata and the photograph's own orientation.
    for (auto _ : state) {
        // The file is opened anew in each iteration, so opening and header parsing are part of the
        // time. It is declared before the loader, which holds a pointer to it, and is therefore
        // destroyed after it.
        filesystem::RandomAccessFileStd f(cameraJpeg().c_str(), filesystem::RandomAccessFileStd::ReadOnly);
        imgio::JpegLoader loader(&f);
        if (!loader.readHeader()) {
            // After SkipWithError the loop has to be left by hand; the library only marks the run
            // as failed.
            state.SkipWithError("photo not readable");
            break;
        }
        auto img = loader.load();
        benchmark::DoNotOptimize(img.get());
    }
}
BENCHMARK(BM_LoadCameraJpeg)->Unit(benchmark::kMillisecond);

// Writes a 16-bit RGB test file and returns its path, which the caller must delete. A tile edge of
// 0 selects strips; with any other value rowsPerStrip is ignored.
std::string writeTiff16(int w, int h, int compression, int tile, int rowsPerStrip)
{
    // mkstemp replaces the X characters in place, so this must be a writable array, and it holds
    // the real path afterwards. The descriptor is closed at once because libtiff reopens the file
    // by name.
    char name[] = "/tmp/oru_bench_XXXXXX";
    const int fd = mkstemp(name);
    close(fd);
    TIFF* t = TIFFOpen(name, "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    std::vector<std::uint16_t> row(static_cast<std::size_t>(w) * 3);
    if (tile) {
        // The tile size has to be set before the first tile is written. TIFF wants multiples of
        // 16, which 256 and 512 are.
        TIFFSetField(t, TIFFTAG_TILEWIDTH, tile);
        TIFFSetField(t, TIFFTAG_TILELENGTH, tile);
        // One buffer with a single repeated value serves for the whole image. Compressed tiles are
        // thus far more repetitive than the strip rows below, so timings of the two layouts do not
        // compare like with like.
        std::vector<std::uint16_t> buf(static_cast<std::size_t>(tile) * tile * 3, 0x1234);
        // Tiles at the right and bottom edges are written at full size although they reach past
        // the image. At 256 pixels, 6000 x 4000 takes 24 x 16 tiles, covering 6144 x 4096.
        for (int y = 0; y < h; y += tile)
            for (int x = 0; x < w; x += tile)
                TIFFWriteTile(t, buf.data(), static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 0, 0);
    } else {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
        // Rows go out from top to bottom, as compressed strips need sequential writing. Values
        // wrap at 65536 and each row is offset by 11 from the one before: sample 1 of row 2 is 37
        // + 22 = 59.
        for (int y = 0; y < h; ++y) {
            for (std::size_t i = 0; i < row.size(); ++i)
                row[i] = static_cast<std::uint16_t>(i * 37 + static_cast<std::size_t>(y) * 11);
            TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(y), 0);
        }
    }
    // Closing flushes the last buffered strip and writes the directory, so it must happen before
    // anyone opens the path for reading.
    TIFFClose(t);
    // The conversion to std::string copies the characters before the local array goes out of
    // scope.
    return name;
}

void BM_LoadTiff16(benchmark::State& state)
{
    // 6000 x 4000: 24 megapixels.
    const std::string path = writeTiff16(6000, 4000, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                         static_cast<int>(state.range(2)));
    // The test file is written once before this loop, so its encoding is not timed. Each iteration
    // opens it again and reads the header before the pixels.
    for (auto _ : state) {
        filesystem::RandomAccessFileStd f(path.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
        imgio::TiffLoader loader(&f);
        loader.readHeader();
        auto img = loader.load();
        benchmark::DoNotOptimize(img.get());
    }
    std::remove(path.c_str());
}
// Arguments: compression, tile edge (0 for strips), rows per strip.
BENCHMARK(BM_LoadTiff16)
    ->Args({COMPRESSION_NONE, 0, 1})
    ->Args({COMPRESSION_NONE, 0, 16})
    ->Args({COMPRESSION_NONE, 0, 128})
    ->Args({COMPRESSION_LZW, 0, 16})
    ->Args({COMPRESSION_ADOBE_DEFLATE, 256, 0})
    ->Args({COMPRESSION_LZW, 512, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// Returns an empty pointer when the header cannot be read, which callers must test before use.
// File and loader are local, so both are gone once the image is handed back.
imaging::Image::Ptr loadPhoto()
{
    filesystem::RandomAccessFileStd f(cameraJpeg().c_str(), filesystem::RandomAccessFileStd::ReadOnly);
    imgio::JpegLoader loader(&f);
    if (!loader.readHeader())
        return {};
    return imaging::Image::create(loader.load());
}

void BM_SaveJpeg(benchmark::State& state)
{
    // Decoding happens before the loop, leaving only the creation of the saver, the encoding and
    // the write in the measurement.
    auto image = loadPhoto();
    if (!image) {
        state.SkipWithError("photo not readable");
        return;
    }
    const std::string path = "/tmp/oru_bench_save.jpg";
    // Each pass saves to the same path, so a single removal after the loop is enough.
    for (auto _ : state)
        imgio::JpegSaver::create(image, {}, {}, 80)->save(path.c_str(), imaging::PfRGB8, {});
    std::remove(path.c_str());
}
BENCHMARK(BM_SaveJpeg)->Unit(benchmark::kMillisecond);

void BM_SaveTiff16(benchmark::State& state)
{
    auto image = loadPhoto();
    if (!image) {
        state.SkipWithError("photo not readable");
        return;
    }
    const std::string path = "/tmp/oru_bench_save.tif";
    // The first argument picks the compression and the second is passed on unchanged. The source
    // was decoded from a JPEG, but the file is requested as PfRGB16.
    for (auto _ : state)
        imgio::TiffSaver::create(image, {}, {}, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)))
            ->save(path.c_str(), imaging::PfRGB16, {});
    std::remove(path.c_str());
}
BENCHMARK(BM_SaveTiff16)->Args({imgio::TiffSaver::None, 0})->Args({imgio::TiffSaver::Lzw, 0})->Args({imgio::TiffSaver::Deflate, 1})->Unit(benchmark::kMillisecond);

// A small JPEG with N one-byte comment segments: reading them and writing them back grows with N.
void BM_JpegComments(benchmark::State& state)
{
    const std::string path = "/tmp/oru_bench_comments.jpg";
    const std::string out = "/tmp/oru_bench_comments_out.jpg";
    auto metadata = imgio::MetadataPtr(new imgio::Metadata);
    // An argument of 0 gives an empty list, so that run is the baseline for the pixels and fixed
    // overhead alone.
    metadata->setComments(std::vector<std::string>(static_cast<std::size_t>(state.range(0)), "c"));
    auto data = imaging::ImageData<std::uint8_t, 3>::create(64, 64);
    // The input is written once, outside the timing. The loop saves to a second path, so each
    // iteration reads the same file with the same number of comments.
    imgio::JpegSaver::create(imaging::Image::fromImageData(data), {}, metadata, 90)->save(path.c_str(), imaging::PfRGB8, {});
    for (auto _ : state) {
        filesystem::RandomAccessFileStd f(path.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
        imgio::JpegLoader loader(&f);
        if (!loader.readHeader()) {
            state.SkipWithError("comments file not readable");
            break;
        }
        auto image = imaging::Image::create(loader.load());
        // Handing the loader's metadata to the saver is what carries the comments into the output,
        // so reading and writing them both count.
        imgio::JpegSaver::create(image, {}, loader.metadata(), 90)->save(out.c_str(), imaging::PfRGB8, {});
    }
    std::remove(path.c_str());
    std::remove(out.c_str());
}
BENCHMARK(BM_JpegComments)->Arg(0)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A small photograph saved with a title, a rating and N keywords: the metadata is written after
// the pixels, and its XMP and IPTC are most of the save. Arguments: keywords, 0 for TIFF or 1 for JPEG.
void BM_SaveKeywords(benchmark::State& state)
{
    // The second argument decides the file name here and the saver in the loop; the two choices
    // must agree.
    const std::string path = state.range(1) ? "/tmp/oru_bench_keywords.jpg" : "/tmp/oru_bench_keywords.tif";
    auto metadata = imgio::MetadataPtr(new imgio::Metadata);
    metadata->set(text::FastString("dc:title"), text::FastString("Harbour at dawn"));
    metadata->set(text::FastString("xmp:Rating"), text::FastString("4"));
    std::string keywords;
    // The separator goes between keywords only, so three of them give keyword0, keyword1 and
    // keyword2 with two separators, and none give an empty string. With 100000 keywords the string
    // is 1288889 bytes long.
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        if (i)
            keywords += '\x1F';
        keywords.append("keyword").append(std::to_string(i));
    }
    metadata->set(text::FastString("dc:subject"), text::FastString(keywords));
    // The image is only 64 x 64, which keeps the pixel work small beside the metadata.
    auto image = imaging::Image::fromImageData(imaging::ImageData<std::uint8_t, 3>::create(64, 64));
    for (auto _ : state) {
        if (state.range(1))
            imgio::JpegSaver::create(image, {}, metadata, 90)->save(path.c_str(), imaging::PfRGB8, {});
        else
            imgio::TiffSaver::create(image, {}, metadata, imgio::TiffSaver::None, 0)
                ->save(path.c_str(), imaging::PfRGB8, {});
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_SaveKeywords)
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

// A 16-bit PNG of the photograph's size written with its profile and metadata, then read back.
void BM_PngRoundTrip(benchmark::State& state)
{
    auto image = loadPhoto();
    if (!image) {
        state.SkipWithError("photo not readable");
        return;
    }
    const std::string path = "/tmp/oru_bench_round.png";
    auto metadata = imgio::MetadataPtr(new imgio::Metadata);
    metadata->set(text::FastString("dc:description"), text::FastString("bench"));
    for (auto _ : state) {
        // The saver is a temporary that is destroyed at the end of this statement, before the same
        // path is opened for reading. Writing and reading are timed together as one figure.
        imgio::PngSaver::create(image, {}, metadata)->save(path.c_str(), imaging::PfRGB16, {});
        filesystem::RandomAccessFileStd f(path.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
        imgio::PngLoader loader(&f);
        loader.readHeader();
        auto img = loader.load();
        benchmark::DoNotOptimize(img.get());
    }
    std::remove(path.c_str());
}
// The fixed count stops the library from choosing its own number of iterations, so the result is
// the mean of two round trips.
BENCHMARK(BM_PngRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
