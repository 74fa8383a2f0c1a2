/*
 * Joins a curve filter and a shader filter into one graph: the curve filter's output feeds the
 * shader's curveLookup source, and the shader's output is the result. Parameters are split between
 * the two by their position in centralParameterNames.
 */
#include "plugin/varnel/filters/CentralProcessingFilterGPU.h"

#include "filters/CurveToTextureFilter2.h"
#include "plugin/varnel/filters/CentralCpuFilter.h"
#include "plugin/varnel/filters/CentralProcessingFilterShader.h"

namespace oru::varnel {

namespace {

filtering::FilterReference createShader(bool cacheTiles)
{
    return (new CentralProcessingFilterShader(cacheTiles))->sharedFromThis();
}

filtering::FilterReference createCurveFilter()
{
    // The lookup is tiny and shared by every patch: always cached.
    return (new filtering::CurveToTextureFilter2(true))->sharedFromThis();
}

} // namespace

CentralProcessingFilterGPU::CentralProcessingFilterGPU(bool cacheTiles)
    : filtering::CombinedFilter(99, cacheTiles), _curve(createCurveFilter()), _shader(createShader(cacheTiles))
{
    const char* const inputs[] = {"inputImage",     "denoisedImage",  "sinterImage1",       "sinterImage2",
                                  "sinterImageHi",  "sinterImageLow", "structureImage",     "fineStructureImage",
                                  "softContrastLscImage", "cpParameterImage"};
    for (const char* name : inputs)
        addSource(name);
    for (int i = 0; i < 9; ++i)
        connectToInput(_shader, inputs[i], i);
    connectFilters(_shader, "curveLookup", _curve);
    // The shader has curveLookup as source 9, so this filter's input 9 ends up as the shader's
    // source 10; that is why it is connected by name outside the loop.
    connectToInput(_shader, "cpParameterImage", 9);

    const std::vector<text::FastString>& names = centralParameterNames();
    // The fixed bounds assume exactly four gate parameters at the head of the list. The next 14,
    // numPoints, gamma and twelve points, go to the curve filter, and the shader gets the rest
    // from 18 on. A fifth gate would be sent to the curve filter and push point11 to the shader.
    for (int i = 0; i < 4; ++i)
        forwardParameter(names[size_t(i)], _shader);
    // The curve filter knows this switch under the name "enable".
    forwardParameter("filmTypesSectionEnabled", _curve, "enable");
    for (int i = 4; i < 18; ++i)
        forwardParameter(names[size_t(i)], _curve);
    for (size_t i = 18; i < names.size(); ++i)
        forwardParameter(names[i], _shader);

    const float zero[2] = {0, 0}, one[2] = {1, 1};
    addHandleParameter("center", 2, zero, zero, one);
    for (const text::FastString& name : centralHandleParameterNames())
        forwardHandleParameter(name, _shader);
    setOutputFilter(_shader);
}

CentralProcessingFilterGPU::~CentralProcessingFilterGPU() = default;

uintptr_t CentralProcessingFilterGPU::onHandleAdded(uint64_t id)
{
    // The shader's count is updated before the base class handles the event.
    _shader->lock()->setParameter("handleCount", static_cast<float>(handleCount()));
    return filtering::CombinedFilter::onHandleAdded(id);
}

void CentralProcessingFilterGPU::onHandleRemoved(uint64_t id, uintptr_t word)
{
    _shader->lock()->setParameter("handleCount", static_cast<float>(handleCount()));
    filtering::CombinedFilter::onHandleRemoved(id, word);
}

} // namespace oru::varnel
