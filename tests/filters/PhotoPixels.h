#pragma once

#include "math/Vec.h"

#include <cstdint>
#include <vector>

namespace oru::test_photos {

// A photograph of the repository's sample folder as 8-bit RGB, row after row; its size goes to
// `size`. Empty when it cannot be read.
std::vector<std::uint8_t> rgb8(const char* name, math::Vec2i& size);

} // namespace oru::test_photos
