/*
 * Samples a profile-to-profile colour transform into a single image tile. createImageSource uses
 * one size for both image and tile, the ImageSource hands its two profiles to each Task, and
 * Task::compute builds the colour cube and flattens it into that tile. No pixels are read from
 * other images: the two profiles, passed down from filter to image source to task, determine the
 * result.
 */
#include "filters/ColorTransformLookupTable.h"

#include "assert/Assert.h"
#include "icc/ColorCube.h"
#include "imaging/ImageData.h"
#include "imaging/RawImageStorage.h"

namespace oru::filtering {

using math::Vec2i;

ColorTransformLookupTable::ColorTransformLookupTable(const icc::ColorProfile::Ptr& source,
                                                     const icc::ColorProfile::Ptr& destination)
    : SimpleFilter(0, true), _source(source), _destination(destination)
{
}

// The tile size passed on is the image size, so the whole table is one tile. Task::compute depends
// on that: it fills tile (0, 0) only and starts reading the cube at index zero.
imaging::Image::Ptr ColorTransformLookupTable::createImageSource(const ImageList& sources)
{
    ORU_ASSERT(sources.size() == 0);
    const Vec2i size(NB_GREEN_SAMPLES * NB_BLUE_SAMPLES, NB_RED_SAMPLES);
    auto* source = new ImageSource(selfReference(), size, ImageList(), size, imaging::PfRGBA32F, _source, _destination);
    return imaging::Image::create(source->selfPointer());
}

imaging::ImagePyramid::Ptr ColorTransformLookupTable::createResultImagePyramid(const PyramidList& sources)
{
    ImageList level0;
    // A null pyramid stays in the list as a null image, so the list keeps the length and order of
    // the sources.
    for (const auto& pyramid : sources)
        level0.push_back(pyramid ? pyramid->getLevel(0) : imaging::Image::Ptr());
    return imaging::ImagePyramid::fromImage(createImageSource(level0));
}

ColorTransformLookupTable::ImageSource::ImageSource(const FilterReference& filter, const Vec2i& size,
                                                    const ImageList& sources, const Vec2i& tileSize,
                                                    imaging::PixelFormat pixelFormat,
                                                    const icc::ColorProfile::Ptr& source,
                                                    const icc::ColorProfile::Ptr& destination)
    : SimpleFilter::ImageSource(filter, size, sources, tileSize, pixelFormat), _sourceProfile(source),
      _destinationProfile(destination)
{
}

FilterTask::Ptr ColorTransformLookupTable::ImageSource::createTask(const FilterTaskInfo& info)
{
    return FilterTask::Ptr(new Task(this, static_cast<const TaskInfo&>(info), _sourceProfile, _destinationProfile));
}

ColorTransformLookupTable::Task::Task(FilterImageSource* source, const TaskInfo& info,
                                      const icc::ColorProfile::Ptr& sourceProfile,
                                      const icc::ColorProfile::Ptr& destinationProfile)
    : SimpleFilter::Task(source, info), _sourceProfile(sourceProfile), _destinationProfile(destinationProfile)
{
}

void ColorTransformLookupTable::Task::compute(imaging::ImageTileGrid& dsttiles, const std::vector<imaging::ImageTileGrid>&,
                                              const FilterData&)
{
    ORU_ASSERT(dsttiles.rows() == 1 && dsttiles.columns() == 1);
    // Without both profiles, or without a tile to fill, the method returns before it requests any
    // storage and leaves the tile unwritten.
    if (dsttiles.rows() == 0 || dsttiles.columns() == 0 || !dsttiles(0, 0) || !_sourceProfile || !_destinationProfile)
        return;
    const std::unique_ptr<icc::ColorCube> cube = icc::ColorProfile::transformCube(
        *_sourceProfile, *_destinationProfile, {NB_RED_SAMPLES, NB_GREEN_SAMPLES, NB_BLUE_SAMPLES});
    const auto outdata = dsttiles(0, 0)->getOrCreateRawImageStorage()->getDataTarget<imaging::PfRGBA32F>();
    ORU_ASSERT_MSG(outdata->width() == NB_GREEN_SAMPLES * NB_BLUE_SAMPLES && outdata->height() == NB_RED_SAMPLES,
                   "outdata->width() == ColorTransformLookupTable::NB_GREEN_SAMPLES * "
                   "ColorTransformLookupTable::NB_BLUE_SAMPLES && outdata->height() == "
                   "ColorTransformLookupTable::NB_RED_SAMPLES");
    // The smaller of tile and table size bounds both loops, so neither the cube nor the tile is
    // indexed past its end if the two sizes ever differ.
    const std::int32_t rows = std::min(outdata->height(), NB_RED_SAMPLES);
    const std::int32_t columns = std::min(outdata->width(), NB_GREEN_SAMPLES * NB_BLUE_SAMPLES);
    for (std::int32_t r = 0; r < rows; ++r) {
        float* p = outdata->line(r);
        for (std::int32_t x = 0; x < columns; ++x, p += 4) {
            // The column splits into green (quotient) and blue (remainder): x = 70 gives green 2
            // and blue 6, since 70 = 2 * 32 + 6.
            const icc::ColorCubeEntry& e = cube->at(r, x / NB_BLUE_SAMPLES, x % NB_BLUE_SAMPLES);
            p[0] = e.r;
            p[1] = e.g;
            p[2] = e.b;
            p[3] = 1.0f;
        }
    }
}

} // namespace oru::filtering
