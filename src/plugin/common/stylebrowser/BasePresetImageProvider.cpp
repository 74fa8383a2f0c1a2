#include "plugin/common/stylebrowser/BasePresetImageProvider.h"

namespace oru::plugin_common {

BasePresetImageProvider::BasePresetImageProvider() = default;
BasePresetImageProvider::~BasePresetImageProvider() = default;

imaging::Image::Ptr BasePresetImageProvider::renderPresetOnImage(const util::WeakPtr<Preset>&, const imaging::Image::Ptr&,
                                                                 const ImageMap&)
{
    return {};
}

imaging::ImagePyramid::Ptr BasePresetImageProvider::renderPreset(const util::WeakPtr<Preset>&,
                                                                 const imaging::ImagePyramid::Ptr&, const PyramidMap&)
{
    return {};
}

} // namespace oru::plugin_common
