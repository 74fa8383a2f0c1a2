#pragma once
// Screenshots of a script run: a picture of the editor window written as a TIFF file (LZW, in
// strips, rows stored top first, as every viewer expects).

#include "imaging/Image.h"
#include "text/FastString.h"

namespace oru::plugin_common::scripting {

// On the GUI thread, where the grab's pixels may live on the graphics card: the window's picture
// copied into memory, top row first. Empty when there is none.
imaging::Image::Ptr screenImageForFile(const imaging::Image::Ptr& screenImage);

// "<folder>/<seconds since 1970>", without an extension; a name that exists already (another
// screenshot of the same second) gets "_2", "_3", ... appended.
text::FastString screenshotFileName(const text::FastString& folder);

struct ScreenshotResult
{
    text::FastString fileName;
    bool written = false;
};

// An image written top row first, with the orientation tag saying so. ".tiff" is
// appended unless the name ends in ".tif" or ".tiff". An empty image writes nothing.
ScreenshotResult writeScreenshotTiff(const imaging::Image::Ptr& image, const text::FastString& fileName);

// The task the application runs on the pool: names the file, writes it and logs the name.
// Empty when nothing was written.
text::FastString saveScreenshotImage(const imaging::Image::Ptr& image, const text::FastString& folder);

} // namespace oru::plugin_common::scripting
