#pragma once
// What every image file loader offers: its metadata, its colour profile and the decoded image as a
// tiled source. Callers construct over an open stream, call the loader's readHeader, then ask
// metadata and profile as often as they like, then load once.

#include <cstdint>

#include "imgio/ProfileOpener.h"
#include "util/Function.h"
#include "util/SharedPtr.h"

namespace oru::imaging {
class ImageSource;
}

namespace oru::imgio {

class Metadata;

using ProgressFunction = util::Function1<void, double>;
using MetadataPtr = util::SharedPtr<Metadata>;

class ImageLoaderInterface
{
public:
    ImageLoaderInterface() = default;
    ImageLoaderInterface(const ImageLoaderInterface&) = delete;
    ImageLoaderInterface& operator=(const ImageLoaderInterface&) = delete;
    virtual ~ImageLoaderInterface() = default;

    // A new copy of the loader's metadata, which the caller may change.
    virtual MetadataPtr metadata() const = 0;
    // The profile the file's metadata names; empty when there is none or the image is grey.
    virtual ColorProfilePtr colorProfile() const = 0;
    // The whole image, upright; empty on failure.
    virtual util::SharedPtr<imaging::ImageSource> load(const ProgressFunction& progress) = 0;

    util::SharedPtr<imaging::ImageSource> load() { return load(ProgressFunction()); }
};

} // namespace oru::imgio
