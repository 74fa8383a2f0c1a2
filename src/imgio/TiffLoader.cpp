#include "imgio/TiffLoader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <tiffio.h>

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filesystem/RandomAccessFile.h"
#include "imaging/ImageSource.h"
#include "imaging/ImageTile.h"
#include "imaging/PixelFormat.h"
#include "imaging/TilingImageSource.h"
#include "imgio/DataKeeper.h"
#include "imgio/ImageIOException.h"
#include "imgio/ImageLoaderFactory.h"
#include "imgio/LoadBounds.h"
#include "imgio/LoaderMetadata.h"
#include "imgio/Metadata.h"
#include "imgio/ScanlineConverter.h"
#include "imgio/TiffHandle.h"
#include "memory/Memory.h"
#include "thread/ThreadPool.h"

namespace oru::imgio {

using imaging::ImageSource;
using math::Vec2i;

namespace {
// The part of a tile that the image uses, decoded in one piece, up to this always loads: room for
// the usual tile sizes over a small image.
constexpr std::uint64_t kTileAlwaysLoadable = std::uint64_t(4) << 20;

// Far more than any photograph's data expands by.
constexpr std::uint64_t kPlausibleExpansion = 64;

// The part of a strip or tile a codec without a bound of its own may decode from any few bytes.
constexpr std::uint64_t kPieceAlwaysDecodable = std::uint64_t(1) << 20;

// Decoded bytes that one stored byte can give at most. Where the format bounds it (exact), that
// bound: a PackBits run, a deflate match of 2 bits for 258 bytes, LZW's longest strings before
// libtiff's table is full (about 1,700), a zstd RLE block, LZMA's 11-bit probabilities (about
// 7,100). Other codecs (JPEG with arithmetic coding, WebP, LERC, ...) can reach any ratio on a
// flat image: they are held to one no photograph comes near, above a size any piece may have.
struct Expansion
{
    std::uint64_t ratio;
    bool exact;
};

Expansion maxExpansion(std::uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE: return {1, true};
    case COMPRESSION_PACKBITS: return {64, true};
    case COMPRESSION_LZW: return {2048, true};
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return {1032, true};
    case COMPRESSION_ZSTD: return {32768, true};
    case COMPRESSION_LZMA: return {16384, true};
    default: return {4096, false};
    }
}

// A strip or tile that libtiff could not decode whole: the load fails with it, never passing the
// missing part off as black.
class UndecodableData : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace

struct TiffLoader::Impl
{
    filesystem::RandomAccessFile* stream = nullptr;
    std::unique_ptr<TiffHandle> handle;
    Metadata metadata;
    std::string refusal;
    std::uint16_t bits = 0;
    std::uint16_t samples = 0;
    std::uint32_t height = 0;
    std::uint32_t width = 0;
    std::uint16_t orientation = 0;
    std::uint16_t photometric = 0;
    std::uint16_t planar = 1;
    std::uint16_t extraCount = 0;
    std::uint16_t extraType = 0;
    std::uint16_t compression = 1;
    std::uint16_t sampleFormat = 1;
    // Whether the image data decodes to at most kPlausibleExpansion times its stored bytes, as a
    // photograph's does.
    bool plausibleRatio = true;
    bool headerRead = false;
    bool loaded = false;

    TIFF* tif() const { return handle->tiff(); }
    bool associatedAlpha() const { return extraCount == 1 && extraType == 1; }
};

namespace {

// What a TIFF of this photometric interpretation holds, in a person's words.
std::string photometricKind(unsigned photometric)
{
    switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        return "a greyscale TIFF image";
    case PHOTOMETRIC_RGB:
        return "an RGB TIFF image";
    case PHOTOMETRIC_PALETTE:
        return "a palette-colour TIFF image";
    case PHOTOMETRIC_MASK:
        return "a transparency-mask TIFF image";
    case PHOTOMETRIC_SEPARATED:
        return "a CMYK TIFF image";
    case PHOTOMETRIC_YCBCR:
        return "a YCbCr TIFF image";
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
    case PHOTOMETRIC_ITULAB:
        return "a Lab TIFF image";
    case PHOTOMETRIC_LOGL:
    case PHOTOMETRIC_LOGLUV:
        return "a LogLuv TIFF image";
    default:
        return "a TIFF image of photometric interpretation " + std::to_string(photometric);
    }
}

std::uint32_t tiffPixelFormat(unsigned bits, unsigned samples, unsigned sampleFormat)
{
    using namespace imaging;
    std::uint32_t pf = 0;
    if (sampleFormat == SAMPLEFORMAT_UINT) {
        if (samples == 1)
            pf = bits == 8 ? PfRed8 : bits == 16 ? PfRed16 : 0;
        else if (samples == 3)
            pf = bits == 8 ? PfRGB8 : bits == 16 ? PfRGB16 : bits == 32 ? PfRGB32 : 0;
        else if (samples == 4)
            pf = bits == 8 ? PfRGBA8 : bits == 16 ? PfRGBA16 : bits == 32 ? PfRGBA32 : 0;
    } else if (sampleFormat == SAMPLEFORMAT_IEEEFP) {
        if (samples == 3)
            pf = bits == 16 ? PfRGB16F : bits == 32 ? PfRGB32F : 0;
        else if (samples == 4)
            pf = bits == 16 ? PfRGBA16F : bits == 32 ? PfRGBA32F : 0;
    }
    if (pf == 0) {
        ORU_LOG(debug::LogDebug, "No mapping of bits_per_sample/samples_per_pixel to pixelformat");
        throw ImageIOException("Unsupported image format");
    }
    return pf;
}

template <class T> void unpremultiply(T* p, std::size_t pixels)
{
    const float max = static_cast<float>(std::numeric_limits<T>::max());
    for (std::size_t i = 0; i < pixels; ++i, p += 4) {
        const T a = p[3];
        if (a == 0 || a == std::numeric_limits<T>::max())
            continue;
        const float f = max * (1.0f / static_cast<float>(a));
        for (int k = 0; k < 3; ++k) {
            const float v = std::min(std::max(static_cast<float>(p[k]) * f, 0.0f), max) + 0.5f;
            p[k] = v >= max ? std::numeric_limits<T>::max() : static_cast<T>(v);
        }
    }
}

// Float samples are left as they are: their full scale is open, and dividing by a small alpha
// would only make huge values.
void unpremultiplyRow(std::uint32_t pf, std::uint8_t* row, std::size_t pixels)
{
    switch (pf) {
    case imaging::PfRGBA8: unpremultiply(row, pixels); break;
    case imaging::PfRGBA16: unpremultiply(reinterpret_cast<std::uint16_t*>(row), pixels); break;
    case imaging::PfRGBA32: unpremultiply(reinterpret_cast<std::uint32_t*>(row), pixels); break;
    case imaging::PfRGBA16F:
    case imaging::PfRGBA32F: break;
    default:
        ORU_ASSERT(false);
        ORU_LOG(debug::LogDebug, "Premultiplied alpha unsupported format.");
        break;
    }
}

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

using ConverterPtr = std::unique_ptr<detail::TilingScanlineInterface>;

void report(const ProgressFunction& progress, double v)
{
    if (progress)
        progress(v);
}

// Reads strip or tile `index` (of `count`, a "strip" or "tile") through `read`, which returns what
// libtiff gave; less than `expected` bytes throws UndecodableData with libtiff's words.
template <class Read>
void readWhole(TIFF* tif, const char* kind, std::uint32_t index, std::uint32_t count, tmsize_t expected,
               const Read& read)
{
    TiffHandle::takeError(tif);
    const tmsize_t got = read();
    if (got >= expected)
        return;
    const std::string why = TiffHandle::takeError(tif);
    throw UndecodableData(std::string(kind) + " " + std::to_string(index + 1) + " of " + std::to_string(count) +
                          " cannot be decoded" + (why.empty() ? std::string() : " (" + why + ")"));
}

// detail::forEachItem over strips or tiles decoded side by side: of the pieces that do not decode,
// the first in the file is the one named, whichever thread met its damage first.
void forEachPiece(std::uint64_t items, bool parallel, const std::function<void(std::uint64_t)>& work)
{
    std::mutex mutex;
    std::uint64_t first = items;
    std::string what;
    detail::forEachItem(items, parallel, [&](std::uint64_t i) {
        try {
            work(i);
        } catch (const UndecodableData& e) {
            std::lock_guard<std::mutex> lock(mutex);
            if (i < first) {
                first = i;
                what = e.what();
            }
        }
    });
    if (first < items)
        throw UndecodableData(what);
}

// A decoding thread's tile buffer, grown as needed and never cleared: the decoder writes what is
// used, so pages of a large tile that fails early are never touched.
class TileBuffer
{
public:
    std::uint8_t* reserve(std::size_t bytes)
    {
        if (bytes > _size) {
            _data.reset(new std::uint8_t[bytes]);
            _size = bytes;
        }
        return _data.get();
    }

private:
    std::unique_ptr<std::uint8_t[]> _data;
    std::size_t _size = 0;
};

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

// A view of the loader's stream with a position of its own, so that several libtiff handles read
// the one file side by side: each read reads at its position where the stream can, else seeks and
// reads under the lock the views share.
class SharedStreamView final : public filesystem::RandomAccessFile
{
public:
    SharedStreamView(filesystem::RandomAccessFile* stream, std::mutex* mutex) : _stream(stream), _mutex(mutex) {}

    bool size(std::uint64_t* size) override
    {
        std::lock_guard<std::mutex> lock(*_mutex);
        return _stream->size(size);
    }
    bool flush() override { return false; }
    std::uint64_t read(std::uint64_t count, void* dst) override
    {
        // Side by side with the other views where the file reads at a position.
        std::uint64_t got = 0;
        if (_stream->readAt(_position, count, dst, &got)) {
            _position += got;
            return got;
        }
        std::lock_guard<std::mutex> lock(*_mutex);
        if (!_stream->seek(static_cast<std::int64_t>(_position), filesystem::RandomAccessFile::Begin))
            return 0;
        const std::uint64_t n = _stream->read(count, dst);
        _position += n;
        return n;
    }
    std::uint64_t write(std::uint64_t, const void*) override { return 0; }
    bool seek(std::int64_t offset, int origin) override
    {
        std::int64_t base = 0;
        if (origin == filesystem::RandomAccessFile::Current) {
            base = static_cast<std::int64_t>(_position);
        } else if (origin == filesystem::RandomAccessFile::End) {
            std::uint64_t end = 0;
            if (!size(&end))
                return false;
            base = static_cast<std::int64_t>(end);
        }
        if (base + offset < 0)
            return false;
        _position = static_cast<std::uint64_t>(base + offset);
        return true;
    }
    bool tell(std::uint64_t* position) override
    {
        *position = _position;
        return true;
    }

private:
    filesystem::RandomAccessFile* _stream;
    std::mutex* _mutex;
    std::uint64_t _position = 0;
};

// libtiff handles of their own for the threads that decode strips or tiles at the same time: one
// handle's codec state must not be shared. A thread that gets none decodes with the loader's own
// handle, holding the stream's lock throughout.
class Decoders
{
public:
    struct Decoder
    {
        SharedStreamView view;
        TiffHandle handle;
        TileBuffer buffer;
        Decoder(filesystem::RandomAccessFile* stream, std::mutex* mutex) : view(stream, mutex), handle(&view, TiffHandle::Read) {}
    };

    explicit Decoders(TiffLoader::Impl& d) : _d(d) {}

    // Whether a handle of its own opens on the file and sees the loader's image: without one,
    // decoding stays on the loader's thread.
    bool available()
    {
        std::unique_ptr<Decoder> first = open();
        if (!first)
            return false;
        _free.push_back(std::move(first));
        return true;
    }

    // Reads strip or tile `index` with a handle no other thread uses meanwhile.
    template <class Read> void run(const Read& read)
    {
        std::unique_ptr<Decoder> decoder;
        {
            std::lock_guard<std::mutex> lock(_freeMutex);
            if (!_free.empty()) {
                decoder = std::move(_free.back());
                _free.pop_back();
            }
        }
        if (!decoder)
            decoder = open();
        if (!decoder) {
            std::lock_guard<std::mutex> lock(_streamMutex);
            TileBuffer buffer;
            read(_d.tif(), buffer);
            return;
        }
        struct GiveBack
        {
            Decoders& self;
            std::unique_ptr<Decoder>& decoder;
            ~GiveBack()
            {
                std::lock_guard<std::mutex> lock(self._freeMutex);
                self._free.push_back(std::move(decoder));
            }
        } giveBack{*this, decoder};
        read(decoder->handle.tiff(), decoder->buffer);
    }

private:
    std::unique_ptr<Decoder> open()
    {
        auto decoder = std::make_unique<Decoder>(_d.stream, &_streamMutex);
        if (!decoder->handle.open())
            return {};
        TIFF* tif = decoder->handle.tiff();
        std::uint32_t width = 0, height = 0;
        std::uint16_t compression = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
        if (width != _d.width || height != _d.height || compression != _d.compression ||
            TIFFIsTiled(tif) != TIFFIsTiled(_d.tif()) || TIFFNumberOfStrips(tif) != TIFFNumberOfStrips(_d.tif()))
            return {};
        if (_d.photometric == PHOTOMETRIC_YCBCR && _d.compression == COMPRESSION_JPEG)
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        return decoder;
    }

    TiffLoader::Impl& _d;
    std::mutex _streamMutex;
    std::mutex _freeMutex;
    std::vector<std::unique_ptr<Decoder>> _free;
};

std::uint32_t rowsPerStrip(TIFF* tif)
{
    std::uint32_t rps = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rps);
    return std::max<std::uint32_t>(rps, 1);
}

// Strips are read a batch at a time (several small strips, or one large one) into one of two
// reused buffers: while the rows of one batch go to the tiles, the next batch is read.
constexpr std::size_t kStripBatchBytes = std::size_t(4) << 20;
// The most that one batch of strips decoded side by side may take.
constexpr std::size_t kParallelBatchBytes = std::size_t(16) << 20;

// The strips of a contiguous image decoded on the pool, each thread with a handle of its own.
// stripBytes is the room of one strip; packed, the rows of consecutive strips follow one another.
ImageSource::Ptr decodeContigStrips(TiffLoader::Impl& d, std::uint32_t pf, Decoders& decoders,
                                    detail::TilingScanlineInterface& conv, std::size_t stripBytes, bool packed,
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
                          [&] { return TIFFReadEncodedStrip(tif, index, strip, stripSize); });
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

ImageSource::Ptr readContigStrips(TiffLoader::Impl& d, std::uint32_t pf, const ProgressFunction& progress)
{
    ConverterPtr conv = detail::createScanlineConverter(d.orientation, Vec2i(int(d.width), int(d.height)), pf);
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
                      [&] { return TIFFReadEncodedStrip(d.tif(), index, strip, stripSize); });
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

ImageSource::Ptr readSeparateStrips(TiffLoader::Impl& d, std::uint32_t pf, const ProgressFunction& progress)
{
    ConverterPtr conv = detail::createScanlineConverter(d.orientation, Vec2i(int(d.width), int(d.height)), pf);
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
                      [&] { return TIFFReadEncodedStrip(d.tif(), index, plane, stripSize); });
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

ImageSource::Ptr readYCbCrStrips(TiffLoader::Impl& d, const ProgressFunction& progress)
{
    if (!ORU_VERIFY(d.planar == PLANARCONFIG_CONTIG) || d.bits != 8 || d.samples != 3)
        return {};
    ConverterPtr conv = detail::createScanlineConverter(d.orientation, Vec2i(int(d.width), int(d.height)),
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
        readWhole(d.tif(), "strip", index, TIFFNumberOfStrips(d.tif()), TIFFVStripSize(d.tif(), n),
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

ImageSource::Ptr readTiles(TiffLoader::Impl& d, const ProgressFunction& progress)
{
    std::uint32_t tw = 0, th = 0;
    if (!TIFFGetField(d.tif(), TIFFTAG_TILEWIDTH, &tw) || tw == 0) {
        ORU_LOG(debug::LogError, "Tile width not set.");
        return {};
    }
    if (!TIFFGetField(d.tif(), TIFFTAG_TILELENGTH, &th) || th == 0) {
        ORU_LOG(debug::LogError, "Tile height not set.");
        return {};
    }
    if (d.planar != PLANARCONFIG_CONTIG) {
        ORU_LOG(debug::LogDebug, "Planar tiled tif not supported.");
        return {};
    }
    const std::uint32_t pf = tiffPixelFormat(d.bits, d.samples, d.sampleFormat);
    const std::size_t bpp = detail::bytesPerPixel(pf);
    const tmsize_t tileSize = TIFFTileSize(d.tif());
    const tmsize_t tileRow = TIFFTileRowSize(d.tif());
    if (tileSize <= 0 || tileRow < static_cast<tmsize_t>(tw * bpp))
        return {};
    const std::uint32_t tx = (d.width + tw - 1) / tw, ty = (d.height + th - 1) / th;
    ORU_ASSERT(tx * ty == TIFFNumberOfTiles(d.tif()));
    const bool isRGBA = d.samples == 4;
    const std::uint32_t total = tx * ty;
    // The tiles of a row of tiles are decoded side by side, each thread with a handle of its own.
    Decoders decoders(d);
    const bool parallel = tx > 1 && decoders.available();
    TileBuffer own;
    // Reads the first `rows` rows of tile t and hands their decoded bytes to use. A tile decodes
    // from its top, so the rows below the image's last are never decoded nor given room: a tile
    // declared far taller than the image costs what the image uses of it.
    auto decodeTile = [&](std::uint32_t t, std::uint32_t rows,
                          const std::function<void(const std::uint8_t*)>& use) {
        const tmsize_t bytes = std::min<tmsize_t>(tileSize, static_cast<tmsize_t>(rows) * tileRow);
        auto decode = [&](TIFF* tif, TileBuffer& buffer) {
            std::uint8_t* into = buffer.reserve(static_cast<std::size_t>(bytes));
            readWhole(tif, "tile", t, total, bytes, [&] { return TIFFReadEncodedTile(tif, t, into, bytes); });
            use(into);
        };
        if (parallel)
            decoders.run(decode);
        else
            decode(d.tif(), own);
    };

    if (d.orientation == 0) {
        imaging::ImageTileGrid grid(tx, ty);
        for (std::uint32_t r = 0; r < ty; ++r) {
            report(progress, double(r * tx) / total);
            const std::uint32_t rows = std::min(th, d.height - th * r);
            forEachPiece(tx, parallel, [&](std::uint64_t item) {
                const std::uint32_t c = static_cast<std::uint32_t>(item);
                decodeTile(r * tx + c, rows, [&](const std::uint8_t* buffer) {
                    const Vec2i size(int(std::min(tw, d.width - tw * c)), int(rows));
                    auto tile = imaging::ImageTile::createTile(size, static_cast<imaging::PixelFormat>(pf));
                    auto writer = createDataKeeper({tile}, pf);
                    for (int y = 0; y < size.y; ++y) {
                        std::uint8_t* line = writer->linePointer(0, y);
                        std::memcpy(line, buffer + static_cast<std::size_t>(y) * tileRow, size.x * bpp);
                        if (isRGBA)
                            unpremultiplyRow(pf, line, static_cast<std::size_t>(size.x));
                    }
                    grid(c, r) = tile;
                });
            });
        }
        return imaging::TilingImageSource::create(Vec2i(int(d.width), int(d.height)), Vec2i(int(tw), int(th)), grid,
                                         static_cast<imaging::PixelFormat>(pf));
    }

    // Turned files go row by row through the converter, one tile row at a time.
    ConverterPtr conv = detail::createScanlineConverter(d.orientation, Vec2i(int(d.width), int(d.height)), pf);
    // The tiles of a row of tiles cover the band's used rows whole.
    std::vector<std::uint8_t> band(static_cast<std::size_t>(d.width) * bpp * std::min(th, d.height));
    for (std::uint32_t r = 0; r < ty; ++r) {
        report(progress, double(r * tx) / total);
        const std::uint32_t rows = std::min(th, d.height - th * r);
        forEachPiece(tx, parallel, [&](std::uint64_t item) {
            const std::uint32_t c = static_cast<std::uint32_t>(item);
            decodeTile(r * tx + c, rows, [&](const std::uint8_t* buffer) {
                const std::size_t w = std::min(tw, d.width - tw * c);
                for (std::uint32_t y = 0; y < rows; ++y)
                    std::memcpy(band.data() + (static_cast<std::size_t>(y) * d.width + std::size_t(tw) * c) * bpp,
                                buffer + static_cast<std::size_t>(y) * tileRow, w * bpp);
            });
        });
        for (std::uint32_t y = 0; y < rows; ++y) {
            std::uint8_t* row = nullptr;
            conv->scanlineBuffer(int(th * r + y), row);
            std::memcpy(row, band.data() + static_cast<std::size_t>(y) * d.width * bpp, d.width * bpp);
            if (isRGBA)
                unpremultiplyRow(pf, row, d.width);
            conv->commitScanline();
        }
    }
    return conv->createImage();
}

// Whether the strips or tiles can decode to the image the header declares, judged from their byte
// counts before any of them is decoded; when not, the refusal says why. Each piece is held to what
// its own bytes can decode to, and all of them together to what the file can (pieces may share
// bytes); small images always pass the latter.
bool checkImageData(TiffLoader::Impl& d, std::uint64_t fileSize)
{
    TIFF* tif = d.tif();
    const Expansion most = maxExpansion(d.compression);
    const bool tiled = TIFFIsTiled(tif);
    const std::uint32_t pieces = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    std::uint32_t pieceWidth = d.width, pieceHeight = std::min(rowsPerStrip(tif), d.height);
    if (tiled && (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &pieceWidth) ||
                  !TIFFGetField(tif, TIFFTAG_TILELENGTH, &pieceHeight) || pieceWidth == 0 || pieceHeight == 0))
        return true; // the load refuses it with words
    const std::uint32_t across = tiled ? (d.width + pieceWidth - 1) / pieceWidth : 1;
    const std::uint64_t perPlane = std::uint64_t(across) * ((d.height + pieceHeight - 1) / pieceHeight);
    const std::uint64_t tileRow = tiled ? TIFFTileRowSize64(tif) : 0;
    const char* kind = tiled ? "tile" : "strip";
    auto rowsOf = [&](std::uint32_t i) -> std::uint32_t {
        const std::uint64_t top = (i % perPlane) / across * pieceHeight;
        return top < d.height ? static_cast<std::uint32_t>(std::min<std::uint64_t>(pieceHeight, d.height - top)) : 0;
    };
    std::uint64_t total = 0, stored = 0;
    std::uint32_t worst = pieces; // the first piece its bytes cannot give
    for (std::uint32_t i = 0; i < pieces; ++i) {
        const std::uint32_t rows = rowsOf(i);
        const std::uint64_t used = tiled ? rows * tileRow : TIFFVStripSize64(tif, rows);
        total += used;
        if (worst < pieces)
            continue;
        const std::uint64_t offset = TIFFGetStrileOffset(tif, i);
        const std::uint64_t bytes = offset < fileSize ? std::min(TIFFGetStrileByteCount(tif, i), fileSize - offset) : 0;
        stored += bytes;
        if ((used + most.ratio - 1) / most.ratio > bytes && (most.exact || used > kPieceAlwaysDecodable))
            worst = i;
    }
    if (worst == pieces) {
        d.plausibleRatio = total / kPlausibleExpansion <= std::min(stored, fileSize);
        if (total <= kAlwaysLoadable || (total + most.ratio - 1) / most.ratio <= fileSize)
            return true;
        d.refusal = "the header declares " + std::to_string(d.width) + " x " + std::to_string(d.height) +
                    " pixels, more than a file of " + std::to_string(fileSize) + " bytes can hold";
        ORU_LOG(debug::LogError, "Image data missing from file: %* bytes declared, %* bytes in file") % total %
            fileSize;
        return false;
    }
    const std::uint64_t offset = TIFFGetStrileOffset(tif, worst);
    const std::uint64_t count = TIFFGetStrileByteCount(tif, worst);
    const std::string which = std::string(kind) + " " + std::to_string(worst + 1) + " of " + std::to_string(pieces);
    if (offset >= fileSize || count > fileSize - offset)
        d.refusal = "the file is truncated: it ends before the image data of " + which;
    else
        d.refusal = "the image data cannot be decoded: " + which + " holds " + std::to_string(count) +
                    (count == 1 ? " byte" : " bytes") + ", too few for its " +
                    std::to_string(std::min(pieceWidth, d.width)) + " x " + std::to_string(rowsOf(worst)) + " pixels";
    ORU_LOG(debug::LogError, "Image data missing from file: %* %* holds %* bytes") % kind % (worst + 1) % count;
    return false;
}

} // namespace

TiffLoader::TiffLoader(filesystem::RandomAccessFile* stream) : _impl(std::make_unique<Impl>())
{
    _impl->stream = stream;
    _impl->handle = std::make_unique<TiffHandle>(stream, TiffHandle::Read);
}

TiffLoader::~TiffLoader() = default;

const std::string& TiffLoader::refusal() const { return _impl->refusal; }

std::string TiffLoader::untakenKind() const
{
    const Impl& d = *_impl;
    if (d.photometric != PHOTOMETRIC_RGB && d.photometric != PHOTOMETRIC_YCBCR)
        return photometricKind(d.photometric);
    if (d.sampleFormat == SAMPLEFORMAT_IEEEFP)
        return "a TIFF image of " + std::to_string(d.bits) + "-bit floating-point samples";
    if (d.samples != 3 && d.samples != 4)
        return "a TIFF image of " + std::to_string(d.samples) + (d.samples == 1 ? " channel" : " channels");
    if (d.bits != 8 && d.bits != 16)
        return "a TIFF image of " + std::to_string(d.bits) + " bits per channel";
    return "";
}

bool TiffLoader::readHeader()
{
    Impl& d = *_impl;
    if (d.headerRead || !d.stream)
        return false;
    const bool opened = d.handle->open();
    if (const std::uint64_t leftOut = d.handle->entriesLeftOut())
        ORU_LOG(debug::LogWarning,
                "TIFF: %* directory entries left out: their values repeat bytes read already") %
            leftOut;
    if (!opened)
        return false;
    // open has read the first directory.
    TIFF* tif = d.tif();
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &d.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &d.samples);
    if (!TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &d.height)) {
        ORU_LOG(debug::LogError, "No image height.");
        return false;
    }
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &d.width)) {
        ORU_LOG(debug::LogError, "No image width.");
        return false;
    }
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &d.photometric)) {
        ORU_LOG(debug::LogError, "No photometric tag.");
        return false;
    }
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &d.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &d.compression);
    ORU_LOG(debug::LogTrace, "Tiff with Photometric %* , PlanarConfig %*, Compression %*, SamplesPerPixel %*, BitsPerSample %* ") %
        int(d.photometric) % int(d.planar) % int(d.compression) % int(d.samples) % int(d.bits);
    if (d.compression == COMPRESSION_OJPEG) {
        ORU_LOG(debug::LogError, "Unsupported Compression Format OJPEG");
        d.refusal = photographNotTaken("a TIFF image in the old-style JPEG compression");
        return false;
    }
    if (!TIFFIsCODECConfigured(d.compression)) {
        const TIFFCodec* codec = TIFFFindCODEC(d.compression);
        ORU_LOG(debug::LogError, "Unsupported Compression %*") % int(d.compression);
        d.refusal = "a TIFF image in compression " + std::to_string(d.compression) +
                    (codec && codec->name ? std::string(" (") + codec->name + ")" : std::string()) +
                    ", which cannot be decoded here; save it uncompressed or with LZW, Deflate or JPEG "
                    "compression first";
        return false;
    }
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &d.sampleFormat);
    if (d.sampleFormat == SAMPLEFORMAT_VOID)
        d.sampleFormat = SAMPLEFORMAT_UINT;
    if (d.sampleFormat != SAMPLEFORMAT_UINT && d.sampleFormat != SAMPLEFORMAT_IEEEFP) {
        ORU_LOG(debug::LogError, "Unsupported Sample Format %*") % int(d.sampleFormat);
        d.refusal = photographNotTaken("a TIFF image of sample format " + std::to_string(d.sampleFormat) +
                                       (d.sampleFormat == SAMPLEFORMAT_INT ? " (signed integers)" : ""));
        return false;
    }
    std::uint16_t count = 0;
    std::uint16_t* types = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &types)) {
        d.extraCount = count;
        if (count == 1 && types) {
            d.extraType = types[0];
            if (d.extraType == EXTRASAMPLE_UNSPECIFIED && d.samples > 3)
                d.extraType = EXTRASAMPLE_ASSOCALPHA;
        }
    }
    switch (d.photometric) {
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_YCBCR:
    case PHOTOMETRIC_CIELAB + 1: // ICC Lab (7)
    case PHOTOMETRIC_LOGL:
    case PHOTOMETRIC_LOGLUV: break;
    default:
        ORU_LOG(debug::LogError, "Unsupported Photometric %*") % int(d.photometric);
        d.refusal = photographNotTaken(photometricKind(d.photometric));
        return false;
    }
    if (std::uint64_t(d.width) * d.height > kMaxPixels || d.width == 0 || d.height == 0) {
        d.refusal = "unsupported image size (" + std::to_string(d.width) + " x " + std::to_string(d.height) + " pixels)";
        ORU_LOG(debug::LogError, "Unsupported image size");
        return false;
    }
    std::uint64_t fileSize = 0;
    if (!d.stream->size(&fileSize)) {
        ORU_LOG(debug::LogError, "The file's size cannot be had");
        return false;
    }
    const std::uint64_t decoded = std::uint64_t(d.width) * d.height * std::max<std::uint16_t>(d.samples, 1) *
                                  std::max<std::uint16_t>(d.bits, 8) / 8;
    // A tile is decoded whole across, so one far wider than the image would cost more than the
    // image itself, for every thread decoding one.
    std::uint32_t tileWidth = 0, tileLength = 0;
    if (TIFFIsTiled(tif) && TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth) &&
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength)) {
        const std::uint64_t used = std::uint64_t(tileWidth) * std::min(tileLength, d.height) *
                                   std::max<std::uint16_t>(d.samples, 1) *
                                   std::max<std::uint16_t>(d.bits, 8) / 8;
        if (used > std::max(decoded, kTileAlwaysLoadable)) {
            d.refusal = "the header declares tiles of " + std::to_string(tileWidth) + " x " +
                        std::to_string(tileLength) + " pixels, far larger than its image of " +
                        std::to_string(d.width) + " x " + std::to_string(d.height) + " pixels";
            ORU_LOG(debug::LogError,
                    "Tiles larger than the image: %* bytes of a tile used, %* bytes of image") %
                used % decoded;
            return false;
        }
    }
    // A header may declare far more image than the file holds: decoding it would take minutes and
    // gigabytes for an image that is not there, so such a file is refused before any buffer is made.
    if (!checkImageData(d, fileSize))
        return false;
    if (!detail::readStreamMetadata(*d.stream, d.metadata))
        return false;
    // The directory's own tag, when the metadata could not say.
    text::FastString orientation;
    std::uint16_t tagOrientation = 0;
    if (!d.metadata.get(text::FastString("tiff:Orientation"), orientation) &&
        TIFFGetField(tif, TIFFTAG_ORIENTATION, &tagOrientation))
        detail::setDecimal(d.metadata, "tiff:Orientation", tagOrientation);
    d.orientation = static_cast<std::uint16_t>(detail::orientationIndexOf(d.metadata));
    detail::setDecimal(d.metadata, "tiff:ImageWidth", d.width);
    detail::setDecimal(d.metadata, "exif:PixelXDimension", d.width);
    detail::setDecimal(d.metadata, "tiff:ImageLength", d.height);
    detail::setDecimal(d.metadata, "exif:PixelYDimension", d.height);
    detail::setDecimal(d.metadata, "tiff:SamplesPerPixel", d.samples);
    detail::setDecimal(d.metadata, "tiff:Orientation", 1);
    d.headerRead = true;
    return true;
}

MetadataPtr TiffLoader::metadata() const { return MetadataPtr(new Metadata(_impl->metadata)); }

ColorProfilePtr TiffLoader::colorProfile() const { return _impl->metadata.colorProfile(); }

namespace {
ImageSource::Ptr loadImage(TiffLoader::Impl& d, const ProgressFunction& progress);
} // namespace

util::SharedPtr<ImageSource> TiffLoader::load(const ProgressFunction& progress)
{
    Impl& d = *_impl;
    if (!d.headerRead || d.loaded)
        return {};
    d.loaded = true;
    try {
        return loadImage(d, progress);
    } catch (const UndecodableData& e) {
        ORU_LOG(debug::LogError, "TIFF image data cannot be decoded: %*") % e.what();
        d.refusal = std::string("the image data cannot be decoded: ") + e.what();
        return {};
    }
}

namespace {

ImageSource::Ptr loadImage(TiffLoader::Impl& d, const ProgressFunction& progress)
{
    if (d.extraCount > 1 || (d.extraCount == 1 && d.extraType != EXTRASAMPLE_ASSOCALPHA &&
                             d.extraType != EXTRASAMPLE_UNASSALPHA)) {
        ORU_LOG(debug::LogDebug, "Unsupported extra image channel");
        return {};
    }
    const bool jpegYCbCr = d.photometric == PHOTOMETRIC_YCBCR && d.compression == COMPRESSION_JPEG;
    if (TIFFIsTiled(d.tif())) {
        if (jpegYCbCr)
            TIFFSetField(d.tif(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        if (d.photometric == PHOTOMETRIC_RGB || jpegYCbCr)
            return readTiles(d, progress);
        ORU_LOG(debug::LogDebug, "Unsupported tiled TIFF.");
        return {};
    }
    if (d.photometric == PHOTOMETRIC_YCBCR && !jpegYCbCr)
        return readYCbCrStrips(d, progress);
    if (jpegYCbCr)
        TIFFSetField(d.tif(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    else if (d.photometric != PHOTOMETRIC_RGB) {
        ORU_ASSERT(false);
        ORU_LOG(debug::LogDebug, "Unsupported file format: !(PHOTOMETRIC_YCBCR || PHOTOMETRIC_RGB)");
        return {};
    }
    const std::uint32_t pf = tiffPixelFormat(d.bits, d.samples, d.sampleFormat);
    if (d.planar == PLANARCONFIG_CONTIG)
        return readContigStrips(d, pf, progress);
    if (d.planar == PLANARCONFIG_SEPARATE)
        return readSeparateStrips(d, pf, progress);
    ORU_LOG(debug::LogDebug, "Unsupported file format: !(PLANARCONFIG_SEPARATE || PLANARCONFIG_CONTIG)");
    return {};
}

} // namespace

} // namespace oru::imgio
