#pragma once
// A conversion model bound to the fake conversion filter, with typed access for the tests.

#include "plugin/varnel/model/VarnelFilterModel.h"

#include "FakeConversionFilter.h"

#include <map>
#include <memory>
#include <string>

namespace oru::test {

struct ModelFixture
{
    filtering::FilterReference filter = FakeConversionFilter::make();
    std::unique_ptr<varnel::VarnelFilterModel> model = std::make_unique<varnel::VarnelFilterModel>(filter, true);

    FakeConversionFilter& fake() const { return fakeConversion(filter); }

    float f(const char* name) const { return model->parameterValue<float>(text::FastString(name)); }
    int i(const char* name) const { return model->parameterValue<int>(text::FastString(name)); }
    void set(const char* name, float v) { model->setParameterValue(text::FastString(name), v); }
    void set(const char* name, int v) { model->setParameterValue(text::FastString(name), v); }

    // Every parameter's value as text, by name.
    std::map<std::string, std::string> snapshot() const
    {
        std::map<std::string, std::string> out;
        for (const auto* p : model->parameterList())
            out[p->name().c_str()] = p->value().toString().c_str();
        return out;
    }
};

} // namespace oru::test
