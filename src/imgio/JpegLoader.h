#pragma once
// Loads a JPEG file, upright by its EXIF orientation, with its properties and ICC profile.

#include <memory>
#include <string>

#include "imgio/ImageLoaderInterface.h"

namespace oru::filesystem {
class RandomAccessFile;
}

namespace oru::imgio {

class JpegLoader : public ImageLoaderInterface
{
public:
    // The stream is not owned and must stay open while the loader lives.
    explicit JpegLoader(filesystem::RandomAccessFile* stream);
    ~JpegLoader() override;

    // True when the image can be loaded; never throws.
    bool readHeader();

    // Why readHeader refused the file, or load found its image data damaged, when the reason is one
    // a person can act on; else empty.
    const std::string& refusal() const;
    // After a successful readHeader: what the file is when it is no RGB image of 8 or 16 bits per
    // channel, such as "a greyscale JPEG image"; empty when it is one.
    std::string untakenKind() const;

    MetadataPtr metadata() const override;
    ColorProfilePtr colorProfile() const override;
    // Empty when libjpeg cannot decode the image data whole (refusal says why): damaged or cut short.
    util::SharedPtr<imaging::ImageSource> load(const ProgressFunction& progress) override;
    using ImageLoaderInterface::load;

    struct Impl;

private:
    std::unique_ptr<Impl> _impl;
};

} // namespace oru::imgio
