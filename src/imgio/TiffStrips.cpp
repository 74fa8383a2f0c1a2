#include "imgio/TiffStrips.h"

#include <algorithm>
#include <functional>
#include <new>
#include <vector>

#include <tiffio.h>

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filesystem/RandomAccessFile.h"
#include "imaging/ImageSource.h"
#include "imgio/ScanlineConverter.h"
#include "imgio/TiffPieces.h"
#include "memory/Memory.h"
#include "thread/ThreadPool.h"

namespace oru::imgio::detail {

using imaging::ImageSource;
using math::Vec2i;

namespace {

using ConverterPtr = std::unique_ptr<TilingScanlineInterface>;

template <class T> void interleave(const std::uint8_t* planes, tmsize_t planeSize, std::size_t rowOffset, int samples,
                                   std::uint32_t width, std::uint8_t* row)
{
    T* out = reinterpret_cast<T*>(row);
    for (int p = 0; p < samples; ++p) {
        const T* in = reinterpret_cast<const T*>(planes + static_cast<std::size_t>(p) * planeSize + rowOffset);
        for (std::uint32_t x = 0; x < width; ++x)
            out[x * samples + p] = in[x];
    }
}

// The strip buffers of a load: mapped with all their pages at once where the file's bytes look
// like a photograph's. Written page by page they fault in one at a time, which on virtual machines
// costs more than the reading itself; but a few bytes claiming a vast strip would cost all its
// pages before they fail to decode, so those are left to fault in as the decoder writes.
class StripBuffers
{
public:
    StripBuffers(std::size_t bytes, bool populate) : _bytes(std::max<std::size_t>(bytes, 1))
    {
        try {
            _data = static_cast<std::uint8_t*>(memory::allocatePages(_bytes, memory::MEM_PAGE_READWRITE));
        } catch (const std::bad_alloc&) {
            _heap.reset(new std::uint8_t[_bytes]);
            _data = _heap.get();
            return;
        }
        if (populate)
            memory::populatePages(_data, _bytes);
    }
    ~StripBuffers()
    {
        if (!_heap)
            memory::freePages(_data);
    }
    StripBuffers(const StripBuffers&) = delete;
    StripBuffers& operator=(const StripBuffers&) = delete;

    std::uint8_t* get() const { return _data; }

private:
    std::size_t _bytes;
    std::unique_ptr<std::uint8_t[]> _heap;
    std::uint8_t* _data = nullptr;
};

// Strips are read a batch at a time (several small strips, or one large one) into one of two
// reused buffers: while the rows of one batch go to the tiles, the next batch is read.
constexpr std::size_t kStripBatchBytes = std::size_t(4) << 20;
// The most that one batch of strips decoded side by side may take.
constexpr std::size_t kParallelBatchBytes = std::size_t(16) << 20;

// The strips of a contiguous image decoded on the pool, each thread with a handle of its own.
// stripBytes is the room of one strip; packed, the rows of consecutive strips follow one another.
ImageSource::Ptr decodeContigStrips(const TiffImage& d, std::uint32_t pf, Decoders& decoders,
                                    TilingScanlineInterface& conv, std::size_t stripBytes, bool packed,
                                    const ProgressFunction& progress)
{
    const std::size_t rowBytes = static_cast<std::size_t>(d.bits / 8) * d.samples * d.width;
    const std::uint32_t rps = std::min(rowsPerStrip(d.tif()), d.height);
    const tmsize_t stripSize = std::max<tmsize_t>(TIFFStripSize(d.tif()), 0);
    const std::uint32_t strips = (d.height + rps - 1) / rps;
    // Enough strips for every thread several times over, within a bound on the buffers. The batches
    // run on the default pool, so it is set up before it is asked for its size.
    thread::defaultThreadPool();
    const std::size_t threads = static_cast<std::size_t>(std::max(thread::defaultThreadPoolThreadCount(), 0)) + 1;
    std::size_t wanted = std::max(kStripBatchBytes / std::max<std::size_t>(stripBytes, 1), 4 * threads);
    wanted = std::min(wanted, std::max<std::size_t>(kParallelBatchBytes / std::max<std::size_t>(stripBytes, 1), 1));
    const std::uint32_t batch = static_cast<std::uint32_t>(std::clamp<std::size_t>(wanted, 1, strips));
    const std::size_t batchBytes = stripBytes * batch;
    StripBuffers buffers(batchBytes * (strips > batch ? 2 : 1), d.plausibleRatio);

    // Decodes the strips from `first` on (at most one batch) into buffer `b`; returns how many.
    auto decodeBatch = [&](std::uint32_t first, int b) -> std::uint32_t {
        std::uint8_t* const base = buffers.get() + batchBytes * static_cast<std::size_t>(b);
        const std::uint32_t count = std::min(batch, strips - first);
        forEachPiece(count, true, [&](std::uint64_t j) {
            const std::uint32_t row = (first + static_cast<std::uint32_t>(j)) * rps;
            const std::uint32_t n = std::min(rps, d.height - row);
            std::uint8_t* strip = base + static_cast<std::size_t>(j) * stripBytes;
            decoders.run([&](TIFF* tif, TileBuffer&) {
                const tstrip_t index = TIFFComputeStrip(tif, row, 0);
                readWhole(tif, "strip", index, TIFFNumberOfStrips(tif), static_cast<tmsize_t>(n * rowBytes),
                          {d.width, n}, [&] { return TIFFReadEncodedStrip(tif, index, strip, stripSize); });
            });
            if (d.associatedAlpha())
                for (std::uint32_t i = 0; i < n; ++i)
                    unpremultiplyRow(pf, strip + i * rowBytes, d.width);
        });
        return count;
    };

    std::uint32_t count = decodeBatch(0, 0);
    int current = 0;
    for (std::uint32_t first = 0; first < strips;) {
        const std::uint32_t row0 = first * rps;
        report(progress, double(row0) / d.height);
        const std::uint32_t next = first + count;
        std::uint32_t nextCount = 0;
        std::function<void()> decodeNext;
        if (next < strips)
            decodeNext = [&] { nextCount = decodeBatch(next, 1 - current); };
        const std::uint8_t* base = buffers.get() + batchBytes * static_cast<std::size_t>(current);
        if (packed) {
            conv.commitScanlines(int(row0), int(std::min(count * rps, d.height - row0)), base, rowBytes, decodeNext);
        } else {
            for (std::uint32_t j = 0; j < count; ++j) {
                const std::uint32_t row = row0 + j * rps;
                conv.commitScanlines(int(row), int(std::min(rps, d.height - row)), base + j * stripBytes, rowBytes,
                                     j == 0 ? decodeNext : std::function<void()>());
            }
        }
        first = next;
        count = nextCount;
        current = 1 - current;
    }
    return conv.createImage();
}

} // namespace

ImageSource::Ptr readContigStrips(const TiffImage& d, std::uint32_t pf, const ProgressFunction& progress)
{
    ConverterPtr conv = createScanlineConverter(d.orientation, Vec2i(int(d.width), int(d.height)), pf);
    const std::size_t rowBytes = static_cast<std::size_t>(d.bits / 8) * d.samples * d.width;
    const std::uint32_t rps = std::min(rowsPerStrip(d.tif()), d.height);
    const tmsize_t stripSize = std::max<tmsize_t>(TIFFStripSize(d.tif()), 0);
    // Room for all rows of a strip even where the codec's strip size says less (the read then
    // fails the load).
    const std::size_t stripBytes = std::max(static_cast<std::size_t>(stripSize), rps * rowBytes);
    const std::uint32_t strips = (d.height + rps - 1) / rps;
    // Strips whose rows follow each other in the buffer go to the tiles a batch at a time.
    const bool packed = stripBytes == rps * rowBytes;
    const std::uint32_t batch =
        packed ? static_cast<std::uint32_t>(std::clamp<std::size_t>(kStripBatchBytes / std::max<std::size_t>(stripBytes, 1), 1, strips))
               : 1;
    const std::size_t batchBytes = stripBytes * batch;
    // Compressed strips are decoded side by side on the pool, a batch at a time, while the batch
    // before goes to the tiles: one thread decoding them was most of the load. Uncompressed ones
    // too where the file reads at a position without a lock: one thread reading them was.
    std::uint64_t none = 0;
    std::uint8_t probe = 0;
    const bool parallelReads = d.stream && d.stream->readAt(0, 0, &probe, &none);
    if ((d.compression != COMPRESSION_NONE || parallelReads) && strips > 1) {
        Decoders decoders(d);
        if (decoders.available())
            return decodeContigStrips(d, pf, decoders, *conv, stripBytes, packed, progress);
    }
    // Every byte of them that is read is first written by a strip read in full; a short one fails
    // the load.
    StripBuffers buffers(batchBytes * (strips > batch ? 2 : 1), d.plausibleRatio);

    // Reads the strips from `first` on (at most one batch) into buffer `b`; returns the rows read.
    auto readBatch = [&](std::uint32_t first, int b) -> std::uint32_t {
        std::uint8_t* const base = buffers.get() + batchBytes * static_cast<std::size_t>(b);
        std::uint32_t s = first;
        for (std::uint32_t j = 0; j < batch && s < d.height; ++j) {
            const std::uint32_t n = std::min(rps, d.height - s);
            std::uint8_t* strip = base + j * stripBytes;
            const tstrip_t index = TIFFComputeStrip(d.tif(), s, 0);
            readWhole(d.tif(), "strip", index, TIFFNumberOfStrips(d.tif()), static_cast<tmsize_t>(n * rowBytes),
                      {d.width, n}, [&] { return TIFFReadEncodedStrip(d.tif(), index, strip, stripSize); });
            if (d.associatedAlpha())
                for (std::uint32_t i = 0; i < n; ++i)
                    unpremultiplyRow(pf, strip + i * rowBytes, d.width);
            s += n;
        }
        return s - first;
    };

    if (!packed) {
        for (std::uint32_t s = 0; s < d.height;) {
            report(progress, double(s) / d.height);
            const std::uint32_t n = readBatch(s, 0);
            conv->commitScanlines(int(s), int(n), buffers.get(), rowBytes);
            s += n;
        }
        return conv->createImage();
    }
    // The file is read by one thread at a time: here, or by the task reading the next batch.
    std::uint32_t rows = readBatch(0, 0);
    int current = 0;
    for (std::uint32_t s = 0; s < d.height;) {
        report(progress, double(s) / d.height);
        const std::uint32_t next = s + rows;
        std::uint32_t nextRows = 0;
        std::function<void()> readNext;
        if (next < d.height)
            readNext = [&] { nextRows = readBatch(next, 1 - current); };
        conv->commitScanlines(int(s), int(rows), buffers.get() + batchBytes * static_cast<std::size_t>(current), rowBytes,
                              readNext);
        s = next;
        rows = nextRows;
        current = 1 - current;
    }
    return conv->createImage();
}

ImageSource::Ptr readSeparateStrips(const TiffImage& d, std::uint32_t pf, const ProgressFunction& progress)
{
    ConverterPtr conv = createScanlineConverter(d.orientation, Vec2i(int(d.width), int(d.height)), pf);
    const std::uint32_t rps = std::min(rowsPerStrip(d.tif()), d.height);
    const tmsize_t stripSize = TIFFStripSize(d.tif());
    const std::size_t bytes = d.bits / 8;
    // A plane holds rps rows of one sample; stripSize may be larger, never smaller.
    if (stripSize < static_cast<tmsize_t>(bytes * d.width * rps))
        return {};
    std::vector<std::uint8_t> planes(static_cast<std::size_t>(stripSize) * d.samples);
    for (std::uint32_t s = 0; s < d.height; s += rps) {
        report(progress, double(s) / d.height);
        const std::uint32_t n = std::min(rps, d.height - s);
        for (int p = 0; p < d.samples; ++p) {
            const tstrip_t index = TIFFComputeStrip(d.tif(), s, static_cast<tsample_t>(p));
            std::uint8_t* plane = planes.data() + static_cast<std::size_t>(p) * stripSize;
            readWhole(d.tif(), "strip", index, TIFFNumberOfStrips(d.tif()), static_cast<tmsize_t>(bytes * d.width * n),
                      {d.width, n}, [&] { return TIFFReadEncodedStrip(d.tif(), index, plane, stripSize); });
        }
        for (std::uint32_t i = 0; i < n; ++i) {
            std::uint8_t* row = nullptr;
            conv->scanlineBuffer(int(s + i), row);
            const std::size_t off = i * d.width * bytes;
            if (bytes == 1)
                interleave<std::uint8_t>(planes.data(), stripSize, off, d.samples, d.width, row);
            else if (bytes == 2)
                interleave<std::uint16_t>(planes.data(), stripSize, off, d.samples, d.width, row);
            else if (bytes == 4)
                interleave<std::uint32_t>(planes.data(), stripSize, off, d.samples, d.width, row);
            if (d.associatedAlpha())
                unpremultiplyRow(pf, row, d.width);
            conv->commitScanline();
        }
    }
    return conv->createImage();
}

ImageSource::Ptr readYCbCrStrips(const TiffImage& d, const ProgressFunction& progress)
{
    if (!ORU_VERIFY(d.planar == PLANARCONFIG_CONTIG) || d.bits != 8 || d.samples != 3)
        return {};
    ConverterPtr conv = createScanlineConverter(d.orientation, Vec2i(int(d.width), int(d.height)),
                                                        imaging::PfRGB8);
    const tmsize_t stripSize = TIFFStripSize(d.tif());
    std::vector<std::uint8_t> strip(static_cast<std::size_t>(std::max<tmsize_t>(stripSize, 0)));
    // The conversion record with its tables, sized as libtiff itself sizes it.
    const std::size_t stateSize = (sizeof(TIFFYCbCrToRGB) + sizeof(long) - 1) / sizeof(long) * sizeof(long) + 4 * 256 * sizeof(TIFFRGBValue) +
                                  2 * 256 * sizeof(int) + 3 * 256 * sizeof(std::int32_t);
    std::vector<std::uint8_t> state(stateSize);
    auto* ycbcr = reinterpret_cast<TIFFYCbCrToRGB*>(state.data());
    float* coeffs = nullptr;
    float* refBlackWhite = nullptr;
    TIFFGetFieldDefaulted(d.tif(), TIFFTAG_YCBCRCOEFFICIENTS, &coeffs);
    TIFFGetFieldDefaulted(d.tif(), TIFFTAG_REFERENCEBLACKWHITE, &refBlackWhite);
    if (TIFFYCbCrToRGBInit(ycbcr, coeffs, refBlackWhite) < 0) {
        ORU_LOG(debug::LogDebug, "YCbCr->RGB conversion init failed");
        return {};
    }
    std::uint16_t h = 2, v = 2;
    TIFFGetFieldDefaulted(d.tif(), TIFFTAG_YCBCRSUBSAMPLING, &h, &v);
    if (h < 1 || v < 1 || h > 4 || v > 4)
        return {};
    const std::uint32_t rps = std::min(rowsPerStrip(d.tif()), d.height);
    const std::size_t b = std::size_t(h) * v + 2;
    // Rows are padded to whole blocks.
    const std::size_t blocksPerRow = (d.width + h - 1) / h;
    for (std::uint32_t s = 0; s < d.height; s += rps) {
        report(progress, double(s) / d.height);
        const std::uint32_t n = std::min(rps, d.height - s);
        const tstrip_t index = TIFFComputeStrip(d.tif(), s, 0);
        readWhole(d.tif(), "strip", index, TIFFNumberOfStrips(d.tif()), TIFFVStripSize(d.tif(), n), {d.width, n},
                  [&] { return TIFFReadEncodedStrip(d.tif(), index, strip.data(), stripSize); });
        for (std::uint32_t i = 0; i < n; ++i) {
            std::uint8_t* row = nullptr;
            conv->scanlineBuffer(int(s + i), row);
            for (std::uint32_t x = 0; x < d.width; ++x) {
                const std::size_t o = b * (x / h + blocksPerRow * (i / v));
                std::uint32_t r = 0, g = 0, bl = 0;
                if (o + b <= strip.size()) {
                    const std::uint8_t* blk = strip.data() + o;
                    TIFFYCbCrtoRGB(ycbcr, blk[(x % h) + h * (i % v)], blk[h * v], blk[h * v + 1], &r, &g, &bl);
                }
                row[x * 3] = static_cast<std::uint8_t>(r);
                row[x * 3 + 1] = static_cast<std::uint8_t>(g);
                row[x * 3 + 2] = static_cast<std::uint8_t>(bl);
            }
            conv->commitScanline();
        }
    }
    return conv->createImage();
}

} // namespace oru::imgio::detail
