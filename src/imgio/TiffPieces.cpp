#include "imgio/TiffPieces.h"

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <exception>
#include <limits>
#include <vector>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filesystem/RandomAccessFile.h"
#include "imaging/PixelFormat.h"
#include "imgio/ImageIOException.h"
#include "imgio/ScanlineConverter.h"

namespace oru::imgio::detail {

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

std::uint32_t rowsPerStrip(TIFF* tif)
{
    std::uint32_t rps = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rps);
    return std::max<std::uint32_t>(rps, 1);
}

namespace {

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

} // namespace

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

namespace {

// libtiff counts strips and tiles from 0 where the refusal counts them from 1, as a person does:
// its number of this piece ("Strip 5", "tile 5") becomes ours, so that one piece has one number.
// In a tiled file some codecs name the piece as strip 4294967295, libtiff's "no strip": that is
// this tile too.
std::string withOurNumber(std::string words, const std::string& kind, std::uint32_t index)
{
    const std::string theirs = std::to_string(index), none = std::to_string(std::uint32_t(-1));
    const std::string ours = std::to_string(std::uint64_t(index) + 1);
    auto wordAt = [&](std::size_t at, const char* word) {
        const std::size_t n = std::char_traits<char>::length(word);
        if (at + n >= words.size() || words[at + n] != ' ' ||
            (at > 0 && std::isalpha(static_cast<unsigned char>(words[at - 1]))))
            return std::size_t(0);
        for (std::size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(words[at + i])) != word[i])
                return std::size_t(0);
        return n;
    };
    for (std::size_t at = 0; at < words.size(); ++at) {
        const std::size_t asKind = wordAt(at, kind.c_str());
        const std::size_t asStrip = kind == "tile" ? wordAt(at, "strip") : 0;
        const std::size_t length = asKind ? asKind : asStrip;
        if (!length)
            continue;
        const std::size_t digits = at + length + 1;
        std::size_t end = digits;
        while (end < words.size() && std::isdigit(static_cast<unsigned char>(words[end])))
            ++end;
        const std::string number = words.substr(digits, end - digits);
        if (asKind && number == theirs) {
            words.replace(digits, end - digits, ours);
        } else if (asStrip && number == none) {
            std::string named = kind;
            if (std::isupper(static_cast<unsigned char>(words[at])))
                named[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(named[0])));
            words.replace(at, end - at, named + " " + ours);
        }
    }
    return words;
}

// libtiff's JPEG codec warns, and goes on as if the piece were whole, when the piece's JPEG stream
// holds fewer pixels than the piece ("... expected 256x256, got 256x128"): what it did not decode
// keeps whatever the buffer held. The stream is short of what the image uses of the piece when
// either of its sides is; words without the sizes are taken as short.
constexpr char kImproperJpegSize[] = "Improper JPEG strip/tile size";

bool shortOfTheUse(const std::string& warning, PieceUse use)
{
    if (warning.find(kImproperJpegSize) == std::string::npos)
        return false;
    const std::size_t got = warning.rfind("got ");
    unsigned width = 0, height = 0;
    if (got == std::string::npos || std::sscanf(warning.c_str() + got, "got %ux%u", &width, &height) != 2)
        return true;
    return width < use.columns || height < use.rows;
}

// libjpeg's words, through libtiff's JPEG codec, when a piece's stream ends before its end marker:
// after its last row when only the marker is missing, or inside its coded data, whose rest libjpeg
// fills with grey before libtiff reports the piece whole. libjpeg says only its first warning, so
// the words of the cut itself are never heard: jpegDataCut decodes the stream again to tell.
constexpr char kJpegStreamEnds[] = "Premature end of JPEG file";

struct CutWatch
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool cut;
};

void cutWatchExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<CutWatch*>(cinfo->err)->jump, 1);
}

// The Huffman decoder meets the end while it still needs bits of the scan.
void cutWatchEmit(j_common_ptr cinfo, int level)
{
    if (level < 0 && cinfo->err->msg_code == JWRN_HIT_MARKER)
        reinterpret_cast<CutWatch*>(cinfo->err)->cut = true;
}

void cutWatchOutput(j_common_ptr) {}

// Only plain data lives in the frame between setjmp and the libjpeg calls.
bool decodeForCut(jpeg_decompress_struct& c, CutWatch& watch, const std::uint8_t* tables, std::size_t tableBytes,
                  const std::vector<std::uint8_t>& piece, std::uint8_t* row)
{
    if (setjmp(watch.jump))
        return true;
    jpeg_create_decompress(&c);
    if (tableBytes > 0) {
        jpeg_mem_src(&c, tables, static_cast<unsigned long>(tableBytes));
        jpeg_read_header(&c, FALSE);
    }
    jpeg_mem_src(&c, piece.data(), static_cast<unsigned long>(piece.size()));
    if (jpeg_read_header(&c, TRUE) != JPEG_HEADER_OK)
        return true;
    c.out_color_space = c.jpeg_color_space;
    c.do_fancy_upsampling = FALSE;
    c.dct_method = JDCT_IFAST;
    jpeg_start_decompress(&c);
    while (c.output_scanline < c.output_height && !watch.cut) {
        JSAMPROW rows[1] = {row};
        if (jpeg_read_scanlines(&c, rows, 1) == 0)
            return true;
    }
    return watch.cut;
}

// Whether the stored JPEG stream of the piece, after the file's tables, ends inside its coded data.
bool jpegDataCut(TIFF* tif, bool tiled, std::uint32_t index)
{
    std::vector<std::uint8_t> piece;
    try {
        piece.resize(static_cast<std::size_t>(TIFFGetStrileByteCount(tif, index)));
    } catch (const std::bad_alloc&) {
        return true;
    }
    const tmsize_t got = tiled ? TIFFReadRawTile(tif, index, piece.data(), static_cast<tmsize_t>(piece.size()))
                               : TIFFReadRawStrip(tif, index, piece.data(), static_cast<tmsize_t>(piece.size()));
    if (got <= 0)
        return true;
    piece.resize(static_cast<std::size_t>(got));
    std::uint32_t tableBytes = 0;
    void* tables = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_JPEGTABLES, &tableBytes, &tables) || !tables)
        tableBytes = 0;
    std::uint32_t width = 0;
    TIFFGetField(tif, tiled ? TIFFTAG_TILEWIDTH : TIFFTAG_IMAGEWIDTH, &width);
    std::uint16_t samples = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    std::vector<std::uint8_t> row;
    try {
        // A frame wider than the piece says is cut short by its own means; room for 16 more.
        row.resize((std::size_t(width) + 16) * std::max<std::uint16_t>(samples, 4));
    } catch (const std::bad_alloc&) {
        return true;
    }
    jpeg_decompress_struct c{};
    CutWatch watch{};
    c.err = jpeg_std_error(&watch.pub);
    watch.pub.error_exit = cutWatchExit;
    watch.pub.emit_message = cutWatchEmit;
    watch.pub.output_message = cutWatchOutput;
    const bool cut = decodeForCut(c, watch, static_cast<const std::uint8_t*>(tables), tableBytes, piece, row.data());
    jpeg_destroy_decompress(&c);
    return cut;
}

} // namespace

void readWhole(TIFF* tif, const char* kind, std::uint32_t index, std::uint32_t count, tmsize_t expected,
               PieceUse use, const std::function<tmsize_t()>& read)
{
    TiffHandle::takeError(tif);
    TiffHandle::takeWarnings(tif);
    const tmsize_t got = read();
    std::string why = TiffHandle::takeError(tif);
    bool whole = got >= expected, streamEnds = false;
    for (const std::string& warning : TiffHandle::takeWarnings(tif)) {
        streamEnds = streamEnds || warning.find(kJpegStreamEnds) != std::string::npos;
        if (whole && shortOfTheUse(warning, use)) {
            whole = false;
            why = warning;
        }
    }
    if (whole && (!streamEnds || !jpegDataCut(tif, std::string(kind) == "tile", index)))
        return;
    const std::string piece =
        std::string(kind) + " " + std::to_string(std::uint64_t(index) + 1) + " of " + std::to_string(count);
    if (streamEnds)
        throw TruncatedData(piece + " ends inside its JPEG stream");
    throw UndecodableData(piece + " cannot be decoded" +
                          (why.empty() ? std::string() : " (" + withOurNumber(why, kind, index) + ")"));
}

void forEachPiece(std::uint64_t items, bool parallel, const std::function<void(std::uint64_t)>& work)
{
    std::mutex mutex;
    std::uint64_t first = items;
    std::exception_ptr refusal;
    forEachItem(items, parallel, [&](std::uint64_t i) {
        try {
            work(i);
        } catch (const UndecodableData&) {
            std::lock_guard<std::mutex> lock(mutex);
            if (i < first) {
                first = i;
                refusal = std::current_exception();
            }
        }
    });
    if (refusal)
        std::rethrow_exception(refusal);
}

std::uint8_t* TileBuffer::reserve(std::size_t bytes)
{
    if (bytes > _size) {
        _data.reset(new std::uint8_t[bytes]);
        _size = bytes;
    }
    return _data.get();
}

namespace {

// A view of the image's stream with a position of its own, so that several libtiff handles read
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

} // namespace

struct Decoders::Decoder
{
    SharedStreamView view;
    TiffHandle handle;
    TileBuffer buffer;
    Decoder(filesystem::RandomAccessFile* stream, std::mutex* mutex) : view(stream, mutex), handle(&view, TiffHandle::Read) {}
};

Decoders::Decoders(const TiffImage& image) : _image(image) {}

Decoders::~Decoders() = default;

bool Decoders::available()
{
    std::unique_ptr<Decoder> first = open();
    if (!first)
        return false;
    _free.push_back(std::move(first));
    return true;
}

void Decoders::run(const std::function<void(TIFF*, TileBuffer&)>& read)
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
        read(_image.tif(), buffer);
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

std::unique_ptr<Decoders::Decoder> Decoders::open()
{
    auto decoder = std::make_unique<Decoder>(_image.stream, &_streamMutex);
    if (!decoder->handle.open())
        return {};
    TIFF* tif = decoder->handle.tiff();
    std::uint32_t width = 0, height = 0;
    std::uint16_t compression = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (width != _image.width || height != _image.height || compression != _image.compression ||
        TIFFIsTiled(tif) != TIFFIsTiled(_image.tif()) || TIFFNumberOfStrips(tif) != TIFFNumberOfStrips(_image.tif()))
        return {};
    if (_image.photometric == PHOTOMETRIC_YCBCR && _image.compression == COMPRESSION_JPEG)
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    return decoder;
}

} // namespace oru::imgio::detail
