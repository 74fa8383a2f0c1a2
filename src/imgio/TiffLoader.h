#pragma once
// Loads the first image of an RGB or YCbCr TIFF (strips or tiles), upright by its orientation.

#include <memory>
#include <string>

#include "imgio/ImageLoaderInterface.h"

namespace oru::filesystem {
class RandomAccessFile;
}

namespace oru::imgio {

class TiffLoader : public ImageLoaderInterface
{
public:
    // The stream is not owned and must stay open while the loader lives.
    explicit TiffLoader(filesystem::RandomAccessFile* stream);
    ~TiffLoader() override;

    bool readHeader();

    // Why readHeader refused the file, or load found its image data undecodable, when the reason is
    // one a person can act on; else empty.
    const std::string& refusal() const;
    // After a successful readHeader: what the file is when it is no RGB image of 8 or 16 bits per
    // channel, such as "a CMYK TIFF image"; empty when it is one.
    std::string untakenKind() const;

    MetadataPtr metadata() const override;
    ColorProfilePtr colorProfile() const override;
    // Empty for layouts that cannot be loaded and for a strip or tile that does not decode whole
    // (refusal says which); throws ImageIOException "Unsupported image format" when no pixel format
    // fits the samples.
    util::SharedPtr<imaging::ImageSource> load(const ProgressFunction& progress) override;
    using ImageLoaderInterface::load;

    struct Impl;

private:
    std::unique_ptr<Impl> _impl;
};

} // namespace oru::imgio
