/*
 * Forwards the control point interface to one filter, which the constructor reaches through its
 * reference and keeps as a raw pointer. The forwarding calls take no lock of their own, so a
 * caller that needs the filter held calls lock or lockShared first and keeps the returned pointer
 * while it works. Both return this same adapter in a new pointer, whose release frees the filter's
 * lock.
 */
#include "guiext/zonepin/ControlPointFilterAdapter.h"

namespace oru::guiext {

// _filter is read out of _reference, not out of the moved-from argument. This relies on _reference
// being declared before _filter, as members are initialised in declaration order.
ControlPointFilterAdapter::ControlPointFilterAdapter(filtering::FilterReference filter)
    : _reference(std::move(filter)), _filter(_reference->unsafeGet())
{
}

util::SharedPtr<IControlPointFilter> ControlPointFilterAdapter::create(filtering::FilterReference filter)
{
    return util::SharedPtr<IControlPointFilter>(new ControlPointFilterAdapter(std::move(filter)));
}

util::SharedPtr<IControlPointFilter> ControlPointFilterAdapter::lock()
{
    // The filter's lock lives as long as the returned pointer: its deleter holds it.
    auto held = util::makeShared<util::SharedPtr<filtering::Filter>>(_reference->lock());
    // This pointer has its own reference count and its deleter leaves the adapter alone, so the
    // adapter must outlive it.
    return util::SharedPtr<IControlPointFilter>(this, [held]() mutable { held->reset(); });
}

util::SharedPtr<IControlPointFilter> ControlPointFilterAdapter::lockShared()
{
    auto held = util::makeShared<util::SharedPtr<filtering::Filter>>(_reference->lockShared());
    return util::SharedPtr<IControlPointFilter>(this, [held]() mutable { held->reset(); });
}

Handle ControlPointFilterAdapter::addHandle() { return _filter->addHandle(); }

void ControlPointFilterAdapter::removeHandle(Handle handle) { _filter->removeHandle(handle); }

bool ControlPointFilterAdapter::hasHandle(Handle handle) const { return _filter->hasHandle(handle); }

uint64_t ControlPointFilterAdapter::handleCount() const { return _filter->handleCount(); }

uint64_t ControlPointFilterAdapter::maxHandleCount() const { return _filter->maxHandleCount(); }

std::vector<Handle> ControlPointFilterAdapter::handles() const
{
    // The ids are copied, so the caller's list stays the same when handles are added or removed
    // later.
    const auto& ids = _filter->handleIds();
    return std::vector<Handle>(ids.begin(), ids.end());
}

std::vector<HandleParameterDeclaration> ControlPointFilterAdapter::handleParameters() const
{
    std::vector<HandleParameterDeclaration> result;
    for (int32_t i = 0; i < _filter->getHandleParameterCount(); ++i) {
        const auto* info = _filter->handleParameterInfo(i);
        HandleParameterDeclaration d;
        d.name = info->name;
        d.components = info->components;
        // All four slots are copied, whatever the number of components.
        for (int k = 0; k < 4; ++k) {
            d.defaultValue[k] = info->defaultValue[k];
            d.minValue[k] = info->minValue[k];
            d.maxValue[k] = info->maxValue[k];
        }
        result.push_back(d);
    }
    return result;
}

bool ControlPointFilterAdapter::getHandleParameter(Handle handle, const text::FastString& name, float values[4]) const
{
    const auto* v = _filter->getHandleParameter(handle, name);
    // On false, values is left untouched.
    if (!v)
        return false;
    for (int k = 0; k < 4; ++k)
        values[k] = v->values[k];
    return true;
}

void ControlPointFilterAdapter::setHandleParameter(Handle handle, const text::FastString& name, int count,
                                                   const float* values)
{
    // Names are resolved to an index first; a name the filter doesn't know is silently ignored.
    int32_t pidx = _filter->handleParameterIndex(name);
    if (pidx < 0)
        return;
    _filter->setHandleParameterValues(handle, pidx, count, values);
}

util::Signal<>& ControlPointFilterAdapter::handlesChanged() { return _filter->handlesChanged; }

} // namespace oru::guiext
