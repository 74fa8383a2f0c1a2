/*
 * Instantiates copyRegion explicitly for a fixed list of sample types and channel counts.
 */
#include "filters/ScalingOps.h"

#include "imaging/ImageScalingOps.h"

namespace oru::filters {

#define ORU_FILTERS_COPY_REGION(T, C)                                                                         \
    template void copyRegion<T, C>(const imaging::ConstImageDataGrid<T, C>&, const math::Recti&,             \
                                   const imaging::ImageDataGrid<T, C>&, const math::Recti&);
// std::uint32_t has entries for 3 and 4 channels only; the other types also have 1. The template's
// body is in the header, so a combination left out here is still compiled wherever it is called.
ORU_FILTERS_COPY_REGION(std::uint8_t, 1)
ORU_FILTERS_COPY_REGION(std::uint8_t, 3)
ORU_FILTERS_COPY_REGION(std::uint8_t, 4)
ORU_FILTERS_COPY_REGION(std::uint16_t, 1)
ORU_FILTERS_COPY_REGION(std::uint16_t, 3)
ORU_FILTERS_COPY_REGION(std::uint16_t, 4)
ORU_FILTERS_COPY_REGION(std::uint32_t, 3)
ORU_FILTERS_COPY_REGION(std::uint32_t, 4)
ORU_FILTERS_COPY_REGION(float, 1)
ORU_FILTERS_COPY_REGION(float, 3)
ORU_FILTERS_COPY_REGION(float, 4)
ORU_FILTERS_COPY_REGION(imaging::Half, 1)
ORU_FILTERS_COPY_REGION(imaging::Half, 3)
ORU_FILTERS_COPY_REGION(imaging::Half, 4)
#undef ORU_FILTERS_COPY_REGION

} // namespace oru::filters
