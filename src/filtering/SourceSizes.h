#pragma once

#include "filtering/Filter.h"
#include "math/Vec.h"

#include <vector>

namespace oru::filtering {

// The sources' sizes, 0 x 0 for a missing one.
inline std::vector<math::Vec2i> sizesOf(const Filter::ImageList& sources)
{
    std::vector<math::Vec2i> sizes;
    sizes.reserve(sources.size());
    for (const imaging::Image::Ptr& s : sources)
        sizes.push_back(s ? s->size() : math::Vec2i(0, 0));
    return sizes;
}

} // namespace oru::filtering
