#pragma once

// The EXIF tags whose value is a structure in bytes of its own (the OECF and spatial frequency
// tables, the device settings, the CFA pattern, the exposure times of a composite image) as the XMP
// structure that names their fields, and back. XMP's fields hold the numbers as texts, the lists as
// ordered lists.

#include "metadata/XmpFrames.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace oru::metadata {

struct PropertyValue;

// The tree (XmpFrames.h) of the structure `name` ("exif:OECF") in the tag's `bytes`, its numbers in
// the block's byte order; false for bytes that hold no such structure, or a name of none.
bool decodeExifStructure(const std::string& name, const std::string& bytes, bool bigEndian,
                         std::vector<XmpNode>& nodes);

// The tag's bytes of the structure `name` from its XMP value: a tree, or its fields stored one by
// one ("exif:CFAPattern/exif:Columns"), which `find` gives by name. Empty when a field the bytes
// need is missing or no number.
using PropertyLookup = std::function<const PropertyValue*(const std::string& name)>;
std::string encodeExifStructure(const std::string& name, const PropertyLookup& find, bool bigEndian);

// A rational's text ("43/2", "-3/2", or a decimal as some writers give one) as EXIF's numerator and
// denominator, each within its 32 bits (signed or not); false for any other text.
bool exifRational(const std::string& text, bool isSigned, std::int64_t& numerator, std::int64_t& denominator);

} // namespace oru::metadata
