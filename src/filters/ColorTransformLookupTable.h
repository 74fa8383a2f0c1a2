#pragma once
// Renders the transform between two colour profiles, sampled on a 32 x 32 x 32 grid, into a
// 1024 x 32 float image for the GPU colour management: row r, column g * 32 + b holds the sample of
// red index r, green index g and blue index b, with alpha 1.

#include "filtering/SimpleFilter.h"
#include "icc/ColorProfile.h"

namespace oru::filtering {

class ColorTransformLookupTable : public SimpleFilter {
public:
    class ImageSource;
    class Task;

    static constexpr std::int32_t NB_RED_SAMPLES = 32;
    static constexpr std::int32_t NB_GREEN_SAMPLES = 32;
    static constexpr std::int32_t NB_BLUE_SAMPLES = 32;

    ColorTransformLookupTable(const icc::ColorProfile::Ptr& source, const icc::ColorProfile::Ptr& destination);

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;
    // The lookup image is never reduced: a pyramid of the one image.
    imaging::ImagePyramid::Ptr createResultImagePyramid(const PyramidList& sources) override;

private:
    icc::ColorProfile::Ptr _source;
    icc::ColorProfile::Ptr _destination;
};

class ColorTransformLookupTable::ImageSource : public SimpleFilter::ImageSource {
public:
    ImageSource(const FilterReference& filter, const math::Vec2i& size, const ImageList& sources,
                const math::Vec2i& tileSize, imaging::PixelFormat pixelFormat, const icc::ColorProfile::Ptr& source,
                const icc::ColorProfile::Ptr& destination);

    FilterTask::Ptr createTask(const FilterTaskInfo& info) override;

private:
    icc::ColorProfile::Ptr _sourceProfile;
    icc::ColorProfile::Ptr _destinationProfile;
};

class ColorTransformLookupTable::Task : public SimpleFilter::Task {
public:
    Task(FilterImageSource* source, const TaskInfo& info, const icc::ColorProfile::Ptr& sourceProfile,
         const icc::ColorProfile::Ptr& destinationProfile);

    void compute(imaging::ImageTileGrid& destinationTiles, const std::vector<imaging::ImageTileGrid>& sources,
                 const FilterData& data) override;

private:
    icc::ColorProfile::Ptr _sourceProfile;
    icc::ColorProfile::Ptr _destinationProfile;
};

} // namespace oru::filtering
