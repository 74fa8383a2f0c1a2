#pragma once
// Writes an image as an RGB(A) TIFF in strips of one row or in tiles, uncompressed, LZW or
// Deflate, with an ICC profile, the print resolution and text tags of the image's metadata and the
// metadata as XMP.

#include <cstdint>
#include <functional>
#include <memory>

#include "imaging/Image.h"
#include "imgio/ImageLoaderInterface.h"
#include "text/FastString.h"
#include "util/Function.h"

struct tiff;

namespace oru::imgio {

class TiffSaver
{
public:
    enum Compression { None = 0, Lzw = 1, Deflate = 2 };

    // profile and metadata may be empty.
    static std::unique_ptr<TiffSaver> create(const imaging::Image::Ptr& image, const ColorProfilePtr& profile,
                                             const MetadataPtr& metadata, int compression, int tiled);

    // 0: alpha written premultiplied, marked associated (the default); 1: as it comes, unassociated.
    void setAlphaMode(int mode) { _alphaMode = mode; }

    // format: RGB8, RGB16, RGB32F, RGBA8, RGBA16 or RGBA32F; others throw ImageIOException.
    // 0 on success, -1 when the target cannot be written (errno says why); write errors throw
    // ImageIOException. The target is replaced only by a complete file.
    int save(const text::FastString& path, std::uint32_t format, util::Function1<void, double> progress);

private:
    TiffSaver(const imaging::Image::Ptr& image, const ColorProfilePtr& profile, const MetadataPtr& metadata,
              int compression, int tiled);
    // The pixels in strips or tiles and the directory; throws ImageIOException.
    // writeback: called after each 16 MB of rows written.
    void writePixels(::tiff* tif, const text::FastString& path, std::uint32_t format,
                     const util::Function1<void, double>& progress, const std::function<void()>& writeback);

    int _compression;
    int _tiled;
    int _alphaMode = 0;
    imaging::Image::Ptr _image;
    ColorProfilePtr _profile;
    MetadataPtr _metadata;
    std::uint32_t _format = 0;
};

} // namespace oru::imgio
