// Presets for scripts: the preset library lives above the application base, so the product's
// controller, which has both, applies them.

#include "plugin/varnel/app/VarnelApplicationController.h"

#include "plugin/common/stylebrowser/Preset.h"
#include "plugin/common/stylebrowser/PresetDataController.h"

namespace oru::varnel {

bool VarnelApplicationController::applyPresetByName(const text::FastString& name, bool asStyle)
{
    if (!presetDataController)
        return false;
    // The library loads on a thread of its own from start-up on; a script's first command can come
    // before it has read every preset.
    presetDataController->waitForLoading();
    const auto preset = presetDataController->findPreset(name);
    if (!preset)
        return false;
    if (asStyle)
        presetDataController->applyStyle(preset, false);
    else
        presetDataController->applyPreset(preset, false);
    return true;
}

} // namespace oru::varnel
