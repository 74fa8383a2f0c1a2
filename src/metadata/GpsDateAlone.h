#pragma once

// A GPS date without its time (a camera that wrote the day alone). The XMP toolkit writes a saved
// file's GPS directory from XMP, where such a date is a date alone, and gives it a time of 00:00:00
// that nobody took: the fix-up after its write takes that time out again.

#include "metadata/PropertyValue.h"

#include <string>

namespace oru::metadata {

// Whether the photograph's GPS date has no time ("2008-05-08").
bool isGpsDateAlone(const PropertyMap& values);

// Takes the GPS time of 00:00:00 out of the GPS directory of the JPEG or TIFF file at `path`; a time
// of another value stays. False when the file could not be read or written.
bool removeMadeUpGpsTime(const std::string& path);

} // namespace oru::metadata
