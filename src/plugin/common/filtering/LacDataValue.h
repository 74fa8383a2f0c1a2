#pragma once
// A levels-and-curves curve as an observable value and a model parameter. Its text form is the
// "Lac_serialization" document, so undo, presets and stored states treat it like any other value.

#include "filtering/LevelsAndCurvesData.h"
#include "filtermodule/Parameter.h"
#include "text/FastString.h"
#include "util/Value.h"

namespace oru::pluginfilter {

class LacDataValue : public util::ValueBase
{
public:
    LacDataValue() = default;
    explicit LacDataValue(const text::FastString& text) : _text(text) {}
    LacDataValue(const LacDataValue& other);

    const filtering::LevelsAndCurvesData& data() const { return _data; }
    // Emits before-change, changed and after-change only when the curve differs.
    void set(const filtering::LevelsAndCurvesData& curve);
    void setDefault();
    // Only the first text is kept.
    void setDefaultText(const text::FastString& text);

    text::FastString toString() const override;
    // Unchanged (and logged) on text that is not XML; XmlException on a missing key.
    void fromString(const text::FastString& text) override;
    bool assign(const util::ValueBase& other) override;

private:
    text::FastString _text;
    text::FastString _defaultText;
    filtering::LevelsAndCurvesData _data;
};

class LacDataParameter : public filtermodule::ParameterBase
{
public:
    LacDataParameter(const text::FastString& name, filtermodule::ParameterControlInfo* controlInfo);
    LacDataParameter(const text::FastString& name, filtermodule::ParameterDescription description);
    LacDataParameter(const text::FastString& name, filtermodule::ParameterDescription description,
                     const LacDataValue& value);
    ~LacDataParameter() override = default;

    LacDataParameter* clone() const override;
    void resetToDefault() override { _value.setDefault(); }
    LacDataValue& value() override { return _value; }
    const LacDataValue& value() const override { return _value; }

private:
    void bindValue();

    LacDataValue _value;
};

} // namespace oru::pluginfilter
