#pragma once
// Renders a preset's filter state on given images (the thumbnail calculator's worker).

#include "imaging/Image.h"
#include "imaging/ImagePyramid.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"

#include <map>

namespace oru::plugin_common {

class Preset;

class IPresetImageProvider
{
public:
    using PyramidMap = std::map<text::FastString, imaging::ImagePyramid::Ptr>;
    using ImageMap = std::map<text::FastString, imaging::Image::Ptr>;

    IPresetImageProvider() = default;
    IPresetImageProvider(const IPresetImageProvider&) = delete;
    IPresetImageProvider& operator=(const IPresetImageProvider&) = delete;
    virtual ~IPresetImageProvider() = default;

    // Empty when the preset is gone or cannot be rendered.
    virtual imaging::Image::Ptr renderPresetOnImage(const util::WeakPtr<Preset>& preset,
                                                    const imaging::Image::Ptr& input, const ImageMap& images) = 0;
    virtual imaging::ImagePyramid::Ptr renderPreset(const util::WeakPtr<Preset>& preset,
                                                    const imaging::ImagePyramid::Ptr& input,
                                                    const PyramidMap& imageDataMap) = 0;
};

} // namespace oru::plugin_common
