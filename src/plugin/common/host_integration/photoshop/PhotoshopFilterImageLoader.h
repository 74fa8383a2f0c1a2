#pragma once
// The host's filter rectangle as a loaded image: read through the filter record in tiles of
// 256 x 256 pixels, with the document's metadata and colour profile.

#include "imgio/ImageLoaderInterface.h"
#include "plugin/common/host_integration/photoshop/filter/PhotoshopFilterRecord.h"

namespace oru::photoshop::imageio {

class PhotoshopFilterImageLoader : public imgio::ImageLoaderInterface
{
public:
    explicit PhotoshopFilterImageLoader(const PhotoshopFilterRecord::Ptr& record) : _record(record) {}

    imgio::MetadataPtr metadata() const override;
    imgio::ColorProfilePtr colorProfile() const override;
    // Empty when the host refuses a tile or hands out a buffer that does not fit the tile.
    util::SharedPtr<imaging::ImageSource> load(const imgio::ProgressFunction& progress) override;
    using imgio::ImageLoaderInterface::load;

private:
    PhotoshopFilterRecord::Ptr _record;
};

} // namespace oru::photoshop::imageio
