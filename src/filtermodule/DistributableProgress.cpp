/*
 * Keeps each node's fraction and sends every change, scaled by the node's weight, up to its
 * parent. Setting a value is done as adding the difference to the current one.
 */
#include "filtermodule/DistributableProgress.h"

#include "assert/Assert.h"

#include <algorithm>

namespace oru::plugin_common {

DistributableProgress::DistributableProgress(double weight, Ptr parent, ReportFunction report)
    : _weight(weight), _parent(std::move(parent)), _report(std::move(report))
{
}

DistributableProgress::Ptr DistributableProgress::create(ReportFunction report)
{
    return Ptr(new DistributableProgress(1.0, Ptr(), std::move(report)));
}

DistributableProgress::Ptr DistributableProgress::createChild(const Ptr& parent, double weight)
{
    return Ptr(new DistributableProgress(weight, parent, ReportFunction()));
}

// A delta of 0.4 on a child of weight 0.25 adds 0.1 to its parent. Slight overshoot is tolerated,
// and the reported value is clamped.
void DistributableProgress::addProgress(double delta)
{
    sync::ScopedLock lock(_mutex);
    const double abs = _progress + delta;
    ORU_ASSERT((-0.1 < abs) && (abs < 1.1));
    // The parent hears of the change before this node stores it.
    if (_parent)
        _parent->addProgress(delta * _weight);
    if (!_report.empty())
        _report(std::clamp(abs, 0.0, 1.0));
    _progress += delta;
}

void DistributableProgress::setProgress(double val)
{
    ORU_ASSERT((-0.1 < val) && (val < 1.1));
    double current;
    {
        // The lock ends with this block because addProgress takes the same mutex.
        sync::ScopedLock lock(_mutex);
        current = _progress;
    }
    addProgress(val - current);
}

double DistributableProgress::progress() const
{
    sync::ScopedLock lock(_mutex);
    return _progress;
}

} // namespace oru::plugin_common
