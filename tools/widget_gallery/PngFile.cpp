#include "PngFile.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace oru::gallery {

namespace {

bool writeRows(FILE* f, const imaging::ImageData<std::uint8_t, 4>& image)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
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
    const std::string temporary = path + ".tmp-XXXXXX";
    std::string name = temporary;
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        error = std::string("cannot create a file beside '") + path + "': " + std::strerror(errno);
        return false;
    }
    fchmod(fd, 0644);
    FILE* f = fdopen(fd, "wb");
    if (!f) {
        error = std::strerror(errno);
        close(fd);
        unlink(name.c_str());
        return false;
    }
    const bool written = writeRows(f, image);
    const bool flushed = std::fflush(f) == 0 && fsync(fileno(f)) == 0;
    const bool closed = std::fclose(f) == 0;
    if (!written || !flushed || !closed || std::rename(name.c_str(), path.c_str()) != 0) {
        error = std::string("writing '") + path + "' failed: " + std::strerror(errno);
        unlink(name.c_str());
        return false;
    }
    return true;
}

} // namespace oru::gallery
