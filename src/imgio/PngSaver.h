#pragma once
// Writes an image as an 8- or 16-bit RGB or RGBA PNG with its ICC profile as an iCCP chunk, the
// print resolution as pHYs and the image's metadata as the file's XMP packet.

#include <cstdint>
#include <memory>
#include <string>

#include "imaging/Image.h"
#include "imgio/ImageLoaderInterface.h"
#include "text/FastString.h"
#include "util/Function.h"

namespace oru::imgio {

class PngSaver
{
public:
    // profile and metadata may be empty.
    static std::unique_ptr<PngSaver> create(const imaging::Image::Ptr& image, const ColorProfilePtr& profile,
                                            const MetadataPtr& metadata);

    // format: RGB8, RGB16, RGBA8 or RGBA16; others throw ImageIOException. 0 on success, -1 when the
    // target cannot be written (errno says why); write errors throw ImageIOException. The target is replaced
    // only by a complete file.
    int save(const text::FastString& path, std::uint32_t format, util::Function1<void, double> progress);

    // Why the last save left the profile out (a profile PNG cannot carry for RGB pixels); empty
    // when the profile went in or there was none.
    const std::string& profileLeftOut() const { return _profileLeftOut; }

private:
    PngSaver(const imaging::Image::Ptr& image, const ColorProfilePtr& profile, const MetadataPtr& metadata);

    imaging::Image::Ptr _image;
    ColorProfilePtr _profile;
    MetadataPtr _metadata;
    std::string _profileLeftOut;
};

} // namespace oru::imgio
