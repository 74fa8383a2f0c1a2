#pragma once

// A JPEG's EXIF block put into the one segment JPEG readers take.

#include <cstdint>
#include <string>
#include <vector>

namespace oru::metadata {

// A value of a JPEG's EXIF block that its one segment could not hold whole: cut to its first `kept`
// of `bytes` bytes, or left out (`kept` 0).
struct ExifCut
{
    std::string name;
    std::uint64_t bytes = 0;
    std::uint64_t kept = 0;
};

// The XMP toolkit writes an EXIF block past 64 KB over several APP1 segments, of which a JPEG
// reader takes the first alone: a directory cut in the middle. Puts the block of the JPEG file at
// `path` into one segment, its longest texts cut as far as that needs, else its largest values
// left out, each in `cuts`. False when the file could not be read or written.
bool fitExifInOneSegment(const std::string& path, std::vector<ExifCut>& cuts);

} // namespace oru::metadata
