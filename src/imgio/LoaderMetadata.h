#pragma once
// What the file loaders share about their metadata: reading it from the stream without losing the
// stream's position, the orientation it asks for, and the size keys the loaders and savers set.

#include <cstdint>

namespace oru::filesystem {
class RandomAccessFile;
}

namespace oru::imgio {

class Metadata;

namespace detail {

// Reads the whole stream's metadata into `metadata` and puts the stream back where it was. A file
// whose metadata cannot be parsed still loads: only a lost stream position is a failure (logged).
bool readStreamMetadata(filesystem::RandomAccessFile& stream, Metadata& metadata);

// "tiff:Orientation" as an orientation index 0..7; 0 when absent or out of range.
unsigned orientationIndexOf(const Metadata& metadata);

void setDecimal(Metadata& metadata, const char* key, std::int64_t value);
// Only where the key is there already: the savers correct sizes, they add none.
void setDecimalIfPresent(Metadata& metadata, const char* key, std::int64_t value);

// The print resolution: pixels per unit across and down, the unit numbered as TIFF numbers it
// (1 none, i.e. only an aspect ratio, 2 inch, 3 centimetre).
struct PrintResolution
{
    double x = 0;
    double y = 0;
    int unit = 2;
};

// From "tiff:XResolution", "tiff:YResolution" and "tiff:ResolutionUnit" (a missing unit is inches,
// as in TIFF); false when there is no usable resolution.
bool printResolutionOf(const Metadata& metadata, PrintResolution& resolution);
// Sets those keys where the metadata has no resolution of its own (the file's EXIF wins over a
// JFIF density or a PNG's pHYs).
void setPrintResolutionIfAbsent(Metadata& metadata, const PrintResolution& resolution);

} // namespace detail
} // namespace oru::imgio
