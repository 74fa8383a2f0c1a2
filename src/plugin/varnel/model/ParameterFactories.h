#pragma once
// Builders of the product model's parameters. A factory-made parameter mirrors the filter parameter
// of the same name: it holds values in the filter's units, takes its range from the filter's
// declaration and forwards every new value at once. Only the slider maps values onto positions.
// Callers pass texts already translated; the factories translate only their own fixed texts.

#include "filtermodule/Parameter.h"
#include "text/FastString.h"
#include "util/Function.h"

#include <cstdint>

namespace oru::filtermodule {
class FilterModel;
}

namespace oru::varnel {

using filtermodule::FilterModel;
using text::FastString;

// Section titles, translated when called.
FastString colorFilterSectionTitle();
FastString filmTypesSectionTitle();
FastString finishingSectionTitle();
FastString globalSectionTitle();
FastString selectiveSectionTitle();

// Slots that set one component of the model's filter parameter at the bound index.
struct ForwardFloatToFilter
{
    FilterModel* model;
    int32_t index;
    void operator()(const float& v) const;
};

struct ForwardIntToFilter
{
    FilterModel* model;
    int32_t index;
    void operator()(const int& v) const;
};

util::Function1<void, const float&> forwardFloatToFilter(FilterModel& model, int32_t index);
util::Function1<void, const int&> forwardIntToFilter(FilterModel& model, int32_t index);

// Every factory returns the parameter it registered, or null (reported) when the filter lacks the name.
filtermodule::Parameter<float>* addSlider(FilterModel& model, const FastString& name, const FastString& caption,
                                          const FastString& secondCaption, const FastString& label,
                                          const FastString& group, const FastString& styleName,
                                          const FastString& indicatorPart, const FastString& unit,
                                          const FastString& graphicPart, float positionMin, float positionMax,
                                          float defaultPosition);

filtermodule::Parameter<float>* addPercentSliderMid(FilterModel& model, const FastString& name,
                                                    const FastString& caption, const FastString& label,
                                                    const FastString& group,
                                                    const FastString& graphicPart = FastString());
filtermodule::Parameter<float>* addPercentSlider(FilterModel& model, const FastString& name, const FastString& caption,
                                                 const FastString& label, const FastString& group,
                                                 const FastString& styleName,
                                                 const FastString& graphicPart = FastString());
filtermodule::Parameter<float>* addSignedPercentSlider(FilterModel& model, const FastString& name,
                                                       const FastString& caption, const FastString& label,
                                                       const FastString& group, const FastString& styleName,
                                                       const FastString& graphicPart);
filtermodule::Parameter<float>* addGrainSlider(FilterModel& model, const FastString& name, const FastString& caption,
                                               const FastString& label, const FastString& group);
filtermodule::Parameter<float>* addPlainSlider(FilterModel& model, const FastString& name, const FastString& caption,
                                               const FastString& secondCaption, const FastString& label,
                                               const FastString& group, float defaultPosition);
// Positions 0..359 in degrees, starting at the filter parameter's declared default.
filtermodule::Parameter<float>* addHueSlider(FilterModel& model, const FastString& name, const FastString& caption,
                                             const FastString& label, const FastString& group);
// The handler replaces the forwarding: it alone decides what later reaches the filter.
filtermodule::Parameter<float>* addSliderWithHandler(FilterModel& model, const FastString& name,
                                                     const FastString& caption, const FastString& label,
                                                     const FastString& group, const FastString& styleName,
                                                     util::Function1<void, const float&> handler);
// An integer 0/1 parameter, checked when the filter's declared default is not 0. Writes nothing
// into the filter: it already holds that default.
filtermodule::Parameter<int>* addCheckbox(FilterModel& model, const FastString& name, const FastString& label,
                                          const FastString& group, const FastString& thirdText);

} // namespace oru::varnel
