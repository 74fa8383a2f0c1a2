#pragma once
// Loads a PNG file as 8- or 16-bit RGB or RGBA (16-bit samples in native byte order).

#include <memory>
#include <string>

#include "imgio/ImageLoaderInterface.h"

namespace oru::filesystem {
class RandomAccessFile;
}

namespace oru::imgio {

class PngLoader : public ImageLoaderInterface
{
public:
    // The stream is not owned and must stay open while the loader lives.
    explicit PngLoader(filesystem::RandomAccessFile* stream);
    ~PngLoader() override;

    // False on any refusal (logged), and when the header was read already.
    bool readHeader();

    // Why readHeader refused the file, or load found its image data damaged or cut short, when the
    // reason is one a person can act on; else empty.
    const std::string& refusal() const;

    MetadataPtr metadata() const override;
    ColorProfilePtr colorProfile() const override;
    // Empty before a successful readHeader, on a second call and on damaged image data.
    util::SharedPtr<imaging::ImageSource> load(const ProgressFunction& progress) override;
    using ImageLoaderInterface::load;

    struct Impl;

private:
    std::unique_ptr<Impl> _impl;
};

} // namespace oru::imgio
