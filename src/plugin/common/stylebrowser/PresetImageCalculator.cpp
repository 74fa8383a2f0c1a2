#include "plugin/common/stylebrowser/PresetImageCalculator.h"

namespace oru::plugin_common {

struct PresetImageCalculator::Impl
{
};

PresetImageCalculator::PresetImageCalculator(const util::SharedPtr<IPresetImageProvider>&, double)
    : _impl(util::makeShared<Impl>())
{
}
PresetImageCalculator::~PresetImageCalculator() = default;
void PresetImageCalculator::setInputSource(const InputSource&) {}
void PresetImageCalculator::requestImage(const util::WeakPtr<Preset>&) {}
math::GenVec<double, 2> PresetImageCalculator::thumbnailSize() const { return {}; }
void PresetImageCalculator::updateMiniImage() {}
void PresetImageCalculator::stop() {}
math::GenVec<double, 2> PresetImageCalculator::boxSize(double, double, double) { return {}; }
math::Recti PresetImageCalculator::cropRect(const math::Vec2i&, const math::GenVec<double, 2>&) { return {}; }

} // namespace oru::plugin_common
