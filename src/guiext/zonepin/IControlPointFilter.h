#pragma once
// What the control points need of the filter whose handles hold them: handles, handle parameters,
// the handles-changed signal and the filter's two lock forms. The filter framework's filter is bound
// to it by an adapter, so the control points stay testable without image sources.

#include "text/FastString.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <cstdint>
#include <vector>

namespace oru::guiext {

using Handle = uint64_t;
inline constexpr Handle InvalidHandle = ~uint64_t(0);

struct HandleParameterDeclaration
{
    text::FastString name;
    int64_t components = 0;
    float defaultValue[4] = {0, 0, 0, 0};
    float minValue[4] = {0, 0, 0, 0};
    float maxValue[4] = {0, 0, 0, 0};
};

class IControlPointFilter
{
public:
    virtual ~IControlPointFilter() = default;

    // The returned pointer holds the filter's lock (exclusive or shared) for as long as it lives.
    // Releasing an exclusive one delivers the filter's queued signals.
    virtual util::SharedPtr<IControlPointFilter> lock() = 0;
    virtual util::SharedPtr<IControlPointFilter> lockShared() = 0;

    // Callers hold the exclusive lock for the changes, at least the shared one for the reads.
    virtual Handle addHandle() = 0; // InvalidHandle when full
    virtual void removeHandle(Handle handle) = 0;
    virtual bool hasHandle(Handle handle) const = 0;
    virtual uint64_t handleCount() const = 0;
    virtual uint64_t maxHandleCount() const = 0;
    // Handles in ascending order.
    virtual std::vector<Handle> handles() const = 0;
    virtual std::vector<HandleParameterDeclaration> handleParameters() const = 0;
    // False (and the filter's report) for an unknown handle or name.
    virtual bool getHandleParameter(Handle handle, const text::FastString& name, float values[4]) const = 0;
    virtual void setHandleParameter(Handle handle, const text::FastString& name, int count, const float* values) = 0;

    virtual util::Signal<>& handlesChanged() = 0;
};

} // namespace oru::guiext
