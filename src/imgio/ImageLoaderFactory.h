#pragma once
// Picks the image loader for a file by its first bytes.

#include <string>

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
// The same; when empty, `why` says what is wrong with the file in words a person can act on.
util::SharedPtr<ImageLoaderInterface> createImageLoader(filesystem::RandomAccessFile& file, std::string* why);

} // namespace oru::imgio
