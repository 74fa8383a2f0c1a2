#pragma once
// The uniforms of the central conversion's GLSL program: which parameter feeds each, and the value
// it gets, pre-scaled the way the CPU conversion scales the parameter itself, with switched-off
// sections at their defaults and the vignette geometry of the input size.

#include <array>
#include <string>
#include <vector>

namespace oru::filtering {
class FilterData;
}

namespace oru::varnel {

// The 48 uniforms in binding order.
const std::vector<std::string>& centralShaderUniforms();
// The parameter bound to a uniform; empty for the geometry uniforms that take none.
std::string centralUniformParameter(const std::string& uniform);
// 1, or 2 for the vec2 uniforms.
int centralUniformComponents(const std::string& uniform);
// The value for the bound parameter's values v, the filter data and an input of width x height.
std::array<float, 4> centralUniformValue(const std::string& uniform, const std::array<float, 4>& v,
                                         const filtering::FilterData& data, float width, float height);

} // namespace oru::varnel
