#pragma once
// Renders presets through the application's filter-module serializer and a filter graph, then
// into the output colour space, with the photograph's alpha merged back when it has one.

#include "math/Vec.h"
#include "plugin/common/stylebrowser/IPresetImageProvider.h"

namespace oru::plugin_common {

class BasePresetImageProvider : public IPresetImageProvider
{
public:
    BasePresetImageProvider();
    ~BasePresetImageProvider() override;

    imaging::Image::Ptr renderPresetOnImage(const util::WeakPtr<Preset>& preset, const imaging::Image::Ptr& input,
                                            const ImageMap& images) override;
    imaging::ImagePyramid::Ptr renderPreset(const util::WeakPtr<Preset>& preset,
                                            const imaging::ImagePyramid::Ptr& input,
                                            const PyramidMap& imageDataMap) override;

    // The full size of the photograph that the rendering stands for (texture scaling); the image
    // handler's source size in the editor.
    void setFullImageSize(const math::Vec2i& size) { _fullImageSize = size; }

private:
    math::Vec2i _fullImageSize{0, 0};
};

} // namespace oru::plugin_common
