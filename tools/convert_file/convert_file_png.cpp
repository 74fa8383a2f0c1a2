/*
 * Writes an image as an 8- or 16-bit RGB or RGBA PNG through libpng, into the twin path of a
 * SaveTarget that is committed only as the last step. The header goes out first, then ImageSaver
 * hands control to a row sink that pulls converted rows and passes them to libpng one by one, then
 * the end chunk, file close and metadata follow in that order. One error string owned by the
 * saving function links the parts: the libpng error handler fills it before jumping, and the code
 * that sees a false return throws it as an exception.
 */
#include "convert_file_png.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "icc/ColorProfile.h"
#include "imaging/PixelFormat.h"
#include "imgio/ExportData.h"
#include "imgio/ImageIOException.h"
#include "imgio/ImageSaver.h"
#include "imgio/LoaderMetadata.h"
#include "imgio/Metadata.h"
#include "imgio/SaveTarget.h"

namespace convert_file {

namespace {

using namespace oru;

// libpng requires that an error handler never returns. The jump lands in whichever wrapper armed
// png_jmpbuf last, and errno is copied first because building the text could change it.
void pngError(png_structp png, png_const_charp message)
{
    // libpng's own writer reports a short fwrite as "Write Error": name its cause instead.
    const int error = errno;
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    if (text)
        *text = message && std::strcmp(message, "Write Error") == 0 && error
                    ? "PNG write failed: " + imgio::detail::errorText(error)
                    : message ? message : "PNG writing failed";
    png_longjmp(png, 1);
}

// pHYs counts pixels per metre; an aspect ratio alone has no unit.
void setPhysicalSize(png_structp png, png_infop info, const imgio::detail::PrintResolution& r)
{
    // Unit 2 is per inch and unit 3 per centimetre. For example, 300 per inch gives 300 * 39.37 =
    // 11811.02, stored as 11811.
    const double perMetre = r.unit == 2 ? 10000.0 / 254.0 : r.unit == 3 ? 100.0 : 1.0;
    auto value = [perMetre](double v) {
        // PNG limits four-byte integers to 2^31 - 1, and the lower bound keeps a tiny density from
        // rounding to zero.
        return static_cast<png_uint_32>(std::clamp(std::llround(v * perMetre), 1LL, 0x7FFFFFFFLL));
    };
    png_set_pHYs(png, info, value(r.x), value(r.y), r.unit == 1 ? PNG_RESOLUTION_UNKNOWN : PNG_RESOLUTION_METER);
}

// An empty handler keeps libpng from printing its warnings to stderr, as its default would.
void pngWarning(png_structp, png_const_charp) {}

// Each libpng call sits behind its own setjmp in a frame of plain data: an error comes back as
// false and becomes an exception outside.
bool writeHeader(png_structp png, png_infop info, FILE* file, int width, int height, bool deep, bool alpha,
                 const std::vector<unsigned char>* icc, const imgio::detail::PrintResolution* resolution)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), deep ? 16 : 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    if (icc && !icc->empty())
        png_set_iCCP(png, info, "ICC Profile", PNG_COMPRESSION_TYPE_BASE, icc->data(), png_uint_32(icc->size()));
    if (resolution)
        setPhysicalSize(png, info, *resolution);
    // The chunks set above must be in place before this call writes them out; the byte swap below
    // concerns only the row data that follows.
    png_write_info(png, info);
    // PNG keeps 16-bit samples big-endian.
    if (deep)
        png_set_swap(png);
    return true;
}

// The jump buffer armed by writeHeader is invalid once that function has returned, so every row
// arms its own.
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

class PngRows : public imgio::ImageSaverInterface
{
public:
    PngRows(png_structp png, int height, bool deep, std::string& error)
        : _png(png), _height(height), _deep(deep), _error(error)
    {
    }
    void save(imgio::ExportDataInterface& rows) override
    {
        // The count advances only after a row has been written. A null row ends the loop without
        // an exception, so the caller has to compare written() with the height.
        for (; _written < _height; ++_written) {
            const void* row = _deep ? static_cast<const void*>(rows.nextRowU16())
                                    : static_cast<const void*>(rows.nextRowU8());
            if (!row)
                return;
            if (!writeRow(_png, row))
                throw imgio::ImageIOException(_error);
        }
    }
    int written() const { return _written; }

private:
    png_structp _png;
    int _height;
    bool _deep;
    // Refers to the string pngError fills, so it must outlive this object.
    std::string& _error;
    int _written = 0;
};

} // namespace

// Returns 0 on success and -1 when the target or its file cannot be opened; later failures throw.
int savePng(const imaging::Image::Ptr& image, const imgio::ColorProfilePtr& profile,
            const imgio::MetadataPtr& metadata, const std::string& path, bool sixteenBit,
            bool alpha, util::Function1<void, double> progress)
{
    imgio::detail::SaveTarget target(path);
    FILE* file = target.created() ? std::fopen(target.twinPath().c_str(), "wb") : nullptr;
    if (!file)
        return -1;
    std::string error = "PNG writing failed";
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Also covers a failed png, since info is then null too.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        throw imgio::ImageIOException("PNG writer could not be created");
    }
    // The photograph's own profile is embedded as it came, even one of the widely shipped sRGB
    // profiles that libpng knows to carry wrong values.
    png_set_option(png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
    const int width = image->size().x, height = image->size().y;
    try {
        imgio::detail::PrintResolution resolution;
        const bool hasResolution = metadata && imgio::detail::printResolutionOf(*metadata, resolution);
        if (!writeHeader(png, info, file, width, height, sixteenBit, alpha, profile ? &profile->data() : nullptr,
                         hasResolution ? &resolution : nullptr))
            throw imgio::ImageIOException(error);
        imgio::ImageSaver saver(image);
        // Declared outside the if so that the connection lasts through the save call.
        util::ScopedConnection connection;
        if (progress)
            connection = util::ScopedConnection(saver.progress().connect(progress));
        PngRows sink(png, height, sixteenBit, error);
        // Must agree with the depth and colour type given to writeHeader, because libpng derives
        // the row length from those: a 100-pixel RGBA16 row is 800 bytes.
        const std::uint32_t format = alpha ? (sixteenBit ? imaging::PfRGBA16 : imaging::PfRGBA8)
                                           : (sixteenBit ? imaging::PfRGB16 : imaging::PfRGB8);
        saver.save(text::FastString(path.c_str()), format, sink);
        // A cancelled or failed request leaves rows missing: such a file is never committed.
        if (sink.written() != height)
            throw imgio::ImageIOException("PNG writing stopped before the last row");
        if (!writeEnd(png, info))
            throw imgio::ImageIOException(error);
    } catch (...) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        throw;
    }
    png_destroy_write_struct(&png, &info);
    // Cleared so that a stale code is not reported. Closing flushes buffered data, so a full disk
    // may show up only here.
    errno = 0;
    if (std::fclose(file) != 0)
        throw imgio::ImageIOException("PNG write failed: " + imgio::detail::errorText(errno));
    errno = 0;
    // Runs on the closed twin file, before the commit.
    if (metadata && !metadata->writeToNewFile(text::FastString(target.twinPath().c_str())))
        throw imgio::ImageIOException("PNG metadata could not be written" + imgio::detail::causeOfFailedUpdate(errno));
    if (!target.commit())
        throw imgio::ImageIOException("PNG file could not be written: " + target.error());
    return 0;
}

} // namespace convert_file
