#include "imgio/PngLoader.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <png.h>
#include <zlib.h>

#include "binary_parse/ByteArrayCursor.h"
#include "debug/Log.h"
#include "filesystem/RandomAccessFile.h"
#include "imaging/ImageSource.h"
#include "imaging/PixelFormat.h"
#include "imgio/LoadBounds.h"
#include "imgio/LoaderMetadata.h"
#include "imgio/Metadata.h"
#include "imgio/ProfileOpener.h"
#include "imgio/ScanlineConverter.h"
#include "metadata/MetaData.h"
#include "metadata/XmpFields.h"

namespace oru::imgio {

namespace {
// Above kAlwaysLoadable of filtered image data, one stored byte can give at most Deflate's 1032
// bytes, so a header declaring more than the file can encode is refused.
constexpr std::uint64_t kDeflateExpansion = 1032;
// Bounds for ancillary chunks: the largest one kept or decompressed, and how many are kept.
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t(16) << 20;
constexpr png_uint_32 kMaxCachedChunks = 1000;
} // namespace

struct PngLoader::Impl
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_infop endInfo = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bitDepth = 0;
    std::uint32_t channels = 0;
    std::uint32_t colorType = 0;
    // The colour type as stored, before the transformations.
    std::uint32_t fileColorType = 0;
    int passes = 1;
    bool headerRead = false;
    bool loaded = false;
    Metadata metadata;
    filesystem::RandomAccessFile* stream = nullptr;
    std::uint64_t fileSize = 0;
    // Why the header was refused, or the image data could not be decoded, for the user.
    std::string refusal;
    // Whether libpng asked for more bytes than the file has left.
    bool endMet = false;
    char libpngMessage[256] = {};
    // The file's XMP packet and EXIF block (TIFF header on), from the chunks before the image data.
    std::string xmp;
    std::vector<std::uint8_t> exif;
    // Text inflated from the file's compressed XMP chunks so far, taken or refused.
    std::size_t xmpInflated = 0;
    bool xmpBudgetSpent = false;
    // What the chunks lost of the file's metadata, each a phrase for the loader's note.
    std::vector<std::string> lost;
    // The start of the first packet that inflated past the cap, where the photographer's fields are
    // read from, and the phrase of the note that names what it lost.
    std::string xmpCut;
    std::size_t xmpCutNote = 0;
};

namespace {

// libpng's message is kept for the refusal; the jump back happens in libpng.
void errorFn(png_structp png, png_const_charp message)
{
    auto* d = static_cast<PngLoader::Impl*>(png_get_error_ptr(png));
    std::snprintf(d->libpngMessage, sizeof d->libpngMessage, "%s", message ? message : "damaged PNG data");
    png_longjmp(png, 1);
}

void warningFn(png_structp png, png_const_charp message)
{
    ORU_LOG(debug::LogWarning, "libpng warning: %*") % (message ? message : "");
    // libpng names the chunk it skips first: one that may hold the metadata is a loss to name.
    auto* d = static_cast<PngLoader::Impl*>(png_get_error_ptr(png));
    const std::string text = message ? message : "";
    const bool exif = text.rfind("eXIf", 0) == 0;
    if (d && !d->headerRead && (exif || text.rfind("iTXt", 0) == 0))
        d->lost.push_back(std::string(exif ? "the EXIF block" : "a text chunk that may hold the XMP packet") +
                          ", as libpng left it out (" + text + ")");
}

void readFn(png_structp png, png_bytep data, png_size_t length)
{
    auto* d = static_cast<PngLoader::Impl*>(png_get_io_ptr(png));
    if (d->stream->read(length, data) != length) {
        d->endMet = true;
        ORU_LOG(debug::LogError, "Could not read from file");
        png_error(png, "Read error in png read function");
    }
}

constexpr char kXmpKeyword[] = "XML:com.adobe.xmp";

enum class Inflated
{
    Whole,
    Damaged,
    TooLarge,
};

// A compressed text as zlib gives it back, up to `limit` bytes.
Inflated inflateBounded(const std::uint8_t* data, std::size_t size, std::size_t limit, std::string& out)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return Inflated::Damaged;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    char buffer[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
        if (out.size() > limit || (rc == Z_BUF_ERROR && z.avail_in == 0))
            break;
    }
    inflateEnd(&z);
    if (out.size() > limit)
        return Inflated::TooLarge;
    return rc == Z_STREAM_END ? Inflated::Whole : Inflated::Damaged;
}

// The first XMP packet of the file's iTXt chunks: keyword, compression flag and method, language
// and translated keyword (both ended by a zero), then the text.
void takeXmp(PngLoader::Impl& d, const std::uint8_t* data, std::size_t size)
{
    const std::size_t keywordEnd = static_cast<std::size_t>(std::find(data, data + size, 0) - data);
    if (!d.xmp.empty() || keywordEnd != sizeof kXmpKeyword - 1 || std::memcmp(data, kXmpKeyword, keywordEnd) != 0)
        return;
    std::size_t at = keywordEnd + 3;
    for (int field = 0; field < 2 && at <= size; ++field)
        at = static_cast<std::size_t>(std::find(data + at, data + size, 0) - data) + 1;
    if (at > size)
        return;
    if (data[keywordEnd + 1] == 0) {
        d.xmp.assign(reinterpret_cast<const char*>(data + at), size - at);
        return;
    }
    // One budget for the whole file: refused chunks must not each cost a full inflation.
    const std::string megabytes = std::to_string(kMaxChunkBytes >> 20) + " MB";
    if (d.xmpInflated >= kMaxChunkBytes) {
        if (!d.xmpBudgetSpent)
            d.lost.push_back("its further compressed XMP packets, as the file's XMP text passed " +
                             megabytes);
        d.xmpBudgetSpent = true;
        return;
    }
    const Inflated inflated =
        data[keywordEnd + 2] != 0
            ? Inflated::Damaged
            : inflateBounded(data + at, size - at, kMaxChunkBytes - d.xmpInflated, d.xmp);
    d.xmpInflated += std::max<std::size_t>(d.xmp.size(), 1);
    if (inflated != Inflated::Whole) {
        if (inflated == Inflated::TooLarge && d.xmpCut.empty()) {
            d.xmpCut = std::move(d.xmp);
            d.xmpCutNote = d.lost.size();
        }
        d.xmp.clear();
        d.lost.push_back(inflated == Inflated::TooLarge
                             ? "an XMP packet, as its compressed text inflates past " + megabytes
                             : std::string("an XMP packet, as its compressed text is damaged"));
    }
}

// A bound cuts, never drops: what a photographer wrote at the start of a packet past the cap is
// kept where nothing else gave it.
void keepPhotographersFields(PngLoader::Impl& d)
{
    if (d.xmpCut.empty() || !d.xmp.empty())
        return;
    std::string kept;
    for (const metadata::XmpField& field : metadata::readPhotographersFields(d.xmpCut)) {
        text::FastString existing;
        if (field.items.empty() || d.metadata.get(text::FastString(field.name), existing))
            continue;
        d.metadata.setValue(text::FastString(field.name),
                            metadata::isLanguageTree(field) ? metadata::PropertyValue::tree(metadata::languageTree(field))
                            : field.items.size() == 1       ? metadata::PropertyValue(field.items.front())
                                                            : metadata::PropertyValue::list(field.items));
        kept += (kept.empty() ? "" : ", ") + field.name;
    }
    if (!kept.empty())
        d.lost[d.xmpCutNote].replace(0, std::string("an XMP packet").size(), "an XMP packet but its " + kept);
    d.xmpCut.clear();
}

// Every chunk libpng does not read itself comes here and is dropped, but for the metadata taken
// from the chunks before the image data. An unknown critical chunk stays libpng's error. Nothing
// may throw through libpng.
int readOwnChunk(png_structp png, png_unknown_chunkp chunk)
{
    if (!(chunk->name[0] & 0x20))
        return 0;
    auto* d = static_cast<PngLoader::Impl*>(png_get_user_chunk_ptr(png));
    if (!d || d->headerRead || !chunk->data)
        return 1;
    try {
        if (std::memcmp(chunk->name, "iTXt", 4) == 0)
            takeXmp(*d, chunk->data, chunk->size);
        else if (std::memcmp(chunk->name, "eXIf", 4) == 0 && d->exif.empty())
            d->exif.assign(chunk->data, chunk->data + chunk->size);
    } catch (const std::exception&) {
        return -1;
    }
    return 1;
}

// 0 on success, 1 when libpng reported an error, 2 when the image is too large. Only plain data
// lives in this frame.
int readInfo(PngLoader::Impl& d)
{
    if (setjmp(png_jmpbuf(d.png)))
        return 1;
    png_set_read_fn(d.png, &d, readFn);
    png_set_sig_bytes(d.png, 8);
    png_set_chunk_malloc_max(d.png, kMaxChunkBytes);
    png_set_chunk_cache_max(d.png, kMaxCachedChunks);
    // Text and suggested-palette chunks are never used: they are skipped, not decompressed. The
    // XMP packet's iTXt and the EXIF block come to readOwnChunk one at a time.
    static const png_byte kIgnored[] = {'t', 'E', 'X', 't', 0, 'z', 'T', 'X', 't', 0, 's', 'P', 'L', 'T', 0};
    png_set_keep_unknown_chunks(d.png, PNG_HANDLE_CHUNK_NEVER, kIgnored, 3);
    static const png_byte kOwn[] = {'i', 'T', 'X', 't', 0, 'e', 'X', 'I', 'f', 0};
    png_set_keep_unknown_chunks(d.png, PNG_HANDLE_CHUNK_ALWAYS, kOwn, 2);
    png_set_read_user_chunk_fn(d.png, &d, readOwnChunk);
    png_read_info(d.png, d.info);
    d.width = png_get_image_width(d.png, d.info);
    d.height = png_get_image_height(d.png, d.info);
    d.bitDepth = png_get_bit_depth(d.png, d.info);
    d.channels = png_get_channels(d.png, d.info);
    d.colorType = png_get_color_type(d.png, d.info);
    d.fileColorType = d.colorType;
    if (static_cast<std::uint64_t>(d.width) * d.height > kMaxPixels)
        return 2;
    if (d.colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(d.png);
    if (d.colorType == PNG_COLOR_TYPE_GRAY && d.bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(d.png);
    if (d.colorType == PNG_COLOR_TYPE_GRAY || d.colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(d.png);
    if (png_get_valid(d.png, d.info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(d.png);
    if (d.bitDepth == 16)
        png_set_swap(d.png);
    d.passes = png_set_interlace_handling(d.png);
    png_read_update_info(d.png, d.info);
    d.bitDepth = png_get_bit_depth(d.png, d.info);
    d.channels = png_get_channels(d.png, d.info);
    d.colorType = png_get_color_type(d.png, d.info);
    return 0;
}

// 0 when the IHDR chunk right after the signature declares an image this file can hold (or
// cannot be read here: libpng then reports it), 2 when the image is too large, 3 when the file is
// too small for it. Leaves the stream after the signature.
int checkDeclaredSize(PngLoader::Impl& d)
{
    png_byte ihdr[8 + 13];
    const bool read = d.stream->read(sizeof ihdr, ihdr) == sizeof ihdr;
    if (!d.stream->seek(8, filesystem::RandomAccessFile::Begin) || !read || std::memcmp(ihdr + 4, "IHDR", 4) != 0)
        return 0;
    d.width = png_get_uint_32(ihdr + 8);
    d.height = png_get_uint_32(ihdr + 12);
    const std::uint32_t depth = ihdr[16];
    std::uint32_t channels = 0;
    switch (ihdr[17]) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE: channels = 1; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: channels = 2; break;
    case PNG_COLOR_TYPE_RGB: channels = 3; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: channels = 4; break;
    default: return 0;
    }
    if (std::uint64_t(d.width) * d.height > kMaxPixels)
        return 2;
    // The filtered rows as stored: a filter byte per row plus its samples.
    const std::uint64_t stored = std::uint64_t(d.height) * (1 + (std::uint64_t(d.width) * channels * depth + 7) / 8);
    return stored > kAlwaysLoadable && stored / kDeflateExpansion > d.fileSize ? 3 : 0;
}

// The file's EXIF block and XMP packet, then its ICC profile, which wins over a colour space the
// EXIF block names. Damaged metadata is left out; the image still loads.
void readFileMetadata(PngLoader::Impl& d)
{
    if (!d.exif.empty() || !d.xmp.empty()) {
        std::vector<std::uint8_t> block = {'E', 'x', 'i', 'f', 0, 0};
        block.insert(block.end(), d.exif.begin(), d.exif.end());
        auto read = [&d](const std::vector<std::uint8_t>& bytes, const std::string& xmp) {
            binary_parse::ByteArrayCursor cursor(bytes.data(), bytes.size());
            try {
                return readMetadataFromByteArray(d.metadata, cursor, text::FastString(xmp));
            } catch (const std::exception& e) {
                ORU_LOG(debug::LogError, "could not read metadata: %*") % e.what();
                return false;
            }
        };
        // A damaged EXIF block does not cost the XMP packet, nor an unreadable packet the EXIF block.
        if (!read(block, d.xmp)) {
            const bool exifRead = !d.exif.empty() && read(block, std::string());
            if (!d.exif.empty() && !exifRead)
                d.lost.push_back("the EXIF block, as it is damaged");
            block.resize(6);
            if (!d.xmp.empty() && (exifRead || !read(block, d.xmp)))
                d.lost.push_back("the XMP packet, as it cannot be read");
        }
    }
    keepPhotographersFields(d);
    for (const std::string& what : d.lost)
        d.metadata.noteLeftOut(what);
    png_charp name = nullptr;
    int compression = 0;
    png_bytep icc = nullptr;
    png_uint_32 length = 0;
    if (!png_get_iCCP(d.png, d.info, &name, &compression, &icc, &length) || !icc || !length)
        return;
    // Grey files are decoded to RGB, which a grey profile does not describe.
    if (!(d.fileColorType & PNG_COLOR_MASK_COLOR)) {
        ORU_LOG(debug::LogInfo, "PNG: the grey ICC profile of a grey file does not fit its RGB pixels and is left out");
        return;
    }
    try {
        if (IProfileOpener* opener = profileOpener())
            d.metadata.setColorProfile(opener->fromMemoryChecked(icc, length));
    } catch (const std::exception& e) {
        ORU_LOG(debug::LogWarning, "PNG: embedded color profile ignored: %*") % e.what();
    }
}

std::uint32_t pixelFormatOf(std::uint32_t depth, std::uint32_t channels)
{
    if (depth == 8 && channels == 3)
        return imaging::PfRGB8;
    if (depth == 8 && channels == 4)
        return imaging::PfRGBA8;
    if (depth == 16 && channels == 3)
        return imaging::PfRGB16;
    if (depth == 16 && channels == 4)
        return imaging::PfRGBA16;
    ORU_LOG(debug::LogError, "Invalid pixel format");
    return 0;
}

// Rows of a plain file are decoded a block at a time into a reused buffer and go to the tiles
// together.
constexpr std::size_t kBlockBytes = std::size_t(2) << 20;

// 0 on success, 1 when libpng reported an error (a trap of its own: readHeader's has returned).
// `buffer` holds blockRows rows of `stride` bytes, or the whole image of an interlaced file. It
// comes from the caller: nothing with a destructor may live between the setjmp and libpng's exit.
int decodeRows(PngLoader::Impl& d, detail::TilingScanlineInterface* conv, std::uint8_t* buffer, std::uint64_t stride,
               std::uint32_t blockRows, const ProgressFunction& progress)
{
    if (setjmp(png_jmpbuf(d.png)))
        return 1;
    if (d.passes == 1) {
        for (std::uint32_t i = 0; i < d.height;) {
            const std::uint32_t n = std::min(blockRows, d.height - i);
            for (std::uint32_t k = 0; k < n; ++k) {
                if (progress)
                    progress(static_cast<double>(i + k) / static_cast<double>(d.height));
                png_read_row(d.png, buffer + k * stride, nullptr);
            }
            conv->commitScanlines(static_cast<int>(i), static_cast<int>(n), buffer, static_cast<std::size_t>(stride));
            i += n;
        }
        png_read_end(d.png, d.info);
        return 0;
    }
    const double step = 1.0 / ((d.passes + 1.0) * d.height);
    for (int p = 0; p < d.passes; ++p)
        for (std::uint32_t j = 0; j < d.height; ++j) {
            if (progress)
                progress((static_cast<double>(p) * d.height + j) * step);
            png_read_row(d.png, buffer + j * stride, nullptr);
        }
    png_read_end(d.png, d.info);
    for (std::uint32_t j = 0; j < d.height; ++j)
        if (progress)
            progress((static_cast<double>(d.passes) * d.height + j) * step);
    conv->commitScanlines(0, static_cast<int>(d.height), buffer, static_cast<std::size_t>(stride));
    return 0;
}

} // namespace

PngLoader::PngLoader(filesystem::RandomAccessFile* stream) : _impl(std::make_unique<Impl>())
{
    _impl->stream = stream;
}

PngLoader::~PngLoader()
{
    if (_impl->png)
        png_destroy_read_struct(&_impl->png, _impl->info ? &_impl->info : nullptr,
                                _impl->endInfo ? &_impl->endInfo : nullptr);
}

bool PngLoader::readHeader()
{
    Impl& d = *_impl;
    if (d.headerRead || d.png || !d.stream)
        return false;
    png_byte sig[8];
    if (!d.stream->seek(0, filesystem::RandomAccessFile::Begin) || d.stream->read(8, sig) != 8) {
        ORU_LOG(debug::LogError, "Could not read file");
        return false;
    }
    if (png_sig_cmp(sig, 0, 8) != 0) {
        ORU_LOG(debug::LogError, "Invalid PNG Signature");
        return false;
    }
    if (!d.stream->size(&d.fileSize)) {
        ORU_LOG(debug::LogError, "Could not read file");
        return false;
    }
    d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &d, errorFn, warningFn);
    if (!d.png) {
        ORU_LOG(debug::LogError, "Could not create PNG read struct");
        return false;
    }
    d.info = png_create_info_struct(d.png);
    d.endInfo = d.info ? png_create_info_struct(d.png) : nullptr;
    if (!d.info || !d.endInfo) {
        ORU_LOG(debug::LogError, "Could not create PNG info struct");
        return false;
    }
    // The header chunk alone says how much image the file must hold: a file that cannot is refused
    // before libpng reads any further.
    const int declared = checkDeclaredSize(d);
    switch (declared != 0 ? declared : readInfo(d)) {
    case 0: break;
    case 2:
        d.refusal = "the image is too large (" + std::to_string(d.width) + " x " + std::to_string(d.height) +
                    " pixels)";
        ORU_LOG(debug::LogError, "PNG refused: %*") % d.refusal;
        return false;
    case 3:
        d.refusal = "the header declares " + std::to_string(d.width) + " x " + std::to_string(d.height) +
                    " pixels, more than a file of " + std::to_string(d.fileSize) + " bytes can hold";
        ORU_LOG(debug::LogError, "PNG refused: %*") % d.refusal;
        return false;
    default:
        d.refusal = d.endMet ? std::string("the file is truncated")
                             : std::string("damaged PNG data (") + d.libpngMessage + ")";
        ORU_LOG(debug::LogError, "Internal PNG error: %*") % static_cast<const char*>(d.libpngMessage);
        return false;
    }
    readFileMetadata(d);
    detail::setDecimal(d.metadata, "tiff:ImageWidth", d.width);
    detail::setDecimal(d.metadata, "tiff:ImageLength", d.height);
    detail::setDecimal(d.metadata, "exif:PixelXDimension", d.width);
    detail::setDecimal(d.metadata, "exif:PixelYDimension", d.height);
    detail::setDecimal(d.metadata, "tiff:SamplesPerPixel", d.channels);
    detail::setDecimal(d.metadata, "tiff:Orientation", 1);
    // pHYs counts pixels per metre: kept as pixels per centimetre, which loses nothing.
    png_uint_32 resX = 0, resY = 0;
    int unit = 0;
    if (png_get_pHYs(d.png, d.info, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER && resX && resY)
        detail::setPrintResolutionIfAbsent(d.metadata, {resX / 100.0, resY / 100.0, 3});
    d.headerRead = true;
    return true;
}

const std::string& PngLoader::refusal() const { return _impl->refusal; }

MetadataPtr PngLoader::metadata() const
{
    return _impl->headerRead ? MetadataPtr(new Metadata(_impl->metadata)) : MetadataPtr();
}

// The iCCP chunk's profile, else what the file's EXIF block names.
ColorProfilePtr PngLoader::colorProfile() const { return _impl->metadata.colorProfile(); }

util::SharedPtr<imaging::ImageSource> PngLoader::load(const ProgressFunction& progress)
{
    Impl& d = *_impl;
    if (!d.headerRead || d.loaded)
        return {};
    d.loaded = true;
    const std::uint32_t pf = pixelFormatOf(d.bitDepth, d.channels);
    if (pf == 0)
        return {};
    std::unique_ptr<detail::TilingScanlineInterface> conv = detail::createScanlineConverter(
        0, math::Vec2i(static_cast<int>(d.width), static_cast<int>(d.height)), pf);
    // libpng writes its own row length; the tiles take the converter's.
    const std::uint64_t stride = std::max<std::uint64_t>(png_get_rowbytes(d.png, d.info), conv->scanlineSize());
    const std::uint32_t blockRows =
        d.passes > 1 ? d.height
                     : static_cast<std::uint32_t>(std::clamp<std::uint64_t>(kBlockBytes / std::max<std::uint64_t>(stride, 1), 1, d.height));
    // Each pass of an interlaced file writes only its own pixels of a row: that buffer starts
    // zeroed. A plain file's rows are written whole.
    std::vector<std::uint8_t> buffer;
    std::unique_ptr<std::uint8_t[]> block;
    if (d.passes > 1)
        buffer.resize(static_cast<std::size_t>(stride * d.height));
    else
        block.reset(new std::uint8_t[static_cast<std::size_t>(stride * blockRows)]);
    if (decodeRows(d, conv.get(), d.passes > 1 ? buffer.data() : block.get(), stride, blockRows, progress) != 0) {
        ORU_LOG(debug::LogError, "Internal PNG error: %*") % static_cast<const char*>(d.libpngMessage);
        d.refusal = d.endMet ? std::string("the file is truncated")
                             : std::string("the image data cannot be decoded (") + d.libpngMessage + ")";
        return {};
    }
    return conv->createImage();
}

} // namespace oru::imgio
