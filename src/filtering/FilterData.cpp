/*
 * Keeps a filter's declarations and current values and answers lookups by name or index. Declaring
 * appends an entry to a vector and records its position in a name map; lookups by name turn the
 * name into that position and hand over to the index versions. Handles copy the handle parameter
 * declarations as they stand at that moment, so those belong before the first addHandle. No lock
 * is taken here, so callers must serialise changes themselves.
 */
#include "filtering/FilterData.h"

#include "assert/Assert.h"
#include "debug/Log.h"

#include <cmath>
#include <typeinfo>

namespace oru::filtering {

// The custom value sits in a unique_ptr, so a copy has to clone it. Two copies therefore own
// separate objects, and replacing the value in one leaves the other as it was.
FilterData::ParameterInfo::ParameterInfo(const ParameterInfo& other)
    : HandleParameterInfo(other), customValue(other.customValue ? other.customValue->clone() : nullptr)
{
}

FilterData::ParameterInfo& FilterData::ParameterInfo::operator=(const ParameterInfo& other)
{
    if (this != &other) {
        // The clone is made in a local first, so if it throws, this object still holds its old
        // value. Assigning from std::move picks the move assignment, which is why this does not
        // call itself again.
        ParameterInfo copy(other);
        *this = std::move(copy);
    }
    return *this;
}

FilterData::~FilterData() = default;

namespace {

template <class Info>
void fillInfo(Info& info, const text::FastString& name, int64_t components, const float* defaultValue,
              const float* minValue, const float* maxValue)
{
    info.name = name;
    info.components = components;
    // The clamp keeps the copy inside the four-slot arrays, and a negative count copies nothing.
    // With components 3, slots 0 to 2 are filled and slot 3 keeps its initial 0.
    const int64_t n = components < 0 ? 0 : (components > 4 ? 4 : components);
    for (int64_t k = 0; k < n; ++k) {
        info.value[k] = defaultValue[k];
        info.defaultValue[k] = defaultValue[k];
        info.minValue[k] = minValue[k];
        info.maxValue[k] = maxValue[k];
    }
}

bool mapsToIndex(const std::map<text::FastString, int32_t>& index, const text::FastString& name)
{
    auto it = index.find(name);
    return it != index.end() && it->second != -1;
}

void logOutOfRange(const text::FastString& name, int64_t k, float value, float minValue, float maxValue)
{
    ORU_LOG(debug::LogDebug, "Parameter set out of range: %*, value #%*: %*, range [%*, %*]")
        % name % static_cast<long long>(k) % static_cast<double>(value) % static_cast<double>(minValue)
        % static_cast<double>(maxValue);
}

} // namespace

// Duplicate names are accepted; sourceIndex then finds the first one, unlike parameters, where the
// latest wins.
uint64_t FilterData::addSource(const text::FastString& name)
{
    _sources.push_back(name);
    return _sources.size() - 1;
}

int32_t FilterData::addParameter(const text::FastString& name, int64_t components, const float* defaultValue,
                                 const float* minValue, const float* maxValue, uint8_t integral)
{
    ORU_ASSERT(components <= 4);
    if (mapsToIndex(_parameterIndex, name)) {
        ORU_LOG(debug::LogError, "Adding an already existing parameter on top: %*") % name;
        ORU_ASSERT(false);
    }
    ParameterInfo info;
    fillInfo(info, name, components, defaultValue, minValue, maxValue);
    info.integral = integral;
    _parameters.push_back(std::move(info));
    const int32_t index = static_cast<int32_t>(_parameters.size() - 1);
    // A repeated name now points at the new entry, while the old one stays reachable by index. If
    // a name sat at 0 and is declared again as entry 3, lookups by name give 3.
    _parameterIndex[name] = index;
    return index;
}

int32_t FilterData::addCustomParameter(const text::FastString& name, const CustomValue& prototype)
{
    if (mapsToIndex(_parameterIndex, name)) {
        ORU_LOG(debug::LogError, "Adding an already existing parameter on top: %*") % name;
        ORU_ASSERT(false);
    }
    ParameterInfo info;
    info.name = name;
    // The clone makes the parameter independent of the caller's prototype. The component count
    // stays 0, which setCustomValue insists on.
    info.customValue.reset(prototype.clone());
    _parameters.push_back(std::move(info));
    const int32_t index = static_cast<int32_t>(_parameters.size() - 1);
    _parameterIndex[name] = index;
    return index;
}

// Handles that already exist do not gain the new parameter, since their value lists were filled
// when they were added.
int32_t FilterData::addHandleParameter(const text::FastString& name, int64_t components, const float* defaultValue,
                                       const float* minValue, const float* maxValue)
{
    ORU_ASSERT(components <= 4);
    if (mapsToIndex(_handleParameterIndex, name)) {
        ORU_LOG(debug::LogError, "Adding an already existing handle parameter on top: %*") % name;
        ORU_ASSERT(false);
    }
    HandleParameterInfo info;
    fillInfo(info, name, components, defaultValue, minValue, maxValue);
    _handleParameters.push_back(info);
    const int32_t index = static_cast<int32_t>(_handleParameters.size() - 1);
    _handleParameterIndex[name] = index;
    return index;
}

text::FastString FilterData::getSourceName(uint64_t i) const
{
    return i < _sources.size() ? _sources[i] : text::FastString();
}

uint64_t FilterData::sourceIndex(const text::FastString& name) const
{
    for (uint64_t i = 0; i < _sources.size(); ++i) {
        if (_sources[i] == name)
            return i;
    }
    return NoIndex;
}

int32_t FilterData::parameterIndex(const text::FastString& name, bool logIfMissing) const
{
    auto it = _parameterIndex.find(name);
    if (it != _parameterIndex.end() && it->second != -1)
        return it->second;
    if (logIfMissing)
        ORU_LOG(debug::LogError, "Parameter not found: %*") % name;
    // The index overloads reject -1, so a caller may pass this result straight on and get null
    // back.
    return -1;
}

int32_t FilterData::handleParameterIndex(const text::FastString& name, bool logIfMissing) const
{
    auto it = _handleParameterIndex.find(name);
    if (it != _handleParameterIndex.end() && it->second != -1)
        return it->second;
    if (logIfMissing)
        ORU_LOG(debug::LogError, "Parameter not found: %*") % name;
    return -1;
}

bool FilterData::hasParameter(const text::FastString& name) const
{
    return mapsToIndex(_parameterIndex, name);
}

bool FilterData::hasHandleParameter(const text::FastString& name) const
{
    return mapsToIndex(_handleParameterIndex, name);
}

text::FastString FilterData::getParameterName(int32_t pidx) const
{
    if (!ORU_VERIFY(pidx >= 0 && pidx < (int)_parameters.size()))
        return text::FastString();
    return _parameters[pidx].name;
}

text::FastString FilterData::getHandleParameterName(int32_t pidx) const
{
    if (!ORU_VERIFY(pidx >= 0 && pidx < (int)_handleParameters.size()))
        return text::FastString();
    return _handleParameters[pidx].name;
}

// A bad index gives a quiet null here, whereas parameterValues reports it through ORU_VERIFY.
// Either pointer leads into the vector and may go stale when another parameter is declared.
const FilterData::ParameterInfo* FilterData::parameterInfo(int32_t pidx) const
{
    return pidx >= 0 && pidx < (int)_parameters.size() ? &_parameters[pidx] : nullptr;
}

const FilterData::ParameterInfo* FilterData::parameterInfo(const text::FastString& name) const
{
    return parameterInfo(parameterIndex(name));
}

const FilterData::HandleParameterInfo* FilterData::handleParameterInfo(int32_t pidx) const
{
    return pidx >= 0 && pidx < (int)_handleParameters.size() ? &_handleParameters[pidx] : nullptr;
}

const FilterData::HandleParameterInfo* FilterData::handleParameterInfo(const text::FastString& name) const
{
    return handleParameterInfo(handleParameterIndex(name));
}

const float* FilterData::parameterValues(int32_t pidx) const
{
    if (!ORU_VERIFY(pidx >= 0 && pidx < (int)_parameters.size()))
        return nullptr;
    return _parameters[pidx].value;
}

const float* FilterData::parameterValues(const text::FastString& name) const
{
    return parameterValues(parameterIndex(name));
}

// Null means either a bad index or a plain float parameter. A successful setCustomValue replaces
// the object, so the pointer must not be kept across a change.
const CustomValue* FilterData::customValue(int32_t pidx) const
{
    if (!(pidx >= 0 && pidx < (int)_parameters.size())) {
        ORU_ASSERT(false);
        return nullptr;
    }
    return _parameters[pidx].customValue.get();
}

const CustomValue* FilterData::customValue(const text::FastString& name) const
{
    return customValue(parameterIndex(name));
}

// Map nodes do not move, so the pointer survives adding and removing other handles and ends with
// the removal of this one.
FilterData::Handle* FilterData::findHandle(uint64_t id)
{
    auto it = _handles.find(id);
    if (!ORU_VERIFY(it != _handles.end()))
        return nullptr;
    return &it->second;
}

const FilterData::Handle* FilterData::findHandle(uint64_t id) const
{
    auto it = _handles.find(id);
    if (!ORU_VERIFY(it != _handles.end()))
        return nullptr;
    return &it->second;
}

const FilterData::HandleParameterValue* FilterData::handleParameterValues(uint64_t id, int32_t pidx) const
{
    const Handle* hnd = findHandle(id);
    if (!hnd)
        return nullptr;
    // Checked against the handle's own list, which is shorter than the declarations when a
    // parameter was declared after the handle was added.
    if (!ORU_VERIFY(pidx >= 0 && pidx < (int)hnd->parameters.size()))
        return nullptr;
    return &hnd->parameters[pidx];
}

const FilterData::HandleParameterValue* FilterData::getHandleParameter(uint64_t id,
                                                                       const text::FastString& name) const
{
    return handleParameterValues(id, handleParameterIndex(name));
}

// 0 stands both for an unknown handle and for a word that was never set; hasHandle tells them
// apart.
uintptr_t FilterData::handleUserData(uint64_t id) const
{
    const Handle* hnd = findHandle(id);
    return hnd ? hnd->userData : 0;
}

void FilterData::setHandleUserData(uint64_t id, uintptr_t word)
{
    if (Handle* hnd = findHandle(id))
        hnd->userData = word;
}

uintptr_t FilterData::handleParameterUserData(uint64_t id, const text::FastString& name) const
{
    const HandleParameterValue* v = getHandleParameter(id, name);
    return v ? v->userData : 0;
}

void FilterData::setHandleParameterUserData(uint64_t id, const text::FastString& name, uintptr_t word)
{
    Handle* hnd = findHandle(id);
    if (!hnd)
        return;
    const int32_t pidx = handleParameterIndex(name);
    if (!ORU_VERIFY(pidx >= 0 && pidx < (int)hnd->parameters.size()))
        return;
    hnd->parameters[pidx].userData = word;
}

// Compares and stores slot by slot, and returns whether a slot changed. With {1, 2} stored and {1,
// 3} passed, slot 1 alone is written and the result is true; the same call again returns false.
bool FilterData::setParameterValues(int32_t pidx, int64_t count, const float* values)
{
    if (!(pidx >= 0 && pidx < getParameterCount())) {
        ORU_ASSERT(false);
        return false;
    }
    ParameterInfo& info = _parameters[pidx];
    if (!ORU_VERIFY(!_parameters[pidx].customValue))
        return false;
    if (!ORU_VERIFY(info.components == count))
        return false;
    bool changed = false;
    for (int64_t i = 0; i < count; ++i) {
        // The negated >= also catches NaN, for which ordered comparisons are false. The range is
        // reported, not enforced: with [0, 1], a value of 1.5 is logged and still stored if the
        // assertion lets execution go on.
        if (!(values[i] >= info.minValue[i]) || values[i] > info.maxValue[i]) {
            ORU_ASSERT(values[i] >= info.minValue[i] && values[i] <= info.maxValue[i]);
            logOutOfRange(info.name, i, values[i], info.minValue[i], info.maxValue[i]);
        }
        if (!std::isfinite(values[i])) {
            ORU_LOG(debug::LogError, "Setting not finite (NaN or Inf) value for Parameter id = %*") % pidx;
            return false;
        }
        if (info.value[i] != values[i]) {
            info.value[i] = values[i];
            changed = true;
        }
    }
    return changed;
}

bool FilterData::setCustomValue(int32_t pidx, const CustomValue& value)
{
    if (!(pidx >= 0 && pidx < getParameterCount())) {
        ORU_ASSERT(false);
        return false;
    }
    ParameterInfo& info = _parameters[pidx];
    // Comparing typeid gives the dynamic classes, which keeps the promise that equals makes to its
    // implementers. Float parameters are turned away here too.
    if (info.components != 0 || !info.customValue || typeid(*info.customValue) != typeid(value)) {
        ORU_ASSERT(false);
        return false;
    }
    if (info.customValue->equals(value))
        return false;
    info.customValue.reset(value.clone());
    return true;
}

uint64_t FilterData::addHandle()
{
    // With the default limit of 0 every call is refused; with a limit of 2, a third handle gets
    // NoHandle and nothing is stored.
    if (!ORU_VERIFY(_handles.size() + 1 <= _maxHandleCount))
        return NoHandle;
    Handle hnd;
    hnd.parameters.reserve(_handleParameters.size());
    for (const HandleParameterInfo& info : _handleParameters) {
        HandleParameterValue v;
        for (int k = 0; k < 4; ++k)
            v.values[k] = info.value[k];
        hnd.parameters.push_back(v);
    }
    // The counter goes up before use, so ids in fresh data run 1, 2, 3. Removal does not lower it:
    // removing 3 and adding again gives 4, so a stale 3 does not reach the new handle.
    ++_lastHandleId;
    const uint64_t id = static_cast<uint64_t>(static_cast<int64_t>(_lastHandleId));
    _handles.emplace(id, std::move(hnd));
    _handleIds.insert(id);
    return id;
}

void FilterData::removeHandle(uint64_t id)
{
    auto it = _handles.find(id);
    if (!ORU_VERIFY(it != _handles.end()))
        return;
    // The map and the id set must lose the id together, since lookups use the map while handleIds
    // exposes the set.
    _handles.erase(it);
    _handleIds.erase(id);
}

bool FilterData::setHandleParameterValues(uint64_t id, int32_t pidx, int64_t count, const float* values)
{
    auto it = _handles.find(id);
    if (!ORU_VERIFY(it != _handles.end()))
        return false;
    Handle& hnd = it->second;
    if (!ORU_VERIFY(pidx >= 0 && pidx < (int)hnd.parameters.size()))
        return false;
    const HandleParameterInfo& info = _handleParameters[pidx];
    if (!ORU_VERIFY(_handleParameters[pidx].components == count))
        return false;
    if (count == 0)
        return false;
    // Handle values come from stored control-point files too: a NaN or an infinity must never reach
    // the kernels, so they are refused here as parameter values are.
    for (int64_t i = 0; i < count; ++i) {
        if (!std::isfinite(values[i])) {
            ORU_LOG(debug::LogError, "Setting not finite (NaN or Inf) value for handle parameter %* of handle %*")
                % info.name % static_cast<unsigned long long>(id);
            return false;
        }
    }
    // Storing starts after the whole input has passed the finite check, so a refusal leaves the
    // handle as it was. For {1, NaN}, slot 0 is not touched.
    bool changed = false;
    float* stored = hnd.parameters[pidx].values;
    for (int64_t i = 0; i < count; ++i) {
        if (!(values[i] >= info.minValue[i]) || values[i] > info.maxValue[i]) {
            ORU_ASSERT(values[i] >= _handleParameters[pidx].minValue[i] &&
                       values[i] <= _handleParameters[pidx].maxValue[i]);
            logOutOfRange(info.name, i, values[i], info.minValue[i], info.maxValue[i]);
        }
        if (stored[i] != values[i]) {
            stored[i] = values[i];
            changed = true;
        }
    }
    return changed;
}

} // namespace oru::filtering
