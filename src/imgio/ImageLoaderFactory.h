#pragma once
// Picks the image loader for a file by its first bytes.

#include "util/SharedPtr.h"

namespace oru::filesystem {
class RandomAccessFile;
}

namespace oru::imgio {

class ImageLoaderInterface;

// Each leaves the file positioned after the bytes it read.
bool isTiffFile(filesystem::RandomAccessFile& file);
bool isJpegFile(filesystem::RandomAccessFile& file);
bool isPngFile(filesystem::RandomAccessFile& file);

// The loader of the first format whose signature matches, once it has read the header; empty
// otherwise. The file is not owned and must outlive the loader.
util::SharedPtr<ImageLoaderInterface> createImageLoader(filesystem::RandomAccessFile& file);

} // namespace oru::imgio
