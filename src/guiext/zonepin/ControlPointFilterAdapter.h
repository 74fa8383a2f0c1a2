#pragma once
// Binds a filter of the filter framework to the control points: its handles and handle parameters,
// its handles-changed signal and the two lock forms of its self-reference.

#include "filtering/Filter.h"
#include "guiext/zonepin/IControlPointFilter.h"

namespace oru::guiext {

class ControlPointFilterAdapter : public IControlPointFilter
{
public:
    explicit ControlPointFilterAdapter(filtering::FilterReference filter);
    static util::SharedPtr<IControlPointFilter> create(filtering::FilterReference filter);

    const filtering::FilterReference& filterReference() const { return _reference; }

    util::SharedPtr<IControlPointFilter> lock() override;
    util::SharedPtr<IControlPointFilter> lockShared() override;
    Handle addHandle() override;
    void removeHandle(Handle handle) override;
    bool hasHandle(Handle handle) const override;
    uint64_t handleCount() const override;
    uint64_t maxHandleCount() const override;
    std::vector<Handle> handles() const override;
    std::vector<HandleParameterDeclaration> handleParameters() const override;
    bool getHandleParameter(Handle handle, const text::FastString& name, float values[4]) const override;
    void setHandleParameter(Handle handle, const text::FastString& name, int count, const float* values) override;
    util::Signal<>& handlesChanged() override;

private:
    filtering::FilterReference _reference;
    filtering::Filter* _filter;
};

} // namespace oru::guiext
