#pragma once
// Writes an image as a baseline JPEG with a quality, an embedded ICC profile and the image's
// metadata as XMP.

#include <cstdint>
#include <memory>

#include "imaging/Image.h"
#include "imgio/ImageLoaderInterface.h"
#include "text/FastString.h"
#include "util/Function.h"

namespace oru::imgio {

class JpegSaver
{
public:
    // quality 0..100 (above 100 asserts and is taken as 100).
    // profile and metadata may be empty.
    static std::unique_ptr<JpegSaver> create(const imaging::Image::Ptr& image, const ColorProfilePtr& profile,
                                             const MetadataPtr& metadata, unsigned quality);

    // format must be PfRGB8. 0 on success, -1 when the target cannot be written (errno says why);
    // write errors throw ImageIOException. The target is replaced only by a complete file.
    int save(const text::FastString& path, std::uint32_t format, util::Function1<void, double> progress);

private:
    JpegSaver(const imaging::Image::Ptr& image, const ColorProfilePtr& profile, const MetadataPtr& metadata,
              unsigned quality);

    imaging::Image::Ptr _image;
    ColorProfilePtr _profile;
    MetadataPtr _metadata;
    std::uint32_t _format = 0;
    unsigned _quality;
};

} // namespace oru::imgio
