#pragma once
// Small pieces the filter families' jobs share: the order of job classes for merging equal jobs,
// the short class name jobs are named after, and how a filter source's tiles are asked for.

#include "imaging/Image.h"
#include "imaging/TileGrid.h"
#include "text/FastString.h"
#include "thread/DependentJob.h"
#include "thread/JobQueue.h"

#include <cstdint>
#include <typeinfo>

namespace oru::filtering {

class Filter;

// Orders jobs of different classes; 0 when both are of one class. The image layer's own job
// classes rank below every filter job, as they see it themselves, so one request's job set stays
// consistently ordered.
int32_t compareJobClasses(const thread::DependentJob& self, const thread::DependentJob& other);

// The part of a type's name after the last colon ("GammaFilter"); only for job names in logs.
text::FastString shortClassName(const std::type_info& type);
text::FastString filterClassName(const Filter& filter);

// The jobs of tile `tile` (in the image's own tile grid) of a source image. Called while the
// request holds the version locks of the requesting source and everything it reads.
imaging::TileSupplier createSourceTileJobs(const imaging::Image& image, const math::Vec2i& tile,
                                           thread::JobSet& dependencies, thread::JobQueue::Set& existingJobs);

} // namespace oru::filtering
