/*
 * Creates the model's slider and checkbox parameters and ties each one to the filter parameter of
 * the same name. Every factory first reads the filter's declaration, gives up with a null result
 * if there is none, then builds the control info, creates the parameter and registers it with the
 * model. Value ranges come from the filter, while slider positions, units and styles come from the
 * factory. Later changes travel through a slot that writes to the filter by index under its lock.
 */
#include "plugin/varnel/model/ParameterFactories.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filtering/Filter.h"
#include "filtermodule/FilterModel.h"
#include "i18n/Translate.h"
#include "util/Value.h"

namespace oru::varnel {

using filtermodule::CheckboxControlInfo;
using filtermodule::Parameter;
using filtermodule::SliderControlInfo;

namespace {

// Kept out of line: inlined copies of a borrowed literal trip a false bounds warning of the compiler.
[[gnu::noinline]] FastString tr(const char* key) { return i18n::translate(FastString(key)); }

} // namespace

// The section titles are translated on each call and not cached, so the text follows whatever the
// translator returns at that moment.
FastString colorFilterSectionTitle() { return tr("Color Filter"); }
FastString filmTypesSectionTitle() { return tr("Film Types"); }
FastString finishingSectionTitle() { return tr("Finishing Adjustments"); }
FastString globalSectionTitle() { return tr("Global Adjustments"); }
FastString selectiveSectionTitle() { return tr("Selective Adjustments"); }

namespace {

// The single place that writes to the filter. It takes the exclusive lock for one value and
// releases it on return, so the caller must not already hold a lock on the same filter. Without a
// filter nothing is written.
void setFilterValue(FilterModel& model, int32_t index, float v)
{
    auto ref = model.filterReference();
    if (!ORU_VERIFY(ref))
        return;
    auto locked = ref->lock();
    locked->setParameterValues(index, 1, &v);
}

// A copy of the filter's numbers, so it stays usable after the filter's lock is released. A
// negative index means not found, and the other fields then mean nothing.
struct Declaration
{
    int32_t index = -1;
    float minValue = 0.0f;
    float maxValue = 0.0f;
    float defaultValue = 0.0f;
};

// Component 0 of the filter parameter's declaration; index -1 when the filter has no such name.
Declaration lookUp(FilterModel& model, const FastString& name)
{
    Declaration d;
    auto ref = model.filterReference();
    if (!ORU_VERIFY(ref))
        return d;
    // Shared, because this only reads. The info pointer is used only while the lock is held, and
    // the lock ends with this function, before finishSlider asks for the exclusive one.
    auto locked = ref->lockShared();
    d.index = locked->parameterIndex(name);
    const auto* info = d.index >= 0 ? locked->parameterInfo(d.index) : nullptr;
    if (!info) {
        // An index without info counts as missing too, so callers need to test the index alone.
        d.index = -1;
        return d;
    }
    d.minValue = info->minValue[0];
    d.maxValue = info->maxValue[0];
    d.defaultValue = info->defaultValue[0];
    return d;
}

// True means missing, and the factories then return null before allocating any control info. The
// cause is logged with the parameter's name.
bool reportMissing(const Declaration& d, const FastString& name)
{
    if (d.index >= 0)
        return false;
    ORU_LOG(debug::LogError, "Model parameter %* has no filter parameter and is not created.") % name;
    ORU_ASSERT(d.index >= 0);
    return true;
}

// Joins two scales: the value range declared by the filter and the position range shown to the
// user. For a filter range of 0 to 1 on a percent slider, the info holds values 0 to 1 beside
// positions 0 to 100. The label serves as both display name and tooltip.
SliderControlInfo* makeSliderInfo(const Declaration& d, const FastString& caption, const FastString& secondCaption,
                                  const FastString& label, const FastString& group, const FastString& styleName,
                                  const FastString& indicatorPart, const FastString& unit,
                                  const FastString& graphicPart, float positionMin, float positionMax,
                                  float defaultPosition)
{
    auto* info = new SliderControlInfo;
    info->group = group;
    info->displayName = label;
    info->toolTip = label;
    info->caption = caption;
    info->secondCaption = secondCaption;
    info->sliderStyle = styleName;
    info->indicatorStyle = indicatorPart;
    info->unit = unit;
    info->graphic = graphicPart;
    info->valueMin = d.minValue;
    info->valueMax = d.maxValue;
    info->positionMin = positionMin;
    info->positionMax = positionMax;
    info->defaultPosition = defaultPosition;
    return info;
}

// The shared tail of every slider: the filter gets the default at once, the text keeps it.
Parameter<float>* finishSlider(FilterModel& model, const FastString& name, const Declaration& d,
                               SliderControlInfo* info, util::Function1<void, const float&> slot)
{
    auto* p = filtermodule::makeSliderParameter(name, info, std::move(slot));
    // Read back from the new parameter, not taken from the declaration, because the default was
    // given as a slider position. The filter and the default text then both match what the
    // parameter really holds.
    const float value = p->typedValue().value();
    // Written directly, not through the slot, so the filter has its starting value even when the
    // slot is a custom handler.
    setFilterValue(model, d.index, value);
    p->description().defaultValueAsString = util::DefaultSerializationTraits<float>::toString(value);
    // Registered last, when the filter value and the default text are already in place.
    model.registerParameter(name, p);
    return p;
}

// Built on first use and then shared by all callers, so the returned reference stays valid between
// calls.
const FastString& indicator()
{
    static const FastString text("SliderAmplitudeIndicator");
    return text;
}

} // namespace

void ForwardFloatToFilter::operator()(const float& v) const { setFilterValue(*model, index, v); }

// The filter takes floats only, so a checkbox state of 1 arrives as 1.0.
void ForwardIntToFilter::operator()(const int& v) const { setFilterValue(*model, index, static_cast<float>(v)); }

// The slot keeps a bare pointer to the model and the index found at creation. The model has to
// outlive every connection made with it, and the index has to keep meaning the same filter
// parameter.
util::Function1<void, const float&> forwardFloatToFilter(FilterModel& model, int32_t index)
{
    return ForwardFloatToFilter{&model, index};
}

util::Function1<void, const int&> forwardIntToFilter(FilterModel& model, int32_t index)
{
    return ForwardIntToFilter{&model, index};
}

// The general form behind most of the slider factories below. The last three numbers are slider
// positions, not filter values. Returns null if the filter does not declare the name, so callers
// must check before using the result.
Parameter<float>* addSlider(FilterModel& model, const FastString& name, const FastString& caption,
                            const FastString& secondCaption, const FastString& label, const FastString& group,
                            const FastString& styleName, const FastString& indicatorPart, const FastString& unit,
                            const FastString& graphicPart, float positionMin, float positionMax, float defaultPosition)
{
    const Declaration d = lookUp(model, name);
    if (reportMissing(d, name))
        return nullptr;
    auto* info = makeSliderInfo(d, caption, secondCaption, label, group, styleName, indicatorPart, unit, graphicPart,
                                positionMin, positionMax, defaultPosition);
    return finishSlider(model, name, d, info, forwardFloatToFilter(model, d.index));
}

// Positions 0 to 100 with the default in the middle, at 50.
Parameter<float>* addPercentSliderMid(FilterModel& model, const FastString& name, const FastString& caption,
                                      const FastString& label, const FastString& group, const FastString& graphicPart)
{
    return addSlider(model, name, caption, FastString(), label, group, FastString(), indicator(), FastString("%"),
                     graphicPart, 0.0f, 100.0f, 50.0f);
}

Parameter<float>* addPercentSlider(FilterModel& model, const FastString& name, const FastString& caption,
                                   const FastString& label, const FastString& group, const FastString& styleName,
                                   const FastString& graphicPart)
{
    return addSlider(model, name, caption, FastString(), label, group, styleName, indicator(), FastString("%"),
                     graphicPart, 0.0f, 100.0f, 0.0f);
}

// Positions run from -100 to 100, so the default of 0 sits in the centre.
Parameter<float>* addSignedPercentSlider(FilterModel& model, const FastString& name, const FastString& caption,
                                         const FastString& label, const FastString& group,
                                         const FastString& styleName, const FastString& graphicPart)
{
    return addSlider(model, name, caption, FastString(), label, group, styleName, indicator(), FastString("%"),
                     graphicPart, -100.0f, 100.0f, 0.0f);
}

// Starts at the top of its range: 500 is also the grain strength of the neutral film. No unit is
// shown.
Parameter<float>* addGrainSlider(FilterModel& model, const FastString& name, const FastString& caption,
                                 const FastString& label, const FastString& group)
{
    return addSlider(model, name, caption, FastString(), label, group, FastString(), indicator(), FastString(),
                     FastString(), 1.0f, 500.0f, 500.0f);
}

Parameter<float>* addPlainSlider(FilterModel& model, const FastString& name, const FastString& caption,
                                 const FastString& secondCaption, const FastString& label, const FastString& group,
                                 float defaultPosition)
{
    return addSlider(model, name, caption, secondCaption, label, group, FastString(), indicator(), FastString(),
                     FastString(), 0.0f, 100.0f, defaultPosition);
}

// Does not go through addSlider, because the default comes from the filter's declaration. That
// number is used as a position without scaling: a declared default of 40 puts the slider at 40.
// Positions end at 359, since 360 degrees is the same hue as 0. The unit is the degree sign, made
// from its code point.
Parameter<float>* addHueSlider(FilterModel& model, const FastString& name, const FastString& caption,
                               const FastString& label, const FastString& group)
{
    const Declaration d = lookUp(model, name);
    if (reportMissing(d, name))
        return nullptr;
    auto* info = makeSliderInfo(d, caption, FastString(), label, group, FastString("ZuSliderRainbow"), FastString(),
                                FastString::fromCodePoint(0xB0), FastString(), 0.0f, 359.0f, d.defaultValue);
    return finishSlider(model, name, d, info, forwardFloatToFilter(model, d.index));
}

// For sliders whose changes need more than a plain write. The handler takes the place of the
// forwarding slot, so later changes reach the filter only if the handler passes them on. As with
// the hue slider, the declared default is used directly as a position, here between 0 and 100.
Parameter<float>* addSliderWithHandler(FilterModel& model, const FastString& name, const FastString& caption,
                                       const FastString& label, const FastString& group, const FastString& styleName,
                                       util::Function1<void, const float&> handler)
{
    const Declaration d = lookUp(model, name);
    if (reportMissing(d, name))
        return nullptr;
    auto* info = makeSliderInfo(d, caption, FastString(), label, group, styleName, indicator(), FastString("%"),
                                FastString(), 0.0f, 100.0f, d.defaultValue);
    return finishSlider(model, name, d, info, std::move(handler));
}

Parameter<int>* addCheckbox(FilterModel& model, const FastString& name, const FastString& label,
                            const FastString& group, const FastString& thirdText)
{
    const Declaration d = lookUp(model, name);
    if (reportMissing(d, name))
        return nullptr;
    auto* info = new CheckboxControlInfo;
    info->displayName = label;
    info->group = group;
    info->toolTip = thirdText;
    info->checkedText = tr("Activate");
    info->uncheckedText = tr("Deactivate");
    // Any declared default other than zero counts as checked, and the parameter then starts at
    // exactly 1.
    info->defaultChecked = d.defaultValue != 0.0f;
    auto* p = new Parameter<int>(name, info, info->defaultChecked ? 1 : 0);
    // Connected after construction, so the starting state does not pass through the slot. Unlike
    // the sliders, nothing is written to the filter here; the first write comes with the first
    // change.
    p->typedValue().OnValueChange.connect(forwardIntToFilter(model, d.index));
    p->description().defaultValueAsString = p->value().toString();
    model.registerParameter(name, p);
    return p;
}

} // namespace oru::varnel
