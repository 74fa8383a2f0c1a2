#include "imgio/PngSaver.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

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
#include "metadata/XmpHelper.h"

namespace oru::imgio {

namespace {

// What libpng said last: the error that ended the write, and the warning that came with a chunk it
// left out.
struct PngMessages
{
    std::string error = "PNG writing failed";
    std::string warning;
};

void pngError(png_structp png, png_const_charp message)
{
    // libpng's own writer reports a short fwrite as "Write Error": name its cause instead.
    const int error = errno;
    auto* messages = static_cast<PngMessages*>(png_get_error_ptr(png));
    if (messages)
        messages->error = message && std::strcmp(message, "Write Error") == 0 && error
                              ? "PNG write failed: " + filesystem::errorText(error)
                          : message ? message
                                    : "PNG writing failed";
    png_longjmp(png, 1);
}

void pngWarning(png_structp png, png_const_charp message)
{
    if (auto* messages = static_cast<PngMessages*>(png_get_error_ptr(png)))
        messages->warning = message ? message : "";
}

// Why a PNG of RGB pixels cannot carry the profile, as far as its header tells; empty when it can.
std::string unfitProfile(const std::vector<unsigned char>& icc)
{
    if (icc.size() < 128)
        return "it is too short to be an ICC profile";
    std::string space(icc.begin() + 16, icc.begin() + 20);
    if (space == "RGB ")
        return std::string();
    while (!space.empty() && space.back() == ' ')
        space.pop_back();
    for (char& c : space)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            c = '?';
    return "it is a " + space + " profile, and RGB pixels take an RGB profile";
}

// pHYs counts pixels per metre; an aspect ratio alone has no unit.
void setPhysicalSize(png_structp png, png_infop info, const detail::PrintResolution& r)
{
    const double perMetre = r.unit == 2 ? 10000.0 / 254.0 : r.unit == 3 ? 100.0 : 1.0;
    auto value = [perMetre](double v) {
        return static_cast<png_uint_32>(std::clamp(std::llround(v * perMetre), 1LL, 0x7FFFFFFFLL));
    };
    png_set_pHYs(png, info, value(r.x), value(r.y), r.unit == 1 ? PNG_RESOLUTION_UNKNOWN : PNG_RESOLUTION_METER);
}

// Each libpng call sits behind its own setjmp in a frame of plain data: an error comes back as
// false and becomes an exception outside.
bool writeHeader(png_structp png, png_infop info, FILE* file, int width, int height, bool deep, bool alpha,
                 const std::vector<unsigned char>* icc, const detail::PrintResolution* resolution)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), deep ? 16 : 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    // A profile libpng refuses is left out with a warning (benign errors are on), not the file.
    if (icc && !icc->empty())
        png_set_iCCP(png, info, "ICC Profile", PNG_COMPRESSION_TYPE_BASE, icc->data(), png_uint_32(icc->size()));
    if (resolution)
        setPhysicalSize(png, info, *resolution);
    png_write_info(png, info);
    // PNG keeps 16-bit samples big-endian.
    if (deep)
        png_set_swap(png);
    return true;
}

bool writeRow(png_structp png, const void* row)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_write_row(png, static_cast<png_const_bytep>(row));
    return true;
}

bool writeEnd(png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_write_end(png, info);
    return true;
}

class PngRows : public ImageSaverInterface
{
public:
    PngRows(png_structp png, int height, bool deep, std::string& error)
        : _png(png), _height(height), _deep(deep), _error(error)
    {
    }
    void save(ExportDataInterface& rows) override
    {
        for (; _written < _height; ++_written) {
            const void* row = _deep ? static_cast<const void*>(rows.nextRowU16())
                                    : static_cast<const void*>(rows.nextRowU8());
            if (!row)
                return;
            if (!writeRow(_png, row))
                throw ImageIOException(_error);
        }
    }
    int written() const { return _written; }

private:
    png_structp _png;
    int _height;
    bool _deep;
    std::string& _error;
    int _written = 0;
};

} // namespace

PngSaver::PngSaver(const imaging::Image::Ptr& image, const ColorProfilePtr& profile, const MetadataPtr& metadata)
    : _image(image), _profile(profile), _metadata(metadata)
{
}

std::unique_ptr<PngSaver> PngSaver::create(const imaging::Image::Ptr& image, const ColorProfilePtr& profile,
                                           const MetadataPtr& metadata)
{
    return std::unique_ptr<PngSaver>(new PngSaver(image, profile, metadata));
}

int PngSaver::save(const text::FastString& path, std::uint32_t format, util::Function1<void, double> progress)
{
    const bool sixteenBit = format == imaging::PfRGB16 || format == imaging::PfRGBA16;
    const bool alpha = format == imaging::PfRGBA8 || format == imaging::PfRGBA16;
    if (format != imaging::PfRGB8 && format != imaging::PfRGB16 && format != imaging::PfRGBA8 &&
        format != imaging::PfRGBA16)
        throw ImageIOException("Unsupported pixel format for PNG");
    _profileLeftOut.clear();
    // Without its helper a save would lose the photograph's metadata: refused before it begins.
    if (_metadata)
        if (const std::string fault = metadata::xmpHelperInstallFault(); !fault.empty())
            throw ImageIOException(fault);
    filesystem::SaveTarget target(path.toStdString());
    FILE* file = target.created() ? std::fopen(target.twinPath().c_str(), "wbe") : nullptr;
    if (!file) {
        errno = target.created() ? errno : target.errorNumber();
        return -1;
    }
    PngMessages messages;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &messages, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        throw ImageIOException("PNG writer could not be created");
    }
    // The photograph's own profile is embedded as it came, even one of the widely shipped sRGB
    // profiles that libpng knows to carry wrong values.
    png_set_option(png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
    png_set_benign_errors(png, 1);
    const int width = _image->size().x, height = _image->size().y;
    try {
        detail::PrintResolution resolution;
        const bool hasResolution = _metadata && detail::printResolutionOf(*_metadata, resolution);
        // The profile of an RGB photograph can be one of another colour space (a CMYK profile left in
        // by an editor): JPEG and TIFF carry it as it is, PNG cannot, so the image goes without it.
        const std::vector<unsigned char>* icc = _profile && !_profile->data().empty() ? &_profile->data() : nullptr;
        if (icc)
            _profileLeftOut = unfitProfile(*icc);
        if (!writeHeader(png, info, file, width, height, sixteenBit, alpha, _profileLeftOut.empty() ? icc : nullptr,
                         hasResolution ? &resolution : nullptr))
            throw ImageIOException(messages.error);
        if (icc && _profileLeftOut.empty() && !png_get_valid(png, info, PNG_INFO_iCCP))
            _profileLeftOut = messages.warning.empty() ? "libpng refused it" : "libpng refused it: " + messages.warning;
        if (!_profileLeftOut.empty())
            ORU_LOG(debug::LogWarning, "PNG written without its ICC profile: %*") % _profileLeftOut;
        ImageSaver saver(_image);
        util::ScopedConnection connection;
        if (progress)
            connection = util::ScopedConnection(saver.progress().connect(progress));
        PngRows sink(png, height, sixteenBit, messages.error);
        saver.save(path, format, sink);
        // A cancelled or failed request leaves rows missing: such a file is never committed.
        if (sink.written() != height)
            throw ImageIOException("PNG writing stopped before the last row");
        if (!writeEnd(png, info))
            throw ImageIOException(messages.error);
    } catch (...) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        throw;
    }
    png_destroy_write_struct(&png, &info);
    errno = 0;
    if (std::fclose(file) != 0)
        throw ImageIOException("PNG write failed: " + filesystem::errorText(errno));
    errno = 0;
    Metadata::BytesLeftOut leftOutOfXmp;
    if (_metadata && !_metadata->writeToNewFile(text::FastString(target.twinPath().c_str()), &leftOutOfXmp)) {
        const int error = errno;
        // A disk that stopped answering is asked nothing more.
        if (error == ETIMEDOUT)
            target.leaveToItsDisk();
        throw ImageIOException::notWritten("PNG metadata", error);
    }
    noteBytesLeftOutOfXmp(target.twinPath(), leftOutOfXmp);
    if (_metadata) {
        // A PNG has no EXIF block to keep sub-seconds whose date the photograph lacks.
        std::vector<std::pair<std::string, std::string>> without;
        for (const SubSeconds& s : subSecondsWithoutTheirDate(*_metadata))
            without.emplace_back(s.name, s.value + ": sub-seconds of a date the photograph lacks, which a PNG's "
                                                   "XMP holds only within their date");
        const std::vector<ExifEssentials::WindowsText> windows = exifEssentials(*_metadata, 0, 0).windowsTexts;
        std::string names;
        for (std::size_t i = 0; i < windows.size(); ++i)
            names += (i == 0 ? "" : i + 1 == windows.size() ? " and " : ", ") + windows[i].name;
        if (!windows.empty())
            without.emplace_back(names, windows.size() == 1 ? "a Windows text of EXIF, which a PNG's XMP has no place for"
                                                            : "Windows texts of EXIF, which a PNG's XMP has no place for");
        noteWrittenWithout(target.twinPath(), without);
    }
    target.relock();
    if (!target.commit())
        throw ImageIOException("PNG file could not be written: " + target.error());
    return 0;
}

} // namespace oru::imgio
