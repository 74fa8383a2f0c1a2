#pragma once
// Writes an RGBA picture (top row first) as a PNG file through a temporary twin beside it.

#include "imaging/ImageData.h"

#include <cstdint>
#include <string>

namespace oru::gallery {

// False, with the reason in error, when the file could not be written; an old file stays as it was.
bool writePng(const std::string& path, const imaging::ImageData<std::uint8_t, 4>& image, std::string& error);

} // namespace oru::gallery
