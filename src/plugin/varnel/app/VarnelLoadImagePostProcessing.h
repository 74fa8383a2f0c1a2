#pragma once
// The inputs of the conversion graph that depend on the photograph alone: five paper textures and
// seven local-contrast transfer images, computed once per loaded image on a worker.

#include "gui/AutoSignal.h"
#include "imaging/Image.h"
#include "imaging/ImagePyramid.h"
#include "plugin/common/io/BaseImageHandler.h"
#include "text/FastString.h"

#include <vector>

namespace oru::varnel {

using InputImageData = plugin_common::BaseImageHandler::ImageDataMap;
// Signals carry one argument: the fraction done (0 to 1) and the text to show with it.
struct PreprocessingProgress
{
    double fraction = 0.0;
    text::FastString text;
};
using PreprocessingProgressSignal = gui::AutoSignal<PreprocessingProgress>;
using ImageList = std::vector<imaging::Image::Ptr>;

// One entry per distinct level-0 size of the handler's input pyramids, each with "texture1" ..
// "texture5" (those that loaded) and the seven transfer inputs. A texture file that cannot be
// opened throws (filesystem::RAFException) and nothing is returned.
InputImageData computeInputImageData(const plugin_common::BaseImageHandler::Ptr& handler,
                                     const PreprocessingProgressSignal& progress);

// The folder the textures are read from; the application's resource folder plus "textures/"
// unless a test set another one (empty restores the default).
text::FastString textureDirectory();
void setTextureDirectory(const text::FastString& folder);

// The sizes of a scaled texture's pyramid: from the start size (each side at least 1) halving,
// rounded up, down to 1 x 1.
std::vector<math::Vec2i> textureLevelSizes(math::Vec2i start);

imaging::ImagePyramid::Ptr computeLscStructureTransfer(const ImageList& inputImages);
imaging::ImagePyramid::Ptr computeLscFineStructureTransfer(const ImageList& inputImages);
imaging::ImagePyramid::Ptr computeLscSoftContrastTransfer(const ImageList& inputImages);
imaging::ImagePyramid::Ptr computeSinterAdaptiveBrightnessTransfer(const ImageList& inputImages);
imaging::ImagePyramid::Ptr computeSinterHiKeyTransfer(const ImageList& inputImages);
imaging::ImagePyramid::Ptr computeSinterLowKeyTransfer(const ImageList& inputImages);
imaging::ImagePyramid::Ptr computeSinterHiKeyLowKeyTransfer(const ImageList& inputImages);

} // namespace oru::varnel
