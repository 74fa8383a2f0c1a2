#pragma once
// Real photographs and simple fixtures for the histogram: a photograph read into RGB8 pixels, the
// same photograph over-exposed (doubled and clipped), and a flat grey card.

#include "imaging/Image.h"
#include "imaging/ImageData.h"

#include <string>

namespace oru::guiext::test {

using RGB8 = imaging::ImageData<std::uint8_t, 3>;

// A sample photograph of the repository; empty when it cannot be read.
std::string samplePhotoPath(const char* name);
RGB8::Ptr loadPhoto(const std::string& path);
// Every channel times the gain, clipped at 255, as a blown exposure clips it.
RGB8::Ptr overExposed(const RGB8& photo, float gain);
RGB8::Ptr greyCard(int width, int height, std::uint8_t level);
// Pixels whose three channels are all 255.
long long clippedWhitePixels(const RGB8& photo);

} // namespace oru::guiext::test
