#include "imgio/TiffLoader.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include <tiffio.h>

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filesystem/RandomAccessFile.h"
#include "imaging/ImageSource.h"
#include "imgio/ImageLoaderFactory.h"
#include "imgio/LoadBounds.h"
#include "imgio/LoaderMetadata.h"
#include "imgio/Metadata.h"
#include "imgio/TiffHandle.h"
#include "imgio/TiffPieces.h"
#include "imgio/TiffStrips.h"
#include "imgio/TiffTiles.h"

namespace oru::imgio {

using imaging::ImageSource;
using detail::UndecodableData;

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
} // namespace

struct TiffLoader::Impl : detail::TiffImage
{
    Metadata metadata;
    std::string refusal;
    bool headerRead = false;
    bool loaded = false;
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

// The refusal of a layout of the image data that the readers of strips and tiles do not read, named
// as such with what to do; empty for one they read.
std::string unreadLayout(const TiffLoader::Impl& d)
{
    if (!TIFFIsTiled(d.tif()) || d.samples < 2)
        return "";
    const std::string notRead = ", a layout that cannot be read here; save it ";
    if (d.planar == PLANARCONFIG_SEPARATE)
        return "a TIFF image in tiles of separate planes" + notRead +
               "in strips, or with the samples of each pixel together (RGBRGB), first";
    if (d.photometric == PHOTOMETRIC_YCBCR && d.compression != COMPRESSION_JPEG)
        return "a TIFF image in tiles of YCbCr samples without JPEG compression" + notRead +
               "as RGB, or in strips, first";
    return "";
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
    std::uint32_t pieceWidth = d.width, pieceHeight = std::min(detail::rowsPerStrip(tif), d.height);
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
        const std::uint64_t count = TIFFGetStrileByteCount(tif, i);
        const std::uint64_t bytes = offset < fileSize ? std::min(count, fileSize - offset) : 0;
        stored += bytes;
        // A piece the file's end cuts (libtiff would fail its read with its own numbers).
        if (rows > 0 && bytes < count)
            worst = i;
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
    if (offset >= fileSize)
        d.refusal = "the file is truncated: it ends before the image data of " + which;
    else if (count > fileSize - offset)
        d.refusal = "the file is truncated: it ends inside " + which;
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
    if (std::string layout = unreadLayout(d); !layout.empty()) {
        ORU_LOG(debug::LogError, "Unsupported TIFF layout: %*") % layout;
        d.refusal = std::move(layout);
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
    } catch (const detail::TruncatedData& e) {
        ORU_LOG(debug::LogError, "TIFF image data is truncated: %*") % e.what();
        d.refusal = std::string("the image data is truncated: ") + e.what();
        return {};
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
            return detail::readTiles(d, progress);
        ORU_LOG(debug::LogDebug, "Unsupported tiled TIFF.");
        return {};
    }
    if (d.photometric == PHOTOMETRIC_YCBCR && !jpegYCbCr)
        return detail::readYCbCrStrips(d, progress);
    if (jpegYCbCr)
        TIFFSetField(d.tif(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    else if (d.photometric != PHOTOMETRIC_RGB) {
        ORU_ASSERT(false);
        ORU_LOG(debug::LogDebug, "Unsupported file format: !(PHOTOMETRIC_YCBCR || PHOTOMETRIC_RGB)");
        return {};
    }
    const std::uint32_t pf = detail::tiffPixelFormat(d.bits, d.samples, d.sampleFormat);
    if (d.planar == PLANARCONFIG_CONTIG)
        return detail::readContigStrips(d, pf, progress);
    if (d.planar == PLANARCONFIG_SEPARATE)
        return detail::readSeparateStrips(d, pf, progress);
    ORU_LOG(debug::LogDebug, "Unsupported file format: !(PLANARCONFIG_SEPARATE || PLANARCONFIG_CONTIG)");
    return {};
}

} // namespace

} // namespace oru::imgio
