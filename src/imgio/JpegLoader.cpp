#include "imgio/JpegLoader.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

extern "C" {
#include <jpeglib.h>
#include <jerror.h>
}

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filesystem/RandomAccessFile.h"
#include "imaging/ImageSource.h"
#include "imaging/PixelFormat.h"
#include "imgio/ImageLoaderFactory.h"
#include "imgio/LoadBounds.h"
#include "imgio/LoaderMetadata.h"
#include "imgio/Metadata.h"
#include "imgio/ScanlineConverter.h"

namespace oru::imgio {

namespace {

constexpr std::size_t kReadBlock = 4096;
// A frame may declare far more pixels than the file can encode; decoding the rest from fake end
// markers would take very long. Above kAlwaysLoadable, one stored byte may give at most
// kMaxExpansion decoded bytes (a flat image comes close to 1000).
constexpr std::uint64_t kMaxExpansion = 4096;

struct ErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    void (*defaultEmit)(j_common_ptr, int);
    // While the pixels are decoded: libjpeg's words for the first damage it met in the image data,
    // which ends the decode.
    bool refuseDamage;
    char damage[JMSG_LENGTH_MAX + 1];
};

struct SourceManager
{
    jpeg_source_mgr pub;
    filesystem::RandomAccessFile* stream;
    std::uint8_t* buffer;
    // Said once: past the data's end libjpeg asks again for every piece it still decodes.
    bool endSaid;
    // Set while the pixels are decoded: only then is an end met inside a scan's data.
    bool decoding;
    // Whether the end came inside a scan's data rather than between scans.
    bool endInScan;
    // The zero bytes an arithmetic-coded scan has taken past the end.
    unsigned zerosTaken;
};

// The components the scans have named so far, noted by libjpeg's progress hook, which it calls at
// least once within every scan it reads.
struct ScanWatch
{
    jpeg_progress_mgr pub;
    bool scanned[MAX_COMPONENTS];
};

const JOCTET kFakeEoi[2] = {0xFF, JPEG_EOI};
const JOCTET kZero[1] = {0};

// The zero bytes a whole arithmetic-coded scan may still take past its data: the decoder reads two
// bytes ahead, and an encoder leaves off the zero bytes that end a flat stretch (a flat image ends
// within about seven). A cut scan takes the bytes that were cut off.
constexpr unsigned kArithmeticSlack = 8;

void errorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    char text[JMSG_LENGTH_MAX + 1] = {};
    (*cinfo->err->format_message)(cinfo, text);
    ORU_LOG(debug::LogError, "libjpeg error: %*") % static_cast<const char*>(text);
    if (err->refuseDamage && !err->damage[0])
        std::memcpy(err->damage, text, sizeof text);
    std::longjmp(err->jump, 1);
}

// libjpeg's warnings of image data it cannot decode (a bad Huffman code, a marker or the data's end
// inside a scan, a lost restart marker): it would fill what follows with grey and go on, which
// would pass a damaged photograph off as sound.
void emitMessage(j_common_ptr cinfo, int level)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    err->defaultEmit(cinfo, level);
    const int code = cinfo->err->msg_code;
    if (level < 0 && err->refuseDamage &&
        (code == JWRN_HUFF_BAD_CODE || code == JWRN_HIT_MARKER || code == JWRN_MUST_RESYNC)) {
        (*cinfo->err->format_message)(cinfo, err->damage);
        std::longjmp(err->jump, 1);
    }
}

// libjpeg's warnings go to the log instead of stderr.
void outputMessage(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX + 1] = {};
    (*cinfo->err->format_message)(cinfo, text);
    ORU_LOG(debug::LogDebug, "libjpeg: %*") % static_cast<const char*>(text);
}

void initSource(j_decompress_ptr cinfo)
{
    cinfo->src->next_input_byte = nullptr;
    cinfo->src->bytes_in_buffer = 0;
}

boolean fillInputBuffer(j_decompress_ptr cinfo)
{
    auto* src = reinterpret_cast<SourceManager*>(cinfo->src);
    const std::uint64_t n = src->stream->read(kReadBlock, src->buffer);
    if (n > 0) {
        src->pub.next_input_byte = src->buffer;
        src->pub.bytes_in_buffer = static_cast<std::size_t>(n);
        return TRUE;
    }
    const bool inScan = src->decoding && cinfo->input_iMCU_row < cinfo->total_iMCU_rows;
    if (!src->endSaid) {
        ORU_LOG(debug::LogWarning, "Jpeg error when reading: the data ends before its end marker");
        src->endInScan = inScan;
    }
    src->endSaid = true;
    // Arithmetic-coded data reads on as zeros past a marker, without a word: zero bytes given one
    // at a time decode the same and count what the scan still takes. Past the slack the count has
    // told, and libjpeg's own zeros do the rest (a restart it then looks for is not there).
    if (cinfo->arith_code && inScan && src->zerosTaken <= kArithmeticSlack) {
        ++src->zerosTaken;
        src->pub.next_input_byte = kZero;
        src->pub.bytes_in_buffer = 1;
        return TRUE;
    }
    src->pub.next_input_byte = kFakeEoi;
    src->pub.bytes_in_buffer = 2;
    return TRUE;
}

void skipInputData(j_decompress_ptr cinfo, long count)
{
    if (count < 1)
        return;
    auto n = static_cast<std::size_t>(count);
    while (n > cinfo->src->bytes_in_buffer) {
        n -= cinfo->src->bytes_in_buffer;
        fillInputBuffer(cinfo);
    }
    cinfo->src->next_input_byte += n;
    cinfo->src->bytes_in_buffer -= n;
}

void termSource(j_decompress_ptr) {}

void noteScan(j_common_ptr common)
{
    auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    auto* watch = reinterpret_cast<ScanWatch*>(cinfo->progress);
    for (int i = 0; i < cinfo->comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i)
        if (const jpeg_component_info* c = cinfo->cur_comp_info[i]; c && c->component_index < MAX_COMPONENTS)
            watch->scanned[c->component_index] = true;
}

// Whether the data that came before the end holds the image whole. A missing end marker alone costs
// nothing: the image is whole when its last scan is. libjpeg says when the end cuts a Huffman-coded
// scan (it meets the marker while it still needs bits); an arithmetic-coded one is cut when it took
// more zero bytes past the end than a whole one can. A scan whose data the end closes is the last
// one, however far it refines; an end between scans leaves components no scan named, or, in a
// progression, coefficients no scan has brought whole.
bool wholeAtTheEnd(const jpeg_decompress_struct& cinfo, const SourceManager& source, const ScanWatch& watch)
{
    if (cinfo.arith_code && source.zerosTaken > kArithmeticSlack)
        return false;
    for (int c = 0; c < cinfo.num_components; ++c) {
        if (!cinfo.progressive_mode && !watch.scanned[c])
            return false;
        if (cinfo.progressive_mode && !source.endInScan)
            for (int k = 0; k < DCTSIZE2; ++k)
                if (!cinfo.coef_bits || cinfo.coef_bits[c][k] != 0)
                    return false;
    }
    return true;
}

} // namespace

struct JpegLoader::Impl
{
    Metadata metadata;
    std::string refusal;
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    unsigned orientation = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t pixelFormat = imaging::PfRGB8;
    filesystem::RandomAccessFile* stream = nullptr;
    SourceManager source{};
    ScanWatch scans{};
    std::uint8_t buffer[kReadBlock] = {};
    bool created = false;
    bool headerRead = false;
    bool loaded = false;
    // The file's comment segments in file order, as they are read.
    std::vector<std::string> comments;
};

namespace {

bool fillIfEmpty(j_decompress_ptr cinfo)
{
    return cinfo->src->bytes_in_buffer > 0 || cinfo->src->fill_input_buffer(cinfo);
}

// Keeps each comment segment as it goes by: libjpeg's own list of saved markers is walked to its
// end for every segment it adds, which makes a file of many small comments take quadratic time.
boolean readComment(j_decompress_ptr cinfo)
{
    auto* d = static_cast<JpegLoader::Impl*>(cinfo->client_data);
    jpeg_source_mgr* src = cinfo->src;
    std::size_t length = 0;
    for (int i = 0; i < 2; ++i) {
        if (!fillIfEmpty(cinfo))
            return FALSE;
        length = length << 8 | *src->next_input_byte++;
        --src->bytes_in_buffer;
    }
    // The length counts its own two bytes; a bogus one holds nothing.
    length = length > 2 ? length - 2 : 0;
    std::string text;
    bool keep = true;
    while (length > 0) {
        if (!fillIfEmpty(cinfo))
            return FALSE;
        const std::size_t n = std::min(length, src->bytes_in_buffer);
        try {
            if (keep)
                text.append(reinterpret_cast<const char*>(src->next_input_byte), n);
        } catch (const std::bad_alloc&) {
            keep = false;
        }
        src->next_input_byte += n;
        src->bytes_in_buffer -= n;
        length -= n;
    }
    try {
        if (keep && !text.empty())
            d->comments.push_back(std::move(text));
    } catch (const std::bad_alloc&) {
        ORU_LOG(debug::LogWarning, "a JPEG comment is dropped: out of memory");
    }
    return TRUE;
}

// Only plain data lives in the frames between setjmp and the libjpeg calls.
int startHeader(JpegLoader::Impl& d)
{
    d.cinfo.err = jpeg_std_error(&d.err.pub);
    d.err.pub.error_exit = errorExit;
    d.err.pub.output_message = outputMessage;
    d.err.defaultEmit = d.err.pub.emit_message;
    d.err.pub.emit_message = emitMessage;
    if (setjmp(d.err.jump))
        return -1;
    if (!d.created) {
        jpeg_CreateDecompress(&d.cinfo, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
        d.created = true;
    }
    if (!d.stream->seek(0, filesystem::RandomAccessFile::Begin))
        return -2;
    d.source.pub.init_source = initSource;
    d.source.pub.fill_input_buffer = fillInputBuffer;
    d.source.pub.skip_input_data = skipInputData;
    d.source.pub.resync_to_restart = jpeg_resync_to_restart;
    d.source.pub.term_source = termSource;
    d.source.pub.next_input_byte = nullptr;
    d.source.pub.bytes_in_buffer = 0;
    d.source.stream = d.stream;
    d.source.buffer = d.buffer;
    d.cinfo.src = &d.source.pub;
    // The file's comments go with its metadata into the saved file.
    d.comments.clear();
    d.cinfo.client_data = &d;
    jpeg_set_marker_processor(&d.cinfo, JPEG_COM, readComment);
    if (jpeg_read_header(&d.cinfo, TRUE) != JPEG_HEADER_OK)
        return -2;
    d.scans = ScanWatch{};
    d.scans.pub.progress_monitor = noteScan;
    d.cinfo.progress = &d.scans.pub;
    noteScan(reinterpret_cast<j_common_ptr>(&d.cinfo));
    d.cinfo.out_color_space = d.cinfo.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
    d.cinfo.scale_num = 1;
    d.cinfo.scale_denom = 1;
    d.cinfo.dct_method = JDCT_FLOAT;
    d.cinfo.do_fancy_upsampling = FALSE;
    d.cinfo.do_block_smoothing = FALSE;
    d.cinfo.quantize_colors = FALSE;
    return 0;
}

} // namespace

JpegLoader::JpegLoader(filesystem::RandomAccessFile* stream) : _impl(std::make_unique<Impl>())
{
    _impl->stream = stream;
}

JpegLoader::~JpegLoader()
{
    if (_impl->created)
        jpeg_destroy_decompress(&_impl->cinfo);
}

bool JpegLoader::readHeader()
{
    Impl& d = *_impl;
    if (!d.stream || d.headerRead)
        return false;
    const int rc = startHeader(d);
    if (rc == -1)
        return false;
    if (rc == -2) {
        ORU_LOG(debug::LogError, "could not read jpeg header");
        return false;
    }
    d.width = d.cinfo.image_width;
    d.height = d.cinfo.image_height;
    if (d.cinfo.num_components == 3)
        d.pixelFormat = imaging::PfRGB8;
    else if (d.cinfo.num_components == 1)
        d.pixelFormat = imaging::PfLum8;
    else {
        ORU_LOG(debug::LogError, "Unsupported Image Format");
        const J_COLOR_SPACE space = d.cinfo.jpeg_color_space;
        d.refusal = photographNotTaken(space == JCS_CMYK ? "a CMYK JPEG image"
                                       : space == JCS_YCCK
                                           ? "a YCCK (CMYK) JPEG image"
                                           : "a JPEG image of " + std::to_string(d.cinfo.num_components) +
                                                 " colour channels");
        return false;
    }
    if (std::uint64_t(d.width) * d.height > kMaxPixels) {
        d.refusal = "the image is too large (" + std::to_string(d.width) + " x " + std::to_string(d.height) + " pixels)";
        ORU_LOG(debug::LogError, "Image too large: %* x %*") % static_cast<std::uint64_t>(d.width) %
            static_cast<std::uint64_t>(d.height);
        return false;
    }
    const std::uint64_t decoded = std::uint64_t(d.width) * d.height * static_cast<std::uint64_t>(d.cinfo.num_components);
    std::uint64_t fileSize = 0;
    if (!d.stream->size(&fileSize) || (decoded > kAlwaysLoadable && decoded / kMaxExpansion > fileSize)) {
        d.refusal = "the header declares " + std::to_string(d.width) + " x " + std::to_string(d.height) +
                    " pixels, more than a file of " + std::to_string(fileSize) + " bytes can hold";
        ORU_LOG(debug::LogError, "Image data missing from file: %*") % d.refusal;
        return false;
    }
    int photometric = -1;
    switch (d.cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE: photometric = 0; break;
    case JCS_RGB: photometric = 2; break;
    case JCS_YCbCr: photometric = 6; break;
    case JCS_CMYK: photometric = 5; break;
    default: break;
    }
    const bool grey = d.cinfo.jpeg_color_space == JCS_GRAYSCALE;

    if (!detail::readStreamMetadata(*d.stream, d.metadata))
        return false;
    d.metadata.setComments(d.comments);
    d.comments.clear();
    d.orientation = detail::orientationIndexOf(d.metadata);
    // The JFIF density stands in for a resolution the EXIF block does not give; a bare aspect
    // ratio (unit 0) is no print resolution.
    if (d.cinfo.saw_JFIF_marker && (d.cinfo.density_unit == 1 || d.cinfo.density_unit == 2) && d.cinfo.X_density &&
        d.cinfo.Y_density)
        detail::setPrintResolutionIfAbsent(
            d.metadata, {double(d.cinfo.X_density), double(d.cinfo.Y_density), d.cinfo.density_unit == 1 ? 2 : 3});

    detail::setDecimal(d.metadata, "tiff:ImageWidth", d.width);
    detail::setDecimal(d.metadata, "exif:PixelXDimension", d.width);
    detail::setDecimal(d.metadata, "tiff:ImageLength", d.height);
    detail::setDecimal(d.metadata, "exif:PixelYDimension", d.height);
    detail::setDecimal(d.metadata, "tiff:SamplesPerPixel", grey ? 1 : 3);
    detail::setDecimal(d.metadata, "tiff:PhotometricInterpretation", photometric);
    detail::setDecimal(d.metadata, "tiff:Orientation", 1);
    d.headerRead = true;
    return true;
}

const std::string& JpegLoader::refusal() const { return _impl->refusal; }

std::string JpegLoader::untakenKind() const
{
    return _impl->pixelFormat == imaging::PfLum8 ? "a greyscale JPEG image" : "";
}

MetadataPtr JpegLoader::metadata() const { return MetadataPtr(new Metadata(_impl->metadata)); }

ColorProfilePtr JpegLoader::colorProfile() const { return _impl->metadata.colorProfile(); }

namespace {

// Rows are decoded a block at a time into a reused buffer and go to the tiles together.
constexpr std::size_t kBlockBytes = std::size_t(2) << 20;

// 0 done, 1 libjpeg error, 2 a scanline read returned nothing, 3 the data ended before the image was
// whole. The block buffer comes from the caller: nothing with a destructor may live between the
// setjmp and libjpeg's error exit.
int decodeRows(JpegLoader::Impl& d, detail::TilingScanlineInterface* conv, std::uint8_t* block, std::size_t rowBytes,
               std::uint32_t blockRows, const ProgressFunction& progress)
{
    if (setjmp(d.err.jump))
        return 1;
    d.source.decoding = true;
    jpeg_start_decompress(&d.cinfo);
    for (std::uint32_t i = 0; i < d.height;) {
        const std::uint32_t n = std::min(blockRows, d.height - i);
        for (std::uint32_t k = 0; k < n; ++k) {
            if (progress)
                progress(static_cast<double>(i + k) / static_cast<double>(d.height));
            ORU_ASSERT(d.cinfo.output_scanline < d.cinfo.output_height);
            JSAMPROW rows[1] = {block + k * rowBytes};
            if (jpeg_read_scanlines(&d.cinfo, rows, 1) == 0)
                return 2;
        }
        conv->commitScanlines(static_cast<int>(i), static_cast<int>(n), block, rowBytes);
        i += n;
    }
    // Every scan has been read by now but a single scan's end marker; libjpeg keeps a progressive
    // file's coefficient states until finish_decompress. An end met after that is met past the image.
    if (d.source.endSaid && !wholeAtTheEnd(d.cinfo, d.source, d.scans))
        return 3;
    jpeg_finish_decompress(&d.cinfo);
    return 0;
}

} // namespace

util::SharedPtr<imaging::ImageSource> JpegLoader::load(const ProgressFunction& progress)
{
    Impl& d = *_impl;
    if (!d.headerRead || d.loaded)
        return {};
    d.loaded = true;
    const std::uint32_t pf = d.pixelFormat;
    std::unique_ptr<detail::TilingScanlineInterface> conv = detail::createScanlineConverter(
        d.orientation, math::Vec2i(static_cast<int>(d.width), static_cast<int>(d.height)), pf);
    const std::size_t rowBytes = static_cast<std::size_t>(conv->scanlineSize());
    const std::uint32_t blockRows =
        static_cast<std::uint32_t>(std::clamp<std::size_t>(kBlockBytes / std::max<std::size_t>(rowBytes, 1), 1, d.height));
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[rowBytes * blockRows]);
    d.err.refuseDamage = true;
    const int rc = decodeRows(d, conv.get(), block.get(), rowBytes, blockRows, progress);
    d.err.refuseDamage = false;
    if (rc == 2)
        ORU_LOG(debug::LogError, "read scanline did not return a scanline");
    if (rc == 3 || (rc != 0 && d.source.endSaid)) {
        ORU_LOG(debug::LogError, "JPEG image data cannot be decoded: the data ends inside it");
        d.refusal = "the file is truncated";
    } else if (d.err.damage[0]) {
        ORU_LOG(debug::LogError, "JPEG image data cannot be decoded: %*") % static_cast<const char*>(d.err.damage);
        d.refusal = std::string("the image data cannot be decoded (") + d.err.damage + ")";
    }
    if (rc != 0)
        return {};
    return conv->createImage();
}

} // namespace oru::imgio
