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
// The loader of a photograph the programs convert: RGB, with or without alpha, of 8 or 16 bits per
// channel. When empty, `why` says what the file is and what is taken.
util::SharedPtr<ImageLoaderInterface> createPhotographLoader(filesystem::RandomAccessFile& file,
                                                             std::string* why);

// What the file of a loader made here is when the programs do not take it as a photograph ("a
// greyscale JPEG image"); empty when they do.
std::string untakenKindOf(const ImageLoaderInterface& loader);
// Why load of a loader made here gave no image, in words a person can act on ("the image data
// cannot be decoded: tile 5 of 9 ..."); empty when the loader cannot say.
std::string loadFailureOf(const ImageLoaderInterface& loader);
// A refusal for a kind of image the programs do not take: "a greyscale TIFF image" with what to do.
std::string photographNotTaken(const std::string& what);
// Whether a `why` of the factory refuses the file for its kind of image, not for damage or size.
bool refusesKind(const std::string& why);

} // namespace oru::imgio
