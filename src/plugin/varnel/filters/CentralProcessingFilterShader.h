#pragma once
// The GLSL twin of the central conversion: renders each patch with the program
// "filters/centralprocessingfilter" from the ten images of the conversion and the film-curve
// lookup, with its parameters pre-scaled into uniforms the way the CPU conversion scales them.

#include "plugin/varnel/filters/RuledShaderFilter.h"

#include <cstdint>
#include <vector>

namespace oru::varnel {

class CentralProcessingFilterShader : public RuledShaderFilter
{
public:
    explicit CentralProcessingFilterShader(bool cacheTiles);
    ~CentralProcessingFilterShader() override;

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;
    bool usesSource(const filtering::FilterData& data, const std::vector<math::Vec2i>& sourceSizes,
                    int32_t i) const override;
};

} // namespace oru::varnel
