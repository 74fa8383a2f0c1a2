/*
 * Turns a preset's stored configuration into filter modules, sets them up for thumbnail drawing
 * and runs them over an input pyramid. The entry point for single images wraps them in pyramids
 * and goes through the pyramid one, so both follow the same path. Failures come back as an empty
 * pointer, so a caller has one thing to test.
 */
#include "plugin/common/stylebrowser/BasePresetImageProvider.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filtermodule/FilterGraphGenerator.h"
#include "filtermodule/FilterModel.h"
#include "filtermodule/Parameter.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/filtering/ImageProcessingUtils.h"
#include "plugin/common/filtering/WorkingColorSpaceManager.h"
#include "plugin/common/imagehandling/BaseImageHandler.h"
#include "plugin/common/modules/BaseFilterModuleSerializer.h"
#include "plugin/common/stylebrowser/Preset.h"

namespace oru::plugin_common {

using text::FastString;

BasePresetImageProvider::BasePresetImageProvider() = default;
BasePresetImageProvider::~BasePresetImageProvider() = default;

imaging::ImagePyramid::Ptr BasePresetImageProvider::renderPreset(const util::WeakPtr<Preset>& weak,
                                                                 const imaging::ImagePyramid::Ptr& input,
                                                                 const PyramidMap& imageDataMap)
{
    // The strong reference keeps the preset alive for the whole render, even if the library drops
    // it meanwhile.
    auto preset = weak.lock();
    if (!preset || !input)
        return {};
    auto app = ApplicationController::instance();
    ORU_ASSERT(app);
    if (!app || !app->filterModuleSerializer)
        return {};
    const auto modules = app->filterModuleSerializer->deserializeModuleList(preset->configurationRef(), true);
    if (modules.empty())
        return {};
    // One missing module fails the whole render: a result without that filter would show a look
    // the preset does not have.
    for (const auto& module : modules) {
        if (!module) {
            ORU_LOG(debug::LogWarning, "Filter module can not be created");
            return {};
        }
    }
    // Textures are drawn at thumbnail scale, not at the photograph's.
    const FastString thumbnailSwitch("TextureUseThumbnail");
    for (const auto& module : modules) {
        auto model = module->filterModel();
        if (!model || !model->hasParameter(thumbnailSwitch))
            continue;
        if (auto* parameter = model->findParameter(thumbnailSwitch)) {
            if (parameter->value().toString() != FastString("1"))
                parameter->value().fromString(FastString("1"));
        } else {
            ORU_LOG(debug::LogError, "Parameter not found: %*") % thumbnailSwitch;
        }
    }
    auto handler = app->imageHandler.get();
    // The full size is settled in three steps: the size set on this object, then the handler's
    // original size, then level 0 of the input. With {0, 0} set, no handler and a 210 x 126 input,
    // the graph is told 210 x 126. The width alone decides whether a size counts as unset.
    math::Vec2i fullSize = _fullImageSize;
    if (handler && fullSize.x <= 0)
        fullSize = handler->getOriginalImageSize();
    if (fullSize.x <= 0 && input->getLevel(0))
        fullSize = input->getLevel(0)->size();
    const filtermodule::FilterGraphGenerator graph(modules);
    auto result = graph.createResultImage(input, fullSize, imageDataMap);
    if (!result)
        return {};
    if (auto manager = WorkingColorSpaceManager::instance().lock())
        result = manager->convertFromWorkingColorSpaceToOutput(result);
    if (handler) {
        if (auto alpha = handler->getPresetAlphaPyramid())
            result = mergeAlphaChannel(result, alpha);
    }
    // Level 0 alone is kept, and a pyramid is built from it again.
    return result ? imaging::ImagePyramid::fromImage(result->getLevel(0)) : imaging::ImagePyramid::Ptr();
}

imaging::Image::Ptr BasePresetImageProvider::renderPresetOnImage(const util::WeakPtr<Preset>& preset,
                                                                 const imaging::Image::Ptr& input,
                                                                 const ImageMap& images)
{
    // A cheap way out before pyramids are built; renderPreset still locks the preset itself, since
    // it can go in between.
    if (preset.expired() || !input)
        return {};
    PyramidMap pyramids;
    for (const auto& [name, image] : images)
        pyramids[name] = imaging::ImagePyramid::fromImage(image);
    auto result = renderPreset(preset, imaging::ImagePyramid::fromImage(input), pyramids);
    return result ? result->getLevel(0) : imaging::Image::Ptr();
}

} // namespace oru::plugin_common
