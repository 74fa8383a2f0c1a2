/*
 * A shader filter whose tile geometry comes from two caller-supplied functions. The filter keeps
 * the pair and copies it into each image source it creates, whose overrides answer rectangle
 * queries by calling them.
 */
#include "plugin/varnel/filters/RuledShaderFilter.h"

namespace oru::varnel {

using math::Recti;
using math::Vec2i;

class RuledShaderFilter::ImageSource : public filtering::ShaderFilterGT::ImageSource
{
public:
    ImageSource(RectRules rules, const filtering::FilterReference& filter, const Vec2i& size,
                const Filter::ImageList& sources, const Vec2i& tileSize, imaging::PixelFormat pixelFormat)
        : filtering::ShaderFilterGT::ImageSource(filter, size, sources, tileSize, pixelFormat), _rules(rules)
    {
    }

    Recti getOutputRect(const filtering::FilterData& data, const std::vector<Vec2i>& sourceSizes, int32_t i,
                        const Recti& sourceRect) override
    {
        // Both rules are plain function pointers called without a check, so neither may be null.
        return _rules.outputs(data, sourceSizes, i, sourceRect);
    }
    Recti getInputRect(const filtering::FilterData& data, const std::vector<Vec2i>& sourceSizes, int32_t i,
                       const Recti& destinationRect) override
    {
        // A table read whole would return its full rectangle here for any destination.
        return _rules.inputs(data, sourceSizes, i, destinationRect);
    }

private:
    RectRules _rules;
};

RuledShaderFilter::RuledShaderFilter(bool cacheTiles, const std::string& shaderKey, imaging::PixelFormat pixelFormat,
                                     RectRules rules)
    : filtering::ShaderFilterGT(cacheTiles, shaderKey, pixelFormat), _rules(rules)
{
}

imaging::Image::Ptr RuledShaderFilter::createImageSource(const ImageList& sources)
{
    std::vector<Vec2i> sizes;
    // A null source counts as 0 by 0 instead of being skipped, so sizes keep the index of their
    // source: an 800 by 600 picture and a null give (800,600), (0,0).
    for (const imaging::Image::Ptr& s : sources)
        sizes.push_back(s ? s->size() : Vec2i(0, 0));
    auto* source = new ImageSource(_rules, selfReference(), resultSize(sizes), sources, maxTileSize(sizes), pixelFormat());
    return imaging::Image::create(source->selfPointer());
}

} // namespace oru::varnel
