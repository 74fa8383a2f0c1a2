/*
 * Builds the GPU path as a small graph and pairs it with the CPU filter. ColorManagementFilterGPU
 * feeds the image made by ColorTransformLookupTable into ColorManagementShader, next to the input
 * image, and ColorManagementFilter hands that graph and a ColorManagementFilterCPU to the
 * switching base class. The shader's image source tells which part of each source a destination
 * rectangle needs: the same rectangle of the input, but the whole lookup image.
 */
#include "filters/ColorManagementFilter.h"

#include "assert/Assert.h"
#include "filtering/SourceSizes.h"
#include "filters/ColorManagementFilterCPU.h"
#include "filters/ColorTransformLookupTable.h"

namespace oru::filtering {

using math::Recti;
using math::Vec2i;

namespace {

// The cube laid out flat: green and blue share the x axis and red runs down y, so 32 samples per
// axis make an image of 1024 by 32. It has to match the image that ColorTransformLookupTable
// makes.
const Recti LookupRect(0, 0, ColorTransformLookupTable::NB_GREEN_SAMPLES * ColorTransformLookupTable::NB_BLUE_SAMPLES,
                       ColorTransformLookupTable::NB_RED_SAMPLES);

// Wraps fixed numbers as a converter that ignores the task and its data. The fourth value is
// padding, as the uniforms below are declared with 3 components.
ShaderFilterBase::Converter constant(float a, float b, float c)
{
    return [a, b, c](const ShaderFilterBase::Values&, const ShaderFilterTask&, const FilterData&) {
        return ShaderFilterBase::Values{a, b, c, 0.0f};
    };
}

FilterReference gpuTwin(const icc::ColorProfile::Ptr& source, const icc::ColorProfile::Ptr& destination,
                        bool interpolation, bool cachesTiles)
{
    return (new ColorManagementFilterGPU(source, destination, interpolation, cachesTiles))->sharedFromThis();
}

FilterReference cpuTwin(const icc::ColorProfile::Ptr& source, const icc::ColorProfile::Ptr& destination,
                        bool cachesTiles, std::int32_t outputMode)
{
    return (new ColorManagementFilterCPU(source, destination, cachesTiles, outputMode))->sharedFromThis();
}

} // namespace

ColorManagementShader::ColorManagementShader(const std::string& shaderKey, bool interpolation, bool cachesTiles)
    : ShaderFilterGT(cachesTiles, shaderKey, imaging::PfRGBA16F)
{
    // The order fixes the source indices used by getOutputRect and getInputRect: 0 is the image, 1
    // the lookup. The names are the ones ColorManagementFilterGPU connects by.
    addSource("inputImage");
    addSource("lookup");
    addUniformParameter("cubesamples", text::FastString(),
                        constant(float(ColorTransformLookupTable::NB_RED_SAMPLES),
                                 float(ColorTransformLookupTable::NB_GREEN_SAMPLES),
                                 float(ColorTransformLookupTable::NB_BLUE_SAMPLES)),
                        3);
    addUniformParameter("cubedims", text::FastString(), constant(256.0f, 256.0f, 256.0f), 3);
    setShaderProperty("INTERPOLATION", interpolation ? 1 : 0);
}

imaging::Image::Ptr ColorManagementShader::createImageSource(const ImageList& sources)
{
    // An empty list asserts, while a null first image just yields no image.
    if (sources.empty() || !sources[0]) {
        ORU_ASSERT(!sources.empty());
        return {};
    }
    const std::vector<Vec2i> sizes = sizesOf(sources);
    // The input's own pixel format is passed here, not the PfRGBA16F given to the base
    // constructor.
    auto* source = new ImageSource(selfReference(), resultSize(sizes), sources, maxTileSize(sizes),
                                   sources[0]->source()->pixelFormat());
    return imaging::Image::create(source->selfPointer());
}

Recti ColorManagementShader::ImageSource::getOutputRect(const FilterData&, const std::vector<Vec2i>&, int32_t i,
                                                        const Recti& sourceRect)
{
    if (i == 0)
        return sourceRect;
    if (i == 1) {
        ORU_ASSERT_MSG(sourceRect == LookupRect,
                       "sourceRect == Recti(0, 0, ColorTransformLookupTable::NB_GREEN_SAMPLES * "
                       "ColorTransformLookupTable::NB_BLUE_SAMPLES, ColorTransformLookupTable::NB_RED_SAMPLES)");
        return LookupRect;
    }
    ORU_ASSERT(false);
    return Recti();
}

Recti ColorManagementShader::ImageSource::getInputRect(const FilterData&, const std::vector<Vec2i>&, int32_t i,
                                                       const Recti& destinationRect)
{
    if (i == 0)
        return destinationRect;
    // A pixel's colour can fall anywhere in the cube, so even a one-pixel destination needs the
    // full table.
    if (i == 1)
        return LookupRect;
    ORU_ASSERT(false);
    return Recti();
}

ColorManagementFilterGPU::ColorManagementFilterGPU(const icc::ColorProfile::Ptr& source,
                                                   const icc::ColorProfile::Ptr& destination, bool interpolation,
                                                   bool cachesTiles)
    : CombinedFilter(0, false)
{
    addSource("inputImage");
    // The table depends on the two profiles alone and gets no input connection; only the shader
    // reads the input image.
    FilterReference table = (new ColorTransformLookupTable(source, destination))->sharedFromThis();
    FilterReference shader =
        (new ColorManagementShader("filters/ColorManagement", interpolation, cachesTiles))->sharedFromThis();
    connectToInput(shader, "inputImage", 0);
    connectFilters(shader, "lookup", table);
    setOutputFilter(shader);
}

// Interpolation reaches only the GPU twin and outputMode only the CPU twin, while both get the
// same profiles and cachesTiles.
ColorManagementFilter::ColorManagementFilter(const icc::ColorProfile::Ptr& source,
                                             const icc::ColorProfile::Ptr& destination, bool interpolation,
                                             bool cachesTiles, std::int32_t outputMode)
    : GPUAutoSwitchFilter(cpuTwin(source, destination, cachesTiles, outputMode),
                          gpuTwin(source, destination, interpolation, cachesTiles), false)
{
}

} // namespace oru::filtering
