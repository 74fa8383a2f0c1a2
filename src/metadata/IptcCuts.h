#pragma once

// The texts of a saved file's IPTC record that the XMP toolkit cut to its datasets' lengths.

#include "metadata/ExifSegmentFit.h"
#include "metadata/PropertyValue.h"

#include <string>
#include <vector>

namespace oru::metadata {

// The XMP toolkit writes a saved file's IPTC datasets from its XMP, each cut to the length the
// toolkit allows it (a caption to 2,000 bytes). The datasets of the JPEG or TIFF file at `path`
// that hold less than the text of `values` they were written from, by name (a list's item as
// "NAME[N]"), in `cuts`. False when the file could not be read.
bool findCutInIptc(const std::string& path, const PropertyMap& values, std::vector<ExifCut>& cuts);

} // namespace oru::metadata
