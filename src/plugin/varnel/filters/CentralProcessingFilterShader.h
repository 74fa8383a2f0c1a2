#pragma once
// The GLSL twin of the central conversion: renders each patch with the program
// "filters/centralprocessingfilter" from the ten images of the conversion and the film-curve
// lookup, with its parameters pre-scaled into uniforms the way the CPU conversion scales them.

#include "filtering/ShaderFilter.h"

#include <cstdint>
#include <vector>

namespace oru::varnel {

class CentralProcessingFilterShader : public filtering::ShaderFilterGT
{
public:
    class ImageSource;

    explicit CentralProcessingFilterShader(bool cacheTiles);
    ~CentralProcessingFilterShader() override;

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;
    bool usesSource(const filtering::FilterData& data, const std::vector<math::Vec2i>& sourceSizes,
                    int32_t i) const override;

};

class CentralProcessingFilterShader::ImageSource : public filtering::ShaderFilterGT::ImageSource
{
public:
    using filtering::ShaderFilterGT::ImageSource::ImageSource;

    math::Recti getOutputRect(const filtering::FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                              const math::Recti& sourceRect) override;
    math::Recti getInputRect(const filtering::FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                             const math::Recti& destinationRect) override;
};

} // namespace oru::varnel
