/*
 * Splits declarations from values: a parameter keeps its current value inside its own declaration,
 * while each handle carries a separate value list laid out in handle parameter order. Name maps
 * lead to indexes, and indexes address the vectors. Pointers and references returned by the
 * accessors lead into this storage, so they follow later changes and end with the entry they point
 * to.
 */
#pragma once
// What a filter declares (sources, parameters, handle parameters) and the current values.
// A plain copyable value: snapshots of it are handed to image sources and never changed after.

#include "text/FastString.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace oru::filtering {

// Opaque parameter value a filter may declare besides float vectors.
class CustomValue
{
public:
    virtual ~CustomValue() = default;
    // Returns a new object that the caller owns; FilterData puts it straight into a unique_ptr.
    virtual CustomValue* clone() const = 0;
    // Called only with an object of the same dynamic class.
    virtual bool equals(const CustomValue& other) const = 0;
};

class FilterData
{
public:
    struct HandleParameterInfo
    {
        text::FastString name;
        // How many slots of the arrays below are in use, at most 4; 0 for a custom parameter.
        int64_t components = 0;
        // The current value of a parameter. For a handle parameter it is what addHandle copies
        // into a new handle.
        float value[4] = {0, 0, 0, 0};
        float minValue[4] = {0, 0, 0, 0};
        float maxValue[4] = {0, 0, 0, 0};
        float defaultValue[4] = {0, 0, 0, 0};
        uint8_t integral = 0;
    };

    // A parameter: a handle's fields and, for some, a value of the filter's own kind.
    struct ParameterInfo : HandleParameterInfo
    {
        // Null unless the entry came from addCustomParameter.
        std::unique_ptr<CustomValue> customValue;

        ParameterInfo() = default;
        ParameterInfo(const ParameterInfo& other);
        ParameterInfo& operator=(const ParameterInfo& other);
        // Being noexcept, the move lets a growing vector move its entries instead of cloning each
        // custom value.
        ParameterInfo(ParameterInfo&&) noexcept = default;
        ParameterInfo& operator=(ParameterInfo&&) noexcept = default;
    };

    struct HandleParameterValue
    {
        float values[4] = {0, 0, 0, 0};
        // A plain word carried along when the data is copied; nothing is freed through it here.
        uintptr_t userData = 0;
    };

    struct Handle
    {
        // Indexed like the handle parameter declarations, with the length they had when the handle
        // was added.
        std::vector<HandleParameterValue> parameters;
        uintptr_t userData = 0;
    };

    static constexpr uint64_t NoIndex = ~uint64_t(0);
    static constexpr uint64_t NoHandle = ~uint64_t(0);

    // Leaves the handle limit at 0, so addHandle refuses until data with a higher limit is
    // assigned.
    FilterData() = default;
    explicit FilterData(uint64_t maxHandleCount) : _maxHandleCount(maxHandleCount) {}
    FilterData(const FilterData&) = default;
    FilterData& operator=(const FilterData&) = default;
    virtual ~FilterData();

    // Declarations
    uint64_t addSource(const text::FastString& name);
    // The three arrays must each hold at least as many floats as components says; they are copied,
    // so they may be temporaries.
    int32_t addParameter(const text::FastString& name, int64_t components, const float* defaultValue,
                         const float* minValue, const float* maxValue, uint8_t integral = 0);
    int32_t addCustomParameter(const text::FastString& name, const CustomValue& prototype);
    int32_t addHandleParameter(const text::FastString& name, int64_t components, const float* defaultValue,
                               const float* minValue, const float* maxValue);

    // Sources
    uint64_t sourceCount() const { return _sources.size(); }
    text::FastString getSourceName(uint64_t i) const;
    uint64_t sourceIndex(const text::FastString& name) const;

    // Parameters
    int32_t getParameterCount() const { return static_cast<int32_t>(_parameters.size()); }
    int32_t getHandleParameterCount() const { return static_cast<int32_t>(_handleParameters.size()); }
    // Pass false for logIfMissing when absence is an expected answer; the result is -1 either way.
    int32_t parameterIndex(const text::FastString& name, bool logIfMissing = true) const;
    int32_t handleParameterIndex(const text::FastString& name, bool logIfMissing = true) const;
    bool hasParameter(const text::FastString& name) const;
    bool hasHandleParameter(const text::FastString& name) const;
    text::FastString getParameterName(int32_t pidx) const;
    text::FastString getHandleParameterName(int32_t pidx) const;
    const ParameterInfo* parameterInfo(int32_t pidx) const;
    const ParameterInfo* parameterInfo(const text::FastString& name) const;
    const HandleParameterInfo* handleParameterInfo(int32_t pidx) const;
    const HandleParameterInfo* handleParameterInfo(const text::FastString& name) const;
    const float* parameterValues(int32_t pidx) const;
    const float* parameterValues(const text::FastString& name) const;
    const CustomValue* customValue(int32_t pidx) const;
    const CustomValue* customValue(const text::FastString& name) const;

    // Handles
    uint64_t maxHandleCount() const { return _maxHandleCount; }
    uint64_t handleCount() const { return _handles.size(); }
    bool hasHandle(uint64_t id) const { return _handles.count(id) != 0; }
    // Refers to the live set. Copy it before removing handles in a loop over it, since
    // removeHandle erases the element the loop stands on.
    const std::set<uint64_t>& handleIds() const { return _handleIds; }
    const HandleParameterValue* handleParameterValues(uint64_t id, int32_t pidx) const;
    const HandleParameterValue* getHandleParameter(uint64_t id, const text::FastString& name) const;
    uintptr_t handleUserData(uint64_t id) const;
    void setHandleUserData(uint64_t id, uintptr_t word);
    uintptr_t handleParameterUserData(uint64_t id, const text::FastString& name) const;
    void setHandleParameterUserData(uint64_t id, const text::FastString& name, uintptr_t word);

    // Changes
    bool setParameterValues(int32_t pidx, int64_t count, const float* values);
    bool setCustomValue(int32_t pidx, const CustomValue& value);
    uint64_t addHandle();
    void removeHandle(uint64_t id);
    bool setHandleParameterValues(uint64_t id, int32_t pidx, int64_t count, const float* values);

protected:
    std::vector<text::FastString> _sources;
    std::map<text::FastString, int32_t> _parameterIndex;
    std::vector<ParameterInfo> _parameters;
    std::map<text::FastString, int32_t> _handleParameterIndex;
    std::vector<HandleParameterInfo> _handleParameters;
    std::map<uint64_t, Handle> _handles;
    // Holds the same ids as the keys of _handles; both must change together.
    std::set<uint64_t> _handleIds;
    uint64_t _maxHandleCount = 0;
    int32_t _lastHandleId = 0;

private:
    Handle* findHandle(uint64_t id);
    const Handle* findHandle(uint64_t id) const;
};

} // namespace oru::filtering
