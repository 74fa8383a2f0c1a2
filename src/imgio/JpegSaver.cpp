#include "imgio/JpegSaver.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <jpeglib.h>
#include <jerror.h>
}

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filesystem/SaveTarget.h"
#include "icc/ColorProfile.h"
#include "imaging/PixelFormat.h"
#include "imgio/ExifEssentials.h"
#include "imgio/ExportData.h"
#include "imgio/ImageIOException.h"
#include "imgio/ImageSaver.h"
#include "imgio/LoaderMetadata.h"
#include "imgio/Metadata.h"
#include "metadata/ExifSegmentFit.h"
#include "metadata/GpsDateAlone.h"
#include "metadata/IptcCuts.h"
#include "metadata/NativeTexts.h"
#include "metadata/XmpHelper.h"

namespace oru::imgio {

namespace {

constexpr std::size_t kIccChunk = 65519;

struct SaveErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX + 1];
};

// A failed write names its cause ("No space left on device"), not libjpeg's guess at one.
void describeError(j_common_ptr cinfo, int error)
{
    auto* err = reinterpret_cast<SaveErrorManager*>(cinfo->err);
    std::memset(err->message, 0, sizeof err->message);
    if (cinfo->err->msg_code == JERR_FILE_WRITE && error != 0)
        std::snprintf(err->message, sizeof err->message, "Jpeg write failed: %s",
                      filesystem::errorText(error).c_str());
    else
        (*cinfo->err->format_message)(cinfo, err->message);
}

// Errors jump back to the save, which throws once no libjpeg frame is left on the stack.
void saveErrorExit(j_common_ptr cinfo)
{
    const int error = errno;
    auto* err = reinterpret_cast<SaveErrorManager*>(cinfo->err);
    describeError(cinfo, error);
    ORU_LOG(debug::LogError, "libjpeg error: %*") % static_cast<const char*>(err->message);
    std::longjmp(err->jump, 1);
}

void ignoreMessage(j_common_ptr) {}

void writeIccMarkers(jpeg_compress_struct& c, const std::vector<unsigned char>& icc)
{
    if (icc.empty())
        return;
    const std::size_t n = (icc.size() + kIccChunk - 1) / kIccChunk;
    static const char kTag[12] = "ICC_PROFILE";
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t start = k * kIccChunk;
        const std::size_t len = std::min(kIccChunk, icc.size() - start);
        jpeg_write_m_header(&c, JPEG_APP0 + 2, static_cast<unsigned>(len + 14));
        for (char ch : kTag)
            jpeg_write_m_byte(&c, ch);
        jpeg_write_m_byte(&c, static_cast<int>(k + 1));
        jpeg_write_m_byte(&c, static_cast<int>(n));
        for (std::size_t i = 0; i < len; ++i)
            jpeg_write_m_byte(&c, icc[start + i]);
    }
}

// The JFIF density in whole dots per inch or centimetre; a bare ratio keeps unit 0.
void setDensity(jpeg_compress_struct& c, const detail::PrintResolution& r)
{
    auto density = [](double v) { return static_cast<UINT16>(std::clamp(std::lround(v), 1L, 65535L)); };
    c.write_JFIF_header = TRUE;
    c.density_unit = static_cast<UINT8>(r.unit == 2 ? 1 : r.unit == 3 ? 2 : 0);
    c.X_density = density(r.x);
    c.Y_density = density(r.y);
}

// Each libjpeg call runs after its own setjmp in a frame of plain data only: an error jumps back
// here and becomes an exception in C++ code, never across the image saver's frames.
bool startCompress(jpeg_compress_struct& c, SaveErrorManager& err, FILE* file, int width, int height, unsigned quality,
                   const std::vector<unsigned char>& exif, const std::vector<unsigned char>& icc,
                   const detail::PrintResolution* resolution, const std::vector<std::string>& comments)
{
    if (setjmp(err.jump))
        return false;
    jpeg_stdio_dest(&c, file);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, static_cast<int>(quality), FALSE);
    if (resolution)
        setDensity(c, *resolution);
    jpeg_start_compress(&c, TRUE);
    if (!exif.empty())
        jpeg_write_marker(&c, JPEG_APP0 + 1, exif.data(), static_cast<unsigned>(exif.size()));
    writeIccMarkers(c, icc);
    for (const std::string& comment : comments)
        jpeg_write_marker(&c, JPEG_COM, reinterpret_cast<const JOCTET*>(comment.data()),
                          static_cast<unsigned>(std::min<std::size_t>(comment.size(), 65533)));
    return true;
}

// 0 written, 1 libjpeg error, 2 no line written.
int writeLine(jpeg_compress_struct& c, SaveErrorManager& err, const std::uint8_t* row)
{
    if (setjmp(err.jump))
        return 1;
    JSAMPROW rp = const_cast<JSAMPROW>(row);
    if (jpeg_write_scanlines(&c, &rp, 1) == 0) {
        jpeg_abort_compress(&c);
        return 2;
    }
    return 0;
}

bool finishCompress(jpeg_compress_struct& c, SaveErrorManager& err)
{
    if (setjmp(err.jump))
        return false;
    jpeg_finish_compress(&c);
    return true;
}

// The row sink of the image saver: one scanline per row until the image is complete or the rows
// stop coming.
class JpegImageSaver : public ImageSaverInterface
{
public:
    JpegImageSaver(jpeg_compress_struct& c, SaveErrorManager& err) : _c(c), _err(err) {}
    void save(ExportDataInterface& rows) override
    {
        while (_c.next_scanline < _c.image_height) {
            const std::uint8_t* row = rows.nextRowU8();
            if (!row)
                return;
            switch (writeLine(_c, _err, row)) {
            case 1: throw ImageIOException(_err.message);
            case 2: throw ImageIOException("Jpeg writing failed");
            default: break;
            }
        }
    }

private:
    jpeg_compress_struct& _c;
    SaveErrorManager& _err;
};

} // namespace

JpegSaver::JpegSaver(const imaging::Image::Ptr& image, const ColorProfilePtr& profile, const MetadataPtr& metadata,
                     unsigned quality)
    : _image(image), _profile(profile), _metadata(metadata), _quality(quality)
{
}

std::unique_ptr<JpegSaver> JpegSaver::create(const imaging::Image::Ptr& image, const ColorProfilePtr& profile,
                                             const MetadataPtr& metadata, unsigned quality)
{
    ORU_ASSERT(quality <= 100);
    return std::unique_ptr<JpegSaver>(new JpegSaver(image, profile, metadata, std::min(quality, 100u)));
}

int JpegSaver::save(const text::FastString& path, std::uint32_t format, util::Function1<void, double> progress)
{
    ORU_ASSERT(format == imaging::PfRGB8);
    if (format != imaging::PfRGB8)
        throw ImageIOException("Unsupported pixel format for JPEG");
    _format = format;
    // Without its helper a save would lose the photograph's metadata: refused before it begins.
    if (_metadata)
        if (const std::string fault = metadata::xmpHelperInstallFault(); !fault.empty())
            throw ImageIOException(fault);
    filesystem::SaveTarget target(path.toStdString());
    FILE* file = target.created() ? std::fopen(target.twinPath().c_str(), "wbe") : nullptr;
    if (!file) {
        const int cause = target.created() ? errno : target.errorNumber();
        ORU_LOG(debug::LogError, "Jpeg file could not be opened");
        ORU_LOG(debug::LogError, "Jpeg handler could not be initialized");
        errno = cause;
        return -1;
    }
    jpeg_compress_struct c{};
    SaveErrorManager err{};
    c.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = saveErrorExit;
    err.pub.output_message = ignoreMessage;
    jpeg_CreateCompress(&c, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));

    static const std::vector<unsigned char> kNoProfile;
    static const std::vector<std::string> kNoComments;
    const int width = _image->size().x, height = _image->size().y;
    ExifEssentials essentials;
    bool closed = false;
    try {
        // A cancelled or failed request leaves rows missing: finishing then fails with libjpeg's
        // "too few scanlines", and the target keeps its old content.
        detail::PrintResolution resolution;
        const bool hasResolution = _metadata && detail::printResolutionOf(*_metadata, resolution);
        // The EXIF tags the metadata toolkit leaves out go in first; it fills in the rest later.
        if (_metadata)
            essentials = exifEssentials(*_metadata, std::uint32_t(width), std::uint32_t(height));
        const std::vector<unsigned char> exif = _metadata ? jpegExifSegment(essentials) : std::vector<unsigned char>();
        if (!startCompress(c, err, file, width, height, _quality, exif, _profile ? _profile->data() : kNoProfile,
                           hasResolution ? &resolution : nullptr, _metadata ? _metadata->comments() : kNoComments))
            throw ImageIOException(err.message);
        ImageSaver saver(_image);
        util::ScopedConnection connection;
        if (progress)
            connection = util::ScopedConnection(saver.progress().connect(progress));
        JpegImageSaver sink(c, err);
        saver.save(path, format, sink);
        if (!finishCompress(c, err))
            throw ImageIOException(err.message);
    } catch (...) {
        jpeg_destroy_compress(&c);
        std::fclose(file);
        throw;
    }
    jpeg_destroy_compress(&c);
    errno = 0;
    closed = std::fclose(file) == 0;
    if (!closed)
        throw ImageIOException("Jpeg write failed: " + filesystem::errorText(errno));
    if (_metadata) {
        Metadata copy(*_metadata);
        detail::setDecimalIfPresent(copy, "tiff:ImageWidth", width);
        detail::setDecimalIfPresent(copy, "exif:PixelXDimension", width);
        detail::setDecimalIfPresent(copy, "tiff:ImageLength", height);
        detail::setDecimalIfPresent(copy, "exif:PixelYDimension", height);
        detail::setDecimalIfPresent(copy, "tiff:SamplesPerPixel", 3);
        errno = 0;
        Metadata::BytesLeftOut leftOutOfXmp;
        if (!copy.writeToNewFile(text::FastString(target.twinPath()), &leftOutOfXmp)) {
            const int error = errno;
            // A disk that stopped answering is asked nothing more.
            if (error == ETIMEDOUT)
                target.leaveToItsDisk();
            throw ImageIOException::notWritten("Jpeg metadata", error);
        }
        // A JPEG reader takes one EXIF segment: the block the toolkit wrote over several goes into one.
        std::vector<metadata::ExifCut> cutInExif;
        errno = 0;
        if (!metadata::fitExifInOneSegment(target.twinPath(), cutInExif))
            throw ImageIOException::notWritten("Jpeg metadata", errno);
        // The toolkit wrote the EXIF and IPTC texts from XMP: those XMP could not carry whole
        // go back as they were read.
        std::set<std::string> keptWhole;
        errno = 0;
        if (!metadata::restoreNativeTexts(target.twinPath(), metadata::textsXmpCannotCarry(copy.values()), keptWhole))
            throw ImageIOException::notWritten("Jpeg metadata", errno);
        // A GPS date alone keeps no time the toolkit made up for it.
        errno = 0;
        if (metadata::isGpsDateAlone(copy.values()) && !metadata::removeMadeUpGpsTime(target.twinPath()))
            throw ImageIOException::notWritten("Jpeg metadata", errno);
        noteBytesLeftOutOfXmp(target.twinPath(), leftOutOfXmp, keptWhole);
        // The toolkit cuts IPTC texts to its lengths for them without a word: named here.
        std::vector<metadata::ExifCut> cutInIptc;
        errno = 0;
        if (!metadata::findCutInIptc(target.twinPath(), copy.values(), cutInIptc))
            throw ImageIOException::notWritten("Jpeg metadata", errno);
        noteCutInExifAndIptc(target.twinPath(), cutInExif, cutInIptc);
        noteWrittenWithout(target.twinPath(), essentials.leftOut);
        target.relock();
    }
    if (!target.commit())
        throw ImageIOException("Jpeg file could not be written: " + target.error());
    return 0;
}

} // namespace oru::imgio
