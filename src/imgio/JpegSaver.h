#pragma once
// Writes an image as a baseline JPEG with a quality and an embedded ICC profile.

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/Image.h"
#include "text/FastString.h"
#include "util/Function.h"

namespace oru::imgio {

class JpegSaver
{
public:
    // quality 0..100 (above 100 asserts and is taken as 100).
    static std::unique_ptr<JpegSaver> create(const imaging::Image::Ptr& image, std::vector<std::uint8_t> iccProfile,
                                             unsigned quality);

    // format must be PfRGB8. 0 on success, -1 when the target cannot be written; write errors
    // throw ImageIOException. The target is replaced only by a complete file.
    int save(const text::FastString& path, std::uint32_t format, util::Function1<void, double> progress);

private:
    JpegSaver(const imaging::Image::Ptr& image, std::vector<std::uint8_t> icc, unsigned quality);

    imaging::Image::Ptr _image;
    std::vector<std::uint8_t> _icc;
    std::uint32_t _format = 0;
    unsigned _quality;
};

} // namespace oru::imgio
