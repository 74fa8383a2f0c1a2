#pragma once

// The texts of a photograph that XMP cannot carry whole (an EXIF or IPTC text with a control
// character in it). The XMP toolkit writes a saved file's EXIF and IPTC blocks from its XMP, where
// such a text goes without those bytes; put back afterwards, the blocks keep them as they were.

#include "metadata/PropertyValue.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace oru::metadata {

struct NativeText
{
    std::string name;
    // Its EXIF tag (0: none), in the Exif directory or the first one; its IPTC dataset
    // (record × 256 + dataset, 0: none).
    std::uint16_t exifTag = 0;
    bool exifDirectory = false;
    std::uint16_t iptcDataset = 0;
    // Its items as read (a text is one), and as XMP took them.
    std::vector<std::string> items;
    std::vector<std::string> inXmp;
};

std::vector<NativeText> textsXmpCannotCarry(const PropertyMap& values);

// Puts the texts back into the EXIF and IPTC blocks of the JPEG or TIFF file at `path`, where those
// hold them as XMP took them; the names of those its blocks now hold as they were read. False when
// the file could not be read or written.
bool restoreNativeTexts(const std::string& path, const std::vector<NativeText>& texts,
                        std::set<std::string>& kept);

} // namespace oru::metadata
