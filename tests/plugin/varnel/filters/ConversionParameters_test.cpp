// The parameter table against what is written by hand elsewhere: the shader program's uniform
// declarations and the parameters the worked-out uniforms read.

#include "plugin/varnel/filters/CentralCpuFilter.h"
#include "plugin/varnel/filters/CentralShaderUniforms.h"
#include "plugin/varnel/filters/ConversionParameters.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace oru::varnel::conversion_parameters_test {

// ORU_RESOURCES wins when it is set; otherwise the resource directory is taken relative to
// ORU_TEST_DATA, two levels up.
std::string resourcesRoot()
{
    if (const char* resources = std::getenv("ORU_RESOURCES"))
        return resources;
    if (const char* data = std::getenv("ORU_TEST_DATA"))
        return std::string(data) + "/../../resources";
    return std::string();
}

// Name -> components of the program's float and vec2 uniforms that are not arrays.
std::map<std::string, int> declaredUniforms(const std::string& source)
{
    std::map<std::string, int> uniforms;
    // Only whitespace may stand between the name and its semicolon, so an array such as "uniform
    // vec2 a[4];", a declaration with an initialiser and a list such as "uniform float a, b;" give
    // no entry. The pattern is tried on one line at a time, so a declaration split over two lines
    // is not found either.
    static const std::regex declaration(R"(^\s*uniform\s+(float|vec2)\s+(\w+)\s*;)");
    std::istringstream lines(source);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch m;
        // The matches in m point into line, so the name and type must be used before the next
        // getline overwrites it.
        if (std::regex_search(line, m, declaration))
            uniforms[m[2]] = m[1] == "vec2" ? 2 : 1;
    }
    return uniforms;
}

// Has the same shape as the result of declaredUniforms, so the two maps can be compared by name
// and component count.
std::map<std::string, int> boundUniforms()
{
    std::map<std::string, int> uniforms;
    for (const std::string& u : centralShaderUniforms())
        uniforms[u] = centralUniformComponents(u);
    return uniforms;
}

// Checks both directions. Only an unreadable shader file ends the test early; mismatches are
// collected, so one run names them all.
TEST(ConversionParameters, ShaderDeclaresEveryBoundUniformAndNoOther)
{
    std::ifstream file(resourcesRoot() + "/shaders/filters/centralprocessingfilter.glsl");
    ASSERT_TRUE(file) << resourcesRoot();
    std::stringstream text;
    text << file.rdbuf();
    const std::map<std::string, int> declared = declaredUniforms(text.str());
    const std::map<std::string, int> bound = boundUniforms();
    for (const auto& [name, components] : bound) {
        auto it = declared.find(name);
        if (it == declared.end())
            ADD_FAILURE() << name << " is bound but the program does not declare it";
        else
            EXPECT_EQ(it->second, components) << name << ": float or vec2";
    }
    for (const auto& [name, components] : declared)
        EXPECT_TRUE(bound.count(name)) << name << " is declared but nothing binds it";
    // Every table entry marked as a uniform is among them.
    for (const ConversionParameter& e : kConversionParameters)
        EXPECT_EQ(e.uniform, bound.count(e.name) == 1) << e.name;
}

TEST(ConversionParameters, BoundParametersAreDeclaredByTheFilters)
{
    CentralCpuFilter cpu(false);
    for (const std::string& u : centralShaderUniforms()) {
        // Uniforms with an empty parameter name are skipped; for the others the CPU filter must
        // know the parameter.
        const std::string p = centralUniformParameter(u);
        if (!p.empty()) {
            EXPECT_NE(cpu.parameterInfo(p.c_str()), nullptr) << u << " -> " << p;
        }
    }
}

} // namespace oru::varnel::conversion_parameters_test
