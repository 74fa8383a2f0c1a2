#include "imgio/TiffLoader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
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
constexpr std::uint64_t kMaxPixels = std::uint64_t(1) << 30;
// Decoded sizes up to this always load, whatever the file holds.
constexpr std::uint64_t kAlwaysLoadable = std::uint64_t(16) << 20;
// The part of a tile that the image uses, decoded in one piece, up to this always loads: room for
// the usual tile sizes over a small image.
constexpr std::uint64_t kTileAlwaysLoadable = std::uint64_t(4) << 20;

// Decoded bytes one stored byte can give at most, with room for files cut short. Codecs not listed
// (zstd, LZMA, ...) reach very high ratios on flat images and get a generous bound.
std::uint64_t maxExpansion(std::uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE:
    case COMPRESSION_PACKBITS: return 64;
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_JPEG: return 4096;
    default: return 65536;
    }
}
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

// A strip or tile read in full overwrites all it gives; a short or damaged one is read again into
// zeros, so what it misses comes out black rather than stale.
template <class Read> void readOrZero(std::uint8_t* buffer, std::size_t bytes, tmsize_t expected, const Read& read)
{
    if (read(buffer) != expected) {
        std::memset(buffer, 0, bytes);
        read(buffer);
    }
}

// The strip buffers of a load: mapped with all their pages at once. Written page by page they
// fault in one at a time, which on virtual machines costs more than the reading itself.
class StripBuffers
{
public:
    explicit StripBuffers(std::size_t bytes) : _bytes(std::max<std::size_t>(bytes, 1))
    {
        try {
            _data = static_cast<std::uint8_t*>(memory::allocatePages(_bytes, memory::MEM_PAGE_READWRITE));
        } catch (const std::bad_alloc&) {
            _heap.reset(new std::uint8_t[_bytes]);
            _data = _heap.get();
            return;
        }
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
        std::vector<std::uint8_t> buffer;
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
            std::vector<std::uint8_t> buffer;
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
    StripBuffers buffers(batchBytes * (strips > batch ? 2 : 1));

    // Decodes the strips from `first` on (at most one batch) into buffer `b`; returns how many.
    auto decodeBatch = [&](std::uint32_t first, int b) -> std::uint32_t {
        std::uint8_t* const base = buffers.get() + batchBytes * static_cast<std::size_t>(b);
        const std::uint32_t count = std::min(batch, strips - first);
        detail::forEachItem(count, true, [&](std::uint64_t j) {
            const std::uint32_t row = (first + static_cast<std::uint32_t>(j)) * rps;
            const std::uint32_t n = std::min(rps, d.height - row);
            std::uint8_t* strip = base + static_cast<std::size_t>(j) * stripBytes;
            decoders.run([&](TIFF* tif, std::vector<std::uint8_t>&) {
                const tstrip_t index = TIFFComputeStrip(tif, row, 0);
                readOrZero(strip, stripBytes, static_cast<tmsize_t>(n * rowBytes),
                           [&](std::uint8_t* into) { return TIFFReadEncodedStrip(tif, index, into, stripSize); });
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
    // Room for all rows of a strip even where the codec's strip size says less: those rows stay black.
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
    // Every byte of them that is read is first written: by a strip read in full, or by the zeros
    // under a short one.
    StripBuffers buffers(batchBytes * (strips > batch ? 2 : 1));

    // Reads the strips from `first` on (at most one batch) into buffer `b`; returns the rows read.
    auto readBatch = [&](std::uint32_t first, int b) -> std::uint32_t {
        std::uint8_t* const base = buffers.get() + batchBytes * static_cast<std::size_t>(b);
        std::uint32_t s = first;
        for (std::uint32_t j = 0; j < batch && s < d.height; ++j) {
            const std::uint32_t n = std::min(rps, d.height - s);
            std::uint8_t* strip = base + j * stripBytes;
            const tstrip_t index = TIFFComputeStrip(d.tif(), s, 0);
            readOrZero(strip, stripBytes, static_cast<tmsize_t>(n * rowBytes),
                       [&](std::uint8_t* b) { return TIFFReadEncodedStrip(d.tif(), index, b, stripSize); });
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
            readOrZero(planes.data() + static_cast<std::size_t>(p) * stripSize, static_cast<std::size_t>(stripSize),
                       static_cast<tmsize_t>(bytes * d.width * n),
                       [&](std::uint8_t* b) { return TIFFReadEncodedStrip(d.tif(), index, b, stripSize); });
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
        readOrZero(strip.data(), strip.size(), TIFFVStripSize(d.tif(), n),
                   [&](std::uint8_t* b) { return TIFFReadEncodedStrip(d.tif(), index, b, stripSize); });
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
    std::vector<std::uint8_t> own;
    // Reads the first `rows` rows of tile t and hands their decoded bytes to use. A tile decodes
    // from its top, so the rows below the image's last are never decoded nor given room: a tile
    // declared far taller than the image costs what the image uses of it.
    auto decodeTile = [&](std::uint32_t t, std::uint32_t rows,
                          const std::function<void(const std::uint8_t*)>& use) {
        const tmsize_t bytes = std::min<tmsize_t>(tileSize, static_cast<tmsize_t>(rows) * tileRow);
        auto decode = [&](TIFF* tif, std::vector<std::uint8_t>& buffer) {
            buffer.resize(static_cast<std::size_t>(bytes));
            readOrZero(buffer.data(), buffer.size(), bytes,
                       [&](std::uint8_t* b) { return TIFFReadEncodedTile(tif, t, b, bytes); });
            use(buffer.data());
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
            detail::forEachItem(tx, parallel, [&](std::uint64_t item) {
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
        detail::forEachItem(tx, parallel, [&](std::uint64_t item) {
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
    // A header may declare far more image than the file holds; filling the rest with zeros would
    // take minutes and gigabytes, so such a file is refused.
    std::uint64_t fileSize = 0;
    const std::uint64_t decoded = std::uint64_t(d.width) * d.height * std::max<std::uint16_t>(d.samples, 1) *
                                  std::max<std::uint16_t>(d.bits, 8) / 8;
    if (!d.stream->size(&fileSize) ||
        (decoded > kAlwaysLoadable && decoded / maxExpansion(d.compression) > fileSize)) {
        d.refusal = "the header declares " + std::to_string(d.width) + " x " + std::to_string(d.height) +
                    " pixels, more than a file of " + std::to_string(fileSize) + " bytes can hold";
        ORU_LOG(debug::LogError, "Image data missing from file: %* bytes declared, %* bytes in file") % decoded %
            fileSize;
        return false;
    }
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

util::SharedPtr<ImageSource> TiffLoader::load(const ProgressFunction& progress)
{
    Impl& d = *_impl;
    if (!d.headerRead || d.loaded)
        return {};
    d.loaded = true;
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

} // namespace oru::imgio
