#pragma once
// What every image file loader offers: its properties, its embedded colour profile and the decoded
// image as a tiled source. Callers construct over an open stream, call the loader's readHeader,
// then ask properties and profile as often as they like, then load once.

#include <cstdint>
#include <vector>

#include "imgio/LoaderProperties.h"
#include "util/Function.h"
#include "util/SharedPtr.h"

namespace oru::imaging {
class ImageSource;
}

namespace oru::imgio {

using ProgressFunction = util::Function1<void, double>;

class ImageLoaderInterface
{
public:
    ImageLoaderInterface() = default;
    ImageLoaderInterface(const ImageLoaderInterface&) = delete;
    ImageLoaderInterface& operator=(const ImageLoaderInterface&) = delete;
    virtual ~ImageLoaderInterface() = default;

    // A copy the caller may change.
    virtual LoaderProperties properties() const = 0;
    // The ICC bytes embedded in the file; empty when there are none or the image is grey.
    virtual std::vector<std::uint8_t> colorProfileBytes() const = 0;
    // The whole image, upright; empty on failure.
    virtual util::SharedPtr<imaging::ImageSource> load(const ProgressFunction& progress) = 0;

    util::SharedPtr<imaging::ImageSource> load() { return load(ProgressFunction()); }
};

} // namespace oru::imgio
