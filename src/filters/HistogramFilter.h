#pragma once
// Counts the pixels of an image into bins of red, green, blue and luminance and delivers them as one
// 1024 x 1 float row: pixel i holds bin i (optionally normalised), the pixels past the last bin zero.

#include "filtering/SimpleFilter.h"

namespace oru::filtering {

class HistogramFilter : public SimpleFilter {
public:
    class ImageSource;
    class Task;

    // The row is as wide as the largest allowed bin count.
    static constexpr std::int32_t MaxBins = 1024;

    HistogramFilter();

    math::Vec2i resultSize(const ImageList& sources) const override;
    math::Vec2i maxTileSize(const ImageList& sources) const override;
    imaging::Image::Ptr createImageSource(const ImageList& sources) override;
};

class HistogramFilter::ImageSource : public SimpleFilter::ImageSource {
public:
    using SimpleFilter::ImageSource::ImageSource;

    FilterTask::Ptr createTask(const FilterTaskInfo& info) override;
};

class HistogramFilter::Task : public SimpleFilter::Task {
public:
    using SimpleFilter::Task::Task;

    void compute(imaging::ImageTileGrid& destinationTiles, const std::vector<imaging::ImageTileGrid>& sources,
                 const FilterData& data) override;
};

} // namespace oru::filtering
