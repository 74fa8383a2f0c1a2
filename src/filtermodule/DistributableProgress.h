#pragma once
// One progress fraction (0 to 1) for a long operation whose parts run as weighted sub-operations:
// a child's progress flows up multiplied by the weights, and the root reports the clamped total.
// Nodes may be used from several threads; locks go child before parent, and the report function
// runs with them held, so it must not call back into the same nodes.

#include "sync/Mutex.h"
#include "util/Function.h"
#include "util/SharedPtr.h"

namespace oru::plugin_common {

class DistributableProgress
{
public:
    using Ptr = util::SharedPtr<DistributableProgress>;
    using ReportFunction = util::Function1<void, double>;

    DistributableProgress(const DistributableProgress&) = delete;
    DistributableProgress& operator=(const DistributableProgress&) = delete;

    static Ptr create(ReportFunction report);
    // The child keeps its parent alive.
    static Ptr createChild(const Ptr& parent, double weight);

    void addProgress(double delta);
    void setProgress(double value);
    double progress() const;
    double weight() const { return _weight; }

private:
    DistributableProgress(double weight, Ptr parent, ReportFunction report);

    double _progress = 0.0;
    double _weight;
    Ptr _parent;
    ReportFunction _report;
    mutable sync::Mutex _mutex;
};

} // namespace oru::plugin_common
