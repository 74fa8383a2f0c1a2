/*
 * Computes the number each shader uniform receives, in one pass per uniform: its name is resolved
 * to a bound parameter, that parameter's section switch is looked up in the shared conversion
 * table, and the value or its default is then scaled by a branch chosen on the uniform's name.
 * Names in the derived table take precedence; any other name counts as its own parameter. Vignette
 * uniforms are instead computed from the shape, centre and input size.
 */
#include "plugin/varnel/filters/CentralShaderUniforms.h"

#include "filtering/FilterData.h"
#include "plugin/varnel/filters/ConversionParameters.h"

#include <cmath>

namespace oru::varnel {

using filtering::FilterData;

namespace {

// The bound parameter's value, or its declared default while its section is switched off.
float gated(const FilterData& data, const char* sectionSwitch, const text::FastString& parameter, float v)
{
    if (!sectionSwitch)
        return v;
    const float* s = data.parameterValues(sectionSwitch);
    // A missing switch counts as off, as does any value other than exactly 1.
    if (s && s[0] == 1.0f)
        return v;
    const FilterData::ParameterInfo* info = data.parameterInfo(parameter);
    return info ? info->defaultValue[0] : 0.0f;
}

// Both branches meet at 1 for c = 0; c = 1 gives 8 and c = -1 gives 1/3.
float contrastGammaOf(float c)
{
    return c > 0.0f ? std::pow(8.0f, (0.75f * c + 0.25f) * c) : std::pow(3.0f, c);
}

// Uniforms worked out from parameters rather than bound to one of the same name.
struct DerivedUniform
{
    const char* name;
    const char* parameter;  // the one whose values the uniform gets; null for none
    int components;
};

constexpr DerivedUniform kDerived[] = {
    {"contrastGamma", "globalContrast", 1}, {"protectedGamma", "globalContrast", 1}, {"vigNorm", "vigShape", 1},
    {"vigDiameters", nullptr, 2},           {"vigVignetteCenter", nullptr, 2},       {"beImageSize", "beImageSize", 2},
};

const DerivedUniform* derived(const std::string& uniform)
{
    for (const DerivedUniform& d : kDerived)
        if (uniform == d.name)
            return &d;
    return nullptr;
}

// The switch of the bound parameter's section; null when it has none.
const char* sectionOf(const std::string& parameter)
{
    // The None test matters: conversionSwitch(None) returns the table's first entry, which is no
    // switch.
    const ConversionParameter* e = findConversionParameter(parameter.c_str());
    return e && e->gate != ParameterGate::None ? conversionSwitch(e->gate).name : nullptr;
}

struct Vignette
{
    float tx, ty, rx, ry;
};

// tx and ty are the reach from the centre towards the farther edges: W = 101 and cx = 0.25 give
// 101 - 25 = 76. Shape 2 makes both radii the larger reach, a circle; from 3.25 on they equal the
// reaches. In between the shorter one is blended: reaches 80 and 60 at s = 2.625 give k = 0.5 and
// ry = 70.
Vignette vignetteGeometry(float W, float H, float cx, float cy, float s)
{
    Vignette g;
    g.tx = (W - 1.0f) * cx;
    if (!(g.tx > (W - 1.0f) * 0.5f))
        g.tx = W - g.tx;
    g.ty = (H - 1.0f) * cy;
    if (!(g.ty > (H - 1.0f) * 0.5f))
        g.ty = H - g.ty;
    g.rx = g.tx;
    g.ry = g.ty;
    if (!(s >= 3.25f)) {
        const float k = 1.0f - (s - 2.0f) * 0.8f;
        if (g.tx > g.ty)
            g.ry = (g.tx - g.ty) * k + g.ty;
        else
            g.rx = (g.ty - g.tx) * k + g.tx;
    }
    return g;
}

float value(const FilterData& data, const char* name)
{
    const float* v = data.parameterValues(name);
    return v ? v[0] : 0.0f;
}

} // namespace

const std::vector<std::string>& centralShaderUniforms()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const ConversionParameter& e : kConversionParameters)
            if (e.uniform)
                n.emplace_back(e.name);
        for (const DerivedUniform& d : kDerived)
            n.emplace_back(d.name);
        return n;
    }();
    return names;
}

std::string centralUniformParameter(const std::string& uniform)
{
    if (const DerivedUniform* d = derived(uniform))
        return d->parameter ? d->parameter : std::string();
    return uniform;
}

int centralUniformComponents(const std::string& uniform)
{
    const DerivedUniform* d = derived(uniform);
    return d ? d->components : 1;
}

std::array<float, 4> centralUniformValue(const std::string& uniform, const std::array<float, 4>& v, const FilterData& data,
                                         float W, float H)
{
    const std::string bound = centralUniformParameter(uniform);
    const text::FastString parameter(bound.c_str());
    const float g = gated(data, sectionOf(bound), parameter, v[0]);
    std::array<float, 4> out{0, 0, 0, 0};
    // Scalar branches write through this alias, so the other components stay 0.
    float& r = out[0];
    if (uniform == "originalWidth" || uniform == "originalHeight" || uniform == "colorFilterHue" ||
        uniform == "vigShape") {
        r = g;
    } else if (uniform == "hiBrightness") {
        // Mirrored by loBrightness: 100 gives about 0.6 here and 0.4 there, -100 the reverse.
        r = g >= 0.0f ? g * (1.0f / 166.0f) : g * (1.0f / 250.0f);
    } else if (uniform == "loBrightness") {
        r = g >= 0.0f ? g * (1.0f / 250.0f) : g * (1.0f / 166.0f);
    } else if (uniform == "medBrightness") {
        r = g * (1.0f / 250.0f);
    } else if (uniform == "contrastGamma") {
        r = contrastGammaOf(0.01f * g);
    } else if (uniform == "protectedGamma") {
        // Half the contrast goes in, so 100 gives about 1.92 where contrastGamma gives 8.
        r = contrastGammaOf(0.005f * g);
    } else if (uniform == "globalStructure" || uniform == "hiStructure" || uniform == "medStructure" ||
               uniform == "loStructure") {
        r = g >= 0.0f ? 0.01f * g : g * (1.0f / 300.0f);
    } else if (uniform == "fineStructure") {
        r = g >= 0.0f ? 0.01f * g : 0.0025f * g;
    } else if (uniform == "vigStrength") {
        r = 0.02f * g;
    } else if (uniform == "vigNorm" || uniform == "vigDiameters" || uniform == "vigVignetteCenter") {
        const float cx = value(data, "vignetteCenterX"), cy = value(data, "vignetteCenterY");
        const float s = uniform == "vigNorm" ? v[0] : value(data, "vigShape");
        const Vignette geo = vignetteGeometry(W, H, cx, cy, s);
        if (uniform == "vigNorm") {
            // Dividing by 2^(1/s) makes the result 1 when radii equal reaches. Reaches 80 and 60
            // with s = 2 give 1.25 / 1.414, about 0.88.
            r = std::pow(std::pow(geo.ty / geo.ry, s) + std::pow(geo.tx / geo.rx, s), 1.0f / s) /
                std::pow(2.0f, 1.0f / s);
        } else if (uniform == "vigDiameters") {
            out = {geo.rx, geo.ry, 0, 0};
        } else {
            out = {(W - 1.0f) * cx, (H - 1.0f) * cy, 0, 0};
        }
    } else if (uniform == "beImageSize") {
        out = {W, H, 0, 0};
    } else if (uniform == "handleCount") {
        // The table gives this parameter no gate, so its switch is tested here.
        r = value(data, "controlPointListEnabled") == 1.0f ? v[0] : 0.0f;
    } else {
        // Percentages become fractions. A new uniform in other units needs its own branch above.
        r = 0.01f * g;
    }
    return out;
}

} // namespace oru::varnel
