/*
 * Encodes a picture with libpng into a twin file and puts that in place of the target once it is
 * completely written. writePng handles the files and error texts, while writeRows does the
 * encoding and reports just success or failure.
 */
#include "PngFile.h"

#include "filesystem/SaveTarget.h"

#include <png.h>

#include <cerrno>
#include <cstdio>

namespace oru::gallery {

namespace {

bool writeRows(FILE* f, const imaging::ImageData<std::uint8_t, 4>& image)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, so a failure in any call below ends in
    // this cleanup. The null tests come first because png_jmpbuf needs a valid png.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height(); ++y)
        png_write_row(png, image.pixelAt(0, y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool writePng(const std::string& path, const imaging::ImageData<std::uint8_t, 4>& image, std::string& error)
{
    filesystem::SaveTarget target(path, 0644);
    if (!target.created()) {
        error = std::string("cannot create a file beside '") + path + "': " + target.error();
        return false;
    }
    FILE* f = std::fopen(target.twinPath().c_str(), "wbe");
    if (!f) {
        error = filesystem::errorText(errno);
        return false;
    }
    const bool written = writeRows(f, image);
    const bool flushed = std::fflush(f) == 0;
    // Closes the file even after a failed write. Buffered data may fail to reach the disk only
    // now, so the result counts.
    const bool closed = std::fclose(f) == 0;
    if (!written || !flushed || !closed) {
        error = std::string("writing '") + path + "' failed: " + filesystem::errorText(errno);
        return false;
    }
    // Must follow the close, so that the twin is complete when it takes the target's name.
    if (!target.commit()) {
        error = std::string("writing '") + path + "' failed: " + target.error();
        return false;
    }
    return true;
}

} // namespace oru::gallery
