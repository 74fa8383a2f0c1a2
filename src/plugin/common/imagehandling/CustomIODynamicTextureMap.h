#pragma once
// The plug-in's texture map: reads textures and thumbnails through the program's image loaders
// (chosen by the file's content), writes thumbnails as JPEG and takes its colour space and gamma
// from the working colour space manager.

#include "filtermodule/DynamicTextureMap.h"

namespace oru::plugin_common {

class CustomIODynamicTextureMap : public filtermodule::DynamicTextureMap
{
public:
    ~CustomIODynamicTextureMap() override;

    LoadedImage loadImage(const ProgressFunction& progress, const text::FastString& path) override;
    // Always JPEG, whatever the extension says.
    void saveImage(const text::FastString& path, const imaging::Image::Ptr& image) override;
    // Without a working colour space manager the image is returned unconverted.
    imaging::Image::Ptr convertToWorkingSpace(const imaging::Image::Ptr& image,
                                              const icc::ColorProfile::Ptr& profile) override;
    // 1.8 without a working colour space manager.
    float workingGamma() override;

private:
    explicit CustomIODynamicTextureMap(const text::FastString& cacheFolder);
    friend util::SharedPtr<filtermodule::DynamicTextureMap>
    createCustomIODynamicTextureMap(const text::FastString& cacheFolder);
};

// The only way the map is made.
util::SharedPtr<filtermodule::DynamicTextureMap> createCustomIODynamicTextureMap(const text::FastString& cacheFolder);

} // namespace oru::plugin_common
