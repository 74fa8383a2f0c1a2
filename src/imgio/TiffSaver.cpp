#include "imgio/TiffSaver.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <vector>

#include <tiffio.h>
#include <unistd.h>

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filesystem/SaveTarget.h"
#include "icc/ColorProfile.h"
#include "imaging/PixelFormat.h"
#include "imgio/ExifEssentials.h"
#include "imgio/ExportData.h"
#include "imgio/ImageIOException.h"
#include "imgio/ImageRowReader.h"
#include "imgio/ImageSaver.h"
#include "imgio/LoaderMetadata.h"
#include "imgio/Metadata.h"
#include "imgio/ScanlineConverter.h"
#include "imgio/TiffHandle.h"
#include "metadata/ExifStructures.h"
#include "metadata/GpsDateAlone.h"
#include "metadata/IptcCuts.h"
#include "metadata/NativeTexts.h"
#include "metadata/TagTables.h"
#include "metadata/TiffStructure.h"
#include "metadata/TiffTags.h"
#include "metadata/XmpHelper.h"
#include "util/Md5.h"

namespace oru::imgio {

namespace {

bool hasAlpha(std::uint32_t pf) { return (pf & 0x40000u) != 0; }
unsigned channelsOf(std::uint32_t pf) { return (pf >> 12) & 7u; }
unsigned bitsOf(std::uint32_t pf) { return (pf >> 4) & 0xFFu; }
bool isFloat(std::uint32_t pf) { return (pf & 0xFu) == 2; }

bool writable(std::uint32_t pf)
{
    using namespace imaging;
    switch (pf) {
    case PfRGB8:
    case PfRGB16:
    case PfRGB32F:
    case PfRGBA8:
    case PfRGBA16:
    case PfRGBA32F: return true;
    default: return false;
    }
}

void premultiply(std::uint32_t pf, std::uint8_t* row, std::size_t pixels)
{
    if (pf == imaging::PfRGBA8) {
        for (std::size_t i = 0; i < pixels; ++i, row += 4)
            for (int k = 0; k < 3; ++k)
                row[k] = static_cast<std::uint8_t>(static_cast<float>(row[k]) * row[3] * (1.0f / 255.0f));
    } else if (pf == imaging::PfRGBA16) {
        auto* p = reinterpret_cast<std::uint16_t*>(row);
        for (std::size_t i = 0; i < pixels; ++i, p += 4)
            for (int k = 0; k < 3; ++k)
                p[k] = static_cast<std::uint16_t>(static_cast<float>(p[k]) * p[3] * (1.0f / 65535.0f));
    } else if (pf == imaging::PfRGBA32F) {
        auto* p = reinterpret_cast<float*>(row);
        for (std::size_t i = 0; i < pixels; ++i, p += 4)
            for (int k = 0; k < 3; ++k)
                p[k] *= p[3];
    }
}

// The row sink of the image saver for strips of one row: rows in the sample type of the format,
// premultiplied when the alpha is to be stored associated.
class TiffImageSaver : public ImageSaverInterface
{
public:
    TiffImageSaver(TIFF* tif, std::uint32_t format, bool premultiplied, const std::function<void()>& writeback)
        : _tif(tif), _format(format), _premultiplied(premultiplied), _writeback(writeback)
    {
    }

    void save(ExportDataInterface& rows) override
    {
        const tmsize_t scanline = TIFFScanlineSize(_tif);
        std::uint32_t height = 0;
        TIFFGetField(_tif, TIFFTAG_IMAGELENGTH, &height);
        // Rows go to libtiff as they come, unless they are premultiplied first or libtiff would
        // swap their bytes in place: those are worked on in a copy of their own.
        const bool copy = _premultiplied || TIFFIsByteSwapped(_tif);
        std::vector<std::uint8_t> buffer(copy ? static_cast<std::size_t>(std::max<tmsize_t>(scanline, 0)) : 0);
        const std::size_t width = static_cast<std::size_t>(std::max<tmsize_t>(scanline, 0)) / detail::bytesPerPixel(_format);
        const std::uint32_t rowsPerWriteback =
            std::max<std::uint32_t>(1, std::uint32_t((16u << 20) / std::max<tmsize_t>(scanline, 1)));
        for (std::uint32_t i = 0; i < height; ++i) {
            const void* row = isFloat(_format)    ? static_cast<const void*>(rows.nextRowF32())
                              : bitsOf(_format) == 8 ? static_cast<const void*>(rows.nextRowU8())
                                                     : static_cast<const void*>(rows.nextRowU16());
            if (!row)
                return;
            void* data = const_cast<void*>(row); // only read: uncompressed, LZW and Deflate without predictor
            if (copy) {
                std::memcpy(buffer.data(), row, buffer.size());
                if (_premultiplied)
                    premultiply(_format, buffer.data(), width);
                data = buffer.data();
            }
            if (TIFFWriteEncodedStrip(_tif, static_cast<tstrip_t>(i), data, scanline) <= 0)
                throw ImageIOException("Tiff write failed");
            if (++_written % rowsPerWriteback == 0 && _writeback)
                _writeback();
        }
    }

    std::uint32_t written() const { return _written; }

private:
    TIFF* _tif;
    std::uint32_t _format;
    bool _premultiplied;
    std::function<void()> _writeback;
    std::uint32_t _written = 0;
};

// The image resources' digest of the IPTC record (resource 0x0425), for a record that moved.
// Image resources are big-endian in every file.
bool replaceIptcDigest(std::FILE* f, long offset, std::uint32_t length, const util::Md5Digest& digest)
{
    auto u16 = [](const unsigned char* b) { return unsigned(b[0] << 8 | b[1]); };
    auto u32 = [](const unsigned char* b) {
        return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
    };
    std::vector<unsigned char> block(length);
    if (std::fseek(f, offset, SEEK_SET) != 0 || std::fread(block.data(), 1, length, f) != length)
        return false;
    for (std::size_t at = 0; at + 12 <= block.size();) {
        if (std::memcmp(&block[at], "8BIM", 4) != 0)
            return true;
        const unsigned id = u16(&block[at + 4]);
        const std::size_t name = (1 + std::size_t(block[at + 6]) + 1) & ~std::size_t(1);
        if (at + 6 + name + 4 > block.size())
            return true;
        const std::uint32_t size = u32(&block[at + 6 + name]);
        const std::size_t data = at + 6 + name + 4;
        if (id == 0x0425 && size == 16 && data + 16 <= block.size())
            return std::fseek(f, offset + long(data), SEEK_SET) == 0 && std::fwrite(digest.bytes, 1, 16, f) == 16;
        at = data + ((size + 1) & ~std::uint32_t(1));
    }
    return true;
}

// The metadata toolkit stores the XMP packet, the IPTC record and the image resources as UNDEFINED;
// TIFF readers and validators expect BYTE (IPTC: LONG). Only the types of those entries in the
// first directory change, and where a record is no whole number of LONGs, its place.
bool retypeMetadataTags(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "r+be");
    if (!f)
        return false;
    std::string header(8, '\0');
    metadata::TiffHead head;
    bool ok = std::fread(header.data(), 1, 8, f) == 8 && metadata::decodeTiffHead(header, head);
    const bool big = head.bigEndian;
    const long ifd = ok ? long(head.firstDirectory) : 0;
    std::string count(2, '\0');
    ok = ok && std::fseek(f, ifd, SEEK_SET) == 0 && std::fread(count.data(), 1, 2, f) == 2;
    const std::uint64_t entries = ok ? metadata::numberAt(count, 0, 2, big) : 0;
    util::Md5Digest digest;
    bool moved = false;
    for (std::uint64_t i = 0; ok && i < entries; ++i) {
        std::string e(12, '\0');
        const long at = ifd + 2 + 12 * long(i);
        ok = std::fseek(f, at, SEEK_SET) == 0 && std::fread(e.data(), 1, 12, f) == 12;
        const metadata::TiffField field = metadata::decodeTiffField(e, 0, big);
        const unsigned tag = field.tag, type = field.type;
        const std::uint32_t n = std::uint32_t(field.count);
        if (!ok || type != TIFF_UNDEFINED || (tag != TIFFTAG_XMLPACKET && tag != TIFFTAG_RICHTIFFIPTC && tag != TIFFTAG_PHOTOSHOP))
            continue;
        // The image resources follow the record in the directory and hold its digest.
        if (tag == TIFFTAG_RICHTIFFIPTC && n > 4 && n % 4 != 0) {
            // A record of whole LONGs: moved to the end of the file with zeros after it (where a
            // record's datasets end).
            std::vector<unsigned char> record(n + (4 - n % 4), 0);
            ok = std::fseek(f, long(field.value), SEEK_SET) == 0 && std::fread(record.data(), 1, n, f) == n &&
                 std::fseek(f, 0, SEEK_END) == 0;
            long end = ok ? std::ftell(f) : -1;
            if (end % 2 == 1)
                ok = std::fputc(0, f) != EOF && (++end, true);
            ok = ok && end > 0 && std::fwrite(record.data(), 1, record.size(), f) == record.size();
            metadata::putNumberAt(e, 8, std::uint32_t(end), 4, big);
            digest = util::bufferMd5(record.data(), std::int32_t(record.size()));
            moved = true;
        }
        if (tag == TIFFTAG_PHOTOSHOP && moved)
            ok = ok && replaceIptcDigest(f, long(field.value), n, digest);
        if (tag == TIFFTAG_RICHTIFFIPTC) {
            metadata::putNumberAt(e, 2, TIFF_LONG, 2, big);
            metadata::putNumberAt(e, 4, std::uint32_t((n + 3) / 4), 4, big);
        } else {
            metadata::putNumberAt(e, 2, TIFF_BYTE, 2, big);
        }
        ok = ok && std::fseek(f, at, SEEK_SET) == 0 && std::fwrite(e.data(), 1, 12, f) == 12;
    }
    return std::fclose(f) == 0 && ok;
}

// A tag the toolkit leaves out, as libtiff takes its values: numbers, a rational as a real, bytes in
// the file's byte order; a list with its count where the tag's values vary in number.
bool setNativeTag(TIFF* tif, const ExifEssentials::Tag& t)
{
    // The libtiff the program is built with knows every one of them.
    const TIFFField* field = TIFFFindField(tif, t.tag, TIFF_ANY);
    if (!field)
        return false;
    if (t.type == metadata::kTypeAscii)
        return TIFFSetField(tif, t.tag, t.values.front().c_str());
    if (t.type == metadata::kTypeUndefined) {
        const std::string& bytes = TIFFIsBigEndian(tif) ? t.bigEndianBytes : t.littleEndianBytes;
        return TIFFSetField(tif, t.tag, int(bytes.size()), bytes.data());
    }
    if (t.type == metadata::kTypeShort) {
        std::vector<std::uint16_t> values;
        for (const std::string& v : t.values)
            values.push_back(std::uint16_t(std::strtoul(v.c_str(), nullptr, 10)));
        if (TIFFFieldPassCount(field))
            return TIFFSetField(tif, t.tag, int(values.size()), values.data());
        return values.size() == 1 ? TIFFSetField(tif, t.tag, int(values.front()))
                                  : TIFFSetField(tif, t.tag, values.data());
    }
    std::int64_t n = 0, d = 0;
    if (t.values.size() != 1 ||
        !metadata::exifRational(t.values.front(), t.type == metadata::kTypeSignedRational, n, d) || d == 0)
        return false;
    return TIFFSetField(tif, t.tag, double(n) / double(d));
}

// libtiff takes a rational as a real and writes the nearest fraction of its own (200/3 as
// 8738133/131072): the native tags' rationals get the numerator and denominator the photograph gave
// them, where the entries still hold as many values as it did.
bool writeExactRationals(const std::string& path, const ExifEssentials& e)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    metadata::FileTiffBytes b(fd);
    metadata::TiffHead head;
    std::uint64_t at = 0;
    std::string entry;
    bool ok = metadata::readTiffHead(b, head);
    const bool big = head.bigEndian;
    const std::uint64_t exif = ok && metadata::findTiffEntry(b, big, head.firstDirectory, TIFFTAG_EXIFIFD, at, entry)
                                   ? metadata::numberAt(entry, 8, 4, big)
                                   : 0;
    for (const ExifEssentials::Tag& t : e.tags) {
        const bool isSigned = t.type == metadata::kTypeSignedRational;
        if (!ok || exif == 0 || (!isSigned && t.type != metadata::kTypeRational) ||
            !metadata::findTiffEntry(b, big, exif, t.tag, at, entry))
            continue;
        const metadata::TiffField field = metadata::decodeTiffField(entry, 0, big);
        if (field.type != t.type || field.count != t.values.size())
            continue;
        std::string exact;
        for (const std::string& v : t.values) {
            std::int64_t n = 0, d = 0;
            if (!metadata::exifRational(v, isSigned, n, d))
                break;
            exact.resize(exact.size() + 8);
            metadata::putNumberAt(exact, exact.size() - 8, std::uint32_t(n), 4, big);
            metadata::putNumberAt(exact, exact.size() - 4, std::uint32_t(d), 4, big);
        }
        // A rational's 8 bytes never fit an entry: they lie where it points.
        if (exact.size() == 8 * t.values.size())
            ok = b.write(field.value, exact);
    }
    return ::close(fd) == 0 && ok;
}

// The Windows texts of the image directory, as bytes: libtiff learns their tags for this file.
void setWindowsTexts(TIFF* tif, const std::vector<ExifEssentials::WindowsText>& texts)
{
    if (texts.empty())
        return;
    static char names[][12] = {"XPTitle", "XPComment", "XPAuthor", "XPKeywords", "XPSubject"};
    static const std::vector<TIFFFieldInfo> fields = [] {
        std::vector<TIFFFieldInfo> all;
        for (std::size_t i = 0; i < std::size(metadata::kWindowsTexts); ++i)
            all.push_back({metadata::kWindowsTexts[i].tag, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_BYTE, FIELD_CUSTOM, 1,
                           1, names[i]});
        return all;
    }();
    if (TIFFMergeFieldInfo(tif, fields.data(), std::uint32_t(fields.size())) != 0)
        throw ImageIOException("Tiff write failed: the Windows texts");
    for (const ExifEssentials::WindowsText& t : texts)
        if (!TIFFSetField(tif, t.tag, std::uint32_t(t.bytes.size()), t.bytes.data()))
            throw ImageIOException("Tiff write failed: " + t.name);
}

// The Exif directory with the tags that the metadata toolkit does not write (it keeps them when it
// adds the rest), then the image directory again, now pointing at it.
void writeExifDirectory(TIFF* tif, const ExifEssentials& e)
{
    std::uint64_t offset = 0;
    bool ok = TIFFCreateEXIFDirectory(tif) == 0;
    ok = ok && TIFFSetField(tif, EXIFTAG_EXIFVERSION, e.exifVersion.c_str());
    ok = ok && TIFFSetField(tif, EXIFTAG_FLASHPIXVERSION, e.flashpixVersion.c_str());
    ok = ok && TIFFSetField(tif, EXIFTAG_COLORSPACE, e.colorSpace);
    if (!e.dateTimeDigitized.empty())
        ok = ok && TIFFSetField(tif, EXIFTAG_DATETIMEDIGITIZED, e.dateTimeDigitized.c_str());
    const std::pair<ttag_t, const std::string*> zones[] = {{EXIFTAG_OFFSETTIME, &e.offsetTime},
                                                           {EXIFTAG_OFFSETTIMEORIGINAL, &e.offsetTimeOriginal},
                                                           {EXIFTAG_OFFSETTIMEDIGITIZED, &e.offsetTimeDigitized}};
    for (const auto& [tag, zone] : zones)
        if (!zone->empty())
            ok = ok && TIFFSetField(tif, tag, zone->c_str());
    for (const ExifEssentials::Text& t : e.texts)
        if (t.exifDirectory)
            ok = ok && TIFFSetField(tif, t.tag, t.bytes.c_str());
    for (const ExifEssentials::Tag& t : e.tags)
        ok = ok && setNativeTag(tif, t);
    ok = ok && TIFFWriteCustomDirectory(tif, &offset) && TIFFSetDirectory(tif, 0) &&
         TIFFSetField(tif, TIFFTAG_EXIFIFD, offset) && TIFFRewriteDirectory(tif);
    if (!ok)
        throw ImageIOException("Tiff write failed: the Exif directory");
}

} // namespace

TiffSaver::TiffSaver(const imaging::Image::Ptr& image, const ColorProfilePtr& profile, const MetadataPtr& metadata,
                     int compression, int tiled)
    : _compression(compression), _tiled(tiled), _image(image), _profile(profile), _metadata(metadata)
{
}

std::unique_ptr<TiffSaver> TiffSaver::create(const imaging::Image::Ptr& image, const ColorProfilePtr& profile,
                                             const MetadataPtr& metadata, int compression, int tiled)
{
    return std::unique_ptr<TiffSaver>(new TiffSaver(image, profile, metadata, compression, tiled));
}

int TiffSaver::save(const text::FastString& path, std::uint32_t format, util::Function1<void, double> progress)
{
    // Half-float and 32-bit integer rows have no writer: refuse them instead of ending the program.
    if (!writable(format))
        throw ImageIOException("Unsupported pixel format for TIFF");
    _format = format;
    // Without its helper a save would lose the photograph's metadata: refused before it begins.
    if (_metadata)
        if (const std::string fault = metadata::xmpHelperInstallFault(); !fault.empty())
            throw ImageIOException(fault);
    filesystem::SaveTarget target(path.toStdString());
    {
        TiffHandle handle(text::FastString(target.twinPath().c_str()), TiffHandle::Write);
        if (!target.created() || !handle.open()) {
            const int cause = target.created() ? errno : target.errorNumber();
            ORU_LOG(debug::LogError, "Tiff handler could not be initialized");
            errno = cause;
            return -1;
        }
        TIFF* tif = handle.tiff();
        const int width = _image->size().x, height = _image->size().y;
        if (hasAlpha(format)) {
            const std::uint16_t type = _alphaMode == 1 ? EXTRASAMPLE_UNASSALPHA : EXTRASAMPLE_ASSOCALPHA;
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &type);
        }
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bitsOf(format));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, channelsOf(format));
        if (isFloat(format))
            TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
        TIFFSetField(tif, TIFFTAG_COMPRESSION,
                     _compression == Lzw ? COMPRESSION_LZW : _compression == Deflate ? COMPRESSION_ADOBE_DEFLATE
                                                                                       : COMPRESSION_NONE);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        static const std::pair<const char*, ttag_t> kTextTags[] = {
            {"tiff:Make", TIFFTAG_MAKE},         {"tiff:Model", TIFFTAG_MODEL},
            {"tiff:Software", TIFFTAG_SOFTWARE}, {"tiff:Artist", TIFFTAG_ARTIST},
            {"tiff:ImageDescription", TIFFTAG_IMAGEDESCRIPTION}, {"tiff:Copyright", TIFFTAG_COPYRIGHT}};
        if (_metadata) {
            for (const auto& [key, tag] : kTextTags) {
                text::FastString value;
                if (_metadata->get(text::FastString(key), value))
                    TIFFSetField(tif, tag, value.toStdString().c_str());
            }
            const ExifEssentials essentials = exifEssentials(*_metadata, std::uint32_t(width), std::uint32_t(height));
            for (const ExifEssentials::Text& t : essentials.texts)
                if (!t.exifDirectory)
                    TIFFSetField(tif, t.tag, t.bytes.c_str());
            setWindowsTexts(tif, essentials.windowsTexts);
        }
        if (_profile && !_profile->data().empty())
            TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(_profile->data().size()),
                         _profile->data().data());
        detail::PrintResolution resolution;
        if (_metadata && detail::printResolutionOf(*_metadata, resolution)) {
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(resolution.x));
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(resolution.y));
            TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, static_cast<std::uint16_t>(resolution.unit));
        }
        try {
            // The rows go on to the disk while later ones are computed.
            writePixels(tif, path, format, progress, [&target] { target.startWriteback(); });
        } catch (const ImageIOException&) {
            // A write that failed says why; anything else (a cancelled save) keeps its message.
            if (const int error = handle.finish())
                throw ImageIOException("Tiff write failed: " + filesystem::errorText(error));
            throw;
        }
        if (const int error = handle.finish())
            throw ImageIOException("Tiff write failed: " + filesystem::errorText(error));
    }
    if (_metadata) {
        Metadata copy(*_metadata);
        // The pixel size and the order of the components are the image directory's: these Exif
        // tags belong to JPEG only.
        for (const char* key : {"exif:PixelXDimension", "exif:PixelYDimension", "exif:ComponentsConfiguration"})
            copy.remove(text::FastString(key));
        errno = 0;
        Metadata::BytesLeftOut leftOutOfXmp;
        if (!copy.writeToNewFile(text::FastString(target.twinPath()), &leftOutOfXmp)) {
            const int error = errno;
            // A disk that stopped answering is asked nothing more.
            if (error == ETIMEDOUT)
                target.leaveToItsDisk();
            throw ImageIOException::notWritten("Tiff metadata", error);
        }
        // The toolkit wrote the EXIF and IPTC texts from XMP: those XMP could not carry whole
        // go back as they were read.
        std::set<std::string> keptWhole;
        errno = 0;
        if (!metadata::restoreNativeTexts(target.twinPath(), metadata::textsXmpCannotCarry(copy.values()), keptWhole))
            throw ImageIOException::notWritten("Tiff metadata", errno);
        // A GPS date alone keeps no time the toolkit made up for it.
        errno = 0;
        if (metadata::isGpsDateAlone(copy.values()) && !metadata::removeMadeUpGpsTime(target.twinPath()))
            throw ImageIOException::notWritten("Tiff metadata", errno);
        noteBytesLeftOutOfXmp(target.twinPath(), leftOutOfXmp, keptWhole);
        // The toolkit cuts IPTC texts to its lengths for them without a word: named here.
        std::vector<metadata::ExifCut> cutInIptc;
        errno = 0;
        if (!metadata::findCutInIptc(target.twinPath(), copy.values(), cutInIptc))
            throw ImageIOException::notWritten("Tiff metadata", errno);
        noteCutInExifAndIptc(target.twinPath(), {}, cutInIptc);
        noteWrittenWithout(target.twinPath(),
                           exifEssentials(*_metadata, std::uint32_t(_image->size().x), std::uint32_t(_image->size().y))
                               .leftOut);
        errno = 0;
        if (!writeExactRationals(target.twinPath(), exifEssentials(*_metadata, std::uint32_t(_image->size().x),
                                                                    std::uint32_t(_image->size().y))))
            throw ImageIOException::notWritten("Tiff metadata", errno);
        target.relock();
        errno = 0;
        if (!retypeMetadataTags(target.twinPath()))
            throw ImageIOException::notWritten("Tiff metadata", errno);
    }
    if (!target.commit())
        throw ImageIOException("Tiff file could not be written: " + target.error());
    return 0;
}

void TiffSaver::writePixels(::tiff* tif, const text::FastString& path, std::uint32_t format,
                            const util::Function1<void, double>& progress, const std::function<void()>& writeback)
{
    {
        const int width = _image->size().x, height = _image->size().y;
        const bool premultiplied = hasAlpha(format) && _alphaMode == 0;

        const std::size_t bpp = detail::bytesPerPixel(format);
        if (_tiled) {
            // The source's tiles when they suit the format's rule of multiples of 16, else 256: a valid
            // file in other tiles is better than a failed save.
            math::Vec2i ts = _image->tileLayout().tileSize;
            if (ts.x % 16 != 0 || ts.y % 16 != 0 || ts.x <= 0 || ts.y <= 0)
                ts = math::Vec2i(256, 256);
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, ts.x);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, ts.y);
            const tmsize_t tileSize = TIFFTileSize(tif);
            std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::max<tmsize_t>(tileSize, 0)));
            const int tx = (width + ts.x - 1) / ts.x, ty = (height + ts.y - 1) / ts.y;
            for (int r = 0; r < ty; ++r)
                for (int c = 0; c < tx; ++c) {
                    if (progress)
                        progress(static_cast<double>(r * tx + c) / (tx * ty));
                    const math::Recti rect(c * ts.x, r * ts.y, std::min(ts.x, width - c * ts.x),
                                           std::min(ts.y, height - r * ts.y));
                    std::fill(buffer.begin(), buffer.end(), 0);
                    const std::size_t stride = static_cast<std::size_t>(ts.x) * bpp;
                    if (!detail::ImageRowReader::readRegion(*_image, rect, format, buffer.data(), stride))
                        throw ImageIOException("Saving tile failed.");
                    if (premultiplied)
                        for (int y = 0; y < rect.height(); ++y)
                            premultiply(format, buffer.data() + static_cast<std::size_t>(y) * stride,
                                        static_cast<std::size_t>(rect.width()));
                    const ttile_t index = TIFFComputeTile(tif, static_cast<std::uint32_t>(rect.mins.x),
                                                          static_cast<std::uint32_t>(rect.mins.y), 0, 0);
                    if (TIFFWriteEncodedTile(tif, index, buffer.data(), tileSize) < 0) {
                        ORU_LOG(debug::LogError, "TIFFWriteEncodedTile failed.");
                        throw ImageIOException("TIFFWriteEncodedTile failed.");
                    }
                }
        } else {
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
            ImageSaver saver(_image);
            util::ScopedConnection connection;
            if (progress)
                connection = util::ScopedConnection(saver.progress().connect(progress));
            TiffImageSaver sink(tif, format, premultiplied, writeback);
            saver.save(path, format, sink);
            // A cancelled or outdated request ends the image saver normally with rows missing:
            // such a file never replaces the target.
            if (saver.saveState() == ImageSaver::Cancelled)
                throw ImageIOException("Saving was cancelled");
            if (saver.saveState() != ImageSaver::Succeeded || sink.written() != static_cast<std::uint32_t>(height))
                throw ImageIOException("Tiff write failed: rows missing");
        }
        if (_metadata)
            TIFFSetField(tif, TIFFTAG_EXIFIFD, std::uint64_t(0)); // its place, filled in below
        if (!TIFFWriteDirectory(tif))
            throw ImageIOException("Tiff write failed");
        if (_metadata)
            writeExifDirectory(tif, exifEssentials(*_metadata, std::uint32_t(width), std::uint32_t(height)));
    }
}

} // namespace oru::imgio
