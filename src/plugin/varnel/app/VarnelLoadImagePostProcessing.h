#pragma once
// The inputs of the conversion graph that depend on the photograph alone: five paper textures and
// seven local-contrast transfer images, computed once per loaded image on a worker.

#include "filtermodule/DistributableProgress.h"
#include "gui/AutoSignal.h"
#include "imaging/Image.h"
#include "imaging/ImagePyramid.h"
#include "plugin/common/imagehandling/BaseImageHandler.h"
#include "text/FastString.h"

#include <functional>
#include <future>
#include <memory>
#include <utility>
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

// The five textures being read and scaled for images of the given level-0 sizes (largest first,
// each once), one job each. A job's failure is raised by its future.
using TextureLevels = std::vector<std::pair<math::Vec2i, imaging::ImagePyramid::Ptr>>;
struct PendingTextures
{
    std::vector<math::Vec2i> sizes;
    std::vector<std::future<TextureLevels>> textures;
};

// Starts the textures for the level-0 sizes an image will have (any order, repeats allowed), so
// that they are made while the image itself is still being set up.
std::shared_ptr<PendingTextures> startTextures(const std::vector<math::Vec2i>& inputSizes);
// The same for sizes already largest first, each texture reporting to the progress given for it.
std::shared_ptr<PendingTextures>
startTextures(const std::vector<math::Vec2i>& sizes,
              const std::function<plugin_common::DistributableProgress::Ptr(int)>& progressOf);

// One entry per distinct level-0 size of the handler's input pyramids, each with "texture1" ..
// "texture5" (those that loaded) and the seven transfer inputs. A texture file that cannot be
// opened throws (filesystem::RAFException) and nothing is returned. Textures started early are
// used when they were made for the handler's sizes, and otherwise made again.
InputImageData computeInputImageData(const plugin_common::BaseImageHandler::Ptr& handler,
                                     const PreprocessingProgressSignal& progress,
                                     const std::shared_ptr<PendingTextures>& early = {});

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
