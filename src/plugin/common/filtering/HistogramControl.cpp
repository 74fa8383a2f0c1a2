/*
 * Creates the shared histogram control and connects callers' slots to its two signals,
 * histogramReady and updateRequested. The histogram getters return a default-constructed
 * Histogram.
 */
#include "plugin/common/filtering/HistogramControl.h"

#include "imaging/ImageData.h"
#include "thread/DelayedExecutor.h"

namespace oru::plugin_common {

util::SharedPtr<HistogramControl> HistogramControl::create()
{
    util::SharedPtr<HistogramControl> control(new HistogramControl);
    // The shared pointer exists only once the constructor has finished, so _self is filled in here
    // and cannot be used inside the constructor.
    control->_self = control;
    return control;
}
HistogramControl::HistogramControl() {}
HistogramControl::~HistogramControl() = default;
void HistogramControl::connectToImage() {}
void HistogramControl::disconnectFromImage() {}
void HistogramControl::markDirty() {}
void HistogramControl::requestUpdate() {}
HistogramControl::Histogram HistogramControl::histogram() const { return {}; }
// The returned connection is the caller's handle on this one slot.
util::Connection HistogramControl::connectHistogramReady(const util::Function0<void>& slot)
{
    return histogramReady.connect(slot);
}
util::Connection HistogramControl::connectUpdateRequested(const util::Function0<void>& slot)
{
    return updateRequested.connect(slot);
}
void HistogramControl::computeHistogram() {}
HistogramControl::Histogram HistogramControl::makeFallbackHistogram() { return {}; }
void HistogramControl::onTileFinished(const imaging::ComputedTileInfo&, const util::SharedPtr<imaging::ImageSource>&) {}
void HistogramControl::publish(const Histogram&) {}

} // namespace oru::plugin_common
