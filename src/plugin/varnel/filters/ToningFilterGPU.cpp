/*
 * Builds toning as a small filter graph: two 64 x 64 tables, computed on the CPU, feed a shader
 * that also reads the picture. The combined filter creates the three nodes, wires them and
 * forwards its parameters, so a changed hue reaches the tables while the on/off switch reaches the
 * shader. Two rectangle rules tell the shader which part of a source a result area needs, and
 * which part of the result a source area affects. The automatic switch pairs this graph with its
 * CPU twin.
 */
#include "plugin/varnel/filters/ToningFilterGPU.h"

#include "assert/Assert.h"
#include "plugin/varnel/filters/ToningFilterCPU.h"
#include "plugin/varnel/filters/ToningLookupTables.h"

namespace oru::varnel {

using filtering::FilterData;
using filtering::ShaderFilterBase;
using math::Recti;
using math::Vec2i;

ShaderFilterBase::Values toningStrengthUniform(const char* parameter, const ShaderFilterBase::Values& values,
                                               const FilterData& data) {
    // A missing switch counts as off, just like any value other than 1.
    const float* enabled = data.parameterValues("ToneFilterEnabled");
    float v = values[0];
    if (!enabled || enabled[0] != 1.0f) {
        const FilterData::ParameterInfo* info = data.parameterInfo(parameter);
        // The fallback comes from the parameter's declaration, so changing the default in the
        // shader's constructor also changes what "off" means here.
        v = info ? info->defaultValue[0] : 0.0f;
    }
    // Sliders run from 0 to 100 and the shader gets a fraction: 40 becomes 0.4. Only the first
    // component carries it.
    return {v * 0.01f, 0.0f, 0.0f, 0.0f};
}

// Where the sources map onto the result.
namespace {

Recti toningOutputRect(const FilterData&, const std::vector<Vec2i>& sourceSizes, int32_t i,
                       const Recti& sourceRect) {
    if (i == 0) return sourceRect;
    // Any pixel may look up any table entry, so a table affects the whole result, whose size is
    // that of source 0. A partial table rectangle asserts and maps to nothing.
    if (i == 1 || i == 2) {
        const bool whole = sourceRect.mins.x <= 0 && sourceRect.mins.y <= 0 &&
                           sourceRect.maxs.x >= kToningTableImageSide && sourceRect.maxs.y >= kToningTableImageSide;
        ORU_ASSERT(whole);
        if (whole && !sourceSizes.empty()) return Recti(0, 0, sourceSizes[0].x, sourceSizes[0].y);
        return Recti();
    }
    ORU_ASSERT(false);
    return Recti();
}

Recti toningInputRect(const FilterData&, const std::vector<Vec2i>&, int32_t i,
                      const Recti& destinationRect) {
    if (i == 0) return destinationRect;
    // The table is requested whole, however small the destination, because the luminances inside
    // it are not known beforehand.
    if (i == 1 || i == 2) return Recti(0, 0, kToningTableImageSide, kToningTableImageSide);
    ORU_ASSERT(false);
    return Recti();
}

} // namespace

ToningFilterShader::ToningFilterShader(bool cacheTiles)
    : RuledShaderFilter(cacheTiles, "filters/toning", static_cast<imaging::PixelFormat>(imaging::PfRGBA16F),
                        {&toningInputRect, &toningOutputRect}) {
    addSource("inputImage");
    addSource("lum2SatLookup");
    addSource("lum2HueLookup");
    const float one = 1.0f, zero = 0.0f, hundred = 100.0f;
    addParameter("ToneFilterEnabled", 1, &one, &zero, &one, 1);
    addParameter("toneStrengthLow", 1, &zero, &zero, &hundred, 0);
    addParameter("toneStrengthHigh", 1, &zero, &zero, &hundred, 0);
    // The lambda keeps a copy of the pointer to a string literal, which stays valid after the
    // constructor has returned.
    for (const char* name : {"toneStrengthLow", "toneStrengthHigh"})
        addUniformParameter(name, name, [name](const Values& v, const filtering::ShaderFilterTask&, const FilterData& d) {
            return toningStrengthUniform(name, v, d);
        });
}

ToningFilterGPU::ToningFilterGPU(bool cacheTiles) : filtering::CombinedFilter(0, false) {
    addSource("inputImage");
    // Both tables are built with caching on, whatever cacheTiles says; that argument reaches the
    // shader alone.
    _saturation = (new Lum2SatLookupTable(true))->sharedFromThis();
    _hue = (new Lum2HueLookupTable(true))->sharedFromThis();
    _shader = (new ToningFilterShader(cacheTiles))->sharedFromThis();
    connectToInput(_shader, "inputImage", 0);
    connectFilters(_shader, "lum2SatLookup", _saturation);
    connectFilters(_shader, "lum2HueLookup", _hue);
    setOutputFilter(_shader);
    const float one = 1.0f, zero = 0.0f;
    addParameter("ToneFilterEnabled", 1, &one, &zero, &one, 1);
    // The tables keep their own switch on: they always follow the current hues and strengths.
    for (const char* name :
         {"toneHueLow", "toneHueHigh", "toneHueBalance", "toneStrengthLow", "toneStrengthHigh", "toningStrength"})
        forwardParameter(name, _saturation);
    for (const char* name : {"toneHueLow", "toneHueHigh", "toneHueBalance"}) forwardParameter(name, _hue);
    for (const char* name : {"ToneFilterEnabled", "toneStrengthLow", "toneStrengthHigh"}) forwardParameter(name, _shader);
}

ToningFilterAutoSwitch::ToningFilterAutoSwitch(bool cacheTiles)
    : ToningFilterAutoSwitch(makeSwitchTwins<ToningFilterGPU, ToningFilterCPU>(cacheTiles)) {}

// Delegating to this constructor lets one makeSwitchTwins call supply both twins to the base
// class, which takes the CPU one first.
ToningFilterAutoSwitch::ToningFilterAutoSwitch(const SwitchTwins& twins)
    : filtering::GPUAutoSwitchFilter(twins.cpu, twins.gpu, false) {}

} // namespace oru::varnel
