/*
 * Sets up the shader version of the conversion: its sources, its parameters and the uniforms
 * computed from them. Declarations are copied from a temporary CentralCpuFilter, so bounds and
 * defaults have a single home. The two rectangle functions tell the base class how areas of the
 * sources and of the result relate, and usesSource applies the CPU filter's rules to the images
 * both have in common.
 */
#include "plugin/varnel/filters/CentralProcessingFilterShader.h"

#include "assert/Assert.h"
#include "filtering/LevelsAndCurvesPreprocess.h"
#include "plugin/varnel/filters/CentralCpuFilter.h"
#include "plugin/varnel/filters/CentralShaderUniforms.h"
#include "plugin/varnel/filters/ConversionParameters.h"
#include "plugin/varnel/filters/VarnelCPParameterSetupFilter.h"

#include <cmath>
#include <string>

namespace oru::varnel {

using filtering::FilterData;
using math::Recti;
using math::Vec2i;
using Values = filtering::ShaderFilterBase::Values;

namespace {

float value(const FilterData& data, const char* name)
{
    const float* v = data.parameterValues(name);
    return v ? v[0] : 0.0f;
}

// Where the sources map onto the result.
Recti centralOutputRect(const FilterData&, const std::vector<Vec2i>& sourceSizes, int32_t i, const Recti& sourceRect)
{
    // Sources 0 to 8 match the result pixel for pixel, so an area of one maps to the same area of
    // the result.
    if (i >= 0 && i <= 8)
        return sourceRect;
    // The curve lookup and the control-point image bear on every pixel. When the rectangle covers
    // the whole of such an image, for the lookup (0, 0) to (256, 1), the result is the full size
    // of source 0; otherwise, or without source sizes, it is empty.
    if (i == 9 || i == 10) {
        const Vec2i whole = i == 9 ? Vec2i(filtering::LevelsAndCurvesPreprocess::NUM_POINTS, 1)
                                   : VarnelCPParameterSetupFilter::parameterImageSize();
        if (i == 9)
            ORU_ASSERT_MSG(sourceRect == Recti(whole), "sourceRect == Recti(0, 0, 256, 1)");
        else
            ORU_ASSERT_MSG(sourceRect == Recti(whole), "sourceRect == Recti(VarnelCPParameterSetupFilter::parameterImageSize())");
        const bool covers = sourceRect.maxs.x >= whole.x && sourceRect.mins.x <= 0 && sourceRect.maxs.y >= whole.y &&
                            sourceRect.mins.y <= 0;
        return covers && !sourceSizes.empty() ? Recti(sourceSizes[0]) : Recti();
    }
    ORU_ASSERT(false);
    return Recti();
}

// The opposite direction: any patch, however small, needs the two lookup images in full.
Recti centralInputRect(const FilterData&, const std::vector<Vec2i>&, int32_t i,
                       const Recti& destinationRect)
{
    if (i >= 0 && i <= 8)
        return destinationRect;
    if (i == 9)
        return Recti(Vec2i(filtering::LevelsAndCurvesPreprocess::NUM_POINTS, 1));
    if (i == 10)
        return Recti(VarnelCPParameterSetupFilter::parameterImageSize());
    ORU_ASSERT(false);
    return Recti();
}

} // namespace

CentralProcessingFilterShader::CentralProcessingFilterShader(bool cacheTiles)
    : RuledShaderFilter(cacheTiles, "filters/centralprocessingfilter", static_cast<imaging::PixelFormat>(imaging::PfRGBA16F),
                        {&centralInputRect, &centralOutputRect})
{
    // Up to 99 control points; the shader base starts without handles.
    _maxHandleCount = 99;
    // The CPU filter holds the declarations both share; the curve parameters stay with the curve filter.
    CentralCpuFilter declarations(false);
    // curveLookup sits at index 9 and moves cpParameterImage to 10, whereas the CPU filter has
    // cpParameterImage at 9. Indices 0 to 8 agree.
    for (const char* name : {"inputImage", "denoisedImage", "sinterImage1", "sinterImage2", "sinterImageHi",
                             "sinterImageLow", "structureImage", "fineStructureImage", "softContrastLscImage",
                             "curveLookup", "cpParameterImage"})
        addSource(name);
    // The name must be one that CentralCpuFilter declares, as the returned info is used without a
    // null check.
    auto declare = [&](const char* name) {
        const FilterData::ParameterInfo* info = declarations.parameterInfo(name);
        addParameter(name, info->components, info->defaultValue, info->minValue, info->maxValue, info->integral);
    };
    for (const ConversionParameter& e : kConversionParameters)
        if (e.cluster != ParameterCluster::Handles)
            declare(e.name);
    declare("beImageSize");
    for (const ConversionParameter& e : kConversionParameters)
        if (e.cluster == ParameterCluster::Handles)
            declare(e.name);

    // The callback captures the uniform's name by value because it runs long after this loop, when
    // a task is rendered.
    for (const std::string& uniform : centralShaderUniforms()) {
        addUniformParameter(
            uniform, text::FastString(centralUniformParameter(uniform).c_str()),
            [uniform](const Values& v, const filtering::ShaderFilterTask& task, const FilterData& data) {
                const imaging::Image::Ptr& input = task.info(0).sources.empty() ? imaging::Image::Ptr()
                                                                               : task.info(0).sources[0].image;
                // Without an input image the uniforms are computed for a size of 0 by 0.
                const Vec2i size = input ? input->size() : Vec2i(0, 0);
                return centralUniformValue(uniform, v, data, float(size.x), float(size.y));
            },
            centralUniformComponents(uniform));
    }

    // Copied by index, so the CPU filter has to declare at least as many handle parameters as the
    // name list holds.
    for (size_t i = 0; i < centralHandleParameterNames().size(); ++i) {
        const FilterData::HandleParameterInfo* info = declarations.handleParameterInfo(int32_t(i));
        addHandleParameter(info->name, info->components, info->defaultValue, info->minValue, info->maxValue);
    }
}

CentralProcessingFilterShader::~CentralProcessingFilterShader() = default;

imaging::Image::Ptr CentralProcessingFilterShader::createImageSource(const ImageList& sources)
{
    // The same precondition as in the CPU filter, but with eleven sources to match.
    if (!ORU_VERIFY(sources.size() == sourceCount() && sources[0]))
        return {};
    return RuledShaderFilter::createImageSource(sources);
}

bool CentralProcessingFilterShader::usesSource(const FilterData& data, const std::vector<Vec2i>&, int32_t i) const
{
    // The input image and the curve lookup are needed whatever the parameters say.
    if (i == 0 || i == 9)
        return true;
    // Only these indices may be passed on: 9 means the control-point image to the CPU filter but
    // the curve lookup here.
    if (i >= 1 && i <= 8)
        return CentralCpuFilter::needsSource(data, i);
    // Without control points the parameter image is not requested.
    if (i == 10)
        return value(data, "handleCount") != 0.0f;
    ORU_ASSERT(false);
    return false;
}

} // namespace oru::varnel
