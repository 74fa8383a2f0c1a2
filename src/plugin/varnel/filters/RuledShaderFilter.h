#pragma once
// A GLSL filter of the conversion graph whose sources map onto its result by rules of its own (a
// small table image read whole, for example). The filter gives the two rectangle rules; tiling and
// rendering are the shader filter's.

#include "filtering/ShaderFilter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace oru::varnel {

class RuledShaderFilter : public filtering::ShaderFilterGT
{
public:
    // inputs: the rectangle of source i that a destination rectangle needs. outputs: the part of the
    // result that a rectangle of source i reaches.
    using RectRule = math::Recti (*)(const filtering::FilterData& data, const std::vector<math::Vec2i>& sourceSizes,
                                     int32_t i, const math::Recti& rect);
    struct RectRules
    {
        RectRule inputs, outputs;
    };

    RuledShaderFilter(bool cacheTiles, const std::string& shaderKey, imaging::PixelFormat pixelFormat,
                      RectRules rules);

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;

private:
    class ImageSource;
    RectRules _rules;
};

} // namespace oru::varnel
