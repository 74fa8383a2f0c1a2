#pragma once
// The gallery in a real window: the program's application object, a top-level window drawing
// through its own viewport, and the picture read back from the X server.

#include "imaging/ImageData.h"
#include "util/SharedPtr.h"

#include <cstdint>
#include <string>

namespace oru::gallery {

// Shows the gallery in a window with the style sheet of the folder and returns what the screen
// shows of it (top row first); null, with the reason in error, when no window could be made.
util::SharedPtr<imaging::ImageData<std::uint8_t, 4>> captureWindow(const std::string& styleFolder, std::string& error);

} // namespace oru::gallery
