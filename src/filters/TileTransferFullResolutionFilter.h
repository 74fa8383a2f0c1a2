#pragma once
// The tile transfer at full resolution on the GPU and the switch the conversion graph uses.

#include "filtering/GPUAutoSwitchFilter.h"
#include "filtering/ShaderFilter.h"
#include "filters/TwinFilters.h"

namespace oru::filtering {

class TileTransferFullResolutionFilterGPU : public ShaderFilterGT
{
public:
    class ImageSource;

    // options: bit value 2 structure curve, 4 bilinear blending of the tile curves.
    TileTransferFullResolutionFilterGPU(int32_t options, int32_t outputMode, bool cacheTiles);
    static FilterReference create(int32_t options, int32_t outputMode, bool cacheTiles);

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;

private:
    int32_t _outputMode;
};

class TileTransferFullResolutionFilterGPU::ImageSource : public ShaderFilterGT::ImageSource
{
public:
    using ShaderFilterGT::ImageSource::ImageSource;

    // Source 1: the input pixels whose whole 3 x 3 tile neighbourhood lies in the region.
    math::Recti getOutputRect(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                              const math::Recti& sourceRect) override;
    math::Recti getInputRect(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                             const math::Recti& destinationRect) override;
};

class TileTransferFullResolutionFilter : public GPUAutoSwitchFilter
{
public:
    // oneChannelOutput 1: one channel (16-bit on the CPU, half float on the GPU), else RGBA.
    TileTransferFullResolutionFilter(int32_t mode, int32_t oneChannelOutput, bool cacheTiles);
    static FilterReference create(int32_t mode, int32_t oneChannelOutput, bool cacheTiles);

private:
    explicit TileTransferFullResolutionFilter(const TwinFilters& twins);
};

} // namespace oru::filtering
