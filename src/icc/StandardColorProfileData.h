#pragma once

#include <span>

namespace oru::icc {

// The stored bytes of built-in profile 0 (sRGB), 1 (Adobe RGB 1998 compatible) or 2 (ProPhoto RGB
// compatible); empty for any other index.
std::span<const unsigned char> standardColorProfileBytes(int index);

} // namespace oru::icc
